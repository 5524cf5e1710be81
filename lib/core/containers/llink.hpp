#pragma once

// Links that do not keep their object alive and read null once it died.
//
// A RemoveLLinks object owns a small tracker (TrackLLinks) that points back at it. An LLink is a
// counted reference to that tracker, so it costs one pointer and reading it is two loads. When
// the object dies it clears the tracker's pointer first; the tracker itself lives on until the
// last link to it goes. A link to nothing holds the one shared null tracker (never a null
// pointer), so reading a link never tests for a missing tracker.
//
// Thread safety: tracker counts are atomic, and the tracker is published and cleared with
// release/acquire ordering, so links may be copied, read and released on any thread. Reading a
// link while another thread destroys the object gives either the object or null; using the
// object then is the caller's business (the object must be kept alive by other means).

#include <atomic>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

class RemoveLLinks;

// The shared part of all links to one object.
class TrackLLinks : public RefCount {
public:
  explicit TrackLLinks(RemoveLLinks* object) : object_(object) {}

  // The tracked object, null once it died.
  RemoveLLinks* GetObject() const { return object_.load(std::memory_order_acquire); }
  // Only the tracked object calls this, when it dies.
  void ClearObject() { object_.store(nullptr, std::memory_order_release); }

private:
  std::atomic<RemoveLLinks*> object_;
};

// The shared tracker of every link to nothing: made on first use, never freed.
TrackLLinks* NullLLinkTracker();

// Base of every object that LLinks can point at.
class RemoveLLinks : public RefCount {
public:
  RemoveLLinks();
  // A copy is another object with a tracker of its own.
  RemoveLLinks(const RemoveLLinks& src);
  RemoveLLinks& operator=(const RemoveLLinks&) { return *this; }
  ~RemoveLLinks() override;

  TrackLLinks* GetTracker() const { return track_.GetRef(); }

private:
  Ref<TrackLLinks> track_;
};

// How a link turns its object into the tracked base and back. Classes whose RemoveLLinks base
// is ambiguous or virtual bring their own traits.
template <class T>
struct DefLLinkTraits {
  static RemoveLLinks* ToTracked(T* object) { return object; }
  static T* FromTracked(RemoveLLinks* tracked) { return static_cast<T*>(tracked); }
};

template <class T, class Traits = DefLLinkTraits<T>>
class LLink {
public:
  LLink() : track_(NullLLinkTracker()) {}
  LLink(T* object) : track_(TrackerOf(object)) {}
  // Copies share the tracker. There is no moving form: a link always holds a tracker.
  LLink(const LLink& src) : track_(src.track_) {}
  LLink& operator=(const LLink& src) {
    track_ = src.track_;
    return *this;
  }
  // A link that already tracks the object (a link to nothing set to nothing, most often) is
  // left alone: the shared tracker's count is not touched for nothing.
  LLink& operator=(T* object) {
    TrackLLinks* track = TrackerOf(object);
    if (track != track_.GetRef()) track_ = track;
    return *this;
  }

  // The object, or null after it died (or for a link to nothing).
  T* GetLink() const {
    RemoveLLinks* o = track_->GetObject();
    return o ? Traits::FromTracked(o) : nullptr;
  }
  operator T*() const { return GetLink(); }
  T* operator->() const { return GetLink(); }
  bool IsNull() const { return track_->GetObject() == nullptr; }
  bool NotNull() const { return !IsNull(); }
  // Makes the link a link to nothing.
  void Free() {
    if (TrackLLinks* none = NullLLinkTracker(); track_.GetRef() != none) track_ = none;
  }

  const TrackLLinks* GetTracker() const { return track_.GetRef(); }

private:
  static TrackLLinks* TrackerOf(T* object) {
    return object ? Traits::ToTracked(object)->GetTracker() : NullLLinkTracker();
  }

  Ref<TrackLLinks> track_;
};

// An array of links, searched by object.
template <class T, class Traits = DefLLinkTraits<T>>
class LLinkArray : public AutoArray<LLink<T, Traits>> {
public:
  // Index of the first link that reads object (null finds the first dead or empty link), or -1.
  int Find(const T* object) const {
    for (int i = 0; i < this->Size(); i++) {
      if (this->Get(i).GetLink() == object) return i;
    }
    return -1;
  }
  int Find(const LLink<T, Traits>& link) const { return Find(link.GetLink()); }
  // Deletes the links whose objects died; order kept.
  void RemoveNulls() {
    for (int i = this->Size() - 1; i >= 0; i--) {
      if (this->Get(i).IsNull()) this->Delete(i);
    }
  }
};
