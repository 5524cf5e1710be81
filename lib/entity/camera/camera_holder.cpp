/*
 * Holds the parameters of a scripted camera in two halves, one set directly and one prepared for
 * later. Edits to either half go through the same helper, which stores the values and raises the
 * matching flag; copying the prepared half then moves over just the flagged entries. The target in
 * the set half also serves as the origin for relative positions. Saving covers both halves and
 * their flags, but not the targets.
 */
#include "core/strings/rstring.hpp"
#include "entity/camera/camera_holder.hpp"

#include <algorithm>

SIM_DEFINE_CLASS_TOKEN(CameraHolder)

namespace {
// A frame looking along `direction` with the world up.
Matrix3 HolderLookAlong(const Vector3& direction) {
  Matrix3 o;
  o.SetDirectionAndUp(direction, Vector3(0, 1, 0));
  return o;
}
}  // namespace


// ---- Targets

Vector3 CameraTarget::Position() const {
  if (Object* o = object.GetLink()) return o->Position();
  return position;
}

// The zero vector and points close to it count as no target: (0.7, 0, 0) gives 0.49 and fails, (1,
// 0, 0) gives 1 and passes.
bool CameraTarget::IsValid() const { return Position().SquareSize() > 0.5f; }

// ---- CameraHolder

namespace {
// One half of a camera's parameters, the committed ("set") or the prepared one: each edit stores
// its values and flags them as given.
struct ParsEdit {
  // Both members are references into the holder, so a temporary ParsEdit changes the holder's own
  // parameters and flags.
  CameraHolder::Pars& pars;
  CameraHolder::Set& flags;

  void Position(const Vector3& position) {
    pars.position = position;
    flags.position = true;
  }
  void FovRange(float minimum, float maximum) {
    pars.fovMin = minimum;
    pars.fovMax = maximum;
    flags.fovRange = true;
  }
  void Fov(float fov) {
    pars.fov = fov;
    flags.fov = true;
    // A single field of view also closes the range onto itself, so the order of calls matters.
    // After a range of 0.3 to 0.9, Fov(0.5) leaves 0.5 to 0.5; a range given after Fov(0.5)
    // replaces the bounds and keeps fov at 0.5.
    FovRange(fov, fov);
  }
  void Focus(float distance, float blur) {
    pars.focusDistance = distance;
    pars.focusBlur = blur;
    flags.focus = true;
  }
  // A target is a point or an object, never both.
  void Target(Object* object, const Vector3& position) {
    // Both parts are overwritten each time. The object setters pass a zero position, so once the
    // object is gone the target falls back to zero and is no longer valid, instead of jumping to
    // an older point.
    pars.target.object = object;
    pars.target.position = position;
    flags.target = true;
  }
};
}  // namespace

void CameraHolder::SetPosition(const Vector3& position) { ParsEdit{setPars_, setFlags_}.Position(position); }
void CameraHolder::SetFov(float fov) { ParsEdit{setPars_, setFlags_}.Fov(fov); }
void CameraHolder::SetFovRange(float minimum, float maximum) {
  ParsEdit{setPars_, setFlags_}.FovRange(minimum, maximum);
}
void CameraHolder::SetFocus(float distance, float blur) { ParsEdit{setPars_, setFlags_}.Focus(distance, blur); }
void CameraHolder::SetTargetPosition(const Vector3& position) {
  ParsEdit{setPars_, setFlags_}.Target(nullptr, position);
}
void CameraHolder::SetTargetObject(Object* object) { ParsEdit{setPars_, setFlags_}.Target(object, VZero); }
void CameraHolder::PreparePosition(const Vector3& position) {
  ParsEdit{preparedPars_, preparedFlags_}.Position(position);
}
void CameraHolder::PrepareFov(float fov) { ParsEdit{preparedPars_, preparedFlags_}.Fov(fov); }
void CameraHolder::PrepareFovRange(float minimum, float maximum) {
  ParsEdit{preparedPars_, preparedFlags_}.FovRange(minimum, maximum);
}
void CameraHolder::PrepareFocus(float distance, float blur) {
  ParsEdit{preparedPars_, preparedFlags_}.Focus(distance, blur);
}
// A prepared target is flagged like the other prepared entries, so that the next commit-prepared
// takes it once.
void CameraHolder::PrepareTargetPosition(const Vector3& position) {
  ParsEdit{preparedPars_, preparedFlags_}.Target(nullptr, position);
}
void CameraHolder::PrepareTargetObject(Object* object) {
  ParsEdit{preparedPars_, preparedFlags_}.Target(object, VZero);
}

