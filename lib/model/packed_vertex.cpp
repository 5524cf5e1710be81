/*
 * Converts vertex attributes between floats and small stored forms. Texture coordinates are stored
 * relative to the range of their UVSet, so its minimum, maximum and inverse width have to change
 * together with the stored pairs. Bone weights are bytes that share a total of 255. The functions
 * at the end flatten whole arrays into float lists and rebuild the packed arrays from them.
 */
#include "model/packed_vertex.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

constexpr float kRoundMagic = 12582912.0f;  // 1.5 * 2^23
constexpr float kUVScale = 65534.0f;
constexpr float kUVInvScale = 1.0f / 65534.0f;

int ClampInt(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Maps min to -32767, the middle of the range to 0 and max to 32767. Values outside the range are
// clamped, not wrapped.
int16_t PackUVValue(float c, float min, float inv) {
  const int s = RoundFloatToInt((c - min) * inv * kUVScale - 32767.0f);
  return static_cast<int16_t>(ClampInt(s, -32768, 32767));
}

float RaiseMaximum(float min, float max) {
  if (max - min >= UVSet::kMinRange) return max;
  // The step to the next float matters for a large min: 100 + 1e-6 rounds back to 100, and the
  // range would be zero wide. The callers divide by this width.
  return std::nextafter(min + UVSet::kMinRange, std::numeric_limits<float>::infinity());
}

}  // namespace

int32_t RoundFloatToInt(float value) {
  // The sum lies where floats are one apart, so the addition itself rounds. The low 23 bits then
  // hold value + 2^22: 2.5 gives 0x400002, and the subtraction leaves 2.
  const float shifted = value + kRoundMagic;
  return static_cast<int32_t>(std::bit_cast<uint32_t>(shifted) & 0x7FFFFF) - 0x400000;
}

// ---- UVSet

void UVSet::Init(int n, float u, float v) {
  minU_ = u;
  minV_ = v;
  maxU_ = RaiseMaximum(u, u + kMinRange);
  maxV_ = RaiseMaximum(v, v + kMinRange);
  invU_ = 1.0f / (maxU_ - minU_);
  invV_ = 1.0f / (maxV_ - minV_);
  uv_.SetCondensed(n, PackedUV::FromRaw(kFreshValue));
}

void UVSet::SetRange(float minU, float minV, float maxU, float maxV) {
  // Raised before the comparison, so that setting the same too narrow range twice is seen as no
  // change.
  maxU = RaiseMaximum(minU, maxU);
  maxV = RaiseMaximum(minV, maxV);
  if (minU == minU_ && minV == minV_ && maxU == maxU_ && maxV == maxV_) return;
  // The copy keeps the old range and pairs: GetU and GetV must decode with the old range while
  // Pack already uses the new one. A u of 1 in the range 0 to 1 is stored as 32767, and as 0 once
  // the range is 0 to 2.
  const UVSet old = *this;
  minU_ = minU;
  minV_ = minV;
  maxU_ = maxU;
  maxV_ = maxV;
  invU_ = 1.0f / (maxU_ - minU_);
  invV_ = 1.0f / (maxV_ - minV_);
  if (uv_.IsCondensed()) {
    const int n = uv_.Size();
    // Packed once as a single value, because Set would expand the array.
    if (n > 0) uv_.SetCondensed(n, Pack(old.GetU(0), old.GetV(0)));
    return;
  }
  for (int i = 0; i < uv_.Size(); i++) uv_.Set(i, Pack(old.GetU(i), old.GetV(i)));
}

PackedUV UVSet::Pack(float u, float v) const {
  return PackedUV{PackUVValue(u, minU_, invU_), PackUVValue(v, minV_, invV_)};
}

float UVSet::UnpackU(int16_t s) const {
  return minU_ + (static_cast<float>(s) + 32767.0f) * kUVInvScale * (maxU_ - minU_);
}

float UVSet::UnpackV(int16_t s) const {
  return minV_ + (static_cast<float>(s) + 32767.0f) * kUVInvScale * (maxV_ - minV_);
}

// ---- VertexBoneWeights

VertexBoneWeights::Entry VertexBoneWeights::MakeEntry(int bone, int weight) {
  if (bone < -1 || bone > 254) {
    LogMessage("SubSkeletonIndex: %d", bone);
    LogMessage("Error: SubSkeletonIndex out of bounds");
  }
  Entry e;
  // Every negative bone becomes 255, and only -1 does so without a report. A bone of 300 is
  // reported and stored as 44.
  e.bone = bone < 0 ? 255 : static_cast<uint8_t>(bone & 0xFF);
  e.weight = static_cast<uint8_t>(weight);
  return e;
}

