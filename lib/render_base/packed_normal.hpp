#pragma once

// PackedNormal: a direction in 32 bits, the format of model and terrain vertex normals and
// tangents. Three 10-bit two's-complement fields (x bits 0-9, y 10-19, z 20-29, bits 30-31
// zero), each round(-511 * component) clamped to -511..511, rounded to nearest with ties to
// even: the stored vector is the negative of the one meant. Unpacking multiplies by -1/511.
//
// Kept beside the render front's interfaces so that the models, the landscape and the
// renderer read one format.

#include <cstdint>

#include "core/math/vector3.hpp"

class PackedNormal {
public:
  static constexpr float kUnpack = 0.0019569471f;  // 1/511

  PackedNormal() = default;
  explicit PackedNormal(const Vector3& v) : value_(Pack(v)) {}
  static PackedNormal FromRaw(uint32_t raw) {
    PackedNormal n;
    n.value_ = raw;
    return n;
  }

  static uint32_t Pack(const Vector3& v);
  Vector3 Get() const;
  // A field as its signed 10-bit integer (0 = x, 1 = y, 2 = z).
  int Field(int axis) const;
  uint32_t Raw() const { return value_; }
  // Unpack, negate x and z, pack again.
  PackedNormal Mirrored() const;

  bool operator==(const PackedNormal& o) const { return value_ == o.value_; }
  bool operator!=(const PackedNormal& o) const { return value_ != o.value_; }

private:
  uint32_t value_ = 0;
};
