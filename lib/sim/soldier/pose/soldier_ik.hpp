#pragma once

// Two-bone inverse kinematics of a soldier's arms. IKEngine holds an arm's rest pose (shoulder,
// elbow and wrist points, the bend direction, the twist weights of the chain's bones) and turns
// the chain so the wrist reaches a target, the elbow in a plane carried along from the present
// pose. IKAnimation binds an engine to one arm of a skeleton, read from the soldier's
// configuration; an IKAnimationParam says where the wrist should go and poses the hand
// (AnimationRTIKParam reads both from the weapon's hand animation).
//
// Solving only reads the engine: one engine serves every drawing job at once; matrices and
// parameters belong to the call.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/memory/mem_alloc.hpp"
#include "model/animation/animation_rt.hpp"

class LODShape;
class Shape;

class IKEngine {
public:
  IKEngine() = default;
  virtual ~IKEngine() = default;

  void SetRestPose(const Vector3& shoulder, const Vector3& elbow, const Vector3& wrist, const Vector3& bendDirection,
                   int lastUpperBone, const AutoArray<float>& weights);
  // Turns the chain (n matrices; bones 0..lastUpperBone the upper arm, the rest the forearm)
  // so the wrist reaches `target` applied to the rest wrist point, blended in by `weight`
  // element by element. A target at the shoulder leaves the arm as it is; one nearer than the
  // difference of the two lengths puts the elbow just inside the shoulder's side.
  void Solve(Matrix4P* chain, int n, const Matrix4P& shoulder, const Matrix4P& target, float weight) const;

  float upperArmLength = 0.0f;
  float forearmLength = 0.0f;
  Vector3 shoulderPoint{0.0f, 0.0f, 0.0f};
  Vector3 elbowPoint{0.0f, 0.0f, 0.0f};
  Vector3 wristPoint{0.0f, 0.0f, 0.0f};
  Vector3 bendDirection{0.0f, 1.0f, 0.0f};
  int lastUpperBone = -1;
  AutoArray<float> boneWeights;
  Matrix4P upperArmInverse = M4Identity;
  Matrix4P forearmInverse = M4Identity;
};

// Where the wrist goes and how the hand is posed, for one posing call.
class IKAnimationParam {
public:
  virtual ~IKAnimationParam() = default;
  // The wrist's target transform from the level's matrices.
  virtual Matrix4P GetWristTarget(const AutoArray<Matrix4P>& matrices, const Shape& level, int wristBone) const = 0;
  virtual void ApplyHand(AutoArray<Matrix4P>& matrices, const Shape& level, const Matrix4P& wristTarget,
                         int wristBone, const AutoArray<int>& handBones, float weight) const = 0;
};

// The weapon's hand animation (sampled at time 0) relative to the weapon bone: the model's
// animation parameter (its reference bone the weapon bone) as the arms' target source.
class WeaponHandIKParam : public IKAnimationParam {
public:
  WeaponHandIKParam(AnimationRT* animation, int weaponBone);
  // (weapon bone's matrix) x inverse(animation's weapon bone) x (animation's wrist bone);
  // the identity when the level lacks the weapon bone.
  Matrix4P GetWristTarget(const AutoArray<Matrix4P>& matrices, const Shape& level, int wristBone) const override;
  // Every hand bone the level has: target x inverse(animation's wrist) x (animation's bone).
  void ApplyHand(AutoArray<Matrix4P>& matrices, const Shape& level, const Matrix4P& wristTarget, int wristBone,
                 const AutoArray<int>& handBones, float weight) const override;

private:
  Ref<AnimationRTIKParam> param_;
};

class IKAnimation : public IKEngine {
public:
  // One arm from the soldier's class ("leftArmToElbow", "leftArmFromElbow", "leftHand",
  // "leftWrist", "leftShoulder", "leftArmPoints", or the "right" keys). Bones the skeleton
  // lacks are -1; the rest pose is read only with both shoulder and wrist found. A point of
  // the arm's four the memory level lacks is reported and leaves the arm invalid.
  void Init(const LODShape& shape, bool right, const ParamEntryPtr& cls);
  bool IsValid() const { return shoulderBone >= 0 && wristBone >= 0; }
  // Poses the arm of one level toward the parameter's target; an arm bone or the shoulder
  // missing from the level leaves the level unchanged.
  void Apply(AutoArray<Matrix4P>& matrices, const Shape& level, float weight, const IKAnimationParam& param) const;

  AutoArray<int> armBones;
  int wristBone = -1;
  int shoulderBone = -1;
  AutoArray<int> handBones;
};

class IKHandAnimation : public IKAnimation {};

// The level's matrix of a skeleton bone (its first level bone), null when the level has none.
const Matrix4P* LevelBoneMatrix(const AutoArray<Matrix4P>& matrices, const Shape& level, int bone);
// Writes a skeleton bone's matrix to every level bone it has.
void SetLevelBoneMatrix(AutoArray<Matrix4P>& matrices, const Shape& level, int bone, const Matrix4P& m);
