#pragma once

// The packed per-vertex values of model levels:
// - PackedNormal (render_base/packed_normal.hpp): normals and tangents in 10:10:10 bits.
// - PackedUV: two signed 16-bit values u then v, scaled to the range of their UV set.
// - CondensedArray: an array that stores a single value while all its elements are equal.
// - UVSet: the range and the packed pairs of one set of texture coordinates.
// - VertexBoneWeights: up to four {bone, weight / 255} entries of one vertex.
//
// Roundings are to nearest with ties to even (the float trick of adding 1.5 * 2^23).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "render_base/packed_normal.hpp"

// round-to-nearest-even of a float of magnitude below 2^22.
int32_t RoundFloatToInt(float value);

struct PackedUV {
  int16_t u = 0;
  int16_t v = 0;

  static PackedUV FromRaw(uint32_t raw) {
    return PackedUV{static_cast<int16_t>(raw & 0xFFFF), static_cast<int16_t>(raw >> 16)};
  }
  uint32_t Raw() const { return static_cast<uint16_t>(u) | (static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16); }
  bool operator==(const PackedUV& o) const { return u == o.u && v == o.v; }
  bool operator!=(const PackedUV& o) const { return !(*this == o); }
};

template <class T>
class CondensedArray {
public:
  CondensedArray() = default;

  // Elements: the stored ones plus the condensed ones.
  int Size() const { return array_.Size() + condensed_; }
  bool IsCondensed() const { return condensed_ > 0; }
  const T& Get(int i) const { return condensed_ > 0 ? value_ : array_[i]; }
  const T& operator[](int i) const { return Get(i); }
  // Writing expands a condensed array first.
  void Set(int i, const T& v) {
    Expand();
    array_[i] = v;
  }
  int Add(const T& v) {
    Expand();
    return array_.Add(v);
  }
  // n elements all equal to v.
  void SetCondensed(int n, const T& v) {
    array_.Clear();
    value_ = v;
    condensed_ = n > 0 ? n : 0;
  }
  void Expand() {
    if (condensed_ <= 0) return;
    const int n = condensed_;
    condensed_ = 0;
    array_.Resize(n);
    for (int i = 0; i < n; i++) array_[i] = value_;
  }
  // Keeps the first n elements (growing a full array with value-initialised elements).
  void Resize(int n) {
    if (condensed_ > 0) {
      condensed_ = n > 0 ? n : 0;
      return;
    }
    array_.Resize(n);
  }
  void Clear() {
    array_.Clear();
    condensed_ = 0;
  }
  void Compact() { array_.Realloc(array_.Size()); }
  int Capacity() const { return array_.MaxSize(); }
  // n stored elements (not condensed) for a reader to fill: their storage.
  T* SetFull(int n) {
    condensed_ = 0;
    array_.Resize(n);
    return array_.Data();
  }

private:
  AutoArray<T> array_;
  T value_{};
  int condensed_ = 0;
};

class UVSet {
public:
  // Packed value of both halves -32767.
  static constexpr uint32_t kFreshValue = 0x80018001u;
  static constexpr float kMinRange = 1e-6f;

  UVSet() = default;

  // n vertices, all at the given point: minimum = point, maximum = point + 1e-6, condensed.
  void Init(int n, float u = 0.0f, float v = 0.0f);
  // Sets the range; a maximum not at least 1e-6 above its minimum is raised to the next float
  // above minimum + 1e-6. The stored pairs are packed again for the new range (nothing when
  // the range does not change).
  void SetRange(float minU, float minV, float maxU, float maxV);

  float MinU() const { return minU_; }
  float MinV() const { return minV_; }
  float MaxU() const { return maxU_; }
  float MaxV() const { return maxV_; }

  int Size() const { return uv_.Size(); }
  PackedUV GetPacked(int i) const { return uv_[i]; }
  void SetPacked(int i, PackedUV p) { uv_.Set(i, p); }
  int AddPacked(PackedUV p) { return uv_.Add(p); }
  float GetU(int i) const { return UnpackU(uv_[i].u); }
  float GetV(int i) const { return UnpackV(uv_[i].v); }
  // Packs (u, v) for the current range.
  PackedUV Pack(float u, float v) const;
  void Set(int i, float u, float v) { uv_.Set(i, Pack(u, v)); }
  int Add(float u, float v) { return uv_.Add(Pack(u, v)); }
  void Resize(int n) { uv_.Resize(n); }
  void Clear() { uv_.Clear(); }
  void Compact() { uv_.Compact(); }
  int Capacity() const { return uv_.Capacity(); }
  const CondensedArray<PackedUV>& Packed() const { return uv_; }
  CondensedArray<PackedUV>& Packed() { return uv_; }

private:
  float UnpackU(int16_t s) const;
  float UnpackV(int16_t s) const;

  float maxU_ = kMinRange;
  float maxV_ = kMinRange;
  float minU_ = 0.0f;
  float minV_ = 0.0f;
  float invU_ = 1.0f / kMinRange;
  float invV_ = 1.0f / kMinRange;
  CondensedArray<PackedUV> uv_;
};

struct VertexBoneWeights {
  struct Entry {
    uint8_t bone = 255;  // the level's own bone index; 255 = none
    uint8_t weight = 0;  // weight * 255
  };
  int32_t count = 0;
  Entry entries[4];

  // An entry for a bone (negative: 255) and a weight byte; a bone below -1 or above 254 is
  // reported ("SubSkeletonIndex: %d", "Error: SubSkeletonIndex out of bounds") and stored by
  // its low byte.
  static Entry MakeEntry(int bone, int weight);
  // Appends when fewer than four are used: the index, else -1.
  int Add(const Entry& entry);
  // The same count and bone bytes in order (weights not compared).
  bool SameBones(const VertexBoneWeights& other) const;
  // Weights brought to a sum of 255 (one bone: 255; a zero sum logs "Sum zero").
  void Normalize();
};

// The transfer forms that model files hold for packed values: normals as three floats each,
// tangent pairs as six, UV pairs as two. Unpacking a condensed array gives its single value
// once (count 1); packing a single value for n > 1 elements gives a condensed array again.
void UnpackNormals(const CondensedArray<PackedNormal>& normals, AutoArray<float>& out);
void PackNormals(const AutoArray<float>& in, int n, CondensedArray<PackedNormal>& normals);
void UnpackTangents(const AutoArray<PackedNormal>& pairs, AutoArray<float>& out);
void PackTangents(const AutoArray<float>& in, AutoArray<PackedNormal>& pairs);
void UnpackUVSet(const UVSet& set, AutoArray<float>& out);
// The set's range becomes the minimum and maximum of the values read (0 and 0 for none) and
// every pair is packed for it.
void PackUVSet(const AutoArray<float>& in, UVSet& set);
