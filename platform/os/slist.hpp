#pragma once

// An interlocked singly linked list (a LIFO stack) of intrusive entries.
//
// Each entry is an SListEntry at the start of the caller's object, 16-byte aligned; the list
// never allocates and never owns the entries. Pushes are lock-free (one 128-bit compare-and-
// swap of {first entry, depth, sequence}). Pops and flushes are serialised by a small spin
// lock: a lock-free pop would read the link of an entry that a concurrent pop may already have
// handed to its owner and freed. Every operation may be called from any thread.

#include <atomic>
#include <cstdint>

namespace platform {

struct alignas(16) SListEntry {
  SListEntry* next;
};

class SList {
public:
  SList() = default;
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;

  // Pushes the entry; returns the entry that was first before (null when the list was empty).
  SListEntry* Push(SListEntry* entry);
  // Takes the most recently pushed entry; null when empty.
  SListEntry* Pop();
  // Takes all entries at once: the result is the first of them, linked through next, in pop
  // order; null when empty.
  SListEntry* Flush();
  // Entries in the list at the moment of the call.
  uint32_t Depth() const;

private:
  // Low word: first entry. High word: depth (low 32 bits) and a sequence count (high 32 bits)
  // that every change advances, so a header read before a change never matches after it.
  alignas(16) uint64_t header_[2] = {0, 0};
  std::atomic_flag popLock_ = ATOMIC_FLAG_INIT;
};

}  // namespace platform
