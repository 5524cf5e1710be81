/*
 * Runs the level bookkeeping of a model and the computations that span its levels. A file name is
 * lowered, opened as a stream and passed to Load; LevelLoaded then finishes a level that was read
 * and tells the registered handlers. A ShapeUsed handle locks its level reference, and for managed
 * references the first lock and the last unlock go to the shape bank. The model-wide loops use
 * GetLevelLocked, which neither loads nor locks, so they see just the levels in memory at that
 * moment.
 */
#include "model/lod_shape.hpp"

#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/geometry/roadway_faces.hpp"
#include "model/shape_bank.hpp"
#include "render_base/engine.hpp"

namespace {

// Negating x and z together is a half turn about y, not a reflection, so handedness is kept: (1,
// 2, 3) becomes (-1, 2, -3).
Vector3 LodMirrorXZ(const Vector3& v) {
  return Vector3(-v.x, v.y, -v.z);
}

// The half turn swaps the ends of the x and z ranges, so the new minimum comes from the old
// maximum: x from -1 to 3 becomes -3 to 1. Both corners are copied first because each result needs
// an old value of the other.
void MirrorBox(Vector3& min, Vector3& max) {
  const Vector3 a = min, b = max;
  min = Vector3(-b.x, a.y, -b.z);
  max = Vector3(-a.x, b.y, -a.z);
}

// Negates the elements that couple y with x or z.
void MirrorInertia(Matrix3& m) {
  // The x-z elements stay as they are, since their two sign changes cancel.
  m.Set(0, 1, -m.Get(0, 1));
  m.Set(1, 0, -m.Get(1, 0));
  m.Set(1, 2, -m.Get(1, 2));
  m.Set(2, 1, -m.Get(2, 1));
}

}  // namespace

bool EngineShapeProperties::GetTreeCrown(Vector3* min, Vector3* max) const {
  LogMessage("%s", "Not a tree - cannot get tree crown property");
  return false;
}

// ---------------------------------------------------------------------------------------------
// Level references

ShapeRef::ShapeRef(Shape* shape) {
  SetShape(shape);
}

ShapeRef::~ShapeRef() {
  // Another reference may have taken the shape over since, and its ownership must not be cleared.
  if (shape_ && shape_->GetOwner() == this) shape_->SetOwner(nullptr);
}

void ShapeRef::SetShape(Shape* shape) {
  // The old shape is disowned before the assignment, which may drop its last reference. Setting
  // the same shape again also works: it is disowned, then owned again.
  if (shape_ && shape_->GetOwner() == this) shape_->SetOwner(nullptr);
  shape_ = shape;
  if (shape_) shape_->SetOwner(this);
}

ShapeRefManaged::~ShapeRefManaged() {
  if (IsInFrameStore()) ShapeBank::Global().ForgetLevelRef(this);
}

void ShapeRefManaged::Lock() {
  if (EngineLevelsResident()) return;
  if (lockCount_++ == 0) UseCached();
}

void ShapeRefManaged::Unlock() {
  // A surplus unlock is ignored, so the count never drops below zero.
  if (EngineLevelsResident() || lockCount_ <= 0) return;
  if (--lockCount_ == 0) ReleaseCached();
}

bool ShapeRefManaged::IsLocked() const {
  return lockCount_ > 0 || EngineLevelsResident();
}

void ShapeRefManaged::UseCached() {
  ShapeBank::Global().LockLevelRef(this);
}

void ShapeRefManaged::ReleaseCached() {
  ShapeBank::Global().ReleaseLevelRef(this);
}

ShapeUsed::ShapeUsed(ShapeRef* ref) : ref_(ref) {
  if (ref_) ref_->Lock();
}

ShapeUsed& ShapeUsed::operator=(const ShapeUsed& src) {
  // Locking first matters when both handles share one reference: a count of 1 goes to 2 and back
  // to 1, never touching 0, so the level is not released to the cache in between.
  if (src.ref_) src.ref_->Lock();
  if (ref_) ref_->Unlock();
  ref_ = src.ref_;
  return *this;
}

ShapeUsed::~ShapeUsed() {
  if (ref_) ref_->Unlock();
}

