#pragma once

// Scalar helpers of the geometry code: fast rounding and reciprocal square root, clamping,
// interpolation and angle wrapping. Everything works in single precision; the fast forms are
// the ones the simulation uses everywhere, so their exact results matter for repeatability.
//
// All functions are pure and may be called from any thread (CheckNumber writes the report log).

#include <bit>
#include <cstdint>
#include <xmmintrin.h>

// Rounds to the nearest integer under the current rounding mode (ties to even by default).
// Adding 1.5 * 2^23 pushes the fraction out of the mantissa, so the integer can be read from the
// low mantissa bits. Only valid for |x| < 2^22; larger values give garbage, not a trap.
inline int ToIntFast(float x) {
  const float shifted = x + 12582912.0f;
  const uint32_t bits = std::bit_cast<uint32_t>(shifted);
  return static_cast<int>(bits & 0x7FFFFF) - 0x400000;
}

// Reciprocal square root from the processor's estimate (about 12 bits) refined by one Newton
// step (about 22 bits). The estimate is not the same on every processor model, so results may
// differ in the last bits between machines. x = 0 gives NaN; callers guard tiny inputs.
inline float InvSqrtFast(float x) {
  const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  return 0.5f * y * (3.0f - x * y * y);
}

// y0 at or below x0 (tested first, so it wins when x0 > x1), y1 at or above x1, linear between.
inline float Interpolate(float x, float x0, float x1, float y0, float y1) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// The signed difference a - b of two angles in radians, wrapped into [-pi, pi].
inline float AngleDifference(float a, float b) {
  float d = a - b;
  if (d >= -3.1415927f && d <= 3.1415927f) return d;
  const float c = d * 0.15915494f;  // turns
  d = (c - static_cast<float>(ToIntFast(c - 0.5f))) * 6.2831855f;
  if (d > 3.1415927f) d -= 6.2831855f;
  else if (d < -3.1415927f) d += 6.2831855f;
  return d;
}

inline float FloatMin(float a, float b) { return a < b ? a : b; }
inline float FloatMax(float a, float b) { return a > b ? a : b; }

// False for NaN, infinities and any other value that compares neither <= 0 nor >= 0; each
// failure writes one report line ("Non-finite number %g" / "Invalid number %g").
bool CheckNumber(float x);

// Clamps x into [a, b] in place. The float form lets a NaN become a.
template <class T>
inline void Saturate(T& x, T a, T b) {
  if (x < a) x = a;
  if (x > b) x = b;
}
inline void Saturate(float& x, float a, float b) {
  if (!(x > a)) x = a;
  if (!(b > x)) x = b;
}

// Caps x at a in place.
inline void SaturateMinInt(int& x, int a) {
  if (x > a) x = a;
}

// Remainder of x by p (p > 0) in [0, p). The rounding trick sends the exact tie of an odd
// multiple of p (and results a rounding step below p) to p itself; those give 0 instead, so the
// result never reaches p. Like ToIntFast, valid while |x / p| < 2^22.
inline float FmodPositive(float x, float p) {
  const float q = x / p;
  const float r = (q - static_cast<float>(ToIntFast(q - 0.5f))) * p;
  return r >= p ? 0.0f : r;
}
