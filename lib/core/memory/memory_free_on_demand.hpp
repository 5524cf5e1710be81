#pragma once

// Free-on-demand memory release: caches that keep data only because it may be needed again
// register a helper here, and when the allocator runs short, when the memory used passes the
// budgets of the memory start-up, or when the address space has no free 16 MiB range left,
// memory is released from those helpers one item at a time, always from the helper whose
// holding is largest relative to its priority.
//
// Lists: the heap list and the low-level list belong to the default heap (MemHeap) and are
// guarded by its recursive lock; the system list is process-wide and takes no lock (helpers
// register in it at start-up or on the main thread).
//
// Lock order: the default heap's lock is taken before any cache's own lock. Releases run under
// the heap lock and call into the caches, so a helper's Free may take its cache's lock and may
// allocate or free through the global allocator on the same thread; a cache must never wait
// for the heap lock while holding its own lock on another thread's behalf.

#include <cstddef>
#include <cstdint>

#include "core/containers/list_links.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

// A cache that can give memory back. Byte counts are size_t: one cache may hold more than
// 4 GiB in a 64-bit process.
class IMemoryFreeOnDemand : public TLinkBidir<0>, private NoCopy {
public:
  IMemoryFreeOnDemand() = default;
  // Leaves its list (under the default heap's lock, so that no release walks over it).
  virtual ~IMemoryFreeOnDemand();

  // Releases at least `size` bytes when it can; asking for 1 releases the smallest unit (one
  // item). Returns the bytes released.
  virtual size_t Free(size_t size) = 0;
  // Releases everything; the bytes released.
  virtual size_t FreeAll() = 0;
  // The weight of what it keeps: a higher value keeps a larger share. Must be above 0.
  virtual float Priority() const = 0;
  // Name for reports ("Shadows", "File cache").
  virtual RStringCT GetDebugName() const = 0;
  // Bytes it holds now.
  virtual size_t MemoryControlled() const = 0;
  // False for caches whose memory does not take address space of this process.
  virtual bool UsesAddressSpace() const { return true; }
  // Bytes used in the current usage period (frame).
  virtual size_t MemoryUsedRecently() const { return 0; }
  // Called at the start of each usage period (frame), from StartUsagePeriod.
  virtual void NewUsagePeriod() {}
};

// The base of nearly every cache: releases whole items, one at a time.
class MemoryFreeOnDemandHelper : public IMemoryFreeOnDemand {
public:
  // Calls FreeOneItem until the sum reaches size or a call gives 0; the sum.
  size_t Free(size_t size) override;
  // Free with the largest size.
  size_t FreeAll() override;
  // Releases one item; its bytes, 0 when nothing is left.
  virtual size_t FreeOneItem() = 0;
};

// A list of helpers in ascending order of Priority() at insertion time.
using FreeOnDemandList = TListBidir<IMemoryFreeOnDemand, 0>;

// Inserts the helper before the first helper of higher priority (or at the end), taking it out
// of any list it was in first. No lock: the caller holds whatever guards the list.
void InsertFreeOnDemandByPriority(FreeOnDemandList& list, IMemoryFreeOnDemand* helper);

// Walks the default heap's two lists. Implemented by MemHeap; MemHeapLocked takes its lock in
// Lock and Unlock. "Next" of the last helper gives null.
class IFreeOnDemandEnumerator {
public:
  virtual IMemoryFreeOnDemand* GetFirstFreeOnDemand() = 0;
  virtual IMemoryFreeOnDemand* GetNextFreeOnDemand(IMemoryFreeOnDemand* current) = 0;
  virtual IMemoryFreeOnDemand* GetFirstFreeOnDemandLowLevel() = 0;
  virtual IMemoryFreeOnDemand* GetNextFreeOnDemandLowLevel(IMemoryFreeOnDemand* current) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

protected:
  ~IFreeOnDemandEnumerator() = default;
};