void CameraHolder::Command(const char* command) {
  // Null is tested before the comparison and is ignored like an unknown command. The change goes
  // through the virtual SetManual, so a deriving class that overrides it sees the command too.
  if (command && CompareNoCase(command, "manual on") == 0) {
    SetManual(true);
  } else if (command && CompareNoCase(command, "manual off") == 0) {
    SetManual(false);
  }
}

LSError CameraHolder::Pars::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeVector3Def("camPos", position, 1, VZero)) return e;
  // The defaults passed here belong to the archive and differ from some member initialisers: fov
  // starts at 0.7 in a new set, while its archive default is 0.
  if (LSError e = ar.SerializeFloatDef("camFov", fov, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("camFovMin", fovMin, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("camFovMax", fovMax, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("camFocusDistance", focusDistance, 1, -1.0f)) return e;
  return ar.SerializeFloatDef("camFocusBlur", focusBlur, 1, 1.0f);
}

LSError CameraHolder::Set::Serialize(ParamArchive& ar) {
  // The key "camPos" is also used by Pars, but the holder saves flags and values under separate
  // names, so the two do not collide.
  if (LSError e = ar.SerializeBoolDef("camPos", position, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("camFov", fov, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("camFovMinMax", fovRange, 1, false)) return e;
  return ar.SerializeBoolDef("camFocus", focus, 1, false);
}

LSError CameraHolder::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  if (LSError e = ar.SerializeBoolDef("manual", manual_, 1, false)) return e;
  if (LSError e = ar.Serialize("setPars", setPars_, 1)) return e;
  if (LSError e = ar.Serialize("preparedPars", preparedPars_, 1)) return e;
  if (LSError e = ar.Serialize("set", setFlags_, 1)) return e;
  return ar.Serialize("prep", preparedFlags_, 1);
}

// Entries that were not prepared keep their earlier set values. Clearing each prepared flag makes
// a second call without new edits copy nothing, though the prepared values themselves remain. The
// set flags are only raised here, not cleared.
void CameraHolder::CopyPrepared() {
  if (preparedFlags_.position) {
    setPars_.position = preparedPars_.position;
    setFlags_.position = true;
    preparedFlags_.position = false;
  }
  if (preparedFlags_.fov) {
    setPars_.fov = preparedPars_.fov;
    setFlags_.fov = true;
    preparedFlags_.fov = false;
  }
  if (preparedFlags_.target) {
    setPars_.target = preparedPars_.target;
    setFlags_.target = true;
    preparedFlags_.target = false;
  }
  // Handled apart from fov because a range can be prepared alone. PrepareFov raises both flags, so
  // PrepareFov(0.5) brings over fov 0.5 together with the range 0.5 to 0.5.
  if (preparedFlags_.fovRange) {
    setPars_.fovMin = preparedPars_.fovMin;
    setPars_.fovMax = preparedPars_.fovMax;
    setFlags_.fovRange = true;
    preparedFlags_.fovRange = false;
  }
  if (preparedFlags_.focus) {
    setPars_.focusDistance = preparedPars_.focusDistance;
    setPars_.focusBlur = preparedPars_.focusBlur;
    setFlags_.focus = true;
    preparedFlags_.focus = false;
  }
}

Vector3 CameraHolder::RelativeToWorld(const Vector3& offset) const {
  const CameraTarget& target = setPars_.target;
  // Just the object's direction is used, with the world up, so an object rolling about that
  // direction does not swing the offset around.
  if (Object* o = target.object.GetLink()) return Matrix4P(HolderLookAlong(o->Orientation().Direction()), o->Position()) * offset;
  // Without an object the offset is added along the world axes: target (100, 0, 50) and offset (0,
  // 10, -20) give (100, 10, 30). With a zero target position the offset is itself the world
  // position.
  return target.position + offset;
}

Vector3 CameraHolder::WorldToRelative(const Vector3& point) const {
  const CameraTarget& target = setPars_.target;
  if (Object* o = target.object.GetLink()) {
    Matrix4P inverse;
    // Must invert exactly the frame RelativeToWorld builds, or a point converted there and back
    // would shift; change both together.
    inverse.SetInvertRotation(Matrix4P(HolderLookAlong(o->Orientation().Direction()), o->Position()));
    return inverse * point;
  }
  return point - target.position;
}
