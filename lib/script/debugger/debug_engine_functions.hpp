#pragma once

// The link between the program and an optional external script debugger.
//
// DebugEngineFunctions is the program's side with built-in defaults; scripts and the
// application shell call it through GDebugEngineFunctions(). QXDebugEngineFunctions, the
// object behind it, can load a debugger library and forward every operation to the engine
// that library hands back.
//
// Debugger library contract (Linux): a shared object exporting, with C linkage,
//   IDebugEngine* Connect(IToApp* app);
// which may answer null (nothing is then forwarded). The library is loaded only when the
// command line names it: "-scriptDebugger=NAME" loads "<program folder>/NAME.so". NAME must be
// a plain file name (no "\", "/", ":" or ".."): no library is ever taken from the loader's
// search path or from another folder. Without the option nothing is loaded and every
// operation does its default. A library that loads but has no Connect stays loaded until exit.
//
// Life: the global object is made during static initialisation (the command line is read
// then) and destroyed at exit, which unloads the library without telling the engine. The
// application shell calls Startup once start-up is complete and Shutdown when it stops.
//
// Thread affinity: main thread only.

class IDebugScript;

// The program's side of the link, handed to the library's Connect.
class IToApp {
public:
  virtual ~IToApp() = default;
  // A notification from the debugger; this program has no use for it.
  virtual void DebugNotification() {}
};

// The engine a debugger library returns: the operations of DebugEngineFunctions after its
// destructor, in the same order. Owned by the library; the program never deletes it.
class IDebugEngine {
public:
  virtual void Startup() = 0;
  virtual void Shutdown() = 0;
  virtual bool ScriptCallbackOne(IDebugScript* script, const char* argument) = 0;
  virtual void ScriptCallbackTwo(IDebugScript* script) = 0;
  virtual void NotificationOne(IDebugScript* script) = 0;
  virtual void NotificationTwo(IDebugScript* script, int value) = 0;
  virtual void NotificationThree(IDebugScript* script) = 0;
  virtual void NotificationFour(IDebugScript* script) = 0;

protected:
  ~IDebugEngine() = default;
};

// The signature of the library's "Connect".
using DebugEngineConnectFunction = IDebugEngine* (*)(IToApp* app);

class DebugEngineFunctions {
public:
  virtual ~DebugEngineFunctions() = default;
  // Defaults: nothing.
  virtual void Startup() {}
  virtual void Shutdown() {}
  // Default: the script's own IsAttached.
  virtual bool ScriptCallbackOne(IDebugScript* script, const char* argument);
  // Default: the script is entered and set running (RunScript(true)).
  virtual void ScriptCallbackTwo(IDebugScript* script);
  // Notifications for a debugger; defaults do nothing.
  virtual void NotificationOne(IDebugScript* script) {}
  virtual void NotificationTwo(IDebugScript* script, int value) {}
  virtual void NotificationThree(IDebugScript* script) {}
  virtual void NotificationFour(IDebugScript* script) {}
};

namespace platform {
struct LibraryModule;
}

class QXDebugEngineFunctions : public DebugEngineFunctions, public IToApp {
public:
  // Loads the debugger library `libraryName` from the program's folder; null or empty loads
  // nothing. A refused name or a failed load is logged and leaves the defaults.
  explicit QXDebugEngineFunctions(const char* libraryName);
  ~QXDebugEngineFunctions() override;
  QXDebugEngineFunctions(const QXDebugEngineFunctions&) = delete;
  QXDebugEngineFunctions& operator=(const QXDebugEngineFunctions&) = delete;

  void Startup() override;
  void Shutdown() override;
  bool ScriptCallbackOne(IDebugScript* script, const char* argument) override;
  void ScriptCallbackTwo(IDebugScript* script) override;
  void NotificationOne(IDebugScript* script) override;
  void NotificationTwo(IDebugScript* script, int value) override;
  void NotificationThree(IDebugScript* script) override;
  void NotificationFour(IDebugScript* script) override;

  // The library, or null when none is loaded.
  platform::LibraryModule* GetModule() const { return _module; }
  // The connected engine, or null.
  IDebugEngine* GetEngine() const { return _engine; }

private:
  platform::LibraryModule* _module = nullptr;
  IDebugEngine* _engine = nullptr;
};

// The command-line option that names the debugger library.
inline constexpr char kScriptDebuggerOption[] = "scriptDebugger";

// The process-wide debugger object, made from the command line on first use (a static
// initialiser makes it before the entry point runs).
DebugEngineFunctions& GDebugEngineFunctions();
