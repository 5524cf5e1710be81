#pragma once

// DeferredReleaseList: counted references whose last release must happen on one chosen thread.
// Any thread may park a reference without a lock; the owner drains the list at a safe point on
// its own thread, so an object whose count reaches 0 there is destroyed on the draining thread.
//
// The list is an interlocked stack of release blocks (arrays of parked pointers with room for
// 256 in place). Blocks circulate: whoever works on a block pops it first and pushes it back
// when done, so no two threads ever hold the same block. Parking pops a block (or allocates one
// when the list is empty), appends and pushes it back; a drain pops every block, releases its
// pointers, keeps the first one (emptied) and frees the others, so a drained list holds one
// empty block and the next parking allocates nothing. The stack's pops are serialised (see
// platform/os/slist.hpp): a block is freed only after it was popped, when no other thread can
// still be reading it.
//
// The file server pairs every reference it takes on a completion handler with a second one
// parked here and drains the list on the main thread (RunCallbacks(0)); the asynchronous proxy
// keeps two more lists; the renderer parks what it hands to its loader and render threads in
// EngineStoredRefs (render_base/engine_stored_refs.hpp).

#include <atomic>
#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "platform/os/slist.hpp"

class DeferredReleaseList {
public:
  // Pointers a block holds without a heap allocation.
  static constexpr int kInPlace = 256;

  DeferredReleaseList() = default;
  // Releases what is left, on the destroying thread, and frees the blocks.
  ~DeferredReleaseList();
  DeferredReleaseList(const DeferredReleaseList&) = delete;
  DeferredReleaseList& operator=(const DeferredReleaseList&) = delete;

  // Adds one reference to the object and parks it (null is ignored).
  void Push(const RefCount* object);
  // Parks a reference the caller gives up (null is ignored).
  void DeferRelease(const RefCount* object);
  // Drops every parked reference on the calling thread; returns how many. References parked by
  // those releases are dropped in the same call.
  int Drain();
  // The shut-down check: parked references are not released but reported, one log line per
  // block that holds any ("No items should be present in <name> when destructing"); the
  // blocks are emptied. Returns the number of references found.
  int CheckEmptyOnDestroy(const char* name);
  // Frees every block (the parked references are left unreleased).
  void FreeBlocks();

  // References parked now (a snapshot).
  int Count() const { return count_.load(std::memory_order_acquire); }
  // Blocks in the list now (a snapshot; a drained list holds one).
  int BlockCount() const { return static_cast<int>(list_.Depth()); }
  // The pointer capacity of the block on top of the list (0 when there is none); for tests,
  // while no other thread parks.
  int TopBlockCapacity();

private:
  struct alignas(16) ReleaseBlock {
    platform::SListEntry link{nullptr};  // first: the stack links its entries through it
    int size = 0;
    int capacity = kInPlace;
    const RefCount** items = inPlace;
    const RefCount* inPlace[kInPlace];

    ReleaseBlock() = default;
    ~ReleaseBlock() { ShrinkToInPlace(); }
    ReleaseBlock(const ReleaseBlock&) = delete;
    ReleaseBlock& operator=(const ReleaseBlock&) = delete;
    void Append(const RefCount* object);
    void ShrinkToInPlace();
  };

  ReleaseBlock* PopBlock();
  void PushBlock(ReleaseBlock* block);
  // The end of a drain: the kept block (emptied, shrunk back) goes back on the list.
  void KeepEmptied(ReleaseBlock* kept);

  platform::SList list_;
  std::atomic<int> count_{0};
};

// The process-wide list of the file server's handler and buffer references, drained on the
// main thread by the file server's update with index 0.
DeferredReleaseList& FileServerReleaseList();
