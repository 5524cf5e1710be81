/*
 * Routes the alive signal and callback registration to one implementation held in an atomic
 * pointer, which SetGlobalAliveImplementation must set first. Before that, signalling and
 * registering only log a message, and unregistering does nothing.
 */
#include "core/diagnostics/global_alive.hpp"

#include <atomic>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {
std::atomic<GlobalAliveInterface*> gAlive{nullptr};
}  // namespace

GlobalAliveInterface* SetGlobalAliveImplementation(GlobalAliveInterface* implementation) {
  return gAlive.exchange(implementation);
}

GlobalAliveInterface* GetGlobalAliveImplementation() { return gAlive.load(); }

void GlobalAlive() {
  // The pointer is loaded once into a local, so clearing it from another thread cannot turn it
  // null between test and call.
  if (GlobalAliveInterface* alive = gAlive.load()) {
    alive->GlobalAlive();
  } else {
    LogMessage("GlobalAlive called before an implementation was registered");
  }
}

void RegisterAliveCallback(AliveCallbackFunction function, void* context) {
  if (GlobalAliveInterface* alive = gAlive.load()) {
    alive->RegisterAliveCallback(function, context);
  } else {
    LogMessage("Alive callback registered before an implementation was registered");
  }
}

void UnregisterAliveCallback(AliveCallbackFunction function, void* context) {
  if (GlobalAliveInterface* alive = gAlive.load()) alive->UnregisterAliveCallback(function, context);
}
