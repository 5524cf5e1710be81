#include "script/vm/vm_context.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/high_res_timer.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"

EvalTimeInterrupt::EvalTimeInterrupt(float limit) : _limit(limit), _start(HighResTimer::GetTicks()) {}

bool EvalTimeInterrupt::ShouldInterrupt() { return HighResTimer::SecondsSince(_start) >= _limit; }

VMContext::VMContext(bool serializationCheck) : _serializationCheck(serializationCheck) {
  _callStack.Reserve(8);
  _stack.Reserve(16);
}

VMContext::~VMContext() {
  ClearCallStack();
  while (_spareCount > 0) _spareItems[--_spareCount]->Release();
}

void VMContext::KeepLastPosition() {
  if (_lastExecuted) {
    _lastKept = _lastExecuted;
    _lastExecuted = nullptr;
  }
}

void VMContext::StoreLastPosition() {
  KeepLastPosition();
  if (_lastKept) {
    _lastInstruction = _lastKept->_pos;
    _lastKept.Free();
  }
}

void VMContext::ClearCallStack() {
  KeepLastPosition();
  // Innermost first: an item's space has the item below as parent.
  while (_callStack.Size() > 0) _callStack.Delete(_callStack.Size() - 1);
}

void VMContext::Push(CallStackItem* item) { _callStack.Add(Ref<CallStackItem>(item)); }

CallStackItemData* VMContext::PushDataItem(CallStackItem* parent, GameVarSpace* parentVars, GameData* code,
                                           int stackBottom) {
  CallStackItemData* item;
  if (_spareCount > 0) {
    item = _spareItems[--_spareCount];
    item->Reuse(parent, parentVars, stackBottom, _serializationCheck, code);
    _callStack.Add(Ref<CallStackItem>(item));
    item->Release();
  } else {
    item = new CallStackItemData(parent, parentVars, stackBottom, _serializationCheck, code);
    _callStack.Add(Ref<CallStackItem>(item));
  }
  return item;
}

CallStackItem* VMContext::TopItem() const {
  return _callStack.Size() > 0 ? _callStack[_callStack.Size() - 1].GetRef() : nullptr;
}

int VMContext::StackBottom() const {
  const CallStackItem* top = TopItem();
  return top ? top->_stackBottom : 0;
}

void VMContext::Break(bool breakOut, const GameValue& value, const RStringCT& scope) {
  _breakOut = breakOut;
  _break = true;
  _breakScope = scope;
  _breakValue = value;
}

bool VMContext::SetScopeName(const RStringCT& name) {
  CallStackItem* top = TopItem();
  if (!top) return true;
  if (top->_scopeName.IsEmpty()) {
    top->_scopeName = name;
    return true;
  }
  return CompareNoCase(top->_scopeName.CStr(), name.CStr()) == 0;
}

void VMContext::DisableSerialization() {
  _serializationCheck = false;
  for (Ref<CallStackItem>& item : _callStack) item->_vars._serializationCheck = false;
}

void VMContext::Throw(const GameValue& value) {
  _exceptionThrown = true;
  _exceptionValue = value;
}

RStringCT VMContext::GetDisplayName() const { return _scriptName.IsEmpty() ? _doc._fileName : _scriptName; }

namespace {
// Closes the innermost context this run opened: reports its error and ends it, handing the
// error on when asked (STACK OVERFLOW always). A run that opened every context itself (a
// scheduled script, level -1) keeps the errors of its outermost one, STACK OVERFLOW too:
// whatever context is current when it runs is not its caller's.
void CloseContext(GameState& state, int& opened, int level, bool passError) {
  state.ShowError();
  if (level < 0 && opened == 0) {
    state.EndContextKeepingErrors();
  } else {
    state.EndContext(passError);
  }
  opened--;
}
}  // namespace

// Closes every evaluation context this run opened above `level`. When an error stops the run,
// `passError` hands it on from context to context, so that the caller's context holds it (it
// is reported once, where it happened).
void VMContext::CloseContexts(GameState& state, int& opened, int level, bool passError) {
  while (opened > level) CloseContext(state, opened, level, passError);
  if (passError && level >= 0 && state.GetErrorCode() != EvalOK) state.GetContext()._errorStopped = true;
}

namespace {
// A run that reaches a limit of the machine stops with STACK OVERFLOW, also when a command
// recorded an error before (that one is reported first).
void RaiseStackOverflow(GameState& state) {
  if (state.GetErrorCode() != EvalOK) {
    state.ShowError();
    state.SetError(EvalOK);
  }
  state.SetError(EvalStackOverflow);
}

// An error that stopped a run nested in a command or an item (code run in a machine of its
// own, handed on to the current context) stops this run too, as it would have inline;
// STACK OVERFLOW always does.
bool StoppedInNestedRun(GameState& state) {
  const EvalError error = state.GetErrorCode();
  return error == EvalStackOverflow || (error != EvalOK && state.GetContext()._errorStopped);
}
}  // namespace

