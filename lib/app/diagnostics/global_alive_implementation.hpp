#pragma once

// The application's alive interface: GlobalAlive runs every registered alive callback in
// registration order, then tells the freeze watchdog that the main thread is alive. Installed
// into the core's GlobalAlive from static initialisation, so every program of the shell has it.
//
// Thread safety: callbacks may be added and removed from any thread (one lock); the callbacks
// run on the thread that calls GlobalAlive, outside the lock.

#include <mutex>
#include <vector>

#include "core/diagnostics/global_alive.hpp"

class FreezeWatchdog;

class GlobalAliveImplementation : public GlobalAliveInterface {
public:
  void GlobalAlive() override;
  // Adds the callback unless it is registered already.
  void RegisterAliveCallback(AliveCallbackFunction function, void* context) override;
  // Removes it, keeping the order of the others.
  void UnregisterAliveCallback(AliveCallbackFunction function, void* context) override;

  // The watchdog that alive signals reach; null means the process's own. Returns the previous.
  FreezeWatchdog* SetWatchdog(FreezeWatchdog* watchdog);

private:
  struct Callback {
    AliveCallbackFunction function;
    void* context;
  };
  std::mutex mutex_;
  std::vector<Callback> callbacks_;
  FreezeWatchdog* watchdog_ = nullptr;
};

// The installed instance.
GlobalAliveImplementation& GlobalAliveImplementationInstance();
