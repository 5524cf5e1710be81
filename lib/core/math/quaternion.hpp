#pragma once

// Quaternion: a float rotation quaternion (x, y, z, w), w the scalar part. Rotations are unit
// quaternions; ToMatrix gives the rotation matrix with the columns aside, up and direction.
//
// A plain value type.

#include <cmath>

#include "core/math/matrix3.hpp"

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

  float Dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

  // The standard unit-quaternion rotation matrix.
  Matrix3 ToMatrix() const {
    return Matrix3(Vector3(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w),
                   Vector3(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w),
                   Vector3(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y));
  }

  // The spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc; nearly
  // equal rotations (1 - |dot| at most 0.01) are interpolated linearly and normalised.
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    float d = a.Dot(b);
    float sign = 1.0f;
    if (d < 0.0f) {
      d = -d;
      sign = -1.0f;
    }
    float ka, kb;
    if (1.0f - d <= 0.01f) {
      ka = 1.0f - t;
      kb = t;
    } else {
      const float angle = std::acos(d);
      const float inv = 1.0f / std::sin(angle);
      ka = std::sin((1.0f - t) * angle) * inv;
      kb = std::sin(t * angle) * inv;
    }
    kb *= sign;
    Quaternion r(a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb);
    const float len = std::sqrt(r.Dot(r));
    if (len > 0.0f) {
      const float inv = 1.0f / len;
      r = Quaternion(r.x * inv, r.y * inv, r.z * inv, r.w * inv);
    }
    return r;
  }
};
