/*
 * Creates the scripted camera shots from their CfgCameraEffects classes or from a saved game, and
 * steps each one to the transform and field of view of the picture. CreateCameraEffect finds the
 * class, picks the C++ class by its type number and runs a first step of zero length, so that the
 * shot has a valid view at once. A chained effect owns one current shot at a time and creates the
 * next through the same function. Loading runs in two stages: LoadCameraEffect reads what the
 * constructors need, then the new object's Serialize reads the rest. The filmed object is held by
 * a soft link, so code that uses it has to check it first.
 */
#include "world/camera/camera_effect.hpp"

#include <algorithm>
#include <cmath>

#include "config/main/main_config.hpp"
#include "config/archive/param_archive.hpp"
#include "config/tree/param_entry.hpp"
#include "world/world.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/mission_state.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

// Read anew at every CameraEffect::Draw, so a change counts from the next picture; the
// construction camera clears it when it is built.
bool GShowCinemaBorder = true;

namespace {
// The world's cinema-border display shows the bars.
void WorldCinemaBorder() {
  if (TheWorld) TheWorld->ShowCinemaBorder(1.0f);
}

// How deep chained effects may nest (a chain whose element is a chain, ...).
constexpr int kMaxChainDepth = 16;

// Offsets from the object in its own axes (x aside, y up, z ahead), indexed by the position value,
// so the rows must keep the order of the enumeration. The 0.1 in the level views lifts the camera
// slightly. The lengths differ; CamEffectDirection evens them out.
const Vector3 kPosDirections[kCamEffectPosCount] = {
    {0, 1, -0.1f}, {1, 0.1f, 0}, {-1, 0.1f, 0}, {0, 0.1f, 1},  {0, 0.1f, -1}, {1, 0.1f, 1}, {-1, 0.1f, 1},
    {1, 0.1f, -1}, {-1, 0.1f, -1}, {1, 1, 0}, {-1, 1, 0}, {0, 1, 1}, {0, 1, -1}, {0, -1, 1},
};

// The ground or water surface under a point; the flat landscape of the world.
float SurfaceY(const Vector3& p) { return TheLandscape ? TheLandscape->SurfaceY(p.x, p.z) : 0.0f; }
// Only ever lifts: with the surface at 12, a point at height 10 goes to 12 and one at 15 stays.
// Without a landscape the surface counts as 0.
void RaiseToSurface(Vector3& p) {
  const float y = SurfaceY(p);
  if (p.y < y) p.y = y;
}
// A frame at `from` looking at `to`, world up kept.
Matrix4P LookAt(const Vector3& from, const Vector3& to) {
  Vector3 dir = to - from;
  // Two equal points give no direction to build a frame from, so the view falls back to +z.
  if (dir.SquareSize() <= 0.0f) dir = Vector3(0, 0, 1);
  Matrix3 o;
  o.SetDirectionAndUp(dir, Vector3(0, 1, 0));
  return Matrix4P(o, from);
}

// The fallback stands in for a missing entry only; an entry that is there is used whatever its
// value.
float ReadFloat(const ParamClass& cls, const char* name, float fallback) {
  ParamEntryPtr e = cls.FindEntry(name);
  return e.NotNull() ? e->GetFloat() : fallback;
}
}  // namespace

// A replaceable hook that starts with the world's own display. Draw calls it without a check, so
// it must always point at a function.
void (*GDrawCinemaBorder)() = WorldCinemaBorder;

// SerializeEnum uses these names for the saved positions, which makes them part of the save
// format: renaming one would break the reading of older saves. The entry with -1 and an empty name
// ends the table and must stay last.
const ValueNameEntry* GetCamEffectPosNames() {
  static const ValueNameEntry kNames[] = {
      {CamEffectTop, "TOP"},
      {CamEffectLeft, "LEFT"},
      {CamEffectRight, "RIGHT"},
      {CamEffectFront, "FRONT"},
      {CamEffectBack, "BACK"},
      {CamEffectLeftFront, "LEFT FRONT"},
      {CamEffectRightFront, "RIGHT FRONT"},
      {CamEffectLeftBack, "LEFT BACK"},
      {CamEffectRightBack, "RIGHT BACK"},
      {CamEffectLeftTop, "LEFT TOP"},
      {CamEffectRightTop, "RIGHT TOP"},
      {CamEffectFrontTop, "FRONT TOP"},
      {CamEffectBackTop, "BACK TOP"},
      {CamEffectBottom, "BOTTOM"},
      {-1, ""},
  };
  return kNames;
}

