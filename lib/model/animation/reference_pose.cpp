// Reference poses of a run-time animation and points moved by a blended pose.

#include <cmath>
#include <cstring>

#include "model/animation/animation_rt.hpp"
#include "model/packed_vertex.hpp"
#include "model/shape.hpp"

namespace {

// The pattern that marks a reference matrix as not computed yet (a not-a-number).
constexpr uint32_t kNotComputed = 0x7F887F88u;

float NotComputed() {
  float f;
  std::memcpy(&f, &kNotComputed, 4);
  return f;
}

}  // namespace

Matrix4P AnimationRT::ParentChain(const AnimationBlend& blend, int bone) const {
  const Skeleton* skeleton = key_.skeleton;
  if (!skeleton || blend.primary.Size() == 0) return M4Identity;
  Matrix4P m = M4Identity;
  for (int j = bone; j >= 0 && j < skeleton->NBones(); j = skeleton->GetParent(j)) {
    m = blend.BoneTransform(j, Pivots()) * m;
  }
  return m;
}

Vector3 AnimationRT::TransformPoint(const AnimationBlend& blend, const Vector3& point,
                                    const VertexBoneWeights& weights, const Shape& level) const {
  if (weights.count < 1) return point;
  Vector3 sum(0, 0, 0);
  const int pairs = weights.count < 4 ? weights.count : 4;
  for (int i = 0; i < pairs; i++) {
    const int b = weights.entries[i].bone;
    const float w = weights.entries[i].weight * (1.0f / 255.0f);
    const int bone = b == 255 ? -1 : level.GetSkeletonIndex(b);
    sum += (bone < 0 ? point : ParentChain(blend, bone).TransformPoint(point)) * w;
  }
  return sum;
}

const Matrix4P& AnimationRT::ReferencePose(int which, int bone) {
  Matrix4P& entry = reference_[which];
  if (std::isfinite(entry.Element(0)) || !firstPresent_ || phaseCount_ <= 0) return entry;
  AnimationBlendItem item;
  item.boneMap = &boneMap_;
  item.phaseA = firstPhase_;
  AnimationBlend blend;
  if (which == 1) {
    if (!IsLooped()) item.phaseA = PhaseData(ring_, loadedCount_ - 1);
    blend.primary.Add(item);
  } else if (which == 2) {
    // Every phase, the first and the ring's, with the same weight.
    item.weight = 1.0f / static_cast<float>(ring_.Size() + 1);
    blend.primary.Add(item);
    for (const Ref<AnimationRTPhase>& phase : ring_.phases) {
      item.phaseA = phase ? phase.GetRef() : firstPhase_.GetRef();
      blend.primary.Add(item);
    }
  } else {
    blend.primary.Add(item);
  }
  Matrix4P m = ParentChain(blend, bone);
  m.Orthogonalize();
  entry.SetInvertGeneral(m);
  return entry;
}

Matrix4P AnimationRT::ReferenceMatrix(int kind, float factor, int bone) {
  if (!referenceInit_) {
    referenceInit_ = true;
    for (Matrix4P& m : reference_) m.SetElement(0, NotComputed());
  }
  if (kind != 2 && kind != 3) return M4Identity;
  const Matrix4P& a0 = ReferencePose(0, bone);
  // The last and the average pose need every phase: until the data is locked (and while the
  // animation streams) the first pose stands in for them, and they are computed later.
  const bool whole = lockCount_ >= 1 && !streaming_;
  if (kind == 2) {
    const Matrix4P& a1 = whole ? ReferencePose(1, bone) : a0;
    if (!std::isfinite(a0.Element(0)) || !std::isfinite(a1.Element(0))) return M4Identity;
    Matrix4P m;
    m.SetMultiplyScalar(a0, 1.0f - factor);
    m.AddMultiplied(a1, factor);
    return m;
  }
  const Matrix4P& a2 = whole ? ReferencePose(2, bone) : a0;
  return std::isfinite(a2.Element(0)) ? a2 : M4Identity;
}
