#pragma once

// Soft links: links to game objects that read null when the object is gone, and that remember
// the object's id so that an object of the landscape, unloaded with its terrain cell, can be
// found again.
//
// Every target (RemoveSoftLinks) has at most one tracker of its own, made when the first link
// to it is made; links hold counted references to trackers. A tracker stores the object (null
// once the object was unloaded or died) and its id. A link to nothing holds the shared null
// tracker (id 0, no object), never a null pointer.
//
// PinnedSoftLink also keeps its object loaded while it is pinned: Pin asks the object to stay
// loaded (LockLoaded) or, when the object is gone but the id is known, asks the landscape to
// find (and load) it again by id; Unpin releases the object (UnlockLoaded) and, for a landscape
// object, falls back to a tracker of its own that holds only the id, so the object may be
// unloaded. Every LockLoaded a pinned link causes is matched by exactly one UnlockLoaded.
//
// The landscape is reached through SoftLinkLandscapeFunctions, set at start-up by the landscape;
// the default finds nothing and keeps no list of trackers.
//
// Thread safety: tracker counts are atomic, so links may be copied and released on any thread.
// Making trackers, pin counts and restoring by id take no lock: one thread at a time (the main
// thread and the loading code it drives).

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/list_links.hpp"
#include "core/containers/object_id.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class RemoveSoftLinks;

// The id part of a tracker: the id followed by the node by which the landscape lists the live
// trackers of its objects (TrackerIdList). The node unlinks itself when the tracker dies.
class ObjectIdAutoDestroy : public ObjectId, public TLinkBidir<0> {
public:
  ObjectIdAutoDestroy() = default;
  explicit ObjectIdAutoDestroy(ObjectId id) : ObjectId(id) {}
  ObjectId GetId() const { return *this; }
};

// The landscape's list of tracker id nodes, in order of creation.
using TrackerIdList = TListBidir<ObjectIdAutoDestroy, 0>;

// What soft links need of the landscape. Main thread only.
class SoftLinkLandscapeFunctions {
public:
  constexpr SoftLinkLandscapeFunctions() = default;
  virtual ~SoftLinkLandscapeFunctions() = default;

  // The live object with a static id, loading the object list of its terrain cell when needed;
  // null when there is none (the landscape logs why).
  virtual RemoveSoftLinks* FindObjectById(ObjectId id) { return nullptr; }
  // A tracker with a non-zero id was made: the landscape appends the node to its TrackerIdList.
  virtual void RegisterTrackerId(ObjectIdAutoDestroy& node) {}
};

// Never null; the base instance (nothing found, nothing listed) until the landscape installs
// its own. Constant-initialised.
extern SoftLinkLandscapeFunctions* GSoftLinkLandscapeFunctions;
SoftLinkLandscapeFunctions* BaseSoftLinkLandscapeFunctions();

// The shared part of all soft links to one object, in a heap block of its own.
class SoftLinkTracker : NoCopy {
public:
  // A tracker for object (count 0), which becomes the object's own tracker.
  static SoftLinkTracker* CreateFor(RemoveSoftLinks* object);
  // A tracker that holds only an id (count 0), for links that must not hold the object.
  static SoftLinkTracker* CreateIdOnly(ObjectId id);

  // The shared null tracker is never freed and is held by most links of every object: it keeps
  // its count fixed at 1, so making and dropping links to nothing writes no shared memory.
  void AddRef();
  // Drops a holder; at 0 the tracker leaves its object and the landscape's list and is freed.
  // The new count.
  int Release();
  int RefCounter() const { return count_.load(std::memory_order_relaxed); }

  // The object, null while it is unloaded or after it died.
  RemoveSoftLinks* GetObject() const { return object_; }
  // The id: asked from the live object when there is one, else the stored id.
  ObjectId GetId() const;
  ObjectId GetStoredId() const { return id_.GetId(); }

private:
  friend class RemoveSoftLinks;
  friend union NullSoftLinkTrackerHolder;
  SoftLinkTracker(RemoveSoftLinks* object, ObjectId id);
  // The shared null tracker: no object, id 0, listed nowhere, count 1 for good.
  constexpr SoftLinkTracker() : count_(1), object_(nullptr) {}
  ~SoftLinkTracker();
  int ReleaseOwned();

  std::atomic<int32_t> count_{0};
  RemoveSoftLinks* object_;
  ObjectIdAutoDestroy id_;
};

// The storage of the shared null tracker, constant-initialised and never destroyed.
union NullSoftLinkTrackerHolder {
  SoftLinkTracker tracker;
  constexpr NullSoftLinkTrackerHolder() : tracker() {}
  ~NullSoftLinkTrackerHolder() {}
};
extern constinit NullSoftLinkTrackerHolder GNullSoftLinkTracker;

// The shared tracker of every link to nothing, never freed.
inline SoftLinkTracker* NullSoftLinkTracker() { return &GNullSoftLinkTracker.tracker; }

inline void SoftLinkTracker::AddRef() {
  if (this != NullSoftLinkTracker()) count_.fetch_add(1, std::memory_order_relaxed);
}

inline int SoftLinkTracker::Release() { return this == NullSoftLinkTracker() ? 1 : ReleaseOwned(); }

// Base of every game object that soft links can point at.
class RemoveSoftLinks : public RefCount {
public:
  RemoveSoftLinks() = default;
  // A copy is another object: it has no tracker yet.
  RemoveSoftLinks(const RemoveSoftLinks& src) : RefCount(src) {}
  RemoveSoftLinks& operator=(const RemoveSoftLinks&) { return *this; }
  // The tracker forgets the object; links keep it with the id and read null.
  ~RemoveSoftLinks() override;