// A position outside the table falls back to the top view instead of reading past the end. The
// result has length 1, so callers can scale it by a distance: (1, 1, 0) becomes about (0.71, 0.71,
// 0).
Vector3 CamEffectDirection(int position) {
  if (position < 0 || position >= kCamEffectPosCount) position = CamEffectTop;
  return kPosDirections[position].Normalized();
}

CameraEffect::CameraEffect(Object* object) : object_(object) {}
CameraEffect::~CameraEffect() = default;

void CameraEffect::Draw() {
  if (GShowCinemaBorder) GDrawCinemaBorder();
}

// Stores a link as a subclass holding the object's id. An empty link writes nothing, and on
// reading a missing subclass gives an empty link again, so both directions agree.
LSError SerializeObjectIdLink(ParamArchive& ar, const char* name, SoftLink<Object>& object) {
  if (ar.IsSaving()) {
    const Object* target = object.GetLink();
    if (!target) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int oid = target->GetObjectId().Value();
    const LSError e = child.Serialize("oid", oid, 1);
    ar.CloseSubclass(child);
    return e;
  }
  // The link is resolved in the first pass alone; later passes leave what it found.
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  // Cleared up front, so that a missing entry, an id of 0 or no world all end with an empty link
  // and not with the previous object. The cast gives the null its pointer type for the assignment.
  object = static_cast<Object*>(nullptr);
  ParamArchive child;
  if (!ar.HasEntry(name) || !ar.OpenSubclass(name, child)) return LSOK;
  int oid = 0;
  const LSError e = child.Serialize("oid", oid, 1);
  ar.CloseSubclass(child);
  if (e != LSOK) return e;
  if (oid != 0 && TheWorld) object = TheWorld->FindObjectLink(ObjectId(oid)).GetLink();
  return LSOK;
}

namespace {
// A transform as an array of its twelve floats: aside, up, direction, position. An archive
// written before effects kept their transform has none, and the transform stays as it is; an
// array of another length or with a non-finite value is a structure error.
constexpr int kTransformFloats = 12;
LSError SerializeTransform(ParamArchive& ar, const char* name, Matrix4P& transform) {
  // Like the other entries, it belongs to archive version 1 on.
  if (ar.GetArVersion() < 1) return LSOK;
  ClassEntry* entry = ar.GetEntry();
  if (ar.IsSaving()) {
    std::unique_ptr<ClassEntry> array = entry ? entry->AddArray(name) : nullptr;
    if (!array) return ar.OnError(ParamArchive::NoEntryError(), name);
    array->ArrayReserve(kTransformFloats);
    for (int i = 0; i < kTransformFloats; i++) array->ArrayAddFloat(transform.Element(i));
    ar.CloseArray(*array);
    return LSOK;
  }
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  std::unique_ptr<ClassEntry> array = entry ? entry->FindEntry(name) : nullptr;
  if (!array) return LSOK;
  if (array->GetArraySize() != kTransformFloats) return ar.OnError(ParamArchive::StructureError(), name);
  // Read into a separate matrix first, so that an error at, say, the ninth value leaves the
  // effect's transform whole and not half replaced.
  Matrix4P read;
  for (int i = 0; i < kTransformFloats; i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    if (!item) return ar.OnError(ParamArchive::StructureError(), name);
    const float v = item->GetFloat();
    if (!std::isfinite(v)) return ar.OnError(ParamArchive::StructureError(), name);
    read.SetElement(i, v);
  }
  transform = read;
  return LSOK;
}
}  // namespace

