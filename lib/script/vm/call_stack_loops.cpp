// The loop items over arrays and counters: count, forEach, the from-to loop and the three-code
// loop. ("while" is in call_stack_items.cpp.)
//
// Below, "count" is the value-stack size and "b" the item's stack bottom, where its result is
// left. A body's child is pushed at b (count - 1): its code begins with a new-expression
// instruction, which removes the value lying there (the operator's placeholder or the previous
// pass's value), so the last body value is the loop's result.

#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/call_stack_results.hpp"
#include "script/vm/vm_context.hpp"

using call_stack_results::NothingValue;
using call_stack_results::TakeCodeResult;

namespace {

// Declares a read-only local of the child's own space.
void SetChildVar(CallStackItemData* child, const char* name, const GameValue& value) {
  child->_vars.VarSetHere(name, value, true);
}

const GameInstructionList* CodeList(const GameData* code) {
  return code ? code->GetCodeList() : nullptr;
}

}  // namespace

const GameInstruction* CallStackItemArrayCount::Step(VMContext& context, GameState& state, CallStackStep& code) {
  code = StepFinished;
  if (_breaked) return nullptr;
  GameValueStack& stack = context._stack;
  const int b = _stackBottom;
  const GameArrayType& elements = _array.GetArrayConst();
  if (_i != 0) {
    if (stack.Size() == b + 1) {
      const GameValue value = stack[b];
      stack.DropAbove(b);
      if ((value.GetType() & BOOL).IsEmpty()) {
        state.TypeError(BOOL, value.GetType());
        return nullptr;
      }
      if (value.GetBool()) _result++;
    } else if (stack.Size() != b) {
      state.SetError(EvalGen);
      return nullptr;
    }
  } else if (stack.Size() > b) {
    // The operator's placeholder.
    stack.DropAbove(stack.Size() - 1);
  }
  if (_i < elements.Size()) {
    CallStackItemData* child = PushChildItem(context, this, _code, stack.Size());
    SetChildVar(child, "_x", elements[_i]);
    _i++;
    code = StepAgain;
    return nullptr;
  }
  stack.Add(GameValue(static_cast<float>(_result)));
  return nullptr;
}

const GameInstruction* CallStackItemArrayForEach::Step(VMContext& context, GameState& state,
                                                      CallStackStep& code) {
  code = StepFinished;
  if (_breaked) return nullptr;
  GameValueStack& stack = context._stack;
  if (!TakeCodeResult(state, stack, _stackBottom)) return nullptr;
  const GameArrayType& elements = _array.GetArrayConst();
  if (_i < elements.Size()) {
    CallStackItemData* child = PushChildItem(context, this, _code, stack.Size() - 1);
    SetChildVar(child, "_x", elements[_i]);
    SetChildVar(child, "_foreachindex", GameValue(static_cast<float>(_i)));
    _i++;
    code = StepAgain;
  }
  return nullptr;
}

const GameInstruction* CallStackItemForBASIC::Step(VMContext& context, GameState& state, CallStackStep& code) {
  code = StepFinished;
  if (_breaked) return nullptr;
  GameValueStack& stack = context._stack;
  if (_passed) {
    if (!TakeCodeResult(state, stack, _stackBottom)) return nullptr;
    // The body may change the variable: the loop goes on from the changed value, and ends
    // silently when it was deleted or is no number any more.
    GameValue current;
    if (!_vars.VarGet(_varName.CStr(), current) || (current.GetType() & SCALAR).IsEmpty()) return nullptr;
    _varValue = current.GetScalar() + _step;
  }
  const bool more = _step >= 0.0f ? _varValue < _to : _varValue > _to;
  if (!more) return nullptr;
  PushChildItem(context, this, _code, stack.Size() - 1);
  _vars.VarSetHere(_varName.CStr(), GameValue(_varValue), false);
  _passed = true;
  code = StepAgain;
  return nullptr;
}

const GameInstruction* CallStackItemForC::Step(VMContext& context, GameState& state, CallStackStep& code) {
  GameValueStack& stack = context._stack;
  const int b = _stackBottom;
  code = StepFinished;
  switch (_phase) {
    case 0: {
      const GameInstructionList* init = CodeList(_init);
      if (init && _ip < init->Size()) {
        code = StepExecute;
        return (*init)[_ip++].GetRef();
      }
      _phase = 3;
      if (stack.Size() < b) {
        state.SetError(EvalGen);
        return nullptr;
      }
      if (stack.Size() == b) stack.Add(NothingValue());
      [[fallthrough]];
    }
    case 3:
      if (stack.Size() < b + 1) {
        state.SetError(EvalGen);
        return nullptr;
      }
      stack.DropAbove(b + 1);
      PushChildItem(context, this, _condition, stack.Size());
      _phase = 1;
      code = StepAgain;
      return nullptr;
    case 1: {
      if (stack.Size() != b + 2) {
        state.SetError(EvalGen);
        return nullptr;
      }
      const GameValue condition = stack[b + 1];
      stack.DropAbove(b + 1);
      if ((condition.GetType() & BOOL).IsEmpty()) {
        state.TypeError(BOOL, condition.GetType());
        return nullptr;
      }
      if (!condition.GetBool()) return nullptr;
      PushChildItem(context, this, _code, stack.Size() - 1);
      _phase = 2;
      code = StepAgain;
      return nullptr;
    }
    case 2:
      if (!TakeCodeResult(state, stack, b)) return nullptr;
      PushChildItem(context, this, _update, stack.Size());
      _phase = 3;
      code = StepAgain;
      return nullptr;
    default:
      return nullptr;
  }
}

