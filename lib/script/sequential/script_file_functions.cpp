/*
 * Resolves script and FSM names to names that can be opened, and holds the replaceable lookup
 * object used for it. Both lookups check the path rule before they touch banks or disk, and an
 * empty string is the only sign of failure.
 */
#include "script/sequential/script_file_functions.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "script/vm/script_vm.hpp"

RStringCT ScriptFileFunctions::FindScript(const RStringCT& name) {
  if (!IsValidScriptPath(name.CStr())) return RStringCT();
  if (BankOrDiskFileExists(name.CStr())) return name;
  WarningMessage("Script %s not found", name.CStr());
  return RStringCT();
}

RStringCT ScriptFileFunctions::FindFSM(const RStringCT& name) {
  if (!IsValidScriptPath(name.CStr())) return RStringCT();
  return BankOrDiskFileExists(name.CStr()) ? name : RStringCT();
}

namespace {
ScriptFileFunctions& DefaultScriptFileFunctions() {
  // Created on first use, so the initializer of GScriptFileFunctions can rely on it, and never
  // deleted, so the pointer stays valid through program exit.
  static ScriptFileFunctions* const functions = new ScriptFileFunctions();
  return *functions;
}
}  // namespace

ScriptFileFunctions* GScriptFileFunctions = &DefaultScriptFileFunctions();

ScriptFileFunctions* SetScriptFileFunctions(ScriptFileFunctions* functions) {
  ScriptFileFunctions* previous = GScriptFileFunctions;
  GScriptFileFunctions = functions ? functions : &DefaultScriptFileFunctions();
  return previous;
}