  // The object's id: a negative static id for landscape objects, 0 for objects without one.
  virtual ObjectId GetObjectId() const = 0;
  // Name for diagnostics; by default the object's address in hexadecimal.
  virtual RStringCT GetDebugName() const;
  // Objects that can be restored from their id (static, negative ids).
  virtual bool IsLandscapeObject() const { return GetObjectId().IsStatic(); }
  // Keep the object loaded until the matching UnlockLoaded; nothing for objects that are
  // never unloaded.
  virtual void LockLoaded() {}
  virtual void UnlockLoaded() {}

  // The object's own tracker, or null when no soft link to it was made.
  SoftLinkTracker* GetTracker() const { return tracker_; }
  // The object's own tracker, made on first use.
  SoftLinkTracker* GetOrCreateTracker();

private:
  friend class SoftLinkTracker;
  SoftLinkTracker* tracker_ = nullptr;
};

// The untyped part of a soft link: one counted tracker pointer, never null.
class SoftLinkBase {
public:
  SoftLinkBase() : tracker_(NullSoftLinkTracker()) { tracker_->AddRef(); }
  explicit SoftLinkBase(RemoveSoftLinks* object);
  SoftLinkBase(const SoftLinkBase& src) : tracker_(src.tracker_) { tracker_->AddRef(); }
  SoftLinkBase& operator=(const SoftLinkBase& src) {
    Assign(src.tracker_);
    return *this;
  }
  ~SoftLinkBase() { tracker_->Release(); }

  // Shares another tracker (count + 1) and releases the old one.
  void Assign(SoftLinkTracker* tracker);
  // Releases the tracker; the link is a link to nothing afterwards.
  void Free() { Assign(NullSoftLinkTracker()); }

  RemoveSoftLinks* GetObject() const { return tracker_->GetObject(); }
  ObjectId GetId() const { return tracker_->GetId(); }
  bool IsNull() const { return tracker_->GetObject() == nullptr; }
  SoftLinkTracker* GetTracker() const { return tracker_; }

protected:
  explicit SoftLinkBase(SoftLinkTracker* tracker) : tracker_(tracker) { tracker_->AddRef(); }

  SoftLinkTracker* tracker_;
};

template <class T>
class SoftLink : public SoftLinkBase {
public:
  SoftLink() = default;
  SoftLink(T* object) : SoftLinkBase(object) {}
  SoftLink(const SoftLink&) = default;
  SoftLink& operator=(const SoftLink&) = default;
  SoftLink& operator=(T* object) {
    SoftLink temp(object);
    Assign(temp.tracker_);
    return *this;
  }

  // A link that holds only a static id; the link to nothing for id 0.
  static SoftLink FromStaticId(ObjectId id) {
    if (id.IsNull()) return SoftLink();
    return SoftLink(SoftLinkTracker::CreateIdOnly(id), 0);
  }

  // The object, null while it is unloaded or after it died.
  T* GetLink() const {
    RemoveSoftLinks* o = GetObject();
    return o ? static_cast<T*>(o) : nullptr;
  }
  operator T*() const { return GetLink(); }
  T* operator->() const { return GetLink(); }

private:
  SoftLink(SoftLinkTracker* tracker, int) : SoftLinkBase(tracker) {}
};

// The untyped part of a pinned soft link.
class PinnedSoftLinkBase {
public:
  // Registered by address in no list, but its copies must pin and unpin: never moved bitwise.
  static constexpr bool kArrayPinned = true;

  // An empty link (the null tracker), pinned once.
  PinnedSoftLinkBase();
  // A link to object, pinned once.
  explicit PinnedSoftLinkBase(RemoveSoftLinks* object);
  // A link to the target of link (restored by id when it is unloaded), pinned once.
  explicit PinnedSoftLinkBase(const SoftLinkBase& link);
  // Shares the tracker and takes as many pins as the source holds.
  PinnedSoftLinkBase(const PinnedSoftLinkBase& src);
  PinnedSoftLinkBase& operator=(const PinnedSoftLinkBase& src);
  // Gives back every pin still held, then the tracker.
  ~PinnedSoftLinkBase();

  void Pin();
  void Unpin();
  int PinCount() const { return pinCount_; }

  RemoveSoftLinks* GetObject() const { return tracker_->GetObject(); }
  ObjectId GetId() const { return tracker_->GetId(); }
  bool IsNull() const { return tracker_->GetObject() == nullptr; }
  SoftLinkTracker* GetTracker() const { return tracker_; }

private:
  void InitFromObject(RemoveSoftLinks* object);
  void SwitchTo(SoftLinkTracker* tracker);

  SoftLinkTracker* tracker_;
  int32_t pinCount_ = 0;
};

template <class T>
class PinnedSoftLink : public PinnedSoftLinkBase {
public:
  PinnedSoftLink() = default;
  explicit PinnedSoftLink(T* object) : PinnedSoftLinkBase(object) {}
  explicit PinnedSoftLink(const SoftLink<T>& link) : PinnedSoftLinkBase(link) {}
  PinnedSoftLink(const PinnedSoftLink&) = default;
  PinnedSoftLink& operator=(const PinnedSoftLink&) = default;

  T* GetLink() const {
    RemoveSoftLinks* o = GetObject();
    return o ? static_cast<T*>(o) : nullptr;
  }
  operator T*() const { return GetLink(); }
  T* operator->() const { return GetLink(); }
};

// An array of soft links (plain or pinned), searched by object.
template <class T, class Link = SoftLink<T>>
class SoftLinkArray : public AutoArray<Link> {
public:
  // Index of the first link whose tracker holds object, or -1.
  int Find(const T* object) const {
    for (int i = 0; i < this->Size(); i++) {
      if (this->Get(i).GetLink() == object) return i;
    }
    return -1;
  }
};
