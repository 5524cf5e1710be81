#include "core/containers/llink.hpp"

TrackLLinks* NullLLinkTracker() {
  // One holder that is never released keeps the shared tracker alive for the whole process;
  // made on first use so that links in static objects of any module find it.
  static TrackLLinks* const tracker = [] {
    TrackLLinks* t = new TrackLLinks(nullptr);
    t->AddRef();
    return t;
  }();
  return tracker;
}

RemoveLLinks::RemoveLLinks() {
  TrackLLinks* t = new TrackLLinks(this);
  // The tracker's fields are complete before any other thread can see the tracker.
  std::atomic_thread_fence(std::memory_order_release);
  track_ = t;
}

RemoveLLinks::RemoveLLinks(const RemoveLLinks& src) : RefCount(src) {
  TrackLLinks* t = new TrackLLinks(this);
  std::atomic_thread_fence(std::memory_order_release);
  track_ = t;
}

RemoveLLinks::~RemoveLLinks() {
  // Links read null from here on; the clearing is visible before the tracker can be freed.
  track_->ClearObject();
  std::atomic_thread_fence(std::memory_order_release);
  track_.Free();
}
