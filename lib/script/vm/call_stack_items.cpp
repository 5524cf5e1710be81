/*
 * Defines how frames of a running script give out instructions, start child frames and absorb
 * breaks. Plain frames walk an instruction list and finish at its end, while the while loop is a
 * small state machine that pushes its condition and body as child frames and reads their results
 * from the context's value stack when it is stepped again. Parent and child agree through stack
 * positions: a frame's result belongs at its stack bottom, so the depth of the stack tells the
 * parent whether a child left a value. A break is offered to a frame, which either ends it by
 * trimming the stack to its bottom or declines it.
 */
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/commands/core_commands.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/vm_context.hpp"

// Leaves the stack as if the frame had produced the break value normally. The constructor sets
// _stackLast to the bottom plus one, so with bottom 3 the stack is cut to 3 values and the break
// value becomes the fourth.
void CallStackItem::ExitFrame(VMContext& context, GameState& state) {
  GameValueStack& stack = context._stack;
  if (_stackLast < 1) {
    // Here the whole stack is emptied and the break value is not pushed.
    stack.Resize(0);
    context._break = false;
  } else if (stack.Size() < _stackLast - 1) {
    // Values below the frame's bottom are already gone, so there is no valid place for the result.
    state.SetError(EvalGen);
  } else {
    stack.Resize(_stackLast - 1);
    stack.Add(context._breakValue);
    context._break = false;
  }
}

// Returning true means the break ended here; false leaves it pending.
bool CallStackItem::OnBreak(VMContext& context, GameState& state) {
  if (!context._breakScope.IsEmpty()) {
    if (CompareNoCase(context._breakScope.CStr(), _scopeName.CStr()) != 0) return false;
    if (context._breakOut) {
      // The named frame is to be left as well. Clearing both name and flag turns this into an
      // ordinary break, which the next frame asked can end.
      context._breakScope = RStringCT();
      context._breakOut = false;
      return false;
    }
    ExitFrame(context, state);
    return true;
  }
  if (context._breakOut) {
    // The flag is used up by this one refusal, so an unnamed break out passes a single frame that
    // applies these rules.
    context._breakOut = false;
    return false;
  }
  ExitFrame(context, state);
  return true;
}

CallStackItemSimple::CallStackItemSimple(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                         bool serializationCheck, GameState& state, const SourceDoc& doc,
                                         bool multiple, GameDataNamespace* ns)
    : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _content(doc), _multiple(multiple) {
  // NextPlain picks its static_cast by this value, so it must match the class of the object.
  _plainRun = kRunsSimple;
  SourceDocPos pos(doc);
  if (multiple) {
    state.CompileMultiple(doc, pos, _code, false, ns);
  } else {
    state.Compile(doc, pos, _code, ns);
  }
}

CallStackItemSimple::CallStackItemSimple(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                         bool serializationCheck, const GameInstructionList& code,
                                         const SourceDoc& doc)
    : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _code(code), _content(doc), _multiple(true) {
  _plainRun = kRunsSimple;
}

const GameInstruction* CallStackItemSimple::Step(VMContext& context, GameState& state, CallStackStep& code) {
  const GameInstruction* next = Next();
  code = next ? StepExecute : StepFinished;
  return next;
}

CallStackItemData::CallStackItemData(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                     bool serializationCheck, GameData* code)
    : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _code(code) {
  _plainRun = kRunsData;
  // _list points into the code that _code keeps alive. With null code it stays null, and the first
  // step finishes the item.
  if (code) _list = code->GetCodeList();
}

const GameInstruction* CallStackItemData::Step(VMContext& context, GameState& state, CallStackStep& code) {
  const GameInstruction* next = Next();
  code = next ? StepExecute : StepFinished;
  return next;
}

namespace {
// Empty items of every kind, for rebuilding saved call stacks; loading fills them.
CallStackItem* CreateSimple(CallStackItem* parent, GameVarSpace* vars, bool check) {
  // The empty list selects the constructor that takes compiled code, so nothing is compiled here.
  return new CallStackItemSimple(parent, vars, 0, check, GameInstructionList(), SourceDoc());
}
CallStackItem* CreateData(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemData(parent, vars, 0, check, nullptr);
}
CallStackItem* CreateWith(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemWith(parent, vars, 0, check, nullptr, nullptr);
}
CallStackItem* CreateRepeat(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemRepeat(parent, vars, 0, check, nullptr, nullptr, 0);
}
CallStackItem* CreateArrayCount(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemArrayCount(parent, vars, 0, check, nullptr, GameValue());
}
CallStackItem* CreateArrayForEach(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemArrayForEach(parent, vars, 0, check, nullptr, GameValue());
}
CallStackItem* CreateForBASIC(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemForBASIC(parent, vars, 0, check, RStringCT(), 0.0f, 0.0f, 1.0f, nullptr);
}
CallStackItem* CreateForC(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemForC(parent, vars, 0, check, nullptr, nullptr, nullptr, nullptr);
}
CallStackItem* CreateSwitch(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemSwitch(parent, vars, 0, check, GameValue(), nullptr);
}
CallStackItem* CreateTry(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemTry(parent, vars, 0, check, nullptr, nullptr);
}
CallStackItem* CreateExitWith(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemExitWith(parent, vars, 0, check, nullptr);
}
CallStackItem* CreateWaitUntil(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemWaitUntil(parent, vars, 0, check, nullptr);
}
}  // namespace

