#pragma once

// The pieces of skeletal (motion-capture) animation that turn stored keyframes into bone
// transforms: the 16-bit float, the compressed keyframe, one phase of keyframes, the blend of
// several weighted animations into one bone transform, and the choice of one animation from a
// list by a value.
//
// RTMKeyframe (14 bytes, one bone in one phase): the rotation quaternion x, y, z, w as signed
// 16-bit integers scaled by 2^-14 (16384 is 1.0), then the position x, y, z as three Half.
//
// Half: sign bit 15, exponent bits 10..14 biased by 15, mantissa bits 0..9, no denormals and no
// infinities: encoding truncates the mantissa, gives 0 below the smallest normal and saturates
// at 0x7FFF ("Overflow") from 2^17 on.
//
// The functions only read the phases and write the caller's results; evaluation runs on the
// thread that prepares an object for drawing.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/quaternion.hpp"

class Half {
public:
  constexpr Half() = default;
  static constexpr Half FromBits(uint16_t bits) {
    Half h;
    h.bits_ = bits;
    return h;
  }
  // Encodes a float (logs "Overflow" when it saturates).
  explicit Half(float value);
  uint16_t Bits() const { return bits_; }
  float ToFloat() const;

private:
  uint16_t bits_ = 0;
};

struct RTMKeyframe {
  int16_t rotation[4] = {0, 0, 0, 16384};
  uint16_t position[3] = {0, 0, 0};

  static constexpr int kBytes = 14;
  Quaternion GetRotation() const;
  Vector3 GetPosition() const;
  void SetPosition(const Vector3& p);
  // The orientation a keyframe quaternion stands for, not normalised (its squared length is
  // the uniform scale): aside (x2 + w2 - y2 - z2, 2(xy - wz), 2(xz + wy)), up (2(xy + wz),
  // w2 - x2 + y2 - z2, 2(yz - wx)), direction (2(xz - wy), 2(yz + wx), w2 - x2 - y2 + z2).
  static Matrix3 RotationOf(const Quaternion& q);
  // The orientation of the quaternion and the decoded position.
  Matrix4P GetTransform() const;
};

// The pivots of a skeleton's bones in the model that pivot blending turns them about; with
// them present, blending interpolates quaternions and pivot positions.
struct BlendPivots {
  bool quaternions = false;
  // The bone blended as matrices even in quaternion mode; -1 for none.
  int excludedBone = -1;
  AutoArray<Vector3> pivots;
};

// One phase of an animation: a keyframe per animated bone.
class AnimationRTPhase : public RefCount {
public:
  AutoArray<RTMKeyframe> keyframes;

  // Transfers the keyframes (an int32 count, then 14 bytes each, as one block that the stream
  // compresses from 1,024 bytes on). Reading with pivots turns each bone's position into its
  // pivot's place (rotation * pivot + position) through the bone map (skeleton bone ->
  // keyframe index, -1 for none). False when the data is bad (the stream's error is set).
  bool Transfer(SerializeBinStream& f, const BlendPivots* pivots, const AutoArray<int>* boneMap);
};

// How many phases after the first one fit the 262,144 bytes that an animation may read at
// once with its memory limit on.
int PhasesWithinMemoryLimit(int keyframesPerPhase);

// One weighted animation at a time in a blend.
struct AnimationBlendItem {
  const AutoArray<int>* boneMap = nullptr;  // skeleton bone -> keyframe index in a phase
  const AnimationRTPhase* phaseA = nullptr;
  const AnimationRTPhase* phaseB = nullptr;  // optional
  float fraction = 0.0f;                     // between phase A and phase B
  float weight = 1.0f;
  // Secondary (masked) items: the bones they act on with their weights, and a factor.
  struct BoneWeight {
    int bone;
    float weight;
  };
  AutoArray<BoneWeight> boneWeights;
  float factor = 1.0f;
};

class AnimationBlend {
public:
  AutoArray<AnimationBlendItem> primary;
  AutoArray<AnimationBlendItem> secondary;

  // The blended transform of one skeleton bone (quaternion mode with pivots that ask for it,
  // else matrix mode).
  Matrix4P BoneTransform(int bone, const BlendPivots* pivots) const;
  // parent * the bone's blended transform.
  Matrix4P BoneTransformInParent(int bone, const BlendPivots* pivots, const Matrix4P& parent) const;

private:
  // The share of the secondary list for a bone (0 when it does not act on it).
  float SecondaryShare(int bone) const;
};

// The animation of a list that a value chooses: the first i (up to n - 2) at which the value,
// less the widths of items 0..i in turn, is at most 0; n - 1 when none; 0 for a list of one.
int ChooseAnimationByValue(const float* widths, int n, float value);
