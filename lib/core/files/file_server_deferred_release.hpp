#pragma once

// DeferredReleaseList: counted references whose last release must happen on one chosen thread.
// Any thread may Push (lock-free: one interlocked push of a batch record); Drain, on the
// owning thread, takes every stored batch at once and releases their references there, so an
// object whose count reaches 0 is destroyed on the draining thread.
//
// The file server pairs every reference it takes on a completion handler with a second one
// pushed here and drains the list on the main thread (RunCallbacks(0)), so the final release
// of a handler always happens on the main thread. The asynchronous proxy keeps two more lists.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "platform/os/slist.hpp"

class DeferredReleaseList {
public:
  DeferredReleaseList() = default;
  // Releases what is left, on the destroying thread.
  ~DeferredReleaseList() { Drain(); }
  DeferredReleaseList(const DeferredReleaseList&) = delete;
  DeferredReleaseList& operator=(const DeferredReleaseList&) = delete;

  // Stores one more reference to the object (null is ignored).
  void Push(const RefCount* object);
  // Releases every stored reference on the calling thread; returns how many.
  int Drain();
  // References stored now (a snapshot).
  int Count() const { return static_cast<int>(list_.Depth()); }

private:
  // One batch: the references of one Push.
  struct alignas(16) Batch {
    platform::SListEntry link;
    const RefCount* object;
  };
  platform::SList list_;
};

// The process-wide list of the file server's handler references, drained on the main thread.
DeferredReleaseList& FileServerReleaseList();
