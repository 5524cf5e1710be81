#pragma once

// A timer queue: one-shot and periodic timers whose callbacks run, one at a time, on the
// queue's own thread (started with the first timer; it inherits that caller's floating-point
// modes like every thread of ours).
//
// Validation: a null callback is refused; ids that are not live timers are refused by
// DeleteTimer. Failures log one line and return 0 or false.
// Ownership: the queue owns its timers; the caller owns the callback contexts, which must stay
// valid until DeleteTimer has returned. A callback may delete any timer, its own included; it
// must not destroy the queue.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/os/thread.hpp"

namespace platform {

using TimerCallback = void (*)(void* context);

class TimerQueue {
public:
  TimerQueue() = default;
  // Deletes every timer (waiting for a running callback) and ends the queue thread.
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  // Fires first after dueMs, then every periodMs (0 = once). Returns the timer id, 0 on failure.
  uint32_t CreateTimer(TimerCallback callback, void* context, uint32_t dueMs, uint32_t periodMs);
  // Stops the timer. When its callback is running on the queue thread the call waits for it to
  // return, unless it is made from the queue thread itself (a callback deleting a timer), which
  // would never end. After the call the callback does not start again.
  bool DeleteTimer(uint32_t timerId);
  // Timers not yet deleted (one-shot timers that fired count until deleted).
  size_t TimerCount() const;

private:
  struct Timer {
    TimerCallback callback;
    void* context;
    uint64_t dueNs;     // PerformanceCounter time of the next firing
    uint32_t periodMs;  // 0 = one-shot
    bool armed;         // false once a one-shot timer has fired
  };

  static uint32_t ThreadMain(void* self);
  void Run();

  mutable std::mutex lock_;
  std::condition_variable changed_;       // timers added or removed, or stop asked
  std::condition_variable callbackDone_;  // the running callback returned
  std::map<uint32_t, Timer> timers_;      // guarded by lock_
  uint32_t nextId_ = 1;                   // guarded by lock_
  uint32_t runningId_ = 0;                // the timer whose callback runs now; guarded by lock_
  bool stop_ = false;                     // guarded by lock_
  uint32_t threadId_ = 0;                 // kernel id of the queue thread; guarded by lock_
  Thread thread_;
};

}  // namespace platform