// The type is only written here. On loading, LoadCameraEffect has already read it, since it had to
// know which class to create before this method could run.
LSError CameraEffect::Serialize(ParamArchive& ar) {
  if (ar.IsSaving()) {
    int type = GetType();
    if (LSError e = ar.Serialize("type", type, 1)) return e;
  }
  if (LSError e = SerializeObjectIdLink(ar, "obj", object_)) return e;
  return SerializeTransform(ar, "transform", transform_);
}

LSError CameraEffectTimed::Serialize(ParamArchive& ar) {
  if (LSError e = CameraEffect::Serialize(ar)) return e;
  // Written only: LoadCameraEffect reads this flag and passes it to the constructor. The time to
  // live goes both ways.
  if (ar.IsSaving()) {
    if (LSError e = ar.SerializeBoolDef("infinite", infinite_, 1, false)) return e;
  }
  return ar.SerializeFloatDef("timeToLive", timeToLive_, 1, 0.0f);
}

// ---- Internal

CameraEffectInternal::CameraEffectInternal(Object* object, bool infinite) : CameraEffectTimed(object, 2.0f, infinite) {}

// The flag and the transform are refreshed while the object exists. Once it is gone both keep
// their last values, which GetTransform and IsTerminated then rely on.
void CameraEffectInternal::Simulate(float dt) {
  if (Object* object = object_.GetLink()) {
    autoTerminate_ = object->IsManualCamera();
    transform_ = object->Transform();
  }
  CameraEffectTimed::Simulate(dt);
}

// Takes the object's present transform and not the copy from the last step, so the view does not
// trail behind an object that moved since. The copy serves only after the object is gone.
Matrix4P CameraEffectInternal::GetTransform() const {
  if (Object* object = object_.GetLink()) return object->Transform();
  return transform_;
}

// An effect whose object was a manual camera ends as soon as that object disappears, even with
// time left. For other objects only the timed rule counts, and the view stays at the last
// transform.
bool CameraEffectInternal::IsTerminated() const {
  return (autoTerminate_ && !object_.GetLink()) || CameraEffectTimed::IsTerminated();
}

LSError CameraEffectInternal::Serialize(ParamArchive& ar) {
  if (LSError e = CameraEffectTimed::Serialize(ar)) return e;
  // Saved because a step can set the flag only while the object exists; without it, an effect
  // loaded after its object is gone would no longer know that it has to end.
  return ar.SerializeBoolDef("autoTerminate", autoTerminate_, 1, false);
}

void CameraEffectInternal::Draw() {
  CameraEffect::Draw();
  if (Object* object = object_.GetLink()) object->DrawExtra();
}

// ---- Static and tracking

CameraEffectStatic::CameraEffectStatic(Object* object, int position, bool infinite)
    : CameraEffectTimed(object, 10.0f, infinite), position_(position) {
  // Without an object (an effect read back from a save) the transform comes from the archive.
  RestartPlacement();
}

// Puts the camera at the chosen side of the object, as far off as its outside view distance: at
// distance 10 the direction (1, 1, 0) gives an offset of about (7.1, 7.1, 0) in the object's axes,
// turned into the world by its transform. The orientation stays neutral until Simulate aims the
// camera.
void CameraEffectStatic::RestartPlacement() {
  Object* object = object_.GetLink();
  if (!object) return;
  Vector3 p = object->Transform() * (CamEffectDirection(position_) * object->OutsideViewDistance());
  RaiseToSurface(p);
  transform_ = Matrix4P(M3Identity, p);
}

void CameraEffectStatic::Simulate(float dt) {
  CameraEffectTimed::Simulate(dt);
  // The camera keeps its place and only turns after the object. When the object is gone, the last
  // view stays.
  if (Object* object = object_.GetLink()) transform_ = LookAt(transform_.Position(), object->Position());
}

