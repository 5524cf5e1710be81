/*
 * Poses an arm by placing the elbow and rebuilding the chain's matrices from frames taken in the
 * rest pose. IKAnimation::Init has to run first: it finds the bones and memory points and hands
 * them to SetRestPose, which stores the inverse rest frames and segment lengths that Solve reads.
 * Apply then copies the arm's matrices into a local chain, asks the parameter object for the wrist
 * target, runs Solve on the copy and writes arm, wrist and hand back in that order. Skeleton bones
 * are translated to level bones through LevelBoneMatrix and SetLevelBoneMatrix, where -1 stands
 * for a bone that was not found.
 */
#include "sim/soldier/pose/soldier_ik.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"

namespace {

Matrix4P Frame(const Vector3& direction, const Vector3& up, const Vector3& position) {
  Matrix4P m;
  m.SetDirectionAndUp(direction, up);
  m.SetPosition(position);
  return m;
}

Matrix4P Inverse(const Matrix4P& m) {
  Matrix4P inv;
  inv.SetInvertGeneral(m);
  return inv;
}

Matrix4P Lerp(const Matrix4P& a, const Matrix4P& b, float w) {
  Matrix4P out;
  out.SetMultiplyScalar(a, 1.0f - w);
  out.AddMultiplied(b, w);
  return out;
}

// v without its component along the unit vector a.
Vector3 Without(const Vector3& v, const Vector3& a) { return v - a * v.DotProduct(a); }

}  // namespace

void IKEngine::SetRestPose(const Vector3& shoulder, const Vector3& elbow, const Vector3& wrist,
                           const Vector3& bend, int lastUpper, const AutoArray<float>& weights) {
  shoulderPoint = shoulder;
  elbowPoint = elbow;
  wristPoint = wrist;
  bendDirection = bend;
  lastUpperBone = lastUpper;
  boneWeights = weights;
  // Both rest frames use the same bend direction as their up vector, so it must not run along
  // either arm segment. Solve builds its new frames in the same form, and new frame x inverse rest
  // frame then carries rest-space points to the posed arm.
  upperArmInverse = Inverse(Frame(elbow - shoulder, bend, shoulder));
  forearmInverse = Inverse(Frame(wrist - elbow, bend, elbow));
  upperArmLength = (elbow - shoulder).Size();
  forearmLength = (wrist - elbow).Size();
}

