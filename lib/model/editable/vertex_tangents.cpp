#include "model/editable/vertex_tangents.hpp"

#include <cmath>

namespace {

// Two unit vectors perpendicular to the normal (and to each other), for corners without
// usable texture coordinates: S from the axis least aligned with the normal.
void TangentsFromNormal(const Vector3& n, Vector3& s, Vector3& t) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  Vector3 axis(1.0f, 0.0f, 0.0f);
  if (ay < ax && ay <= az) axis = Vector3(0.0f, 1.0f, 0.0f);
  else if (az < ax && az < ay) axis = Vector3(0.0f, 0.0f, 1.0f);
  s = (axis - n * axis.DotProduct(n)).Normalized();
  t = n.CrossProduct(s).Normalized();
}

// v without its part along the unit normal, normalised; the zero vector stays.
Vector3 Perpendicular(const Vector3& v, const Vector3& n) { return (v - n * v.DotProduct(n)).Normalized(); }

}  // namespace

// The channel precisions belong to the normal map's encoder: the tangent frame itself is
// computed at full precision whatever they are.
bool ComputeVertexST(PackedNormal normal, const Vector3 positions[3], const float uv[3][2], PackedNormal& s,
                     PackedNormal& t, int /*firstChannelBits*/, int /*secondChannelBits*/) {
  const Vector3 n = normal.Get().Normalized();
  const Vector3 e1 = positions[1] - positions[0];
  const Vector3 e2 = positions[2] - positions[0];
  const float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
  const float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
  const float det = du1 * dv2 - du2 * dv1;
  Vector3 sv, tv;
  if (!(std::fabs(det) >= 1e-8f)) {
    TangentsFromNormal(n, sv, tv);
    s = PackedNormal(sv);
    t = PackedNormal(tv);
    return false;
  }
  const float inv = 1.0f / det;
  sv = Perpendicular((e1 * dv2 - e2 * dv1) * inv, n);
  tv = Perpendicular((e2 * du1 - e1 * du2) * inv, n);
  if (sv.SquareSize() < 0.5f || tv.SquareSize() < 0.5f) {
    // A texture direction along the normal: no frame in the surface plane.
    TangentsFromNormal(n, sv, tv);
  }
  s = PackedNormal(sv);
  t = PackedNormal(tv);
  return true;
}