// Zooms in with distance so that the object keeps about the same size in the picture. With an
// outside view distance of 10, an object 20 away gives 0.7 x 10 / 20 = 0.35; at 200 the result of
// 0.035 is held at 0.1, and nearer than 10 it is held at 0.7. A distance of 0 is answered before
// the division.
float CameraEffectTracking::GetFov() const {
  Object* object = object_.GetLink();
  if (!object) return 0.5f;
  const float distance = transform_.Position().Distance(object->Position());
  if (distance <= 0.0f) return 0.7f;
  return std::min(std::max(0.7f * object->OutsideViewDistance() / distance, 0.1f), 0.7f);
}

// ---- Interpolated

CameraEffectInterpolated::CameraEffectInterpolated(Object* object, const char* name, const ParamClass* cls,
                                                   int position, bool infinite)
    : CameraEffectTimed(object, 2.0f, infinite), name_(name) {
  // A missing class or entry counts as 0, and a negative duration is raised to 0 below. BuildPaths
  // then moves the second key from 0 to 0.001, so even such a shot has a usable path.
  const float duration = cls ? ReadFloat(*cls, "duration", 0.0f) : 0.0f;
  if (cls) {
    ParamEntryPtr file = cls->FindEntry("file");
    // Flight paths are animated models; models are loaded by the shape bank, which is not part
    // of this build, so a named model is never found and the effect takes the fallback path.
    if (file.NotNull()) ReportMessage("Camera shape %s not found", file->GetValue().CStr());
  }
  // The fallback: the camera at the origin looking at a point one unit ahead, for the duration.
  BuildPaths({VZero, VZero}, {Vector3(0, 0, 1), Vector3(0, 0, 1)}, {0.0f, std::max(duration, 0.0f)}, false);
}

// Turns the point lists into camera and target paths in the object's space and sets the effect's
// life to match. With fewer than two keys both paths stay empty, which Simulate checks for, and
// the life is left as it was.
void CameraEffectInterpolated::BuildPaths(const std::vector<Vector3>& cameraPoints,
                                          const std::vector<Vector3>& targetPoints, const std::vector<float>& times,
                                          bool spline) {
  // The shortest list decides: 5 camera points, 4 targets and 6 times make 4 keys, and the surplus
  // is dropped.
  const size_t n = std::min(times.size(), std::min(cameraPoints.size(), targetPoints.size()));
  cameraKeys_.clear();
  targetKeys_.clear();
  keyTimes_.assign(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n));
  for (size_t i = 0; i < n; ++i) {
    cameraKeys_.push_back(LookAt(cameraPoints[i], targetPoints[i]));
    targetKeys_.push_back(Matrix4P(M3Identity, targetPoints[i]));
  }
  // The old paths go before the early return, so that too few keys leave no path over from an
  // earlier call.
  cameraPath_.reset();
  targetPath_.reset();
  // An interpolator needs two keys with increasing times.
  if (n < 2) return;
  // Each time is compared with its already corrected predecessor, so a run of equal times spreads
  // out: 0, 0, 0 becomes 0, 0.001, 0.002. The negated comparison also catches a time that is not a
  // number.
  for (size_t i = 1; i < n; ++i) {
    if (!(keyTimes_[i] > keyTimes_[i - 1])) {
      keyTimes_[i] = keyTimes_[i - 1] + 1e-3f;
    }
  }
  const int count = static_cast<int>(n);
  // Two keys are a straight line in any case, so the spline is used from three keys on. The paths
  // are given pointers into the member vectors, which must therefore not be changed on their own.
  if (spline && n >= 3) {
    cameraPath_ = std::make_unique<InterpolatorSpline>(cameraKeys_.data(), keyTimes_.data(), count);
    targetPath_ = std::make_unique<InterpolatorSpline>(targetKeys_.data(), keyTimes_.data(), count);
  } else {
    cameraPath_ = std::make_unique<InterpolatorLinear>(cameraKeys_.data(), keyTimes_.data(), count);
    targetPath_ = std::make_unique<InterpolatorLinear>(targetKeys_.data(), keyTimes_.data(), count);
  }
  // The length of the path replaces the 2.0 given by the constructor, so the shot ends when its
  // path does.
  timeToLive_ = cameraPath_->MaxTime();
}

