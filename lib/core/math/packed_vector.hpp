#pragma once

// The packed 32-bit forms of vectors that network messages carry: a unit direction and a world
// position. Both quantise with round-to-nearest-even and clamp, bit-exact on every machine (the
// rounding is the float addition of 1.5 x 2^23, whose result's low mantissa bits hold the
// integer).
//
// Direction code: bits 0-10 qx = round(-1023 x), 11-21 qy = round(-1023 y) (11-bit two's
// complement, within +-1023), 22-31 qz = round(-511 z) (10 bits, within +-511).
// Position code: relative to the centre (6400, 500, 6400) over the half-extents (6400, 500,
// 6400), n = (p - centre) / half; range r (bits 30-31) is the smallest of the factors
// {1, 2, 8, 64} not below max |n| (3 beyond); bits 0-10 qx = round(-1023 nx / f), 11-18
// qy = round(-127 ny / f), 19-29 qz = round(-1023 nz / f). A position whose x is the lowest
// float (no position) is the code 0xFFFFFFFF, which no real position produces.
//
// Pure functions: any thread. Values that are no number quantise to 0.

#include <cstdint>

#include "core/math/vector3.hpp"

inline constexpr uint32_t kNoPositionCode = 0xFFFFFFFFu;

uint32_t PackDirection(const Vector3& direction);
void UnpackDirection(uint32_t code, Vector3& direction);
uint32_t PackPosition(const Vector3& position);
void UnpackPosition(uint32_t code, Vector3& position);
inline Vector3 UnpackDirection(uint32_t code) {
  Vector3 direction;
  UnpackDirection(code, direction);
  return direction;
}
inline Vector3 UnpackPosition(uint32_t code) {
  Vector3 position;
  UnpackPosition(code, position);
  return position;
}
// The integer nearest to `value` (ties to even) clamped to [-limit, limit]; limit below 2^22.
int32_t QuantizeNearestEven(float value, int32_t limit);