void IKEngine::Solve(Matrix4P* chain, int n, const Matrix4P& shoulder, const Matrix4P& target, float weight) const {
  if (n <= 0) return;
  // With no upper arm bones e is -1, so chain[e] may not be read; the first bone of the chain
  // stands in for it below.
  const int e = std::min(lastUpperBone, n - 1);
  const float l1 = upperArmLength, l2 = forearmLength;
  const Vector3 s = shoulder.TransformPoint(shoulderPoint);
  const Vector3 t = target.TransformPoint(wristPoint);
  const Vector3 a = (chain[n - 1].TransformPoint(wristPoint) - s).Normalized();
  const float dist = (t - s).Size();
  // A target at the shoulder gives no direction to reach in: the arm stays as posed.
  if (dist < 1e-6f) return;
  const Vector3 d = (t - s) * (1.0f / dist);
  // The elbow's plane: from the present elbow, or from the bend direction when the arm is
  // nearly straight.
  Vector3 p = e >= 0 ? Without(s - chain[e].TransformPoint(elbowPoint), a) : Vector3(0, 0, 0);
  // 0.0289 is 0.17 squared: when the elbow lies off the shoulder-wrist line by less than 17% of
  // the upper arm's length, its offset is too short to give a steady direction.
  if (p.SquareSize() < 0.0289f * l1 * l1) {
    p = Without((e >= 0 ? chain[e] : chain[0]).Rotate(bendDirection), a);
  }
  p.Normalize();
  // Carry the pole along with the turn from a to d.
  Vector3 k = a.CrossProduct(d);
  Vector3 pole = p;
  // The squared length of k is the squared sine of the angle between a and d. Below 1e-4, about
  // 0.6 degrees, k cannot be normalized reliably, so the pole stays as it is.
  if (k.SquareSize() >= 1e-4f) {
    k.Normalize();
    const Matrix3 from(k.CrossProduct(a), k, a);
    const Matrix3 to(k.CrossProduct(d), k, d);
    // pole = to * from^T * p
    const Vector3 local(from.Aside().DotProduct(p), from.Up().DotProduct(p), from.Direction().DotProduct(p));
    pole = to * local;
  }
  const Vector3 q = target.Rotate(bendDirection);
  // The elbow: r D along the line, h off it.
  float r = (dist * dist + l1 * l1 - l2 * l2) / (2.0f * dist * dist);
  // Keeps the elbow's distance along the line just below l1, so the root below stays real when the
  // target is out of reach. With both lengths 0.3 and a target at 0.8, r starts as 0.5, which
  // would put the elbow at 0.4; it becomes 0.3749, or 0.29992 along the line.
  if (r * dist + 1e-4f > l1) r = l1 / dist - 1e-4f;
  // Nearer than l2 - l1 the circle of reach has no point: the elbow goes just inside the
  // shoulder's side, behind it.
  if (r * dist - 1e-4f < -l1) r = -l1 / dist + 1e-4f;
  const float rd = r * dist;
  const float h = std::sqrt(std::max(0.0f, l1 * l1 - rd * rd));
  // The pole is subtracted because p was measured from the elbow towards the shoulder. With both
  // lengths 0.3 and dist 0.5, rd is 0.25 and h is about 0.166.
  const Vector3 elbow = s + d * rd - pole * h;
  // Read before the loop, which overwrites chain[0] on its first pass.
  const Vector3 u0 = chain[0].Rotate(bendDirection);
  for (int i = 0; i < n; i++) {
    // The bone weight spreads the twist along the arm. Upper arm bones go from their present up
    // direction at 0 to the pole at 1, forearm bones from the pole at 0 to the target's bend
    // direction at 1. A bone without a weight counts as 0.
    const float w = i < boneWeights.Size() ? boneWeights[i] : 0.0f;
    Matrix4P m;
    if (i <= e) {
      m = Frame(elbow - s, pole * w + u0 * (1.0f - w), s) * upperArmInverse;
    } else {
      m = Frame(t - elbow, q * w + pole * (1.0f - w), elbow) * forearmInverse;
    }
    chain[i] = weight >= 1.0f ? m : Lerp(chain[i], m, weight);
  }
}

// ---- Level bone access

const Matrix4P* LevelBoneMatrix(const AutoArray<Matrix4P>& matrices, const Shape& level, int bone) {
  const AutoArray<AutoArray<int>>& table = level.SkeletonToSubSkeleton();
  // The pointer returned leads into the caller's list and is good until that list is resized.
  if (bone < 0 || bone >= table.Size() || table[bone].Size() == 0) return nullptr;
  const int i = table[bone][0];
  return i >= 0 && i < matrices.Size() ? &matrices[i] : nullptr;
}

void SetLevelBoneMatrix(AutoArray<Matrix4P>& matrices, const Shape& level, int bone, const Matrix4P& m) {
  const AutoArray<AutoArray<int>>& table = level.SkeletonToSubSkeleton();
  if (bone < 0 || bone >= table.Size()) return;
  for (int i : table[bone]) {
    if (i >= 0 && i < matrices.Size()) matrices[i] = m;
  }
}

// ---- Arms