// The paths themselves are not saved: the constructor rebuilds them from the class found by name.
// The name is only written, because LoadCameraEffect has to read it before it can construct the
// effect.
LSError CameraEffectInterpolated::Serialize(ParamArchive& ar) {
  if (LSError e = CameraEffectTimed::Serialize(ar)) return e;
  if (ar.IsSaving()) {
    if (LSError e = ar.Serialize("name", name_, 1)) return e;
  }
  if (LSError e = ar.SerializeFloatDef("time", time_, 1, 0.0f)) return e;
  return ar.SerializeBoolDef("hardTrack", hardTrack_, 1, true);
}

void CameraEffectInterpolated::Simulate(float dt) {
  CameraEffectTimed::Simulate(dt);
  Object* object = object_.GetLink();
  if (object && cameraPath_ && targetPath_) {
    Matrix4P camera, target;
    cameraPath_->Evaluate(camera, time_);
    targetPath_->Evaluate(target, time_);
    const Matrix4P frame = object->Transform();
    // Hard tracking carries only the two points into the world and aims anew with the world's up,
    // so the picture stays level when the object rolls. The other way takes over the object's
    // whole frame, roll included, and does not lift the camera to the surface.
    if (hardTrack_) {
      Vector3 from = frame * camera.Position();
      const Vector3 to = frame * target.Position();
      RaiseToSurface(from);
      transform_ = LookAt(from, to);
    } else {
      transform_ = frame * camera;
      // Blended keys need not be pure rotations, so the axes are made perpendicular again before
      // the matrix is used as a view.
      transform_.Orthogonalize();
    }
  }
  // Advanced after the paths were read, so the zero-length step at creation and the first real
  // step both show the start of the path. The time also runs on without an object.
  time_ += dt;
}

// ---- Chained

CameraEffectChained::CameraEffectChained(Object* object, const char* name, const ParamClass* cls, int position,
                                         bool infinite)
    : CameraEffect(object), name_(name), position_(position), infinite_(infinite) {
  // Without a class or an array named "chain" the list stays empty, Start finds no element, and
  // the effect counts as terminated at once.
  if (cls) {
    ParamEntryPtr chain = cls->FindEntry("chain");
    if (chain.NotNull() && chain->IsArray()) {
      for (int i = 0; i < chain->GetSize(); ++i) chain_.push_back((*chain)[i].GetValue());
    }
  }
  Start(0);
}

// The old shot is dropped first, so an index outside the chain, or an element that cannot be
// created, leaves no current shot; IsTerminated then reports the end. Elements are created as
// finite even in an infinite chain, since a shot that never ended would keep the next one from
// starting.
void CameraEffectChained::Start(int index) {
  index_ = index;
  current_ = nullptr;
  if (index < 0 || index >= static_cast<int>(chain_.size())) return;
  current_ = CreateCameraEffect(object_.GetLink(), chain_[static_cast<size_t>(index)].CStr(), position_, false);
}

void CameraEffectChained::Simulate(float dt) {
  if (!current_) return;
  current_->Simulate(dt);
  // At most one change per step, and the new shot starts at its own beginning. The last element is
  // never replaced: it goes on being stepped, which gives an infinite chain its lasting final
  // view.
  if (current_->IsTerminated() && index_ + 1 < static_cast<int>(chain_.size())) Start(index_ + 1);
}

LSError CameraEffectChained::Serialize(ParamArchive& ar) {
  if (LSError e = CameraEffect::Serialize(ar)) return e;
  if (ar.IsSaving()) {
    if (LSError e = ar.Serialize("name", name_, 1)) return e;
  }
  if (LSError e = ar.SerializeEnum("cPos", position_, 1, GetCamEffectPosNames())) return e;
  // The position is used for the shots still to come, so it is held in range before any of them
  // starts.
  if (position_ < 0 || position_ >= kCamEffectPosCount) position_ = CamEffectTop;
  if (LSError e = ar.SerializeIntDef("index", index_, 1, 0)) return e;
  // A saved index outside the chain would start no element: it is held inside.
  if (index_ < 0 || index_ >= static_cast<int>(chain_.size())) index_ = 0;
  if (LSError e = ar.SerializeBoolDef("inf", infinite_, 1, false)) return e;
  // The running shot is stored with its own progress. On loading it replaces the first element,
  // which the constructor had already started without an object.
  return SerializeCameraEffectRef(ar, "act", current_);
}

