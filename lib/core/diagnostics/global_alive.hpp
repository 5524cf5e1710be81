#pragma once

// The process-wide alive signal. GlobalAlive tells that the main thread is alive (the main
// loop and long loading steps call it): every registered callback runs, then the implementation
// notifies its freeze watchdog. The core only forwards to the one registered implementation;
// the application registers it at start-up.
//
// Thread affinity: GlobalAlive runs on the main thread. Registration may come from any thread;
// the implementation guards its own list.

// One alive callback: a function and the pointer handed back to it.
using AliveCallbackFunction = void (*)(void* context);

class GlobalAliveInterface {
public:
  virtual ~GlobalAliveInterface() = default;
  virtual void GlobalAlive() = 0;
  virtual void RegisterAliveCallback(AliveCallbackFunction function, void* context) = 0;
  virtual void UnregisterAliveCallback(AliveCallbackFunction function, void* context) = 0;
};

// Sets the implementation (null clears it); returns the previous one. Not owned.
GlobalAliveInterface* SetGlobalAliveImplementation(GlobalAliveInterface* implementation);
GlobalAliveInterface* GetGlobalAliveImplementation();

// Forward to the registered implementation. Without one, a call is a misuse: it is logged and
// does nothing.
void GlobalAlive();
void RegisterAliveCallback(AliveCallbackFunction function, void* context);
void UnregisterAliveCallback(AliveCallbackFunction function, void* context);
