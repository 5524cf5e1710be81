/*
 * Runs one script, from a file or from a code value, in time slices over as many Simulate calls as
 * it needs. Construction from code pushes the first call-stack item at once; construction from a
 * file only checks the path, and LoadCompletion later preprocesses the text and pushes that item.
 * The _loaded flag joins the two routes: Simulate does nothing until it is set. Between slices the
 * script's state stays in _context.
 */
#include "script/vm/script_vm.hpp"

#include <cstring>
#include <string>

#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qo_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/vm/call_stack_item.hpp"

bool IsValidScriptPath(const char* name) {
  if (!name || !*name) return false;
  bool ok = name[0] != '\\' && name[0] != '/' && name[1] != ':';
  // Any ".." component, with either separator.
  const char* p = name;
  while (ok && *p) {
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') end++;
    // Only a component of exactly two dots is refused: "a/../b" fails at its second component,
    // while "..a" is three characters long and passes.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') ok = false;
    p = *end ? end + 1 : end;
  }
  if (!ok) LogMessage("Invalid path (only relative paths supported): '%s'", name);
  return ok;
}

ScriptVM::ScriptVM(const char* fileName, GameDataNamespace* ns) : _context(true), _namespace(ns) {
  _context._allowUndefined = false;
  StartFile(fileName);
}

ScriptVM::ScriptVM(const char* fileName, const GameValue& argument, GameDataNamespace* ns)
    : _context(true), _namespace(ns), _argument(argument) {
  StartFile(fileName);
}

ScriptVM::ScriptVM(GameState& state, GameDataCode* code, const GameValue& argument, GameDataNamespace* ns)
    : _context(true), _namespace(ns), _argument(argument), _loaded(true) {
  _context._canSuspend = true;
  // Keeps the code alive while its text and instruction list are taken from it, even when the
  // caller holds no counted reference.
  Ref<GameData> hold(code);
  _context._doc._content = code ? code->GetString() : RStringCT();
  CallStackItemSimple* item;
  if (code && code->IsCompiled()) {
    item = new CallStackItemSimple(nullptr, nullptr, 0, true, code->GetCode(), _context._doc);
  } else {
    // Code without a compiled list is handed over as source text; null code gives an empty text.
    item = new CallStackItemSimple(nullptr, nullptr, 0, true, state, _context._doc, true, ResolveNamespace(state));
  }
  _context.Push(item);
  item->_vars.VarSetHere("_this", _argument, true);
}

ScriptVM::~ScriptVM() = default;

void ScriptVM::StartFile(const char* fileName) {
  _context._canSuspend = true;
  _context._doc._fileName = RStringCT(fileName);
  if (!IsValidScriptPath(fileName)) {
    // Marking a refused file as loaded makes LoadCompletion return at once, so the path is never
    // opened.
    _loaded = true;
    return;
  }
  if (!BankOrDiskFileExists(fileName)) {
    LogMessage("ScriptVM file %s does not exists!", fileName);
    _loaded = true;
  }
}

GameDataNamespace* ScriptVM::ResolveNamespace(GameState& state) const {
  // The script's own namespace wins over the default one. With neither, the result is null, and an
  // assignment that is not local then stops with EvalNamespace.
  if (_namespace) return _namespace;
  if (state.GetUseDefaultNamespace()) return state.GetDefaultNamespace();
  LogMessage("Global namespace not passed (script %s)", _context._doc._fileName.CStr());
  return nullptr;
}

void ScriptVM::LoadCompletion(GameState& state) {
  if (_loaded) return;
  // Set before reading, so a file that fails to preprocess is not tried again.
  _loaded = true;
  QOStrStream out;
  if (!GPreprocessorFunctions->PreprocessFile(out, _context._doc._fileName.CStr(), nullptr)) {
    LogMessage("ScriptVM file %s cannot be opened!", _context._doc._fileName.CStr());
    return;
  }
  _context._doc._content = RStringCT(out.str(), static_cast<int>(out.pcount()));
  _context.ClearCallStack();
  CallStackItemSimple* item =
      new CallStackItemSimple(nullptr, nullptr, 0, true, state, _context._doc, true, ResolveNamespace(state));
  _context.Push(item);
  item->_vars.VarSetHere("_this", _argument, true);
}

bool ScriptVM::Simulate(GameState& state, float budget) {
  EvalTimeInterrupt interrupt(budget);
  return Simulate(state, interrupt);
}

bool ScriptVM::Simulate(GameState& state, IEvalInterrupt& interrupt) {
  if (!_loaded) return false;
  // The counted reference keeps the caller's namespace alive until it is put back below.
  Ref<GameDataNamespace> previousNs = state.SetGlobalNamespace(ResolveNamespace(state));
  VMContext* previousVM = state.SetVMContext(&_context);
  const RStringCT previousName = state.GetSimulatedScriptName();
  state.SetSimulatedScriptName(GetDisplayName());
  const bool finished = _context.Run(state, -1, nullptr, interrupt);
  // Must come before the restores, while this script's name and context are still the current
  // ones.
  state.ShowError();
  state.SetSimulatedScriptName(previousName);
  state.SetVMContext(previousVM);
  state.SetGlobalNamespace(previousNs);
  return finished;
}

RStringCT ScriptVM::GetDisplayName() const {
  const RStringCT name = _context.GetDisplayName();
  return name.IsEmpty() ? RStringCT("<spawn>") : name;
}