Matrix4P CameraEffectChained::GetTransform() const { return current_ ? current_->GetTransform() : M4Identity; }

float CameraEffectChained::GetFov() const { return current_ ? current_->GetFov() : -1.0f; }

// An infinite chain ends only when it has no shot at all; a finite one ends with its last shot,
// because Simulate has already replaced an earlier one that ran out.
bool CameraEffectChained::IsTerminated() const {
  return !current_ || (!infinite_ && current_->IsTerminated());
}

// ---- Creation

namespace {

// The class CfgCameraEffects >> Array >> name of one configuration file, else null.
ParamEntryPtr CameraEffectIn(const ParamFile& file, const char* name) {
  ParamEntryPtr effects = file.FindEntry("CfgCameraEffects");
  ParamEntryPtr array = effects.NotNull() && effects->IsClass() ? effects->FindEntry("Array") : ParamEntryPtr();
  ParamEntryPtr cls = array.NotNull() && array->IsClass() ? array->FindEntry(name) : ParamEntryPtr();
  return cls.NotNull() && cls->IsClass() ? cls : ParamEntryPtr();
}

}  // namespace

// One leading '@' is not part of the class name. The name must not be null, as its first character
// is read at once. The first file that has the class wins, and a miss in all three gives a warning
// and a null entry.
ParamEntryPtr FindCameraEffect(const char* name) {
  if (name[0] == '@') name++;
  // The mission's own effects override the campaign's, which override the main ones.
  for (const ParamFile* file : {&MissionDescription(), &CampaignDescription(), &MainConfig()}) {
    if (ParamEntryPtr cls = CameraEffectIn(*file, name)) return cls;
  }
  WarningMessage("Camera effect %s not found", name);
  return ParamEntryPtr();
}

CameraEffect* CreateCameraEffect(Object* object, const char* name, int position, bool infinite) {
  // A chain starts its first element while it is built, so a chain that names itself (directly
  // or through other chains) would never end: nesting is limited.
  static int depth = 0;
  // For a chain that names itself, sixteen calls nest, with the depth going from 0 to 16, and the
  // next is refused. The innermost chain is then left without a shot, and the outer ones are built
  // normally.
  if (depth >= kMaxChainDepth) {
    ReportMessage("Camera effect %s: chains nested too deep", name);
    return nullptr;
  }
  // Held while the effect reads its class, so that the class stays loaded.
  const ParamEntryPtr entry = FindCameraEffect(name);
  if (entry.IsNull()) return nullptr;
  const ParamClass* cls = entry->GetClassInterface();
  // Counts this call for as long as it runs and lowers the depth again on every return below,
  // including those without an effect. The returns above come before the count is raised.
  struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { --depth; }
  } guard;
  ParamEntryPtr typeEntry = cls->FindEntry("type");
  const int type = typeEntry.NotNull() ? typeEntry->GetInt() : -1;
  CameraEffect* effect = nullptr;
  switch (type) {
    case kCamEffectInterpolated: effect = new CameraEffectInterpolated(object, name, cls, position, infinite); break;
    case kCamEffectStatic: effect = new CameraEffectStatic(object, position, infinite); break;
    case kCamEffectTracking: effect = new CameraEffectTracking(object, position, infinite); break;
    case kCamEffectChained: effect = new CameraEffectChained(object, name, cls, position, infinite); break;
    // Asks for no effect on purpose, so it returns null without the message of the unknown types.
    case kCamEffectNone: return nullptr;
    case kCamEffectInternal: effect = new CameraEffectInternal(object, infinite); break;
    default:
      ReportMessage("%s", "Unknown camera effect");
      return nullptr;
  }
  // Places and aims the shot before anyone asks for its view.
  effect->Simulate(0.0f);
  return effect;
}

