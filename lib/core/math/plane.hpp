#pragma once

// A plane {normal, d}: the signed distance of p is normal . p + d.

#include "core/math/vector3.hpp"

struct Plane {
  Vector3 normal{0.0f, 0.0f, 0.0f};
  float d = 0.0f;

  Plane() = default;
  Plane(const Vector3& n, float offset) : normal(n), d(offset) {}
  // The plane with the normal through the point.
  static Plane Through(const Vector3& n, const Vector3& point) { return Plane(n, -n.DotProduct(point)); }
  static Plane FromNormalAndPoint(const Vector3& n, const Vector3& point) { return Through(n, point); }
  float Distance(const Vector3& p) const { return normal.DotProduct(p) + d; }

  // One Cyrus-Beck step of clipping the segment from + t (to - from), t in [tmin, tmax], to the
  // side where n . p + d + offset >= 0 (the inside of a solid's face planes): with
  // g = n . (to - from) and c = n . from + d + offset, returns t = -c / g; g < 0 lowers tmax to
  // t, g > 0 raises tmin to t; a segment parallel to the plane on its other side (c < 0) is
  // rejected by setting tmin to tmax (tmin is returned then).
  float ClipSegment(const Vector3& from, const Vector3& to, float offset, float& tmin, float& tmax) const {
    const float g = normal.DotProduct(to - from);
    const float c = normal.DotProduct(from) + d + offset;
    if (g == 0.0f) {
      if (c < 0.0f) tmin = tmax;
      return tmin;
    }
    const float t = -c / g;
    if (g < 0.0f) {
      if (t < tmax) tmax = t;
    } else if (t > tmin) {
      tmin = t;
    }
    return t;
  }
};