// Pops the innermost item, closing its context first when this run opened it.
void VMContext::PopItem(GameState& state, int& opened, int level) {
  const int top = _callStack.Size() - 1;
  if (opened >= top && opened > level) CloseContext(state, opened, level, false);
  KeepLastPosition();
  CallStackItem* item = _callStack[top].GetRef();
  CallStackItemData* data;
  if (item->RefCounter() == 1 && _spareCount < kSpareItems && (data = item->AsRecyclable()) != nullptr) {
    // Kept for reuse: the call stack's reference becomes the spare's.
    item->AddRef();
    _callStack.Resize(top);
    data->Recycle();
    _spareItems[_spareCount++] = data;
  } else {
    _callStack.Resize(top);
  }
}

bool VMContext::Run(GameState& state, int level, IDebugScript* debug, IEvalInterrupt& interrupt) {
  if (_callStack.Size() == 0) return true;
  // K of the algorithm: the innermost item whose evaluation context is open.
  int opened = level;
  for (;;) {
    if (_exceptionThrown) {
      bool handled = false;
      while (_callStack.Size() > 0) {
        if (TopItem()->OnException(*this, state)) {
          handled = true;
          break;
        }
        PopItem(state, opened, level);
      }
      if (!handled) {
        _exceptionThrown = false;
        state.SetError(EvalUnhandledException, {_exceptionValue.GetText()});
      }
      if (state.GetErrorCode() != EvalOK || _callStack.Size() == 0) {
        CloseContexts(state, opened, level, state.GetErrorCode() != EvalOK);
        return true;
      }
    } else if (_break) {
      bool handled = false;
      while (_callStack.Size() > 0) {
        if (TopItem()->OnBreak(*this, state)) {
          handled = true;
          break;
        }
        PopItem(state, opened, level);
      }
      if (!handled) {
        _break = false;
        CloseContexts(state, opened, level);
        return true;
      }
      if (state.GetErrorCode() != EvalOK) {
        CloseContexts(state, opened, level, true);
        return true;
      }
    }

    const int top = _callStack.Size() - 1;
    if (top >= kMaxCallStack) {
      RaiseStackOverflow(state);
      CloseContexts(state, opened, level, true);
      return true;
    }
    while (opened < top) {
      opened++;
      state.BeginContext(&_callStack[opened]->_vars, false);
    }

    // Not counted: handlers and items only ever push onto the call stack while a run steps,
    // so the innermost item (and the code it runs) lives until this loop pops it.
    CallStackItem* item = _callStack[top].GetRef();
    CallStackStep code = StepAgain;
    // The instruction belongs to the item's code, which the item keeps.
    const GameInstruction* instruction;
    if (item->_plainRun != CallStackItem::kStepsOnly) {
      instruction = item->NextPlain();
      code = instruction ? StepExecute : StepFinished;
    } else {
      instruction = item->Step(*this, state, code);
    }
    if (StoppedInNestedRun(state)) {
      CloseContexts(state, opened, level, true);
      return true;
    }
    switch (code) {
      case StepExecute: {
        // A plain item's instructions run one after the other here while the call stack stays
        // as it is and no break or exception is pending: what the loop above would do anyway.
        while (instruction) {
          if (instruction->_newStatement) {
            // A new expression takes away every value above the frame bottom.
            const int above = _stack.Size() - item->_stackBottom;
            item->_stackLast = above > 0 ? item->_stackBottom : _stack.Size();
          } else {
            item->_stackLast = _stack.Size() + instruction->_stackChange;
          }
          _lastExecuted = instruction;
          if (instruction->Execute(state, *this) || StoppedInNestedRun(state)) {
            CloseContexts(state, opened, level, true);
            return true;
          }
          if (_stack.Size() > kMaxValueStack) {
            RaiseStackOverflow(state);
            CloseContexts(state, opened, level, true);
            return true;
          }
          if (instruction->_newStatement && interrupt.ShouldInterrupt()) goto suspend;
          if (item->_plainRun == CallStackItem::kStepsOnly || _callStack.Size() != top + 1 || _exceptionThrown ||
              _break) {
            break;
          }
          instruction = item->NextPlain();
        }
        break;
      }
      case StepFinished:
        if (_callStack.Size() > 0 && TopItem() == item) PopItem(state, opened, level);
        if (_callStack.Size() == 0) {
          CloseContexts(state, opened, level);
          return true;
        }
        break;
      case StepSuspend:
        goto suspend;
      default:
        break;
    }
    continue;

  suspend:
    if (_canSuspend) {
      CloseContexts(state, opened, level);
      return false;
    }
    LogMessage("Suspending not allowed in this context");
    state.SetError(EvalGen);
    state.ShowError();
    state.SetError(EvalOK);
    PopItem(state, opened, level);
    if (_callStack.Size() == 0) {
      CloseContexts(state, opened, level);
      return true;
    }
  }
}
