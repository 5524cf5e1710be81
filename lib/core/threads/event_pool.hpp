#pragma once

// EventPool: a lock-free cache of up to 256 manual-reset events, so a file request does not
// create and close a system event each time.
//
// Get hands out a cached event (reset) or a new one; Put gives an event back, or destroys it
// when every slot is full. Slots are taken with an atomic exchange and filled with a
// compare-and-swap; the high-water count only bounds the scan of Get. Thread-safe. The pool
// owns the events in its slots; an event handed out belongs to the caller until Put.

#include <atomic>

#include "platform/os/sync.hpp"

class EventPool {
public:
  static constexpr int kSlots = 256;

  EventPool();
  // Destroys every cached event. Events still handed out are the holders' to destroy.
  ~EventPool();
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  // A manual-reset event that is not signalled.
  platform::Event* Get();
  // Null is ignored.
  void Put(platform::Event* event);

  // Events cached now (a snapshot).
  int CachedCount() const;

private:
  std::atomic<platform::Event*>* slots_;  // kSlots entries from the global allocator
  std::atomic<int> highWater_{0};
};
