/*
 * Recycles events through an array of atomic slots. Get scans upwards from slot 0 and Put fills
 * the first empty slot, so cached events gather at the low end and the scan stays short.
 */
#include "core/threads/event_pool.hpp"

EventPool::EventPool() : slots_(new std::atomic<platform::Event*>[kSlots]) {
  for (int i = 0; i < kSlots; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
}

EventPool::~EventPool() {
  for (int i = 0; i < kSlots; ++i) delete slots_[i].exchange(nullptr);
  delete[] slots_;
}

platform::Event* EventPool::Get() {
  const int limit = highWater_.load();
  for (int i = 0; i < limit; ++i) {
    if (!slots_[i].load(std::memory_order_relaxed)) continue;
    platform::Event* event = slots_[i].exchange(nullptr);
    // The load above is only a cheap filter; another thread may empty the slot before the
    // exchange, which decides who owns the event.
    if (!event) continue;
    // The last used slot is empty now: the scan can stop one earlier.
    int expected = i + 1;
    highWater_.compare_exchange_strong(expected, i);
    event->Reset();
    return event;
  }
  return new platform::Event(true, false);
}

void EventPool::Put(platform::Event* event) {
  if (!event) return;
  for (int i = 0; i < kSlots; ++i) {
    platform::Event* expected = nullptr;
    if (!slots_[i].compare_exchange_strong(expected, event)) continue;
    int high = highWater_.load();
    // A failed exchange reloads high, so the loop ends once any thread has raised the mark far
    // enough.
    while (high < i + 1 && !highWater_.compare_exchange_weak(high, i + 1)) {
    }
    return;
  }
  delete event;
}

int EventPool::CachedCount() const {
  int n = 0;
  for (int i = 0; i < kSlots; ++i) n += slots_[i].load() != nullptr;
  return n;
}