// ---------------------------------------------------------------------------------------------
// LODShape

LODShape::LODShape() {
  invInertia_.SetIdentity();
  inertia_.SetIdentity();
}

LODShape::LODShape(const char* name, float mass, const char* destruction, float radius) : LODShape() {
  name_ = name;
  mass_ = mass;
  // A massless model stores a huge inverse here, while GetInvMass works from the mass and answers
  // 1.
  invMass_ = mass > 0.0f ? 1.0f / mass : 1e10f;
  boundingSphere_ = radius;
  SetDestructionType(destruction);
}

LODShape::~LODShape() = default;

void LODShape::SetDestructionType(const char* damage) {
  RStringCT lower(damage);
  lower.Lower();
  damage_ = std::move(lower);
}

bool LODShape::LoadFromFile(const char* name, int options) {
  const size_t length = std::strlen(name);
  if (length > static_cast<size_t>(kMaxNameLength)) {
    WarningMessage("Name '%s' too long.", name);
    return false;
  }
  char lower[kMaxNameLength];
  // A name of exactly 1024 characters passes the test above but loses its last one, because the
  // buffer needs a byte for the terminator.
  const size_t n = length < sizeof(lower) - 1 ? length : sizeof(lower) - 1;
  for (size_t i = 0; i < n; i++) {
    const char c = name[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[n] = 0;
  name_ = lower;
  QIFStreamB in;
  in.OpenBankOrFile(lower);
  if (in.fail() || in.GetDataSize() <= 0) {
    // Load is not reached on this path, so the mirrored remark is set here.
    if (options & ShapeBank::kReversed) remarks_ |= kRemarkMirrored;
    SeverityMessage(1, "Cannot open object %s", lower);
    return false;
  }
  return Load(in, lower, (options & ShapeBank::kReversed) != 0);
}

Shape* LODShape::GetLevelLocked(int level) const {
  const ShapeRef* ref = LevelRef(level);
  return ref ? ref->GetShape() : nullptr;
}

ShapeUsed LODShape::LevelLocked(int level) const {
  return ShapeUsed(LevelRef(level));
}

int LODShape::AddShape(Shape* shape, float resolution) {
  return AddLevelRef(new ShapeRefPermanent(shape), resolution);
}

int LODShape::AddLevelRef(ShapeRef* ref, float resolution) {
  // Holds a counted reference at once, so that a reference just created by AddShape is freed, not
  // leaked, when the table is full.
  Ref<ShapeRef> hold(ref);
  if (nLods_ >= kMaxLevels) return -1;
  const int i = nLods_++;
  levels_[i] = ref;
  resolutions_[i] = resolution;
  return i;
}

void LODShape::AddLoadHandler(LODShapeLoadHandler* handler) {
  // Registering twice has no effect. A new handler hears of the model first, then of its loaded
  // levels, and joins the list last; removal reports in the opposite order.
  if (HasLoadHandler(handler)) return;
  handler->ShapeLoaded(this);
  for (int i = 0; i < nLods_; i++) {
    if (levels_[i] && levels_[i]->IsLoaded()) handler->LevelLoaded(this, i);
  }
  loadHandlers_.Add(handler);
}

void LODShape::RemoveLoadHandler(LODShapeLoadHandler* handler) {
  const int index = loadHandlers_.Find(handler);
  if (index < 0) {
    LogMessage("%s", "Handler not present");
    return;
  }
  // Keeps the model alive if a callback drops the last other reference. With a count of zero no
  // hold is taken, since releasing it would look like the last reference going.
  Ref<LODShape> hold(RefCounter() > 0 ? this : nullptr);
  loadHandlers_.Delete(index);
  for (int i = 0; i < nLods_; i++) {
    if (levels_[i] && levels_[i]->IsLoaded()) handler->LevelUnloaded(this, i);
  }
  handler->ShapeUnloaded(this);
}

bool LODShape::HasLoadHandler(const LODShapeLoadHandler* handler) const {
  for (int i = 0; i < loadHandlers_.Size(); i++) {
    if (loadHandlers_[i] == handler) return true;
  }
  return false;
}

void LODShape::NotifyLevelUnloaded(int level) {
  for (int i = 0; i < loadHandlers_.Size(); i++) loadHandlers_[i]->LevelUnloaded(this, level);
}

void LODShape::LevelLoaded(int level) {
  // The handle keeps the level locked until the handlers below have run.
  ShapeUsed used = LevelLocked(level);
  Shape* shape = used.GetShape();
  if (!shape) return;
  if (skeleton_ && skeleton_->NBones() > 0 && !shape->HasBoneMap()) {
    LogMessage("Obsolete skeletonSource %s for %s", skeleton_->GetName().CStr(), name_.CStr());
  }
  // Posing walks the level's bones with their ancestors, parents first.
  if (skeleton_ && shape->HasBoneMap()) shape->BuildBoneTreeWalk(*skeleton_);
  if (IsShadowVolumeResolution(resolutions_[level])) {
    AutoArray<ShapeSection>& sections = shape->Sections();
    for (ShapeSection& s : sections) {
      s.material = GetFixedMaterial(0);
      s.texture.Free();
    }
    shape->ClearShadowDrawingMarks();
  }
  shape->UpdateRenderFlags();
  // One level with this flag marks the whole model, and later levels do not clear it.
  if (!treeCrown_ && (shape->RenderFlags() & 1)) treeCrown_ = true;
  for (int i = 0; i < loadHandlers_.Size(); i++) loadHandlers_[i]->LevelLoaded(this, level);
}

void LODShape::Mirror() {
  aimingCenter_ = LodMirrorXZ(aimingCenter_);
  for (int i = 0; i < nLods_; i++) {
    Shape* shape = GetLevelLocked(i);
    if (!shape || !shape->IsGeometryAvailable()) continue;
    const bool locked = shape->LockGeometry();
    shape->Mirror();
    if (locked) shape->UnlockGeometry();
  }
  if (animations_) {
    for (int i = 0; i < animations_->Size(); i++) (*animations_)[i]->Reverse(this);
  }
  for (int s = 0; s < kConvexSets; s++) {
    if (!convex_[s]) continue;
    bool seen = false;
    // Several sets may point to the same components. Turning those twice would bring them back to
    // where they started, so each distinct object is turned once.
    for (int t = 0; t < s && !seen; t++) seen = convex_[t].GetRef() == convex_[s].GetRef();
    if (seen) continue;
    for (int c = 0; c < convex_[s]->Size(); c++) (*convex_[s])[c]->Mirror();
  }
  MirrorBox(min_, max_);
  MirrorBox(visualMin_, visualMax_);
  boundingCenter_ = LodMirrorXZ(boundingCenter_);
  boundingCenterLoaded_ = LodMirrorXZ(boundingCenterLoaded_);
  geometryCenter_ = LodMirrorXZ(geometryCenter_);
  centerOfMass_ = LodMirrorXZ(centerOfMass_);
  MirrorInertia(inertia_);
  MirrorInertia(invInertia_);
}

// Finds the smallest ratio between the least area so far and a later, larger one. Areas 100, 40,
// 50, 20 give 40 / 50 = 0.8; areas that only shrink give 1. The walk ends at the first special
// level.
void LODShape::UpdateAreaRatio() {
  float r = 1.0f;
  float m = 3.4028235e38f;
  for (int i = 0; i < nLods_ && !IsSpecialResolution(resolutions_[i]); i++) {
    const ShapeRef* ref = levels_[i];
    if (!ref || !ref->IsAreaKnown()) continue;
    const float a = ref->GetFaceArea();
    if (a < m) {
      m = a;
    } else {
      // The test also avoids dividing by zero when the area and the minimum are both 0.
      const float ratio = a > 0.0f ? m / a : 1.0f;
      if (ratio < r) r = ratio;
    }
  }
  areaRatio_ = r;
}

void LODShape::UpdateVisualBox() {
  bool allGraphical = true;
  for (int i = 0; i < nLods_; i++) allGraphical = allGraphical && !IsSpecialResolution(resolutions_[i]);
  bool any = false;
  // The box starts inside out, so the first level's box replaces it entirely.
  Vector3 min(1e10f, 1e10f, 1e10f), max(-1e10f, -1e10f, -1e10f);
  if (!allGraphical) {
    for (int i = 0; i < nLods_ && !IsSpecialResolution(resolutions_[i]); i++) {
      const Shape* shape = GetLevelLocked(i);
      if (!shape) continue;
      any = true;
      min.SaturateMin(shape->Min());
      max.SaturateMax(shape->Max());
    }
  }
  if (allGraphical || !any) {
    visualMin_ = min_;
    visualMax_ = max_;
  } else {
    visualMin_ = min;
    visualMax_ = max;
  }
}

int LODShape::FindLevelByFaceCount(int first, float target, float tolerance, int end) const {
  if (first >= end) return -1;
  auto faces = [this](int i) { return levels_[i] ? levels_[i]->GetFaceCount() : 0; };
  const int f = faces(first);
  // A target at or above the first level's face count needs no search.
  if (target >= static_cast<float>(f)) return first;
  int limit = tolerance > static_cast<float>(f) ? f : static_cast<int>(std::nearbyint(tolerance + 0.5f));
  const int t = static_cast<int>(std::nearbyint(target));
  int candidate = -1;
  for (int i = first; i < end; i++) {
    const int d = std::abs(t - faces(i));
    // The limit tightens with each match, and on a tie the later level wins. With 1000, 500 and
    // 200 faces, a target of 450 and a tolerance of 100 pick the second level; a target of 300
    // with tolerance 50 matches none and falls back to the last.
    if (d <= limit) {
      limit = d;
      candidate = i;
    }
  }
  return candidate >= 0 ? candidate : end - 1;
}

float LODShape::CalculateRadius() const {
  // Squared distances are compared so that one square root at the end is enough; with no loaded
  // geometry the result is 0.
  float r2 = 0.0f;
  for (int i = 0; i < nLods_; i++) {
    const Shape* shape = GetLevelLocked(i);
    if (!shape || !shape->IsGeometryAvailable() || !shape->GetData()) continue;
    for (int v = 0; v < shape->NVertices(); v++) {
      const float d = shape->Pos(v).SquareSize();
      if (d > r2) r2 = d;
    }
    for (const ShapeKeyframe& k : shape->Keyframes()) {
      for (const Vector3& p : k.points) {
        if (p.SquareSize() > r2) r2 = p.SquareSize();
      }
    }
  }
  return std::sqrt(r2);
}

void LODShape::AddSkeletonUse(Skeleton* skeleton) {
  // Only the first use binds a skeleton; later calls just raise the count, whatever they pass.
  if (skeletonUses_++ == 0) boundSkeleton_ = skeleton;
}

void LODShape::ReleaseSkeletonUse() {
  if (skeletonUses_ <= 0) return;
  if (--skeletonUses_ == 0) boundSkeleton_.Free();
}

double LODShape::GetMemoryUsed() const {
  double bytes = 720.0;
  for (int i = 0; i < nLods_; i++) {
    if (const Shape* shape = GetLevelLocked(i)) bytes += shape->GetMemoryUsed();
  }
  for (int s = 0; s < kConvexSets; s++) {
    if (!convex_[s]) continue;
    bool seen = false;
    for (int t = 0; t < s && !seen; t++) seen = convex_[t].GetRef() == convex_[s].GetRef();
    // Components shared between sets are counted once.
    if (!seen) bytes += static_cast<double>(convex_[s]->Size()) * sizeof(ConvexComponent);
  }
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// LODShapeWithShadow

LODShapeWithShadow::LODShapeWithShadow(const char* name, int options) {
  LoadFromFile(name, options);
}

LODShapeWithShadow::~LODShapeWithShadow() {
  // This runs before the base class is torn down, so the model's name and levels still exist
  // during the call. The bank itself may already be gone.
  if (ShapeBank* bank = ShapeBank::Instance()) bank->OnShapeDestroyed(this);
}

void LODShapeWithShadow::OnUnused() const {
  auto* self = const_cast<LODShapeWithShadow*>(this);
  ShapeBank* bank = ShapeBank::Instance();
  // Caching keeps the object alive, so this path must not reach the delete. Without a bank even a
  // named model is destroyed.
  if (bank && !GetName().IsEmpty()) {
    bank->CacheShape(self);
    return;
  }
  delete self;
}
