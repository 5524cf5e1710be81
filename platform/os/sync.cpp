#include "platform/os/sync.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "platform/os/os_log.hpp"

namespace platform {
namespace detail {

// One sleeping thread. It lives on the waiting thread's stack and is entered in the waiter list
// of each object it waits for; every list change happens under StateLock.
struct Waiter {
  std::condition_variable wake;
};

// The wait functions reach the protected parts of the objects through this.
struct WaitAccess {
  static Waitable* Target(Waitable& object) { return object.Target(); }
  static bool IsSignalled(const Waitable& object) { return object.IsSignalledLocked(); }
  static void Acquire(Waitable& object) { object.AcquireLocked(); }
  static std::mutex& Lock() { return Waitable::StateLock(); }
  static void Register(Waitable& object, Waiter* waiter) { object.waiters_.push_back(waiter); }
  static void Unregister(Waitable& object, Waiter* waiter) {
    auto& list = object.waiters_;
    auto it = std::find(list.begin(), list.end(), waiter);
    if (it != list.end()) list.erase(it);
  }
};

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
using detail::WaitAccess;

// Caller holds StateLock. Checks the objects and, when the wait is satisfied, takes the signals.
int TryAcquireLocked(Waitable* const* targets, uint32_t count, bool waitAll) {
  if (waitAll) {
    for (uint32_t i = 0; i < count; ++i)
      if (!WaitAccess::IsSignalled(*targets[i])) return kWaitTimeout;
    for (uint32_t i = 0; i < count; ++i) WaitAccess::Acquire(*targets[i]);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (WaitAccess::IsSignalled(*targets[i])) {
      WaitAccess::Acquire(*targets[i]);
      return int(i);
    }
  }
  return kWaitTimeout;
}

int WaitTargets(Waitable* const* targets, uint32_t count, bool waitAll, uint32_t timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  detail::Waiter waiter;
  bool registered = false;
  std::unique_lock<std::mutex> lock(WaitAccess::Lock());
  int result;
  for (;;) {
    result = TryAcquireLocked(targets, count, waitAll);
    if (result != kWaitTimeout || timeoutMs == 0) break;
    if (timeoutMs != INFINITE && Clock::now() >= deadline) break;
    if (!registered) {
      for (uint32_t i = 0; i < count; ++i) WaitAccess::Register(*targets[i], &waiter);
      registered = true;
    }
    if (timeoutMs == INFINITE)
      waiter.wake.wait(lock);
    else
      waiter.wake.wait_until(lock, deadline);
  }
  if (registered)
    for (uint32_t i = 0; i < count; ++i) WaitAccess::Unregister(*targets[i], &waiter);
  return result;
}

}  // namespace

std::mutex& Waitable::StateLock() {
  // Never destroyed: threads may still wait or signal while static destructors run.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void Waitable::WakeWaitersLocked() {
  for (detail::Waiter* waiter : waiters_) waiter->wake.notify_one();
}

WaitResult Wait(Waitable& object, uint32_t timeoutMs) {
  Waitable* target = WaitAccess::Target(object);
  if (!target) {
    OsLog("Wait: the object has nothing to wait on");
    return WaitResult::Failed;
  }
  const int result = WaitTargets(&target, 1, false, timeoutMs);
  return result == 0 ? WaitResult::Signalled : WaitResult::Timeout;
}

int WaitForMultiple(Waitable* const* objects, uint32_t count, bool waitAll, uint32_t timeoutMs) {
  if (!objects || count == 0 || count > kMaxWaitObjects) {
    OsLog("WaitForMultiple: %u objects refused (1..%u)", count, kMaxWaitObjects);
    return kWaitFailed;
  }
  Waitable* targets[kMaxWaitObjects];
  for (uint32_t i = 0; i < count; ++i) {
    targets[i] = objects[i] ? WaitAccess::Target(*objects[i]) : nullptr;
    if (!targets[i]) {
      OsLog("WaitForMultiple: object %u has nothing to wait on", i);
      return kWaitFailed;
    }
    // A wait for all would have to take one signal twice; refuse it like the system call does.
    if (waitAll && std::find(targets, targets + i, targets[i]) != targets + i) {
      OsLog("WaitForMultiple: object %u appears twice in a wait for all", i);
      return kWaitFailed;
    }
  }
  return WaitTargets(targets, count, waitAll, timeoutMs);
}

Event::Event(bool manualReset, bool initialState)
    : manualReset_(manualReset), signalled_(initialState) {}

void Event::Set() {
  std::lock_guard<std::mutex> lock(StateLock());
  signalled_ = true;
  WakeWaitersLocked();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(StateLock());
  signalled_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(StateLock());
  return signalled_;
}

void Event::AcquireLocked() {
  if (!manualReset_) signalled_ = false;
}

namespace {

int32_t ValidMaximum(int32_t maximumCount) {
  if (maximumCount >= 1) return maximumCount;
  OsLog("Semaphore: maximum count %d raised to 1", maximumCount);
  return 1;
}

}  // namespace

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : maximum_(ValidMaximum(maximumCount)), count_(std::clamp(initialCount, 0, maximum_)) {
  if (count_ != initialCount)
    OsLog("Semaphore: initial count %d clamped to %d (maximum %d)", initialCount, count_, maximum_);
}

bool Semaphore::Release(int32_t count, int32_t* previousCount) {
  std::lock_guard<std::mutex> lock(StateLock());
  if (count < 1 || count > maximum_ - count_) return false;
  if (previousCount) *previousCount = count_;
  count_ += count;
  WakeWaitersLocked();
  return true;
}

int32_t Semaphore::Count() const {
  std::lock_guard<std::mutex> lock(StateLock());
  return count_;
}

}  // namespace platform
