#include "core/containers/soft_link.hpp"

#include <cstdint>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// The base instance, never destroyed, so exit-time code keeps a valid object.
union BaseLandscapeHolder {
  SoftLinkLandscapeFunctions instance;
  constexpr BaseLandscapeHolder() : instance() {}
  ~BaseLandscapeHolder() {}
};
constinit BaseLandscapeHolder GBaseLandscape;

}  // namespace

constinit SoftLinkLandscapeFunctions* GSoftLinkLandscapeFunctions = &GBaseLandscape.instance;

SoftLinkLandscapeFunctions* BaseSoftLinkLandscapeFunctions() {
  return &GBaseLandscape.instance;
}

// SoftLinkTracker

SoftLinkTracker::SoftLinkTracker(RemoveSoftLinks* object, ObjectId id) : object_(object), id_(id) {
  if (!id.IsNull()) GSoftLinkLandscapeFunctions->RegisterTrackerId(id_);
}

SoftLinkTracker::~SoftLinkTracker() = default;  // the id node unlinks itself

SoftLinkTracker* SoftLinkTracker::CreateFor(RemoveSoftLinks* object) {
  SoftLinkTracker* t = new SoftLinkTracker(object, object->GetObjectId());
  object->tracker_ = t;
  return t;
}

SoftLinkTracker* SoftLinkTracker::CreateIdOnly(ObjectId id) {
  return new SoftLinkTracker(nullptr, id);
}

int SoftLinkTracker::ReleaseOwned() {
  const int n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    // The object may hold another tracker by now (an id-only tracker never was its own).
    if (object_ && object_->tracker_ == this) object_->tracker_ = nullptr;
    delete this;
  }
  return n;
}

ObjectId SoftLinkTracker::GetId() const {
  return object_ ? object_->GetObjectId() : id_.GetId();
}

constinit NullSoftLinkTrackerHolder GNullSoftLinkTracker;

// RemoveSoftLinks

RemoveSoftLinks::~RemoveSoftLinks() {
  if (tracker_) {
    tracker_->object_ = nullptr;
    tracker_ = nullptr;
  }
}

RStringCT RemoveSoftLinks::GetDebugName() const {
  return FormatRString("%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
}

SoftLinkTracker* RemoveSoftLinks::GetOrCreateTracker() {
  return tracker_ ? tracker_ : SoftLinkTracker::CreateFor(this);
}

// SoftLinkBase

SoftLinkBase::SoftLinkBase(RemoveSoftLinks* object)
    : tracker_(object ? object->GetOrCreateTracker() : NullSoftLinkTracker()) {
  tracker_->AddRef();
}

void SoftLinkBase::Assign(SoftLinkTracker* tracker) {
  tracker->AddRef();
  SoftLinkTracker* old = tracker_;
  tracker_ = tracker;
  old->Release();
}

// PinnedSoftLinkBase

PinnedSoftLinkBase::PinnedSoftLinkBase() : tracker_(NullSoftLinkTracker()) {
  tracker_->AddRef();
  Pin();
}

PinnedSoftLinkBase::PinnedSoftLinkBase(RemoveSoftLinks* object) : tracker_(nullptr) {
  InitFromObject(object);
  Pin();
}

PinnedSoftLinkBase::PinnedSoftLinkBase(const SoftLinkBase& link) : tracker_(nullptr) {
  if (RemoveSoftLinks* object = link.GetObject()) {
    InitFromObject(object);
  } else {
    // Unloaded (or dead): share the link's tracker, whose id Pin uses to restore the object.
    tracker_ = link.GetTracker();
    tracker_->AddRef();
  }
  Pin();
}

PinnedSoftLinkBase::PinnedSoftLinkBase(const PinnedSoftLinkBase& src) : tracker_(src.tracker_) {
  tracker_->AddRef();
  for (int i = 0; i < src.pinCount_; i++) Pin();
}

PinnedSoftLinkBase& PinnedSoftLinkBase::operator=(const PinnedSoftLinkBase& src) {
  if (&src == this) return *this;
  PinnedSoftLinkBase copy(src);
  std::swap(tracker_, copy.tracker_);
  std::swap(pinCount_, copy.pinCount_);
  return *this;  // the copy gives back the old pins and tracker
}

PinnedSoftLinkBase::~PinnedSoftLinkBase() {
  while (pinCount_ > 0) Unpin();
  tracker_->Release();
}

void PinnedSoftLinkBase::InitFromObject(RemoveSoftLinks* object) {
  if (!object) {
    tracker_ = NullSoftLinkTracker();
  } else if (object->IsLandscapeObject()) {
    // A tracker of the link's own, so the pin does not depend on the object's tracker.
    tracker_ = SoftLinkTracker::CreateIdOnly(object->GetObjectId());
  } else {
    tracker_ = object->GetOrCreateTracker();
  }
  tracker_->AddRef();
}

void PinnedSoftLinkBase::SwitchTo(SoftLinkTracker* tracker) {
  tracker->AddRef();
  SoftLinkTracker* old = tracker_;
  tracker_ = tracker;
  old->Release();
}

void PinnedSoftLinkBase::Pin() {
  pinCount_++;
  if (RemoveSoftLinks* object = tracker_->GetObject()) {
    object->LockLoaded();
    return;
  }
  const ObjectId id = tracker_->GetStoredId();
  if (id.IsNull()) return;
  if (RemoveSoftLinks* found = GSoftLinkLandscapeFunctions->FindObjectById(id)) {
    SwitchTo(found->GetOrCreateTracker());
    // Locked here too, so that the UnlockLoaded of the matching Unpin has a lock to release.
    found->LockLoaded();
  } else {
    SwitchTo(NullSoftLinkTracker());
  }
}

void PinnedSoftLinkBase::Unpin() {
  if (pinCount_ <= 0) {
    LogMessage("%s", "Unpin of a soft link that is not pinned");
    return;
  }
  pinCount_--;
  RemoveSoftLinks* object = tracker_->GetObject();
  if (!object) return;
  if (pinCount_ == 0 && object->IsLandscapeObject()) {
    // Stop holding the object's own tracker, so the object may be unloaded.
    SwitchTo(SoftLinkTracker::CreateIdOnly(object->GetObjectId()));
  }
  object->UnlockLoaded();
}
