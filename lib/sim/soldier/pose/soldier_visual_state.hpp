#pragma once

// The soldier's visual state: besides the entity's frame, speeds and animation phases it holds
// the blends of the main and the gesture move graph, the pilot and aiming points in the world,
// and seven transforms that bend the skeleton away from what the moves alone give (weapon
// aiming, head turning, the free look, body aiming, leaning, the legs' ground alignment and the
// body tilt). The rotating transforms turn about a pivot: their translation is always
// pivot - R pivot, so the pivot stays where it is.
//
// States are written by the main thread's simulation step; drawing jobs read them and
// interpolate into their own render state. What the pose needs of the soldier beyond his
// moves (his weapons' kinds and hand animations, gesture weight, fire kick and seat) is copied
// in by the step, so that a pose never reads the soldier's live members.

#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/visual_state.hpp"
#include "model/animation/animation_rt.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/moves/moves_state.hpp"

class Man;

class ManVisualState : public EntityVisualState {
  SIM_CLASS_TOKEN(ManVisualState, EntityVisualState)
  // The type's entity state, default blends, zero points, identity transforms.
  explicit ManVisualState(const EntityType* type);
  ManVisualState(const ManVisualState& other) = default;

  // Everything but the re-pivoting: rotations along the shorter arc, the legs and tilt
  // transforms element by element, identity flags true only when true in both states.
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  // The same, then the rotating transforms turned about the soldier's axis points as the
  // interpolated moves place them.
  void Interpolate(const Man& soldier, const ManVisualState& next, float t, ManVisualState& out) const;
  void Copy(const ObjectVisualState& other) override;
  // Null when there is no memory for the copy.
  ObjectVisualState* Clone() const override;

  // Gives a rotation transform the translation that keeps `pivot` in place.
  static void Repivot(Matrix4P& transform, const Vector3& pivot);
  // The rotation part of a from this state's toward b's, as a unit-quaternion slerp (equal
  // rotations are copied); the translation is blended linearly.
  static Matrix4P InterpolateRotation(const Matrix4P& a, const Matrix4P& b, float t);
  // Twelve values blended one by one.
  static Matrix4P InterpolateLinear(const Matrix4P& a, const Matrix4P& b, float t);

  MoveBlend moveBlend;
  MoveBlend gestureBlend;
  Vector3 pilotPosition{0.0f, 0.0f, 0.0f};
  Vector3 aimPosition{0.0f, 0.0f, 0.0f};
  Matrix4P aimingTransform = M4Identity;
  Matrix4P headTransform = M4Identity;
  // Head plus free look, for the view; never applied to the skeleton.
  Matrix4P lookTransform = M4Identity;
  Matrix4P aimingBodyTransform = M4Identity;
  Matrix4P leaningTransform = M4Identity;
  Matrix4P legsTransform = M4Identity;
  Matrix4P tiltTransform = M4Identity;
  // aimingTransform and aimingBodyTransform are both identity and skipped.
  bool aimingIdentity = true;
  bool headIdentity = true;
  bool leaningIdentity = true;
  bool tiltIdentity = true;

  // A held weapon as the hands see it: its kind bits and its hand animation for the soldier's
  // skeleton (null when it has none). The reference keeps the animation alive while the
  // weapon's model is unloaded or the weapon dropped.
  struct PoseWeapon {
    int kind = 0;
    Ref<AnimationRT> hands;
  };
  // Weapons of no kind never take the hands and are left out; more than this many are not kept.
  static constexpr int kMaxPoseWeapons = 8;
  PoseWeapon poseWeapons[kMaxPoseWeapons];
  int poseWeaponCount = 0;
  // The gesture layer's weight and the fire kick (0..1), blended linearly.
  float gestureFactor = 0.0f;
  float fireKick = 0.0f;
  // Seated in a vehicle: the body tilt applies.
  bool inVehicle = false;
  // The face at this state (the head's grimaces, lids and mouth), from the nearer state.
  FacePose face;

private:
  void CopyOwn(const ManVisualState& other);
  void CopyPoseWeapons(const ManVisualState& other);
};
