#pragma once

// ThreadOwnerLock: a small non-recursive lock held by one thread, one 32-bit word holding the
// owner's thread id (0 = free). Taking a free lock costs one compare-and-swap; only contended
// locks touch the state shared by all owner locks (one mutex, a count of waiting threads and
// a condition every Unlock wakes, so each waiter tries again).
//
// Thread-safe. Unlock by a thread that does not own the lock is refused (logged).

#include <atomic>
#include <cstdint>

class ThreadOwnerLock {
public:
  ThreadOwnerLock() = default;
  ThreadOwnerLock(const ThreadOwnerLock&) = delete;
  ThreadOwnerLock& operator=(const ThreadOwnerLock&) = delete;

  // Time-out in ms: 0 = no waiting, negative = forever. True when the caller now owns it.
  // Taking it again from the owning thread waits like any other thread (not recursive).
  bool TryLock(int timeout);
  void Unlock();

  // The owner's thread id, 0 when free (a snapshot).
  uint32_t Owner() const { return owner_.load(std::memory_order_relaxed); }

private:
  std::atomic<uint32_t> owner_{0};
};
