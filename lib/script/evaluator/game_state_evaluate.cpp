// Evaluation entry points: compile a text into a temporary virtual-machine context, run it to
// the end without suspending, report any error and give back a value.

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/vm_context.hpp"

namespace {

// Counts one evaluation nesting level and restores the running VM context and global
// namespace on every way out.
class RunScope {
public:
  // The setters return what was current before, so initialising the members both saves the old
  // state and installs the new one. Scopes must end in reverse order, as nested evaluations do.
  RunScope(GameState& state, int& nesting, VMContext* vm, GameDataNamespace* ns)
      : _state(state),
        _nesting(nesting),
        _previousVM(state.SetVMContext(vm)),
        _previousNs(state.SetGlobalNamespace(ns)) {
    _nesting++;
  }
  ~RunScope() {
    _nesting--;
    _state.SetVMContext(_previousVM);
    _state.SetGlobalNamespace(_previousNs);
  }

private:
  GameState& _state;
  int& _nesting;
  VMContext* _previousVM;
  // A counted reference keeps the caller's namespace alive while another one is current.
  Ref<GameDataNamespace> _previousNs;
};

}  // namespace

// _evaluateNesting counts the runs in progress: at 63 one more may start, at 64 the next is
// refused. Ask before creating a RunScope, which raises the count.
bool GameState::EvaluateNestedTooDeeply() {
  if (_evaluateNesting < kMaxEvaluateNesting) return false;
  SetError(EvalStackOverflow);
  if (!IsCheckOnly()) ShowError();
  return true;
}

GameValue GameState::EvaluateText(const char* text, bool multiple, const EvalOptions& options, GameDataNamespace* ns) {
  if (!text) text = "";
  ns = ResolveNamespace(ns, text);
  // Without local variables there is no enclosing script, so a leftover error is dropped. With
  // them, a pending error is kept and the next line returns without evaluating.
  if (!GetLocalVariables()) SetError(EvalOK);
  if (GetErrorCode() != EvalOK || EvaluateNestedTooDeeply()) return GameValue();
  _context->_errorMessage = RStringCT();

  VMContext vm(false);
  vm._doc._content = RStringCT(text);
  vm._localOnly = options.localOnly;
  vm._allowUndefined = options.allowUndefined;
  vm._canSuspend = false;
  CallStackItemSimple* item =
      new CallStackItemSimple(nullptr, GetLocalVariables(), 0, false, *this, vm._doc, multiple, ns);
  vm.Push(item);
  // Nothing has run yet, so an error here comes from building the item out of the text. Marking it
  // as stopped lets it end the script around, not just one command.
  if (GetErrorCode() != EvalOK) {
    _context->_errorStopped = true;
    // A statement list reports its own compile error; a single expression is reported here.
    if (!multiple && !IsCheckOnly()) ShowError();
    return GameValue();
  }
  bool finished = false;
  {
    RunScope scope(*this, _evaluateNesting, &vm, ns);
    EvalDoNotInterrupt never;
    finished = vm.Run(*this, 0, nullptr, never);
    if (!IsCheckOnly()) ShowError();
  }
  if (GetErrorCode() != EvalOK || !finished) return GameValue();
  if (vm._stack.Size() == 0) return GameValue();
  if (vm._stack.Size() == 1) return vm._stack[0];
  // More than one value is left, for example two. RunScope has already restored the caller's
  // machine, so the position is passed explicitly; SetError would take it from that machine.
  SourceDocPos at(vm._doc);
  SetErrorAt(at, EvalGen);
  if (!IsCheckOnly()) ShowError();
  return GameValue();
}

GameValue GameState::Evaluate(const char* text, const EvalOptions& options, GameDataNamespace* ns) {
  return EvaluateText(text, false, options, ns);
}

GameValue GameState::EvaluateMultiple(const char* text, const EvalOptions& options, GameDataNamespace* ns) {
  return EvaluateText(text, true, options, ns);
}

bool GameState::CheckEvaluate(const char* text, GameDataNamespace* ns) {
  // An older error would otherwise win over a new one and decide the answer. The new error stays
  // in the context, unreported, for the caller to read.
  SetError(EvalOK);
  SetCheckOnly(true);
  Evaluate(text, EvalOptions(), ns);
  SetCheckOnly(false);
  return GetErrorCode() == EvalOK;
}

