// The block items: with, switch, try, exitWith and waitUntil.
//
// Below, "count" is the value-stack size and "b" the item's stack bottom, where its result is
// left.

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/call_stack_results.hpp"
#include "script/vm/vm_context.hpp"

using call_stack_results::NothingValue;
using call_stack_results::TakeCodeResult;

CallStackItemWith::CallStackItemWith(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                     bool serializationCheck, GameData* code, GameDataNamespace* ns)
    : CallStackItemData(parent, parentVars, stackBottom, serializationCheck, code), _namespace(ns) {
  // Its step sets the namespace again first.
  _plainRun = kStepsOnly;
}

CallStackItemWith::~CallStackItemWith() {
  if (_state && _state->GetGlobalNamespace() == _namespace.GetRef()) _state->SetGlobalNamespace(_previous);
}

void CallStackItemWith::Apply(GameState& state) {
  if (!_namespace) return;
  _state = &state;
  _previous = state.SetGlobalNamespace(_namespace);
}

const GameInstruction* CallStackItemWith::Step(VMContext& context, GameState& state, CallStackStep& code) {
  // A script resumed inside the block starts its run with its own namespace.
  if (_namespace && state.GetGlobalNamespace() != _namespace.GetRef()) {
    _state = &state;
    state.SetGlobalNamespace(_namespace);
  }
  return CallStackItemData::Step(context, state, code);
}

const GameInstruction* CallStackItemSwitch::Step(VMContext& context, GameState& state, CallStackStep& code) {
  GameValueStack& stack = context._stack;
  const int b = _stackBottom;
  code = StepFinished;
  switch (_phase) {
    case 0:
      _vars.VarLocal("___switch");
      _vars.VarSet("___switch", _switch, false);
      PushChildItem(context, this, _code, stack.Size());
      _phase = 1;
      code = StepAgain;
      return nullptr;
    case 1: {
      if (stack.Size() < b) {
        state.SetError(EvalGen);
        return nullptr;
      }
      stack.Resize(b);
      const GameVariable* var = _vars.FindLocal("___switch");
      if (!var) {
        state.SetError(EvalForeignError, {RStringCT("Invalid switch block")});
        return nullptr;
      }
      const GameDataSwitch* data = dynamic_cast<const GameDataSwitch*>(var->_value.GetData());
      if (!data || (var->_value.GetType() & SWITCH).IsEmpty()) {
        state.SetError(EvalForeignError, {RStringCT("Unable to evaluate switch block")});
        return nullptr;
      }
      const GameValue chosen = data->_state == 2 ? data->_caseCode : data->_defaultCode;
      if (chosen.GetType() == CODE) {
        PushChildItem(context, this, chosen.GetData(), stack.Size());
        _phase = 2;
        code = StepAgain;
        return nullptr;
      }
      if (!chosen.GetData() || chosen.IsNil()) {
        stack.Add(GameValue(true));
        return nullptr;
      }
      // Not a code value: its text runs as a statement list in a space of its own; an error
      // that stops it is the caller's too.
      GameVarSpace vars(state.GetLocalVariables(), false);
      state.BeginContext(&vars, false);
      const GameValue result =
          state.EvaluateMultiple(chosen.GetString().CStr(), EvalOptions(), state.GetGlobalNamespace());
      state.EndContext(state.GetContext()._errorStopped);
      stack.Add(result);
      return nullptr;
    }
    case 2:
      TakeCodeResult(state, stack, b);
      return nullptr;
    default:
      return nullptr;
  }
}

const GameInstruction* CallStackItemTry::Step(VMContext& context, GameState& state, CallStackStep& code) {
  GameValueStack& stack = context._stack;
  code = StepFinished;
  if (_phase == 0) {
    PushChildItem(context, this, _tryCode, stack.Size() - 1);
    _phase = 1;
    code = StepAgain;
    return nullptr;
  }
  TakeCodeResult(state, stack, _stackBottom);
  return nullptr;
}

bool CallStackItemTry::OnException(VMContext& context, GameState& state) {
  if (_phase == 2) return false;
  context._exceptionThrown = false;
  GameValueStack& stack = context._stack;
  if (stack.Size() < _stackBottom) {
    state.SetError(EvalGen);
    return true;
  }
  stack.Resize(_stackBottom);
  CallStackItemData* child = PushChildItem(context, this, _catchCode, stack.Size());
  child->_vars.VarSetHere("_exception", context._exceptionValue, true);
  _phase = 2;
  return true;
}

const GameInstruction* CallStackItemExitWith::Step(VMContext& context, GameState& state, CallStackStep& code) {
  GameValueStack& stack = context._stack;
  const int b = _stackBottom;
  code = StepFinished;
  if (_phase == 0) {
    PushChildItem(context, this, _code, stack.Size() - 1);
    _phase = 1;
    code = StepAgain;
    return nullptr;
  }
  GameValue value;
  if (stack.Size() == b) {
    value = NothingValue();
  } else if (stack.Size() == b + 1) {
    value = stack[b];
    stack.Resize(b);
  } else {
    state.SetError(EvalGen);
    return nullptr;
  }
  context.Break(true, value, RStringCT());
  return nullptr;
}

const GameInstruction* CallStackItemWaitUntil::Step(VMContext& context, GameState& state, CallStackStep& code) {
  GameValueStack& stack = context._stack;
  code = StepFinished;
  if (_phase == 0) {
    PushChildItem(context, this, _condition, stack.Size() - 1);
    _phase = 1;
    code = StepAgain;
    return nullptr;
  }
  if (stack.Size() != _stackBottom + 1) {
    state.SetError(EvalGen);
    return nullptr;
  }
  const GameValue& condition = stack[_stackBottom];
  if ((condition.GetType() & BOOL).IsEmpty()) {
    state.TypeError(BOOL, condition.GetType());
    return nullptr;
  }
  if (condition.GetBool()) return nullptr;
  // Evaluated again at the next run; the new child's first statement removes this value.
  _phase = 0;
  code = StepSuspend;
  return nullptr;
}
