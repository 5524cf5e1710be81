/*
 * Mixes, copies and clones the state a soldier is drawn from, so that a pose can lie between two
 * stepped ones. The virtual Interpolate mixes two states at weight t; the overload taking a Man
 * runs it first, then asks for the axis points of the mixed moves and sets the turning transforms
 * onto them. What has no halfway value comes from the nearer state. A new member needs its line in
 * both Interpolate and CopyOwn, while Clone picks it up through the copy constructor.
 */
#include "sim/soldier/pose/soldier_visual_state.hpp"

#include <cmath>
#include <new>

#include "core/math/quaternion.hpp"
#include "sim/soldier/soldier.hpp"

SIM_DEFINE_CLASS_TOKEN(ManVisualState)

namespace {

// The unit quaternion of a rotation matrix (columns aside, up, direction).
Quaternion QuaternionOf(const Matrix3& m) {
  // The branch is chosen so that the divisor s, four times the component found from the diagonal,
  // stays well away from 0. The identity has trace 3, so s = 4 and w = 1. A half turn with
  // diagonal (1, -1, -1) has trace -1 and w = 0, so the next branch takes s = 4 and x = 1.
  const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
  Quaternion q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = Quaternion((m.Get(2, 1) - m.Get(1, 2)) / s, (m.Get(0, 2) - m.Get(2, 0)) / s, (m.Get(1, 0) - m.Get(0, 1)) / s,
                   0.25f * s);
  } else if (m.Get(0, 0) > m.Get(1, 1) && m.Get(0, 0) > m.Get(2, 2)) {
    const float s = std::sqrt(1.0f + m.Get(0, 0) - m.Get(1, 1) - m.Get(2, 2)) * 2.0f;
    q = Quaternion(0.25f * s, (m.Get(0, 1) + m.Get(1, 0)) / s, (m.Get(0, 2) + m.Get(2, 0)) / s,
                   (m.Get(2, 1) - m.Get(1, 2)) / s);
  } else if (m.Get(1, 1) > m.Get(2, 2)) {
    const float s = std::sqrt(1.0f + m.Get(1, 1) - m.Get(0, 0) - m.Get(2, 2)) * 2.0f;
    q = Quaternion((m.Get(0, 1) + m.Get(1, 0)) / s, 0.25f * s, (m.Get(1, 2) + m.Get(2, 1)) / s,
                   (m.Get(0, 2) - m.Get(2, 0)) / s);
  } else {
    const float s = std::sqrt(1.0f + m.Get(2, 2) - m.Get(0, 0) - m.Get(1, 1)) * 2.0f;
    q = Quaternion((m.Get(0, 2) + m.Get(2, 0)) / s, (m.Get(1, 2) + m.Get(2, 1)) / s, 0.25f * s,
                   (m.Get(1, 0) - m.Get(0, 1)) / s);
  }
  // Rounding in the matrix can leave the length slightly off 1, while Slerp needs unit
  // quaternions.
  const float len = std::sqrt(q.Dot(q));
  return len > 0.0f ? Quaternion(q.x / len, q.y / len, q.z / len, q.w / len) : Quaternion();
}

}  // namespace

ManVisualState::ManVisualState(const EntityType* type) : EntityVisualState(type) {}

void ManVisualState::Repivot(Matrix4P& transform, const Vector3& pivot) {
  transform.SetPosition(pivot - transform.Rotate(pivot));
}

Matrix4P ManVisualState::InterpolateRotation(const Matrix4P& a, const Matrix4P& b, float t) {
  Matrix4P out;
  // Equal rotations skip the trip through quaternions and its rounding, so two identity transforms
  // give an exact identity.
  if (a.Orientation() == b.Orientation()) {
    out.SetOrientation(a.Orientation());
  } else {
    out.SetOrientation(Quaternion::Slerp(QuaternionOf(a.Orientation()), QuaternionOf(b.Orientation()), t).ToMatrix());
  }
  out.SetPosition(a.Position() * (1.0f - t) + b.Position() * t);
  return out;
}

Matrix4P ManVisualState::InterpolateLinear(const Matrix4P& a, const Matrix4P& b, float t) {
  Matrix4P out;
  // The legs transform is sheared along the slope and so is no pure rotation; a quaternion would
  // lose the shear. The result is not made orthonormal.
  for (int i = 0; i < 12; i++) out.SetElement(i, a.Element(i) * (1.0f - t) + b.Element(i) * t);
  return out;
}

void ManVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  EntityVisualState::Interpolate(other, t, out);
  const ManVisualState* b = DynCast<const ManVisualState>(&other);
  ManVisualState* o = DynCast<ManVisualState>(&out);
  // When either state is of another class, only the entity's part has been mixed.
  if (!b || !o) return;
  moveBlend.Interpolate(b->moveBlend, t, o->moveBlend);
  gestureBlend.Interpolate(b->gestureBlend, t, o->gestureBlend);
  o->pilotPosition = pilotPosition * (1.0f - t) + b->pilotPosition * t;
  o->aimPosition = aimPosition * (1.0f - t) + b->aimPosition * t;
  o->aimingTransform = InterpolateRotation(aimingTransform, b->aimingTransform, t);
  o->aimingBodyTransform = InterpolateRotation(aimingBodyTransform, b->aimingBodyTransform, t);
  // A set flag makes the pose skip the transform, so one turned state is enough to clear it:
  // between the identity and 20 degrees, t = 0.25 gives 5 degrees that must still be applied.
  o->aimingIdentity = aimingIdentity && b->aimingIdentity;
  o->headTransform = InterpolateRotation(headTransform, b->headTransform, t);
  o->headIdentity = headIdentity && b->headIdentity;
  o->lookTransform = InterpolateRotation(lookTransform, b->lookTransform, t);
  o->legsTransform = InterpolateLinear(legsTransform, b->legsTransform, t);
  o->leaningTransform = InterpolateRotation(leaningTransform, b->leaningTransform, t);
  o->leaningIdentity = leaningIdentity && b->leaningIdentity;
  o->tiltTransform = InterpolateLinear(tiltTransform, b->tiltTransform, t);
  o->tiltIdentity = tiltIdentity && b->tiltIdentity;
  o->gestureFactor = gestureFactor * (1.0f - t) + b->gestureFactor * t;
  o->fireKick = fireKick * (1.0f - t) + b->fireKick * t;
  // The weapons and the seat of the nearer state.
  const ManVisualState& nearer = t < 0.5f ? *this : *b;
  // At t = 0.49 these come from this state, from 0.5 on from the other.
  o->CopyPoseWeapons(nearer);
  o->inVehicle = nearer.inVehicle;
  o->face = nearer.face;
}

void ManVisualState::Interpolate(const Man& soldier, const ManVisualState& next, float t, ManVisualState& out) const {
  // This has to come first: the axis points below are read from the moves it writes into `out`.
  Interpolate(static_cast<const ObjectVisualState&>(next), t, static_cast<ObjectVisualState&>(out));
  // The pivots follow the interpolated moves.
  const Vector3 aimingAxis = soldier.AimingAxisPosition(out);
  const Vector3 leaningAxis = soldier.LeaningAxisPosition(out);
  const Vector3 headAxis = soldier.HeadAxisPosition(out);
  // The linearly mixed translation does not fit the mixed rotation and would let the pivot drift,
  // so it is replaced. The legs and tilt transforms keep their mixed translation.
  Repivot(out.aimingTransform, aimingAxis);
  Repivot(out.aimingBodyTransform, leaningAxis);
  Repivot(out.headTransform, headAxis);
  Repivot(out.lookTransform, headAxis);
  Repivot(out.leaningTransform, leaningAxis);
}

void ManVisualState::CopyOwn(const ManVisualState& other) {
  moveBlend = other.moveBlend;
  gestureBlend = other.gestureBlend;
  pilotPosition = other.pilotPosition;
  aimPosition = other.aimPosition;
  aimingTransform = other.aimingTransform;
  headTransform = other.headTransform;
  lookTransform = other.lookTransform;
  aimingBodyTransform = other.aimingBodyTransform;
  leaningTransform = other.leaningTransform;
  legsTransform = other.legsTransform;
  tiltTransform = other.tiltTransform;
  aimingIdentity = other.aimingIdentity;
  headIdentity = other.headIdentity;
  leaningIdentity = other.leaningIdentity;
  tiltIdentity = other.tiltIdentity;
  CopyPoseWeapons(other);
  gestureFactor = other.gestureFactor;
  fireKick = other.fireKick;
  inVehicle = other.inVehicle;
  face = other.face;
}

void ManVisualState::CopyPoseWeapons(const ManVisualState& other) {
  if (&other == this) return;
  // All slots are copied, not just the counted ones: going from three weapons to one, slots 1 and
  // 2 would otherwise keep their old animations alive.
  for (int i = 0; i < kMaxPoseWeapons; i++) poseWeapons[i] = other.poseWeapons[i];
  poseWeaponCount = other.poseWeaponCount;
}

void ManVisualState::Copy(const ObjectVisualState& other) {
  EntityVisualState::Copy(other);
  if (const ManVisualState* b = DynCast<const ManVisualState>(&other)) CopyOwn(*b);
}

ObjectVisualState* ManVisualState::Clone() const { return new (std::nothrow) ManVisualState(*this); }
