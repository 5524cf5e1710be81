#include "core/threads/thread_owner_lock.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/time.hpp"

namespace {

// State shared by every owner lock; used only under contention. A condition variable stands
// in for a pulsed event: a pulse can be lost by a waiter that is between its test and its
// sleep, a notification under the mutex cannot.
struct ContentionState {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<int> waiting{0};
};

// Never destroyed: locks inside objects that die during exit may still be released.
ContentionState& Contention() {
  static ContentionState* state = new ContentionState;
  return *state;
}

}  // namespace

bool ThreadOwnerLock::TryLock(int timeout) {
  const uint32_t self = platform::CurrentThreadId();
  uint32_t expected = 0;
  if (owner_.compare_exchange_strong(expected, self)) return true;
  if (timeout == 0) return false;

  ContentionState& state = Contention();
  const uint32_t start = platform::TickCountMs();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.waiting.fetch_add(1);
  bool acquired = false;
  for (;;) {
    expected = 0;
    if (owner_.compare_exchange_strong(expected, self)) {
      acquired = true;
      break;
    }
    if (timeout < 0) {
      state.changed.wait(lock);
      continue;
    }
    const int64_t left = int64_t(timeout) - int64_t(uint32_t(platform::TickCountMs() - start));
    if (left < 0) break;
    state.changed.wait_for(lock, std::chrono::milliseconds(left));
    // A wait that ran out still tries once more above; the next round then fails on time.
    if (left == 0) {
      expected = 0;
      acquired = owner_.compare_exchange_strong(expected, self);
      break;
    }
  }
  state.waiting.fetch_sub(1);
  return acquired;
}

void ThreadOwnerLock::Unlock() {
  uint32_t expected = platform::CurrentThreadId();
  if (!owner_.compare_exchange_strong(expected, 0)) {
    LogMessage("ThreadOwnerLock: unlock by thread %u refused, owner is %u",
               platform::CurrentThreadId(), expected);
    return;
  }
  ContentionState& state = Contention();
  if (state.waiting.load() > 0) {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.changed.notify_all();
  }
}
