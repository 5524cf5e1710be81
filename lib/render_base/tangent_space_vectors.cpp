#include "render_base/tangent_space_vectors.hpp"

#include <cmath>

namespace {

constexpr float kTinySquareSize = 1.1754944e-38f;  // 2^-126
constexpr float kHalfSqrt2 = 0.70710677f;

Vector3 NormaliseTangent(const Vector3& v) {
  const float sq = v.SquareSize();
  if (sq <= kTinySquareSize) return v;
  const float size = std::sqrt(sq);
  return Vector3(v.x / size, v.y / size, v.z / size);
}

Vector3 FlattenTangent(const Vector3& v, const Vector3& n) { return v - n * n.DotProduct(v); }

// S and T of unit length around the mean of s0 and t0 in the plane of n, 45 degrees either
// side of it, S on the side of s0. False when the mean lies along n.
bool SymmetriseTangents(const Vector3& n, const Vector3& s0, const Vector3& t0, Vector3& s, Vector3& t) {
  Vector3 m = FlattenTangent((s0 + t0) * 0.5f, n);
  if (m.SquareSize() < kTinySquareSize) return false;
  m = NormaliseTangent(m);
  const Vector3 c = n.CrossProduct(m);
  if (c.DotProduct(s0) > 0.0f) {
    s = NormaliseTangent(m + c);
    t = NormaliseTangent(m - c);
  } else {
    s = NormaliseTangent(m - c);
    t = NormaliseTangent(m + c);
  }
  return true;
}

// One step of a channel of `bits` bits: 1 / (2^bits - 1) (infinite for 0 bits).
float ChannelStep(int bits) { return 1.0f / (std::ldexp(1.0f, bits) - 1.0f); }

}  // namespace

bool ComputeCornerST(PackedNormal normal, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                     const float uv0[2], const float uv1[2], const float uv2[2], PackedNormal& s, PackedNormal& t,
                     int bitsS, int bitsT) {
  const Vector3 n = normal.Get();
  const Vector3 e1 = p1 - p0;
  const Vector3 e2 = p2 - p0;
  const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
  const float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
  const float d = du2 * dv1 - dv2 * du1;
  if (std::fabs(d) < 1e-8f) {
    Vector3 sv = FlattenTangent(Vector3(1.0f, 0.0f, 0.0f), n);
    if (sv.SquareSize() < kTinySquareSize) sv = NormaliseTangent(FlattenTangent(Vector3(0.0f, 1.0f, 0.0f), n));
    else sv = NormaliseTangent(sv);
    s = PackedNormal(sv);
    t = PackedNormal(n.CrossProduct(sv));
    return false;
  }
  // Multiplying by d instead of dividing keeps the sign and skips the division.
  const Vector3 s0 = NormaliseTangent((e2 * dv1 - e1 * dv2) * d);
  const Vector3 t0 = NormaliseTangent((e1 * du2 - e2 * du1) * d);
  Vector3 s1, t1;
  if (!SymmetriseTangents(n, s0, t0, s1, t1)) return false;
  // Refine around the normal tilted by one step of each channel, the way the normal map's
  // texels quantise it.
  const float kS = ChannelStep(bitsS), kT = ChannelStep(bitsT);
  Vector3 tilted = n * std::sqrt(1.0f - kS * kS - kT * kT) + s1 * kS + t1 * kT;
  if (!std::isfinite(tilted.x) || !std::isfinite(tilted.y) || !std::isfinite(tilted.z)) {
    tilted = Vector3(0.0f, 1.0f, 0.0f);
  }
  Vector3 s2, t2;
  if (!SymmetriseTangents(tilted, s1, t1, s2, t2)) return false;
  s = PackedNormal(s2);
  t = PackedNormal(t2);
  return true;
}

void TangentPairFromDirection(const Vector3& a, const Vector3& n, Vector3& s, Vector3& t) {
  const Vector3 dir = NormaliseTangent(FlattenTangent(a, n));
  const Vector3 c = dir.CrossProduct(n);
  s = (dir + c) * kHalfSqrt2;
  t = (dir - c) * kHalfSqrt2;
}
