#pragma once

// The frame-aged generation list of the caches that free memory on demand: items used this
// frame (generation 0), last frame (1) and earlier (2), each generation a doubly linked list in
// order of use. Releasing takes the oldest item first: the head of generation 2, then 1, then 0.
//
// An item derives from LinkBidirWithFrameStore and carries its size and the frame of its last
// use (kNotListed while it is in no list). An item's generation is min(current frame - its
// frame, 2), which the frame step keeps true by moving whole generations along.
//
// Main thread only; no locks.

#include <cstddef>
#include <cstdint>

#include "core/containers/list_links.hpp"

// Node index 1: an item may also sit in a plain TListBidir<T, 0>.
class LinkBidirWithFrameStore : public TLinkBidir<1> {
public:
  static constexpr uint32_t kNotListed = 0x80000000u;

  bool IsInFrameStore() const { return storedFrame_ != kNotListed; }
  size_t StoredSize() const { return storedSize_; }
  uint32_t StoredFrame() const { return storedFrame_; }

private:
  template <class T>
  friend class FramedMemoryControlledList;
  size_t storedSize_ = 0;
  uint32_t storedFrame_ = kNotListed;
};

template <class T>
class FramedMemoryControlledList {
public:
  static constexpr int kGenerations = 3;

  FramedMemoryControlledList() = default;
  FramedMemoryControlledList(const FramedMemoryControlledList&) = delete;
  FramedMemoryControlledList& operator=(const FramedMemoryControlledList&) = delete;

  // Adds (or touches) item with its size: stamped with the current frame, at the tail of
  // generation 0. An item already stamped this frame only moves to the tail.
  void Add(T* item, size_t size) {
    LinkBidirWithFrameStore* link = item;
    if (link->IsInFrameStore()) Remove(item);
    link->storedSize_ = size;
    link->storedFrame_ = frame_;
    generations_[0].Insert(item);
    count_[0]++;
    bytes_[0] += size;
  }
  // Moves a listed item to the tail of generation 0 with its size kept.
  void Touch(T* item) {
    const LinkBidirWithFrameStore* link = item;
    if (link->IsInFrameStore()) Add(item, link->storedSize_);
  }
  // A listed item's size changes (its frame stays).
  void Resize(T* item, size_t size) {
    LinkBidirWithFrameStore* link = item;
    if (!link->IsInFrameStore()) return;
    const int g = GenerationOf(link);
    bytes_[g] = bytes_[g] - link->storedSize_ + size;
    link->storedSize_ = size;
  }
  // Frames since the item's last use, not capped (the generation caps it at 2).
  uint32_t Age(const T* item) const { return frame_ - static_cast<const LinkBidirWithFrameStore*>(item)->storedFrame_; }
  // Takes item out of the list; its size (0 when it was not listed).
  size_t Remove(T* item) {
    LinkBidirWithFrameStore* link = item;
    if (!link->IsInFrameStore()) return 0;
    const int g = GenerationOf(link);
    const size_t size = link->storedSize_;
    count_[g]--;
    bytes_[g] -= size;
    link->storedFrame_ = LinkBidirWithFrameStore::kNotListed;
    link->storedSize_ = 0;
    generations_[g].Delete(item);
    return size;
  }
  // The item that goes first: the head of the oldest non-empty generation; null when empty.
  T* First() const {
    for (int g = kGenerations - 1; g >= 0; g--) {
      if (T* item = generations_[g].First()) return item;
    }
    return nullptr;
  }
  // The item after `item` in release order, or null.
  T* Next(const T* item) const {
    const int g = GenerationOf(item);
    if (T* next = generations_[g].Next(item)) return next;
    for (int h = g - 1; h >= 0; h--) {
      if (T* first = generations_[h].First()) return first;
    }
    return nullptr;
  }
  // The item that was added last: the tail of the youngest non-empty generation; null when
  // empty. Lookups by name search from here, so that the most recent of equal items wins.
  T* Newest() const {
    for (int g = 0; g < kGenerations; g++) {
      if (T* item = generations_[g].Last()) return item;
    }
    return nullptr;
  }
  // The item before `item` in age order (towards the oldest), or null.
  T* NextOlder(const T* item) const {
    const int g = GenerationOf(item);
    if (T* older = generations_[g].Prev(item)) return older;
    for (int h = g + 1; h < kGenerations; h++) {
      if (T* last = generations_[h].Last()) return last;
    }
    return nullptr;
  }
  // The frame step: generation 1 joins the tail of generation 2, generation 0 becomes
  // generation 1, and the frame number advances.
  void Frame() {
    while (T* item = generations_[1].First()) generations_[2].Insert(item);
    while (T* item = generations_[0].First()) generations_[1].Insert(item);
    count_[2] += count_[1];
    bytes_[2] += bytes_[1];
    count_[1] = count_[0];
    bytes_[1] = bytes_[0];
    count_[0] = 0;
    bytes_[0] = 0;
    frame_++;
  }

  bool Empty() const { return ItemCount() == 0; }
  int ItemCount() const { return count_[0] + count_[1] + count_[2]; }
  // Bytes of every item.
  size_t MemoryControlled() const { return bytes_[0] + bytes_[1] + bytes_[2]; }
  // Bytes of the items used this frame and the last.
  size_t MemoryControlledRecent() const { return bytes_[0] + bytes_[1]; }
  // Items and bytes of one generation alone.
  int GenerationCount(int g) const { return count_[g]; }
  size_t GenerationBytes(int g) const { return bytes_[g]; }
  uint32_t CurrentFrame() const { return frame_; }
  // Starts the frame count at a time stamp of the caller's (only while the list is empty).
  void SetFrame(uint32_t frame) { frame_ = frame; }

private:
  int GenerationOf(const LinkBidirWithFrameStore* link) const {
    const uint32_t age = frame_ - link->storedFrame_;
    return age >= 2 ? 2 : static_cast<int>(age);
  }

  TListBidir<T, 1> generations_[kGenerations];
  int count_[kGenerations] = {0, 0, 0};
  size_t bytes_[kGenerations] = {0, 0, 0};
  uint32_t frame_ = 0;
};
