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

Matrix4P AnimationRT::ReferenceMatrix(int kind, float factor, int bone) {
  if (!referenceInit_) {
    referenceInit_ = true;
    for (Matrix4P& m : reference_) m.SetElement(0, NotComputed());
  }
  if (kind != 2 && kind != 3) return M4Identity;
  if (!std::isfinite(reference_[0].Element(0)) && firstPresent_ && phaseCount_ > 0) {
    const bool whole = lockCount_ >= 1 && !streaming_;
    auto inverted = [this, bone](const AnimationBlend& blend) {
      Matrix4P m = ParentChain(blend, bone);
      m.Orthogonalize();
      Matrix4P inverse;
      inverse.SetInvertGeneral(m);
      return inverse;
    };
    AnimationBlendItem first;
    first.boneMap = &boneMap_;
    first.phaseA = firstPhase_;
    AnimationBlend a0;
    a0.primary.Add(first);
    reference_[0] = inverted(a0);
    reference_[1] = reference_[0];
    reference_[2] = reference_[0];
    if (whole && ring_.Size() > 0) {
      AnimationBlendItem last = first;
      if (!IsLooped()) last.phaseA = PhaseData(ring_, loadedCount_ - 1);
      AnimationBlend a1;
      a1.primary.Add(last);
      reference_[1] = inverted(a1);
      // The average: every phase's pose with the same weight, element by element.
      const float w = 1.0f / static_cast<float>(ring_.Size() + 1);
      Matrix4P m;
      m.SetMultiplyScalar(ParentChain(a0, bone), w);
      for (const Ref<AnimationRTPhase>& phase : ring_.phases) {
        AnimationBlendItem item = first;
        item.phaseA = phase ? phase.GetRef() : firstPhase_.GetRef();
        AnimationBlend one;
        one.primary.Add(item);
        m.AddMultiplied(ParentChain(one, bone), w);
      }
      m.Orthogonalize();
      reference_[2].SetInvertGeneral(m);
    }
  }
  const Matrix4P& a0 = reference_[0];
  if (!std::isfinite(a0.Element(0))) return M4Identity;
  if (kind == 2) {
    Matrix4P m;
    m.SetMultiplyScalar(a0, 1.0f - factor);
    m.AddMultiplied(reference_[1], factor);
    return std::isfinite(reference_[1].Element(0)) ? m : M4Identity;
  }
  return std::isfinite(reference_[2].Element(0)) ? reference_[2] : M4Identity;
}
