#include "render_base/tangent_space_vectors.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Fields {
  int x, y, z;
};

void ExpectFields(PackedNormal n, Fields f, const char* what) {
  EXPECT_EQ(n.Field(0), f.x) << what;
  EXPECT_EQ(n.Field(1), f.y) << what;
  EXPECT_EQ(n.Field(2), f.z) << what;
  EXPECT_EQ(n.Raw() >> 30, 0u) << what;
}

TEST(PackedNormalFormat, StoresTheNegatedRoundedComponentsInTenBitFields) {
  struct Case {
    Vector3 v;
    uint32_t raw;
  };
  const Case cases[] = {
      {Vector3(1, 0, 0), 0x201u},                        // -511 in bits 0-9
      {Vector3(0, 1, 0), 0x201u << 10},
      {Vector3(0, 0, -1), 0x1FFu << 20},                 // +511 in bits 20-29
      {Vector3(0.5f, -0.5f, 0), 0x300u | (0x100u << 10)},  // ties to even: -255.5 -> -256, 255.5 -> 256
      {Vector3(0, 0, 3), 0x201u << 20},                  // clamped to -511
      {Vector3(0, 0, 0), 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedNormal(c.v).Raw(), c.raw) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
  EXPECT_EQ(PackedNormal::FromRaw(0x201u).Get(), Vector3(1, -0.0f, -0.0f));
}

TEST(CornerTangents, PackedPairsOfKnownTriangles) {
  const Vector3 o(0, 0, 0), ex(1, 0, 0), ey(0, 1, 0);
  const PackedNormal up(Vector3(0, 0, 1));
  struct Case {
    const char* what;
    PackedNormal normal;
    float uv1[2], uv2[2];
    int bits;
    bool ok;
    Fields s, t;
  };
  const Case cases[] = {
      // uv = (x, y): S and T already orthogonal stay on the axes.
      {"aligned", up, {1, 0}, {0, 1}, 30, true, {-511, 0, 0}, {0, -511, 0}},
      // An 8-bit normal map tilts the frame by one step towards -z.
      {"aligned 8 bits", up, {1, 0}, {0, 1}, 8, true, {-511, 0, 2}, {0, -511, 2}},
      // uv = (x, x + y): S0 at -45 degrees and T0 along y; the pair sits 45 degrees either side
      // of their mean at 22.5 degrees: (cos -22.5, sin -22.5) and (cos 67.5, sin 67.5).
      {"skewed", up, {1, 1}, {0, 1}, 30, true, {-472, 196, 0}, {-196, -472, 0}},
      // Degenerate mapping: S = x flattened, T = n x S.
      {"degenerate", PackedNormal(Vector3(0, 1, 0)), {0, 0}, {0, 0}, 8, false, {-511, 0, 0}, {0, 0, 511}},
      // Degenerate with the normal along x: S = y flattened.
      {"degenerate along x", PackedNormal(Vector3(1, 0, 0)), {0, 0}, {0, 0}, 8, false, {0, -511, 0}, {0, 0, -511}},
  };
  const float uv0[2] = {0, 0};
  for (const Case& c : cases) {
    PackedNormal s, t;
    EXPECT_EQ(ComputeCornerST(c.normal, o, ex, ey, uv0, c.uv1, c.uv2, s, t, c.bits, c.bits), c.ok) << c.what;
    ExpectFields(s, c.s, c.what);
    ExpectFields(t, c.t, c.what);
  }
}

TEST(CornerTangents, MeanAlongTheNormalFailsAndLeavesThePairAlone) {
  // S0 = (-0.6, -0.8, 0) and T0 = (0.6, -0.8, 0): their mean lies along the normal.
  const float uv0[2] = {0, 0}, uv1[2] = {-0.8f, 0.8f}, uv2[2] = {-0.6f, -0.6f};
  PackedNormal s = PackedNormal::FromRaw(0x12345u), t = PackedNormal::FromRaw(0x6789u);
  EXPECT_FALSE(ComputeCornerST(PackedNormal(Vector3(0, 1, 0)), Vector3(0, 0, 0), Vector3(1, 0, 0),
                               Vector3(0, 1, 0), uv0, uv1, uv2, s, t, 8, 8));
  EXPECT_EQ(s.Raw(), 0x12345u);
  EXPECT_EQ(t.Raw(), 0x6789u);
}

TEST(CornerTangents, SlantedTriangleGivesAnOrthonormalPairAroundTheTextureAxes) {
  // A slanted triangle with a shear in its mapping, the normal tilted from its face normal.
  const Vector3 p0(1, 2, 3), p1(3, 2.5f, 3.2f), p2(1.4f, 4, 2.2f);
  const Vector3 n = (p1 - p0).CrossProduct(p2 - p0).Normalized();
  const float uv0[2] = {0.1f, 0.2f}, uv1[2] = {0.9f, 0.3f}, uv2[2] = {0.4f, 0.8f};
  PackedNormal ps, pt;
  ASSERT_TRUE(ComputeCornerST(PackedNormal(n), p0, p1, p2, uv0, uv1, uv2, ps, pt, 8, 8));
  const Vector3 s = ps.Get(), t = pt.Get();
  constexpr float kPackTolerance = 0.01f;
  EXPECT_NEAR(s.Size(), 1.0f, kPackTolerance);
  EXPECT_NEAR(t.Size(), 1.0f, kPackTolerance);
  EXPECT_NEAR(s.DotProduct(t), 0.0f, kPackTolerance);
  EXPECT_NEAR(s.DotProduct(n), 0.0f, 0.02f);  // the frame follows the one-step tilt of n
  EXPECT_NEAR(t.DotProduct(n), 0.0f, 0.02f);
  // The texture axes on the triangle: p0 + a e1 + b e2 with (du1 du2; dv1 dv2)(a; b) = (1; 0)
  // for dP/du and (0; 1) for dP/dv. S and T lie symmetrically 45 degrees either side of their
  // mean, so each is nearer its own axis than 45 degrees and by the same angle.
  const float du1 = uv1[0] - uv0[0], du2 = uv2[0] - uv0[0], dv1 = uv1[1] - uv0[1], dv2 = uv2[1] - uv0[1];
  const float det = du1 * dv2 - du2 * dv1;
  const Vector3 e1 = p1 - p0, e2 = p2 - p0;
  const Vector3 alongU = (e1 * (dv2 / det) - e2 * (dv1 / det)).Normalized();
  const Vector3 alongV = (e2 * (du1 / det) - e1 * (du2 / det)).Normalized();
  EXPECT_GT(s.DotProduct(alongU), 0.70710677f);
  EXPECT_GT(t.DotProduct(alongV), 0.70710677f);
  EXPECT_NEAR(s.DotProduct(alongU), t.DotProduct(alongV), 0.02f);
}

TEST(DirectionTangents, SymmetricPairAroundTheFlattenedDirection) {
  Vector3 s, t;
  TangentPairFromDirection(Vector3(1, 0, 1), Vector3(0, 1, 0), s, t);
  EXPECT_EQ(PackedNormal(s).Raw(), 0x201u << 20);  // (0, 0, 1)
  EXPECT_EQ(PackedNormal(t).Raw(), 0x201u);        // (1, 0, 0)

  const Vector3 n = Vector3(0.3f, 0.9f, -0.2f).Normalized();
  TangentPairFromDirection(Vector3(1, 0, 1), n, s, t);
  EXPECT_NEAR(s.Size(), 1.0f, 1e-5f);
  EXPECT_NEAR(t.Size(), 1.0f, 1e-5f);
  EXPECT_NEAR(s.DotProduct(t), 0.0f, 1e-5f);
  EXPECT_NEAR(s.DotProduct(n), 0.0f, 1e-5f);
  EXPECT_NEAR(t.DotProduct(n), 0.0f, 1e-5f);
  // Their mean points along the direction flattened against n.
  const Vector3 flat = Vector3(1, 0, 1) - n * n.DotProduct(Vector3(1, 0, 1));
  EXPECT_NEAR(Vector3::CosAngle(s + t, flat), 1.0f, 1e-5f);
}

}  // namespace