// Each key must equal the GetTypeName of the item its function creates, because that name
// identifies the kind in a save.
void RegisterCoreCallStackItems(GameState& state) {
  state.AddCallStackItemCreator("simple", CreateSimple);
  state.AddCallStackItemCreator("data", CreateData);
  state.AddCallStackItemCreator("with", CreateWith);
  state.AddCallStackItemCreator("repeat", CreateRepeat);
  state.AddCallStackItemCreator("arrayCount", CreateArrayCount);
  state.AddCallStackItemCreator("arrayForEach", CreateArrayForEach);
  state.AddCallStackItemCreator("forBASIC", CreateForBASIC);
  state.AddCallStackItemCreator("forC", CreateForC);
  state.AddCallStackItemCreator("switch", CreateSwitch);
  state.AddCallStackItemCreator("try", CreateTry);
  state.AddCallStackItemCreator("exitWith", CreateExitWith);
  state.AddCallStackItemCreator("waitUntil", CreateWaitUntil);
}

// The innermost item becomes the parent. On an empty call stack the new variable space has no
// parent.
CallStackItemData* PushCodeItem(VMContext* context, GameData* code, int stackBottom, bool settingName) {
  if (!context) return nullptr;
  CallStackItem* parent = context->TopItem();
  return context->PushDataItem(parent, parent ? &parent->_vars : nullptr, code, stackBottom, settingName);
}

CallStackItemData* PushChildItem(VMContext& context, CallStackItem* parent, GameData* code, int bottom) {
  return context.PushDataItem(parent, &parent->_vars, code, bottom);
}

// Slot b holds the loop's value and slot b + 1 the condition's. With b = 3, a finished condition
// leaves 5 values and a finished body 3 or 4.
const GameInstruction* CallStackItemRepeat::Step(VMContext& context, GameState& state, CallStackStep& code) {
  GameValueStack& stack = context._stack;
  const int b = _stackBottom;
  // Finishing is the default, so an error, a false condition or a broken loop ends the item by
  // simply returning.
  code = StepFinished;
  switch (_phase) {
    case 0:
      PushChildItem(context, this, _condition, stack.Size());
      _phase = 1;
      code = StepAgain;
      return nullptr;
    case 1: {
      if (stack.Size() != b + 2) {
        state.SetError(EvalGen);
        return nullptr;
      }
      // The condition's value leaves its slot, which goes with it.
      const GameValue condition = static_cast<GameValue&&>(stack[b + 1]);
      stack.DropAbove(b + 1);
      const GameType type = condition.GetType();
      if (type.GetSimpleType() != &GTypeBool && (type & BOOL).IsEmpty()) {
        state.TypeError(BOOL, type);
        return nullptr;
      }
      // The value in slot b stays behind as the loop's result: that of the last body, if one has
      // run.
      if (!condition.GetBool()) return nullptr;
      // The bottom passed is b, not b + 1, so the body's result takes the place of the previous
      // pass's value.
      PushChildItem(context, this, _statement, stack.Size() - 1);
      _phase = 2;
      code = StepAgain;
      return nullptr;
    }
    case 2: {
      if (stack.Size() == b) {
        // The body left no value; filling slot b restores the depth that the condition phase
        // counts on.
        stack.Add(SharedNothingValue());
      } else if (stack.Size() != b + 1) {
        state.SetError(EvalGen);
        return nullptr;
      }
      // Counts completed passes; a _maxIters of 0 means no limit.
      _iter++;
      if (_maxIters != 0) {
        if (context._canSuspend) {
          if (SuspendsAfter(_iter)) {
            // The condition has not been pushed yet, so the resumed loop must start from phase 0.
            // With _maxIters 100 this happens after passes 100, 200 and so on.
            _phase = 0;
            code = StepSuspend;
            return nullptr;
          }
        } else if (_iter >= _maxIters) {
          // A script that cannot suspend ends the loop at the limit without an error, keeping the
          // last body's value.
          return nullptr;
        }
      }
      PushChildItem(context, this, _condition, stack.Size());
      _phase = 1;
      code = StepAgain;
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// An unnamed break may come from the condition or the body, at any depth above the bottom. For a
// while loop with bottom 3 and 6 values on the stack, 4 remain, and phase 3 makes the next step
// finish without touching them.
bool CallStackItemLoop::OnBreak(VMContext& context, GameState& state) {
  if (!context._breakScope.IsEmpty()) return CallStackItem::OnBreak(context, state);
  ExitFrame(context, state);
  MarkBroken();
  return true;
}