void IKAnimation::Init(const LODShape& shape, bool right, const ParamEntryPtr& cls) {
  armBones.Clear();
  handBones.Clear();
  wristBone = shoulderBone = -1;
  const Skeleton* skeleton = shape.GetSkeleton();
  if (cls.IsNull()) return;
  const std::string side = right ? "right" : "left";
  auto bone = [&](const char* name) { return skeleton ? skeleton->FindBone(name) : -1; };
  AutoArray<float> weights;
  auto pairs = [&](const char* suffix) {
    const ParamEntryPtr e = cls->FindEntry((side + suffix).c_str());
    if (e.IsNull() || !e->IsArray()) return;
    // Bone names and weights alternate, and an odd last element is ignored. Both lists grow
    // together, so the index of a bone in armBones is also the index of its weight.
    for (int i = 0; i + 1 < e->GetSize(); i += 2) {
      armBones.Add(bone((*e)[i].GetValue().CStr()));
      weights.Add((*e)[i + 1].GetFloat());
    }
  };
  pairs("ArmToElbow");
  // Has to be taken between the two reads: with two upper arm pairs and three forearm pairs it is
  // 1, and armBones ends with five entries.
  const int lastUpper = armBones.Size() - 1;
  pairs("ArmFromElbow");
  if (const ParamEntryPtr e = cls->FindEntry((side + "Hand").c_str()); e.NotNull() && e->IsArray()) {
    for (int i = 0; i < e->GetSize(); i++) handBones.Add(bone((*e)[i].GetValue().CStr()));
  }
  auto one = [&](const char* suffix) {
    const ParamEntryPtr e = cls->FindEntry((side + suffix).c_str());
    return e.NotNull() && !e->IsClass() && !e->IsArray() ? bone(e->GetValue().CStr()) : -1;
  };
  wristBone = one("Wrist");
  shoulderBone = one("Shoulder");
  if (!IsValid()) return;
  const ParamEntryPtr points = cls->FindEntry((side + "ArmPoints").c_str());
  const Shape* memory = shape.MemoryLevel();
  if (points.IsNull() || !points->IsArray() || points->GetSize() < 4 || !memory) return;
  Vector3 p[4];
  for (int i = 0; i < 4; i++) {
    const RStringCT name = (*points)[i].GetValue();
    const int index = memory->PointIndex(name.CStr());
    if (index < 0 || index >= memory->NVertices()) {
      // Without all four points there is no rest frame to solve from: the arm is not used.
      LogMessage("%s: no memory point %s in %s", points->GetName().CStr(), name.CStr(), shape.GetName().CStr());
      wristBone = shoulderBone = -1;
      return;
    }
    p[i] = memory->Pos(index);
  }
  // The four names are in the order shoulder, elbow, bend point, wrist; the bend direction runs
  // from the elbow to the third point.
  SetRestPose(p[0], p[1], p[3], (p[2] - p[1]).Normalized(), lastUpper, weights);
}

void IKAnimation::Apply(AutoArray<Matrix4P>& matrices, const Shape& level, float weight,
                        const IKAnimationParam& param) const {
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 16>> chain;
  for (int bone : armBones) {
    const Matrix4P* m = LevelBoneMatrix(matrices, level, bone);
    // Nothing has been written yet, so leaving here keeps the level's pose whole.
    if (!m) return;
    chain.Add(*m);
  }
  const Matrix4P* shoulder = LevelBoneMatrix(matrices, level, shoulderBone);
  if (!shoulder) return;
  const Matrix4P target = param.GetWristTarget(matrices, level, wristBone);
  Solve(chain.Data(), chain.Size(), *shoulder, target, weight);
  for (int i = 0; i < armBones.Size(); i++) SetLevelBoneMatrix(matrices, level, armBones[i], chain[i]);
  if (const Matrix4P* wrist = LevelBoneMatrix(matrices, level, wristBone)) {
    SetLevelBoneMatrix(matrices, level, wristBone, weight >= 1.0f ? target : Lerp(*wrist, target, weight));
  }
  param.ApplyHand(matrices, level, target, wristBone, handBones, weight);
}

// ---- The hand animation as the parameter

WeaponHandIKParam::WeaponHandIKParam(AnimationRT* animation, int weaponBone) : param_(new AnimationRTIKParam) {
  param_->animation = animation;
  param_->referenceBone = weaponBone;
}

Matrix4P WeaponHandIKParam::GetWristTarget(const AutoArray<Matrix4P>& matrices, const Shape& level,
                                           int wristBone) const {
  const Matrix4P* weapon = LevelBoneMatrix(matrices, level, param_->referenceBone);
  if (!weapon || !param_->animation) return M4Identity;
  AnimationRT& a = *param_->animation;
  // The last two factors give the wrist relative to the weapon bone in the animation, and the
  // first carries that to where the weapon is now. If the animation has the weapon at x = 1 and
  // the wrist at 1.2, a weapon now at 3 puts the wrist at 3.2, given equal orientations.
  return *weapon * Inverse(a.BoneMatrixAt(0.0f, param_->referenceBone)) * a.BoneMatrixAt(0.0f, wristBone);
}

void WeaponHandIKParam::ApplyHand(AutoArray<Matrix4P>& matrices, const Shape& level, const Matrix4P& wristTarget,
                                  int wristBone, const AutoArray<int>& handBones, float weight) const {
  if (!param_->animation) return;
  param_->Apply(matrices, level.SkeletonToSubSkeleton(), wristTarget, wristBone, handBones, weight);
}
