#pragma once

// Locks and waitable objects.
//
// One waitable-object layer serves events, semaphores and threads: every object's signalled
// state is guarded by one process-wide lock, and a waiting thread sleeps on a condition variable
// of its own that is entered in the waiter list of every object it waits for. That makes a
// wait for all objects atomic (all are checked and acquired under the one lock) and lets a wait
// for any object consume exactly the one signal it returns.
//
// Validation: object counts (1..kMaxWaitObjects), null entries and duplicate objects in a wait
// for all are refused with a log line and the failure result; state is left untouched.
// Ownership: callers own the objects; an object must outlive every wait on it. No operation
// throws.

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// Time-out value that never expires.
constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// Most objects one WaitForMultiple call accepts.
constexpr uint32_t kMaxWaitObjects = 64;

// Results of WaitForMultiple besides the index of the signalled object.
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

enum class WaitResult { Signalled, Timeout, Failed };

namespace detail {
struct Waiter;
struct WaitAccess;
}  // namespace detail

// Base of everything a thread can wait on.
class Waitable {
public:
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

protected:
  Waitable() = default;

  // The lock that guards the signalled state of every waitable object.
  static std::mutex& StateLock();
  // Caller holds StateLock: every thread waiting on this object checks its objects again.
  void WakeWaitersLocked();

  // Caller holds StateLock.
  virtual bool IsSignalledLocked() const = 0;
  // Caller holds StateLock and has just seen IsSignalledLocked: takes the signal (an auto-reset
  // event resets, a semaphore count drops by one, other objects stay signalled).
  virtual void AcquireLocked() = 0;
  // The object that really holds the state; null when there is nothing to wait on (a thread
  // object without a thread). Handles that share state forward to it.
  virtual Waitable* Target() { return this; }

private:
  friend struct detail::WaitAccess;
  std::vector<detail::Waiter*> waiters_;  // guarded by StateLock
};

// Waits until the object is signalled and takes its signal.
WaitResult Wait(Waitable& object, uint32_t timeoutMs);

// Waits for any (lowest signalled index wins; only its signal is taken) or all of the objects
// (all signals taken together). Returns the index of the signalled object (0 for a wait for
// all), kWaitTimeout or kWaitFailed.
int WaitForMultiple(Waitable* const* objects, uint32_t count, bool waitAll, uint32_t timeoutMs);

// An event: manual-reset events stay signalled until Reset; auto-reset events release one
// waiter and reset themselves.
class Event final : public Waitable {
public:
  Event(bool manualReset, bool initialState);

  void Set();
  void Reset();
  // Whether the event is signalled now (does not take the signal).
  bool IsSet() const;

protected:
  bool IsSignalledLocked() const override { return signalled_; }
  void AcquireLocked() override;

private:
  const bool manualReset_;
  bool signalled_;  // guarded by StateLock
};

// A counting semaphore: signalled while its count is above 0; each wait takes one count.
class Semaphore final : public Waitable {
public:
  // maximum below 1 becomes 1 and initial is clamped to 0..maximum; both are logged.
  Semaphore(int32_t initialCount, int32_t maximumCount);

  // Adds count (at least 1). Refused, with the count unchanged, when the result would pass the
  // maximum (or count is below 1). previousCount, when given, receives the count before a
  // successful call.
  bool Release(int32_t count = 1, int32_t* previousCount = nullptr);
  int32_t Count() const;

protected:
  bool IsSignalledLocked() const override { return count_ > 0; }
  void AcquireLocked() override { --count_; }

private:
  const int32_t maximum_;
  int32_t count_;  // guarded by StateLock
};

// A recursive lock: the owning thread may enter again and must leave as often as it entered.
class CriticalSection {
public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  void Leave() { mutex_.unlock(); }

private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for the lifetime of the scope.
class ScopedCriticalSection {
public:
  explicit ScopedCriticalSection(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~ScopedCriticalSection() { section_.Leave(); }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
  CriticalSection& section_;
};

}  // namespace platform
