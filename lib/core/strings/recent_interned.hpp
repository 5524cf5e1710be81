#pragma once

// RecentInterned: a small direct-mapped cache in front of the string pool, for readers that
// intern the same few texts again and again (the entry names of a file's many similar classes).
// A hit shares the interned string the slot holds, without hashing the whole text or looking
// it up in the pool; a miss interns the text and keeps it in its slot. Every kept string holds
// a reference, so it stays in the pool until its slot is taken by another text or the cache
// goes. The answer is always the pool's own string for the text: the cache only saves lookups.
//
// Thread affinity: that of the pool (one reader, on the thread that interns).

#include <cstdint>
#include <cstring>

#include "core/strings/rstring_pool.hpp"

template <int kSlots>
class RecentInterned {
  static_assert(kSlots > 0 && (kSlots & (kSlots - 1)) == 0, "a power of two");

public:
  // The interned string of the `length` bytes at text (no NUL among them).
  const RStringPooled& Intern(const char* text, uint32_t length) {
    static const RStringPooled kEmpty;
    if (length == 0) return kEmpty;
    // The slot comes from the first and the last eight bytes (all of a shorter text) and the
    // length: texts that differ only further inside share a slot, which costs a pool lookup,
    // never a wrong answer.
    uint64_t head = 0;
    uint64_t tail = length;
    if (length >= 8) {
      std::memcpy(&head, text, 8);
      std::memcpy(&tail, text + length - 8, 8);
    } else {
      for (uint32_t i = 0; i < length; i++) head |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    }
    const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + length) * 0xC2B2AE3D27D4EB4Full);
    const uint32_t hash = static_cast<uint32_t>(mixed >> 32) ^ static_cast<uint32_t>(mixed);
    Slot& slot = slots_[(hash ^ (hash >> 16)) & (kSlots - 1)];
    // The hash and length first: the text of a string that merely shares the slot is not read.
    if (slot.hash != hash || slot.length != length || !SameBytes(slot.text.CStr(), text, length)) {
      slot.text = RStringPooled(text, static_cast<int>(length));
      slot.hash = hash;
      slot.length = length;
    }
    return slot.text;
  }

private:
  // Names are short: a plain loop beats a library call.
  static bool SameBytes(const char* a, const char* b, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  struct Slot {
    RStringPooled text;
    uint32_t hash = 0;
    uint32_t length = 0;
  };
  Slot slots_[kSlots];
};
