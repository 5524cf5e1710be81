#include "platform/os/timer_queue.hpp"

#include <chrono>

#include "platform/os/os_log.hpp"
#include "platform/os/time.hpp"

namespace platform {

TimerQueue::~TimerQueue() {
  {
    std::unique_lock<std::mutex> lock(lock_);
    stop_ = true;
    timers_.clear();
    changed_.notify_all();
  }
  if (thread_.IsValid()) thread_.Join();
}

uint32_t TimerQueue::CreateTimer(TimerCallback callback, void* context, uint32_t dueMs, uint32_t periodMs) {
  if (!callback) {
    OsLog("TimerQueue: timer without a callback refused");
    return 0;
  }
  std::lock_guard<std::mutex> lock(lock_);
  if (!thread_.IsValid()) {
    ThreadOptions options;
    options.name = "TimerQueue";
    if (!thread_.Start(&TimerQueue::ThreadMain, this, options)) {
      OsLog("TimerQueue: cannot start the queue thread");
      return 0;
    }
    threadId_ = thread_.Id();
  }
  uint32_t id = nextId_;
  while (id == 0 || timers_.count(id)) ++id;  // ids wrap after 2^32 timers; skip live ones
  nextId_ = id + 1;
  const uint64_t due = PerformanceCounter() + uint64_t(dueMs) * 1000000u;
  timers_[id] = Timer{callback, context, due, periodMs, true};
  changed_.notify_all();
  return id;
}

bool TimerQueue::DeleteTimer(uint32_t timerId) {
  std::unique_lock<std::mutex> lock(lock_);
  auto it = timers_.find(timerId);
  if (it == timers_.end()) {
    OsLog("TimerQueue: timer %u does not exist", timerId);
    return false;
  }
  timers_.erase(it);
  changed_.notify_all();
  if (CurrentThreadId() != threadId_)
    callbackDone_.wait(lock, [&] { return runningId_ != timerId; });
  return true;
}

size_t TimerQueue::TimerCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return timers_.size();
}

uint32_t TimerQueue::ThreadMain(void* self) {
  static_cast<TimerQueue*>(self)->Run();
  return 0;
}

void TimerQueue::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!stop_) {
    // The armed timer due first; ties go to the lower id.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.armed && (next == timers_.end() || it->second.dueNs < next->second.dueNs))
        next = it;
    if (next == timers_.end()) {
      changed_.wait(lock);
      continue;
    }
    const uint64_t now = PerformanceCounter();
    if (next->second.dueNs > now) {
      changed_.wait_for(lock, std::chrono::nanoseconds(next->second.dueNs - now));
      continue;
    }
    const uint32_t id = next->first;
    Timer& timer = next->second;
    const TimerCallback callback = timer.callback;
    void* const context = timer.context;
    if (timer.periodMs == 0) {
      timer.armed = false;
    } else {
      // Keep the cadence; firings missed behind a slow callback are skipped, not bunched.
      const uint64_t period = uint64_t(timer.periodMs) * 1000000u;
      timer.dueNs += period;
      if (timer.dueNs <= now) timer.dueNs = now + period;
    }
    runningId_ = id;
    lock.unlock();
    callback(context);
    lock.lock();
    runningId_ = 0;
    callbackDone_.notify_all();
  }
}

}  // namespace platform