int VertexBoneWeights::Add(const Entry& entry) {
  if (count >= 4) return -1;
  entries[count] = entry;
  return count++;
}

bool VertexBoneWeights::SameBones(const VertexBoneWeights& other) const {
  if (count != other.count) return false;
  for (int i = 0; i < count; i++) {
    if (entries[i].bone != other.entries[i].bone) return false;
  }
  return true;
}

void VertexBoneWeights::Normalize() {
  // A vertex holds four weights at most, whatever a reader put in the count.
  if (count > 4) count = 4;
  if (count <= 0) return;
  if (count == 1) {
    // A single bone takes the full weight, whatever its byte was, even zero.
    entries[0].weight = 255;
    return;
  }
  int sum = 0;
  for (int i = 0; i < count; i++) sum += entries[i].weight;
  if (sum == 255) return;
  if (sum == 0) {
    LogMessage("Sum zero");
    return;
  }
  const float scale = 255.0f / static_cast<float>(sum);
  int rest = 0;
  // The first entry is left out here and takes what the rounded others leave. Weights 1 and 1
  // scale to 127.5 each: the second rounds to 128 and the first gets 127.
  for (int i = 1; i < count; i++) {
    const int w = ClampInt(RoundFloatToInt(static_cast<float>(entries[i].weight) * scale), 0, 255);
    entries[i].weight = static_cast<uint8_t>(w);
    rest += w;
  }
  // Rounding can carry the others past 255: weights 0, 1, 1 give 128 + 128 = 256, and without the
  // clamp the first would wrap from -1 to 255.
  entries[0].weight = static_cast<uint8_t>(ClampInt(255 - rest, 0, 255));
}

// ---- Transfer forms

void UnpackNormals(const CondensedArray<PackedNormal>& normals, AutoArray<float>& out) {
  const int n = normals.IsCondensed() ? 1 : normals.Size();
  out.Resize(n * 3);
  for (int i = 0; i < n; i++) {
    const Vector3 v = normals.Get(i).Get();
    out[3 * i] = v.x;
    out[3 * i + 1] = v.y;
    out[3 * i + 2] = v.z;
  }
}

void PackNormals(const AutoArray<float>& in, int n, CondensedArray<PackedNormal>& normals) {
  const int read = in.Size() / 3;
  // A lone normal stands for all n elements. In the other cases n is not used and the list read
  // sets the count.
  if (read == 1 && n > 1) {
    normals.SetCondensed(n, PackedNormal(Vector3(in[0], in[1], in[2])));
    return;
  }
  normals.Clear();
  for (int i = 0; i < read; i++) normals.Add(PackedNormal(Vector3(in[3 * i], in[3 * i + 1], in[3 * i + 2])));
}

void UnpackTangents(const AutoArray<PackedNormal>& pairs, AutoArray<float>& out) {
  out.Resize(pairs.Size() * 3);
  for (int i = 0; i < pairs.Size(); i++) {
    const Vector3 v = pairs[i].Get();
    out[3 * i] = v.x;
    out[3 * i + 1] = v.y;
    out[3 * i + 2] = v.z;
  }
}

void PackTangents(const AutoArray<float>& in, AutoArray<PackedNormal>& pairs) {
  const int n = in.Size() / 3;
  pairs.Resize(n);
  for (int i = 0; i < n; i++) pairs[i] = PackedNormal(Vector3(in[3 * i], in[3 * i + 1], in[3 * i + 2]));
}

void UnpackUVSet(const UVSet& set, AutoArray<float>& out) {
  out.Resize(set.Size() * 2);
  // Size() counts condensed elements too, so a condensed set is written out in full.
  for (int i = 0; i < set.Size(); i++) {
    out[2 * i] = set.GetU(i);
    out[2 * i + 1] = set.GetV(i);
  }
}

void PackUVSet(const AutoArray<float>& in, UVSet& set) {
  const int n = in.Size() / 2;
  float minU = 0, minV = 0, maxU = 0, maxV = 0;
  for (int i = 0; i < n; i++) {
    const float u = in[2 * i], v = in[2 * i + 1];
    if (i == 0 || u < minU) minU = u;
    if (i == 0 || v < minV) minV = v;
    if (i == 0 || u > maxU) maxU = u;
    if (i == 0 || v > maxV) maxV = v;
  }
  // Cleared first so that SetRange has no old pairs to convert, and the range is set before Add,
  // which packs for the range in force.
  set.Clear();
  set.SetRange(minU, minV, maxU, maxV);
  for (int i = 0; i < n; i++) set.Add(in[2 * i], in[2 * i + 1]);
}
