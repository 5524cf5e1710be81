/*
 * GlobalAlive copies the callback list and the watchdog pointer under mutex_, and the same mutex
 * guards registration, removal and SetWatchdog. The one static instance hands itself to the core
 * while it is constructed.
 */
#include "app/diagnostics/global_alive_implementation.hpp"

#include <atomic>

#include "app/diagnostics/freeze_watchdog.hpp"

namespace {

// Never destroyed: exit-time code may still signal alive.
union Holder {
  GlobalAliveImplementation instance;
  Holder() : instance() { SetGlobalAliveImplementation(&instance); }
  // A union does not destroy its members, so this empty body leaves the instance usable during
  // exit.
  ~Holder() {}
};
Holder gHolder;

}  // namespace

GlobalAliveImplementation& GlobalAliveImplementationInstance() {
  return gHolder.instance;
}

void GlobalAliveImplementation::GlobalAlive() {
  std::vector<Callback> callbacks;
  FreezeWatchdog* watchdog;
  {
    // The mutex is not recursive, so a callback that registers or unregisters would deadlock if it
    // ran inside this scope. A callback removed after the copy can still run once more, so its
    // context must outlast that pass.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!callbacks_.empty()) callbacks = callbacks_;
    watchdog = watchdog_;
  }
  for (const Callback& c : callbacks) c.function(c.context);
  (watchdog ? *watchdog : GlobalFreezeWatchdog()).Alive();
}

void GlobalAliveImplementation::RegisterAliveCallback(AliveCallbackFunction function, void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Callback& c : callbacks_) {
    if (c.function == function && c.context == context) return;
  }
  callbacks_.push_back({function, context});
}

void GlobalAliveImplementation::UnregisterAliveCallback(AliveCallbackFunction function, void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < callbacks_.size(); ++i) {
    if (callbacks_[i].function == function && callbacks_[i].context == context) {
      callbacks_.erase(callbacks_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

FreezeWatchdog* GlobalAliveImplementation::SetWatchdog(FreezeWatchdog* watchdog) {
  std::lock_guard<std::mutex> lock(mutex_);
  FreezeWatchdog* previous = watchdog_;
  watchdog_ = watchdog;
  return previous;
}