namespace Memory {

// Holds the default heap's lock for its lifetime and walks its lists. Without a default heap
// the lists read empty and nothing is locked.
class LockedFreeOnDemandEnumerator : private NoCopy {
public:
  LockedFreeOnDemandEnumerator();
  ~LockedFreeOnDemandEnumerator();

  IMemoryFreeOnDemand* GetFirstFreeOnDemand();
  IMemoryFreeOnDemand* GetNextFreeOnDemand(IMemoryFreeOnDemand* current);
  IMemoryFreeOnDemand* GetFirstFreeOnDemandLowLevel();
  IMemoryFreeOnDemand* GetNextFreeOnDemandLowLevel(IMemoryFreeOnDemand* current);

private:
  IFreeOnDemandEnumerator* enumerator_;
};

}  // namespace Memory

// One helper taking part in one release.
struct FreeOnDemandReleaseItem {
  IMemoryFreeOnDemand* helper = nullptr;
  size_t controlled = 0;  // bytes it holds, lowered as it releases
  bool active = false;    // still asked: held something and its last Free gave bytes
  bool system = false;    // from the system list
};

// Registration in the default heap's heap list (nothing without a heap), in the system list
// and in the default heap's low-level list (for low-level allocators' caches). A helper leaves
// its list when destroyed.
void RegisterFreeOnDemandMemory(IMemoryFreeOnDemand* helper);
void RegisterFreeOnDemandSystemMemory(IMemoryFreeOnDemand* helper);
void RegisterFreeOnDemandLowLevelMemory(IMemoryFreeOnDemand* helper);

// The process-wide system list (sound systems). Main thread only.
FreeOnDemandList& SystemFreeOnDemandList();

// Releases about `amount` bytes from the items, always from the one that most exceeds its
// priority-weighted share; `others` are watched but never released: when an item is more
// overweight than the heaviest of them, the amount grows (by at most 2 MiB) so that the items
// come down towards the others' level. The bytes released (whole items, so it may exceed the
// amount).
uint64_t ReleaseByPriority(int64_t amount, FreeOnDemandReleaseItem* items, int itemCount,
                           IMemoryFreeOnDemand* const* others, int otherCount);

// Releases from the extra helpers, the heap list and the system list under the heap lock,
// watching the low-level list; with `all` false only helpers that use address space take part.
uint64_t ReleaseFromLists(int64_t amount, bool all, IMemoryFreeOnDemand* const* extra,
                          int extraCount);

// Lets every registered cache of the heap list and the system list release all it holds
// (under the heap lock), as after an island switch, when nothing cached is known to be needed
// again. The bytes released.
uint64_t ReleaseCachedMemory();

// Release for New: from the default heap's low-level list under the heap lock; 0 without a
// heap. Only the low-level list is asked, because New runs under any cache's lock and the
// caches of the heap list may not be entered from there.
size_t ReleaseLowLevel(size_t size);
// Release for NewPage from the given list (the caller holds the heap lock).
size_t ReleasePages(FreeOnDemandList& list, size_t size);

// The periodic enforcement of MemoryLimit and AddressSpaceLimit, at the loading and maintenance
// points of the world, mission and landscape code.
void MemoryBudgetCheck();

// Starts a new usage period (frame): counts it and tells every helper of the heap, the system
// and the low-level list, in that order. Nothing without a default heap. Main thread.
void StartUsagePeriod();
// Usage periods started so far; caches use it as a time stamp in frames.
uint32_t FreeOnDemandFrameID();

// Bytes held by the file-cache store, counted against the memory budget. The store installs
// its source at start-up; null reads 0.
void SetFileCacheStoreBytesSource(size_t (*source)());

// An application object that may offer one more helper to the budget check.
class AppFreeOnDemandOwner : public RemoveLLinks {
public:
  // The extra helper, or null when it offers none.
  virtual IMemoryFreeOnDemand* GetFreeOnDemandMemory() { return nullptr; }
};
// The application-wide link to that object; empty while the application sets none.
extern LLink<AppFreeOnDemandOwner> AppFreeOnDemandLink;
