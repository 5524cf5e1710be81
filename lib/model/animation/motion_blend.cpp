/*
 * Unpacks compressed bone keyframes and blends them into one matrix per bone. Each lookup goes
 * from a bone through the item's bone map to a keyframe of a phase that Transfer has read. The
 * items are then mixed either as quaternions with pivot places or as weighted matrix sums, and the
 * secondary list is laid over the primary by the bone's share. Transfer stores the pivot places
 * that quaternion blending later turns back into translations, so both need the same pivots.
 */
#include "model/animation/motion_blend.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

constexpr float kQuaternionScale = 1.0f / 16384.0f;
constexpr int kPhaseMemoryLimit = 0x40000;

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

const RTMKeyframe kIdentityKeyframe;

// A missing phase, map or keyframe yields the identity instead of dropping the item, so in
// SumMatrices the item still adds its full weight.
const RTMKeyframe& KeyframeOf(const AnimationRTPhase* phase, const AutoArray<int>* map, int bone) {
  if (!phase || !map || bone < 0 || bone >= map->Size()) return kIdentityKeyframe;
  const int k = (*map)[bone];
  if (k < 0 || k >= phase->keyframes.Size()) return kIdentityKeyframe;
  return phase->keyframes[k];
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

struct QuaternionPose {
  Quaternion q;
  Vector3 p;
};

// The items of a list blended as quaternions and positions: the first item starts the result,
// each later one pulls it toward itself by its weight.
QuaternionPose BlendQuaternions(const AutoArray<AnimationBlendItem>& items, int bone) {
  QuaternionPose result;
  for (int i = 0; i < items.Size(); i++) {
    const AnimationBlendItem& item = items[i];
    const RTMKeyframe& a = KeyframeOf(item.phaseA, item.boneMap, bone);
    QuaternionPose pose{a.GetRotation(), a.GetPosition()};
    if (item.phaseB) {
      const RTMKeyframe& b = KeyframeOf(item.phaseB, item.boneMap, bone);
      pose.q = Quaternion::Slerp(pose.q, b.GetRotation(), item.fraction);
      pose.p = Lerp(pose.p, b.GetPosition(), item.fraction);
    }
    // Order matters and the first item's weight is not read: later weights of 0.5 and 0.5 give
    // three positions the shares 0.25, 0.25 and 0.5.
    if (i == 0) {
      result = pose;
    } else {
      result.q = Quaternion::Slerp(result.q, pose.q, item.weight);
      result.p = Lerp(result.p, pose.p, item.weight);
    }
  }
  return result;
}

// The weighted sum of the items' keyframe transforms, all twelve numbers.
Matrix4P SumMatrices(const AutoArray<AnimationBlendItem>& items, int bone) {
  Matrix4P sum = M4Zero;
  for (const AnimationBlendItem& item : items) {
    const Matrix4P a = KeyframeOf(item.phaseA, item.boneMap, bone).GetTransform();
    if (!item.phaseB) {
      sum.AddMultiplied(a, item.weight);
      continue;
    }
    const Matrix4P b = KeyframeOf(item.phaseB, item.boneMap, bone).GetTransform();
    // The fraction splits the item's weight: 0.8 at fraction 0.25 gives phase A 0.6 and phase B
    // 0.2. Nothing normalises the total.
    sum.AddMultiplied(a, (1.0f - item.fraction) * item.weight);
    sum.AddMultiplied(b, item.fraction * item.weight);
  }
  return sum;
}

}  // namespace

// ---- Half

Half::Half(float value) {
  const uint32_t u = FloatBits(value);
  const uint32_t sign = (u >> 16) & 0x8000u;
  const int biased = static_cast<int>((u >> 23) & 0xFFu);
  // Rebiasing from 127 to 15 subtracts 112: 1.0 has 127, becomes 15 and is stored as 0x3C00.
  const int e = biased - 112;
  if (e <= 0) {
    bits_ = 0;
    return;
  }
  // Exponent field 31 is an ordinary number here, so the limit is 2^17, not 2^16. Infinities and
  // NaNs have 255 and land here too; the saturated pattern reads back as 131008 with the sign
  // kept.
  if (biased >= 144) {
    LogMessage("%s", "Overflow");
    bits_ = static_cast<uint16_t>(sign | 0x7FFFu);
    return;
  }
  bits_ = static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | ((u >> 13) & 0x3FFu));
}

