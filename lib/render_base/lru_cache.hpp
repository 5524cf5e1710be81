#pragma once

// LruCache: the age cache of released render resources (the texture bank's "TexCache", the
// shape levels): the frame-aged generation list, plus locking of an item so that it is never
// freed while locked.
//
// An item that can be locked offers its owner (`LockOwner`, null for none) and its lock count
// (`LockCount`, an int&); the owner loads an item that is locked while not cached
// (`LoadLockedItem`) and takes back one whose last lock went (`ItemUnlocked`). A handler, when
// given, is told of each first lock of an item that was not cached (`OnItemLocked`).
//
// No lock of its own: the owner's lock (or the main thread) guards it.

#include "core/memory/frame_store_list.hpp"

// Whether the engine records into a command buffer now (false without an engine): items are
// not locked then, because a recording must not load.
bool EngineCommandBufferActive();

template <class T>
class LruCache : public FramedMemoryControlledList<T> {
public:
  void Insert(T* item, size_t bytes) { this->Add(item, bytes); }
  T* Oldest() const { return this->First(); }
  void AgeStep() { this->Frame(); }

  template <class Handler>
  void LockItem(T* item, Handler* handler) {
    auto* owner = item->LockOwner();
    if (!owner || EngineCommandBufferActive()) return;
    int& count = item->LockCount();
    if (count++ > 0) return;
    if (item->IsInFrameStore()) {
      this->Remove(item);
      return;
    }
    owner->LoadLockedItem(item);
    if (handler) {
      // The handler may lock and unlock the item itself: the extra count keeps this lock's
      // unlock from being the last.
      count++;
      handler->OnItemLocked(item);
      count--;
    }
  }
  void LockItem(T* item) { LockItem(item, static_cast<NoLockHandler*>(nullptr)); }
  // Ends one lock; after the last the owner takes the item back (into this cache when nothing
  // else holds it).
  void UnlockItem(T* item) {
    auto* owner = item->LockOwner();
    int& count = item->LockCount();
    if (!owner || count <= 0) return;
    if (--count == 0) owner->ItemUnlocked(item);
  }

private:
  struct NoLockHandler {
    void OnItemLocked(T*) {}
  };
};