// The read order matters: type, position, infinite flag and name are constructor arguments and
// must be known before the object exists. The object is passed as null because Serialize restores
// its link, and the view comes from the archive, so no first step is run here.
CameraEffect* LoadCameraEffect(ParamArchive& ar) {
  int type = -1;
  if (ar.Serialize("type", type, 1) != LSOK) return nullptr;
  int position = CamEffectTop;
  if (ar.HasEntry("pos") && ar.SerializeEnum("pos", position, 1, GetCamEffectPosNames()) != LSOK) return nullptr;
  if (position < 0 || position >= kCamEffectPosCount) position = CamEffectTop;
  bool infinite = false;
  if (ar.SerializeBoolDef("infinite", infinite, 1, false) != LSOK) return nullptr;
  RStringCT name;
  // Only these two kinds are built from a named class, so for them a missing name ends the load,
  // while the others are not asked for one.
  if ((type == kCamEffectInterpolated || type == kCamEffectChained) && ar.Serialize("name", name, 1) != LSOK) {
    return nullptr;
  }
  ParamEntryPtr entry;
  if (type == kCamEffectInterpolated || type == kCamEffectChained) entry = FindCameraEffect(name.CStr());
  // A class that no longer exists does not stop the load: the constructors take a null class and
  // build an empty chain or the fallback path.
  const ParamClass* cls = entry.NotNull() ? entry->GetClassInterface() : nullptr;
  CameraEffect* effect = nullptr;
  switch (type) {
    case kCamEffectInterpolated: effect = new CameraEffectInterpolated(nullptr, name.CStr(), cls, position, infinite); break;
    case kCamEffectStatic: effect = new CameraEffectStatic(nullptr, position, infinite); break;
    case kCamEffectTracking: effect = new CameraEffectTracking(nullptr, position, infinite); break;
    case kCamEffectChained: effect = new CameraEffectChained(nullptr, name.CStr(), cls, position, infinite); break;
    case kCamEffectNone: return nullptr;
    case kCamEffectInternal: effect = new CameraEffectInternal(nullptr, infinite); break;
    default:
      ReportMessage("%s", "Unknown camera effect");
      return nullptr;
  }
  // Nothing holds the new effect yet: a failed read deletes it here.
  if (effect->Serialize(ar) != LSOK) {
    delete effect;
    return nullptr;
  }
  return effect;
}

namespace {
// How deep saved effects may nest (a chain's current shot being a chain, ...).
constexpr int kMaxNestedEffects = 16;
}  // namespace

// An empty effect writes nothing, and a missing entry reads back as empty, replacing whatever the
// reference held before. Setting the reference also takes hold of the newly loaded effect.
LSError SerializeCameraEffectRef(ParamArchive& ar, const char* name, Ref<CameraEffect>& effect) {
  if (ar.IsSaving()) {
    if (!effect) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return LSOK;
    const LSError e = effect->Serialize(child);
    ar.CloseSubclass(child);
    return e;
  }
  if (!ar.HasEntry(name)) {
    effect = nullptr;
    return LSOK;
  }
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    effect = nullptr;
    return LSOK;
  }
  // Chains hold their current shot as a nested effect; an archive nesting them deeper than any
  // real chain does is refused rather than followed.
  static int depth = 0;
  if (depth >= kMaxNestedEffects) {
    ReportMessage("%s", "Camera effect nested too deep");
    effect = nullptr;
    ar.CloseSubclass(child);
    return ParamArchive::StructureError();
  }
  // Raised around the one call that can come back here, by way of LoadCameraEffect and the
  // Serialize of a chain. An effect that cannot be read gives null, and the rest of the archive is
  // still loaded.
  depth++;
  effect = LoadCameraEffect(child);
  depth--;
  ar.CloseSubclass(child);
  return LSOK;
}