float Half::ToFloat() const {
  // Without this test zero would decode as 2^-15, because the mantissa gets an implied leading
  // one.
  if (bits_ == 0) return 0.0f;
  const uint32_t sign = static_cast<uint32_t>(bits_ & 0x8000u) << 16;
  const uint32_t exponent = ((bits_ >> 10) & 0x1Fu) + 112u;
  const uint32_t mantissa = static_cast<uint32_t>(bits_ & 0x3FFu) << 13;
  return BitsFloat(sign | (exponent << 23) | mantissa);
}

// ---- RTMKeyframe

Quaternion RTMKeyframe::GetRotation() const {
  return Quaternion(rotation[0] * kQuaternionScale, rotation[1] * kQuaternionScale, rotation[2] * kQuaternionScale,
                    rotation[3] * kQuaternionScale);
}

Vector3 RTMKeyframe::GetPosition() const {
  return Vector3(Half::FromBits(position[0]).ToFloat(), Half::FromBits(position[1]).ToFloat(),
                 Half::FromBits(position[2]).ToFloat());
}

void RTMKeyframe::SetPosition(const Vector3& p) {
  for (int i = 0; i < 3; i++) position[i] = Half(p[i]).Bits();
}

Matrix3 RTMKeyframe::RotationOf(const Quaternion& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
  return Matrix3(Vector3(xx + ww - yy - zz, 2 * (q.x * q.y - q.w * q.z), 2 * (q.x * q.z + q.w * q.y)),
                 Vector3(2 * (q.x * q.y + q.w * q.z), ww - xx + yy - zz, 2 * (q.y * q.z - q.w * q.x)),
                 Vector3(2 * (q.x * q.z - q.w * q.y), 2 * (q.y * q.z + q.w * q.x), ww - xx - yy + zz));
}

Matrix4P RTMKeyframe::GetTransform() const { return Matrix4P(RotationOf(GetRotation()), GetPosition()); }

// ---- AnimationRTPhase

bool AnimationRTPhase::Transfer(SerializeBinStream& f, const BlendPivots* pivots, const AutoArray<int>* boneMap) {
  int32_t count = keyframes.Size();
  f.TransferInt32(count);
  if (f.IsLoading()) {
    const int64_t bytes = static_cast<int64_t>(count) * RTMKeyframe::kBytes;
    // Checked before the block is allocated: the 64-bit product cannot wrap, and the limit keeps
    // the int size passed to Resize below in range.
    if (count < 0 || bytes > 0x7FFFFFFF || !f.CheckLoadBlock(bytes, true, "Animation phase")) {
      f.SetError(LSStructure);
      keyframes.Clear();
      return false;
    }
  }
  // The block holds the keyframes field by field, little-endian.
  AutoArray<uint8_t> bytes;
  bytes.Resize(count * RTMKeyframe::kBytes);
  if (f.IsSaving()) {
    for (int k = 0; k < count; k++) {
      uint8_t* b = &bytes[k * RTMKeyframe::kBytes];
      for (int i = 0; i < 4; i++) std::memcpy(b + 2 * i, &keyframes[k].rotation[i], 2);
      for (int i = 0; i < 3; i++) std::memcpy(b + 8 + 2 * i, &keyframes[k].position[i], 2);
    }
  }
  if (count > 0) f.Transfer(bytes.Data(), bytes.Size(), true);
  if (f.IsSaving()) return f.GetError() == LSOK;
  if (f.GetError() != LSOK) {
    keyframes.Clear();
    return false;
  }
  keyframes.Resize(count);
  for (int k = 0; k < count; k++) {
    const uint8_t* b = &bytes[k * RTMKeyframe::kBytes];
    for (int i = 0; i < 4; i++) std::memcpy(&keyframes[k].rotation[i], b + 2 * i, 2);
    for (int i = 0; i < 3; i++) std::memcpy(&keyframes[k].position[i], b + 8 + 2 * i, 2);
  }
  if (pivots && boneMap) {
    for (int bone = 0; bone < pivots->pivots.Size() && bone < boneMap->Size(); bone++) {
      // BoneTransform blends this bone as a matrix and does not subtract its pivot, so its
      // position must stay as read.
      if (bone == pivots->excludedBone) continue;
      const int k = (*boneMap)[bone];
      if (k < 0 || k >= count) continue;
      RTMKeyframe& key = keyframes[k];
      // With no rotation, pivot (0, 1, 0) and position (0, 0.5, 0) store (0, 1.5, 0); quaternion
      // blending subtracts the turned pivot again.
      key.SetPosition(key.GetTransform().TransformPoint(pivots->pivots[bone]));
    }
  }
  return true;
}