bool GameState::EvaluateMultipleBool(const char* text, const EvalOptions& options, GameDataNamespace* ns) {
  const GameValue result = EvaluateMultiple(text, options, ns);
  const GameType type = result.GetType();
  // After a failed evaluation the type error recorded below has no effect, since the first error
  // is kept.
  if ((type & BOOL).IsEmpty()) {
    // Inside a running machine the error takes that machine's position and is not shown here;
    // otherwise the text itself becomes the position and the error is reported at once.
    if (_vmContext) {
      TypeError(BOOL, type);
    } else {
      SourceDocPos at;
      at._content = RStringCT(text);
      TypeErrorAt(at, BOOL, type);
      if (!IsCheckOnly()) ShowError();
    }
    return false;
  }
  return result.GetBool();
}

void GameState::Execute(const char* text, const EvalOptions& options, GameDataNamespace* ns) {
  const GameValue result = EvaluateMultiple(text, options, ns);
  if (!IsCheckOnly()) return;
  const GameType type = result.GetType();
  // A check accepts no value or true. A result of 5 or false records a type error; GetBool is
  // reached only when the type includes BOOL.
  if ((type & NOTHING).IsEmpty() && ((type & BOOL).IsEmpty() || !result.GetBool())) {
    SourceDocPos at;
    at._content = RStringCT(text);
    TypeErrorAt(at, NOTHING, type);
  }
}

// The answer tells whether the text yields a Bool without error, not which one: a text giving
// false still passes.
bool GameState::CheckEvaluateBool(const char* text, GameDataNamespace* ns) {
  SetError(EvalOK);
  SetCheckOnly(true);
  EvaluateMultipleBool(text, EvalOptions(), ns);
  SetCheckOnly(false);
  return GetErrorCode() == EvalOK;
}

bool GameState::CheckExecute(const char* text, GameDataNamespace* ns) {
  SetError(EvalOK);
  SetCheckOnly(true);
  Execute(text, EvalOptions(), ns);
  SetCheckOnly(false);
  return GetErrorCode() == EvalOK;
}

GameValue GameState::EvaluateCompiled(const char* text, const GameInstructionList& code, const EvalOptions& options,
                                      GameDataNamespace* ns, const char* fileName) {
  if ((!text || !*text) && code.Size() == 0) return GameValue(true);
  ns = ResolveNamespace(ns, text);
  // Unlike EvaluateText, this drops a pending error even when local variables exist, so callers
  // must deal with theirs first.
  SetError(EvalOK);
  if (EvaluateNestedTooDeeply()) return GameValue(new GameDataNothing());
  VMContext vm(false);
  vm._doc._fileName = RStringCT(fileName);
  vm._doc._content = RStringCT(text);
  vm._localOnly = options.localOnly;
  vm._allowUndefined = options.allowUndefined;
  vm.Push(new CallStackItemSimple(nullptr, GetLocalVariables(), 0, false, code, vm._doc));
  bool finished = false;
  {
    RunScope scope(*this, _evaluateNesting, &vm, ns);
    EvalDoNotInterrupt never;
    finished = vm.Run(*this, 0, nullptr, never);
    if (!IsCheckOnly()) ShowError();
  }
  // Failures and an empty stack both give a Nothing value, so only the error code tells them
  // apart.
  if (GetErrorCode() != EvalOK || !finished) return GameValue(new GameDataNothing());
  if (vm._stack.Size() == 0) return GameValue(new GameDataNothing());
  if (vm._stack.Size() == 1) return vm._stack[0];
  // The temporary machine is asked directly because it is no longer the current one here.
  SetErrorAt(vm.LastInstructionPos(), EvalGen);
  if (!IsCheckOnly()) ShowError();
  return GameValue(new GameDataNothing());
}

bool GameState::EvaluateCompiledBool(const char* text, const GameInstructionList& code, const EvalOptions& options,
                                     GameDataNamespace* ns, const char* fileName) {
  const GameValue result = EvaluateCompiled(text, code, options, ns, fileName);
  const GameType type = result.GetType();
  if ((type & BOOL).IsEmpty()) {
    // In a normal run a result that is not a Bool just counts as false; only a check records it as
    // an error.
    if (IsCheckOnly()) TypeError(BOOL, type);
    return false;
  }
  return result.GetBool();
}

void GameState::ExecuteCompiled(const char* text, const GameInstructionList& code, const EvalOptions& options,
                                GameDataNamespace* ns, const char* fileName) {
  const GameValue result = EvaluateCompiled(text, code, options, ns, fileName);
  if (!IsCheckOnly()) return;
  const GameType type = result.GetType();
  // Same rule as in Execute, except that the type must be exactly BOOL for true to pass.
  if ((type & NOTHING).IsEmpty() && !(type == BOOL && result.GetBool())) TypeError(NOTHING, type);
}
