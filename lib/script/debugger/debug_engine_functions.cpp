#include "script/debugger/debug_engine_functions.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/command_line_scan.hpp"
#include "platform/os/dynlib.hpp"
#include "platform/os/folders.hpp"
#include "script/debugger/debug_script.hpp"

namespace {

constexpr size_t kMaxLibraryName = 255;

bool IsPlainLibraryName(const char* name) {
  const size_t length = std::strlen(name);
  return length > 0 && length <= kMaxLibraryName && std::strpbrk(name, "\\/:") == nullptr &&
         std::strstr(name, "..") == nullptr;
}

}  // namespace

bool DebugEngineFunctions::ScriptCallbackOne(IDebugScript* script, const char* argument) {
  return script ? script->IsAttached() : false;
}

void DebugEngineFunctions::ScriptCallbackTwo(IDebugScript* script) {
  if (!script) return;
  script->EnterScript();
  script->RunScript(true);
}

QXDebugEngineFunctions::QXDebugEngineFunctions(const char* libraryName) {
  if (!libraryName || !*libraryName) return;
  if (!IsPlainLibraryName(libraryName)) {
    LogMessage("Script debugger not loaded: '%.*s' is not a plain file name in the program's folder",
               static_cast<int>(kMaxLibraryName), libraryName);
    return;
  }
  const std::string path = platform::ExecutableFolder() + "/" + libraryName + ".so";
  _module = platform::LoadLibrary(path.c_str());
  if (!_module) {
    LogMessage("Script debugger %s not loaded: %s", path.c_str(), platform::LibraryErrorText().c_str());
    return;
  }
  auto connect = reinterpret_cast<DebugEngineConnectFunction>(platform::FindSymbol(_module, "Connect"));
  if (connect) _engine = connect(static_cast<IToApp*>(this));
}

QXDebugEngineFunctions::~QXDebugEngineFunctions() {
  _engine = nullptr;
  platform::FreeLibrary(_module);
  _module = nullptr;
}

void QXDebugEngineFunctions::Startup() {
  if (_engine) _engine->Startup();
}
void QXDebugEngineFunctions::Shutdown() {
  if (_engine) _engine->Shutdown();
}
bool QXDebugEngineFunctions::ScriptCallbackOne(IDebugScript* script, const char* argument) {
  if (_engine) return _engine->ScriptCallbackOne(script, argument);
  return DebugEngineFunctions::ScriptCallbackOne(script, argument);
}
void QXDebugEngineFunctions::ScriptCallbackTwo(IDebugScript* script) {
  if (_engine) {
    _engine->ScriptCallbackTwo(script);
  } else {
    DebugEngineFunctions::ScriptCallbackTwo(script);
  }
}
void QXDebugEngineFunctions::NotificationOne(IDebugScript* script) {
  if (_engine) _engine->NotificationOne(script);
}
void QXDebugEngineFunctions::NotificationTwo(IDebugScript* script, int value) {
  if (_engine) _engine->NotificationTwo(script, value);
}
void QXDebugEngineFunctions::NotificationThree(IDebugScript* script) {
  if (_engine) _engine->NotificationThree(script);
}
void QXDebugEngineFunctions::NotificationFour(IDebugScript* script) {
  if (_engine) _engine->NotificationFour(script);
}

namespace {
std::string DebuggerNameFromCommandLine() {
  const std::string line = platform::CommandLine();
  std::string_view value;
  if (!FindCommandLineValue(line, kScriptDebuggerOption, value)) return std::string();
  return std::string(value);
}
}  // namespace

DebugEngineFunctions& GDebugEngineFunctions() {
  static QXDebugEngineFunctions functions(DebuggerNameFromCommandLine().c_str());
  return functions;
}

namespace {
// The debugger object exists before the entry point runs, as every script may reach it.
const bool gDebugEngineBuilt = (GDebugEngineFunctions(), true);
}  // namespace