int PhasesWithinMemoryLimit(int keyframesPerPhase) {
  // The 4 bytes are the count ahead of each phase: 50 keyframes take 704 bytes, so 372 phases fit.
  const int64_t bytes = static_cast<int64_t>(keyframesPerPhase) * RTMKeyframe::kBytes + 4;
  return bytes > 0 ? static_cast<int>(kPhaseMemoryLimit / bytes) : 0;
}

// ---- AnimationBlend

float AnimationBlend::SecondaryShare(int bone) const {
  if (secondary.Size() == 0) return 0.0f;
  // The first secondary item's mask and factor alone decide the share, and its first entry for the
  // bone wins: weight 0.8 with factor 0.5 gives 0.4.
  const AnimationBlendItem& first = secondary[0];
  for (const AnimationBlendItem::BoneWeight& bw : first.boneWeights) {
    if (bw.bone == bone) return bw.weight * first.factor;
  }
  return 0.0f;
}

Matrix4P AnimationBlend::BoneTransform(int bone, const BlendPivots* pivots) const {
  const float s = SecondaryShare(bone);
  if (pivots && pivots->quaternions && bone != pivots->excludedBone) {
    QuaternionPose pose = BlendQuaternions(primary, bone);
    if (s > 0.0f) {
      const QuaternionPose over = BlendQuaternions(secondary, bone);
      pose.q = Quaternion::Slerp(pose.q, over.q, s);
      pose.p = Lerp(pose.p, over.p, s);
    }
    const Matrix3 r = RTMKeyframe::RotationOf(pose.q);
    const Vector3 pivot = bone >= 0 && bone < pivots->pivots.Size() ? pivots->pivots[bone] : Vector3();
    return Matrix4P(r, pose.p - r * pivot);
  }
  Matrix4P m = SumMatrices(primary, bone);
  // A weighted sum of rotations is in general no rotation, so bone 0 gets its axes rebuilt from up
  // and direction. This precedes the secondary mix, whose result is left as summed.
  if (bone == 0) {
    Matrix3 o;
    o.SetUpAndDirection(m.Up(), m.Direction());
    m.SetOrientation(o);
  }
  if (s > 0.0f) {
    Matrix4P blended;
    blended.SetMultiplyScalar(m, 1.0f - s);
    blended.AddMultiplied(SumMatrices(secondary, bone), s);
    m = blended;
  }
  return m;
}

Matrix4P AnimationBlend::BoneTransformInParent(int bone, const BlendPivots* pivots, const Matrix4P& parent) const {
  return parent * BoneTransform(bone, pivots);
}

// Widths 0.2, 0.3, 0.5 and value 0.4 leave 0.2, then -0.1, so index 1 is chosen. A value on a
// border takes the earlier item, the last width is not read, and an empty list also gives 0.
int ChooseAnimationByValue(const float* widths, int n, float value) {
  if (n <= 1) return 0;
  for (int i = 0; i + 1 < n; i++) {
    value -= widths[i];
    if (value <= 0.0f) return i;
  }
  return n - 1;
}
