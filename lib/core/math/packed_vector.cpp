/*
 * Packs directions and positions into 32-bit codes and back. Packing scales each component, rounds
 * it through QuantizeNearestEven and places it with Field; unpacking reverses this with
 * SignExtend. The scales are negative both ways, so the signs cancel.
 */
#include "core/math/packed_vector.hpp"

#include <bit>
#include <cfloat>

namespace {

constexpr float kPositionCentre[3] = {6400.0f, 500.0f, 6400.0f};
constexpr float kPositionInvHalf[3] = {1.0f / 6400.0f, 1.0f / 500.0f, 1.0f / 6400.0f};
constexpr float kRangeFactor[4] = {1.0f, 2.0f, 8.0f, 64.0f};

// Sign-extends the low `bits` bits of `field`.
int32_t SignExtend(uint32_t field, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  const uint32_t masked = field & ((1u << bits) - 1u);
  // For 11 bits, 0x7FF becomes 0x3FF after the xor, and 1023 - 1024 gives -1.
  return static_cast<int32_t>(masked ^ sign) - static_cast<int32_t>(sign);
}

// The mask drops the upper sign bits, which would otherwise overwrite the neighbouring fields of a
// negative value.
uint32_t Field(int32_t value, int bits, int shift) {
  return (static_cast<uint32_t>(value) & ((1u << bits) - 1u)) << shift;
}

}  // namespace

int32_t QuantizeNearestEven(float value, int32_t limit) {
  // Clamped first, so that huge values stay within the trick's range; clamping to integer
  // bounds before or after rounding gives the same integer.
  const float high = static_cast<float>(limit);
  // NaN would pass both clamps below, since its comparisons are false.
  if (!(value == value)) return 0;
  if (value > high) value = high;
  if (value < -high) value = -high;
  volatile float biased = value + 12582912.0f;  // 1.5 x 2^23: one unit per mantissa step
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(biased));
  // Zero leaves 0x400000 in the mantissa, so subtracting that restores the sign: -1 leaves
  // 0x3FFFFF.
  return static_cast<int32_t>(bits & 0x7FFFFFu) - 0x400000;
}

uint32_t PackDirection(const Vector3& d) {
  const int32_t qx = QuantizeNearestEven(-1023.0f * d.x, 1023);
  const int32_t qy = QuantizeNearestEven(-1023.0f * d.y, 1023);
  const int32_t qz = QuantizeNearestEven(-511.0f * d.z, 511);
  return Field(qx, 11, 0) | Field(qy, 11, 11) | Field(qz, 10, 22);
}

void UnpackDirection(uint32_t code, Vector3& d) {
  d.x = static_cast<float>(SignExtend(code, 11)) * (-1.0f / 1023.0f);
  d.y = static_cast<float>(SignExtend(code >> 11, 11)) * (-1.0f / 1023.0f);
  d.z = static_cast<float>(SignExtend(code >> 22, 10)) * (-1.0f / 511.0f);
}

uint32_t PackPosition(const Vector3& p) {
  // Finite input cannot produce this code: range 3 needs some |n| above 8, whose integer then has
  // magnitude 16 or more, not the -1 of an all-ones field.
  if (p.x == -FLT_MAX) return kNoPositionCode;
  float n[3];
  float largest = 0.0f;
  for (int i = 0; i < 3; i++) {
    n[i] = (p[i] - kPositionCentre[i]) * kPositionInvHalf[i];
    const float a = n[i] < 0.0f ? -n[i] : n[i];
    if (!(a <= largest)) largest = a;  // a value that is no number forces the widest range
  }
  // Stops at 3 even when no factor suffices; the quantiser then clamps. For x = 16000, n = 1.5
  // selects factor 2 if the other axes are no larger, qx is -767, and unpacking gives about
  // 15996.9.
  int r = 0;
  while (r < 3 && !(kRangeFactor[r] >= largest)) r++;
  const float f = kRangeFactor[r];
  const int32_t qx = QuantizeNearestEven(-1023.0f * n[0] / f, 1023);
  const int32_t qy = QuantizeNearestEven(-127.0f * n[1] / f, 127);
  const int32_t qz = QuantizeNearestEven(-1023.0f * n[2] / f, 1023);
  return Field(qx, 11, 0) | Field(qy, 8, 11) | Field(qz, 11, 19) | (static_cast<uint32_t>(r) << 30);
}

void UnpackPosition(uint32_t code, Vector3& p) {
  if (code == kNoPositionCode) {
    p = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    return;
  }
  const float f = kRangeFactor[code >> 30];
  p.x = 6400.0f - static_cast<float>(SignExtend(code, 11)) * 6400.0f * f / 1023.0f;
  p.y = 500.0f - static_cast<float>(SignExtend(code >> 11, 8)) * 500.0f * f / 127.0f;
  p.z = 6400.0f - static_cast<float>(SignExtend(code >> 19, 11)) * 6400.0f * f / 1023.0f;
}
