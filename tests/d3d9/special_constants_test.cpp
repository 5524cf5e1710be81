// The formulas of the special shaders' constants: the water waves and sun-height factors, the
// guards of the ranges that can be empty, the terrain layer values, the tree coverage
// constants and the calm-water wave tables.

#include <gtest/gtest.h>

#include <cmath>

#include "d3d9/special_constants.hpp"
#include "register_near.hpp"

namespace special_constants_testing {

// Feeds fixed inputs to the functions that compute the shaders' constants and compares the
// returned registers with values worked out by hand, so no device or shader is needed. Each test
// builds its own inputs and shares no state with the others, so they can run in any order. Besides
// ordinary inputs, the cases take in zero-width and reversed ranges, a negative clock and a zero
// texture size. A changed formula shows up as a register mismatch, and its expected numbers then
// have to be worked out again along with it.
TEST(WaterPixelConstants, WavesOfStormyWaterAtTimeZeroAndTheRenderSize) {
  WaterPixelInputs in;
  in.calmness = 0.0f;  // H = 1
  in.seconds = 0.0f;
  in.width = 800;
  in.height = 600;
  in.lightDirection = Vector3(0.1f, -0.5f, 0.2f);
  const WaterPixelConstants pc = ComputeWaterPixelConstants(in);
  // Both wave registers are multiples of (1, 2, 1, 0), the pattern at time zero: 0.6 times it
  // here, 0.5 times it in c28.
  EXPECT_REGISTER_NEAR(pc.c27, Vector4(0.6f, 1.2f, 0.6f, 0.0f));
  EXPECT_REGISTER_NEAR(pc.c28, Vector4(0.5f, 1.0f, 0.5f, 0.0f));
  EXPECT_REGISTER_NEAR(pc.c29, Vector4(1.0f / 800, 1.0f / 600, 0.5f / 800, 0.5f / 600));
  // The light direction arrives reordered as (L.z, -L.x, -L.y, 1), so (0.1, -0.5, 0.2) becomes
  // (0.2, -0.1, 0.5, 1).
  EXPECT_REGISTER_NEAR(pc.c2, Vector4(0.2f, -0.1f, 0.5f, 1.0f));
  // The sun stands above 0.262: q = 1, and 25 q (3 - 2) = 25.
  EXPECT_REGISTER_NEAR(pc.c30, Vector4(0.0f, 6.5f, 25.0f, 200.0f));
  EXPECT_REGISTER_NEAR(pc.c31, Vector4(1.0f, WaterSunHeightS(-0.5f), 1.0f - WaterSunHeightS(-0.5f), 0.0f));
}

TEST(WaterPixelConstants, CalmWaterAtNoonHasNoSunTermsOfTheRoughSurface) {
  WaterPixelInputs in;
  in.calmness = 1.0f;  // H = 0
  in.seconds = 2.0f;
  in.base = Color(1.0f, 1.0f, 1.0f, 1.0f);
  // The two colours add up to (4, 1, 0), which the factors 0.5 x 0.5 bring to (1, 0.25, 0) in c7.
  in.mainFirst = Color(3.0f, 0.5f, 0.0f, 1.0f);
  in.mainSecond = Color(1.0f, 0.5f, 0.0f, 1.0f);
  const WaterPixelConstants pc = ComputeWaterPixelConstants(in);
  EXPECT_REGISTER_NEAR(pc.c30, Vector4(0.5f, 2.5f, 0.0f, 50.0f));
  // (A + B) x 0.5 x light scale 0.5, clamped to 1.
  EXPECT_REGISTER_NEAR(pc.c7, Vector4(1.0f, 0.25f, 0.0f, -0.4f));
  // The last component carries the seconds unchanged.
  EXPECT_FLOAT_EQ(pc.c31.w, 2.0f);
}

TEST(WaterPixelConstants, SunHeightFactorsRunBetweenTheirTwoHeights) {
  struct Case {
    float height;  // -L.y
    float q;
  };
  // The end heights and those beyond them show the clamping to 0 and 1. The last is the midpoint,
  // (0.262 - 0.03489) / 2 = 0.113555, where q is one half.
  const Case cases[] = {{0.262f, 1.0f}, {0.9f, 1.0f}, {-0.03489f, 0.0f}, {-0.5f, 0.0f}, {0.113555f, 0.5f}};
  for (const Case& c : cases) EXPECT_NEAR(WaterSunHeightQ(-c.height), c.q, 1e-4f) << "height " << c.height;
  EXPECT_NEAR(WaterSunHeightS(-0.4226f), 1.0f, 1e-4f);
  EXPECT_NEAR(WaterSunHeightS(0.1736f), 0.0f, 1e-4f);
}

TEST(WaterWaveConstants, RangesOfTheWaterParameters) {
  const float waves[3] = {0.5f, 0.25f, 2.0f};
  // The differences are p1 - p2 = 6 - 2 = 4 and p3 - p4 = 10 - 2 = 8. The 99 matches no expected
  // value, so a formula that picked it up by mistake would stand out.
  const float p[8] = {1.0f, 6.0f, 2.0f, 10.0f, 2.0f, 3.0f, 99.0f, 4.0f};
  Vector4 c[4];
  WaterWaveConstants(waves, p, c);
  const float twoPi = 6.2831853f;
  EXPECT_REGISTER_NEAR(c[0], Vector4(2.0f, 2.0f, twoPi, twoPi * 0.5f));
  EXPECT_REGISTER_NEAR(c[1], Vector4(0.25f, 3.0f, 2.0f, 1.0f));
  EXPECT_REGISTER_NEAR(c[2], Vector4(1.0f / 8, -3.0f / 8, 1.0f / 4, -2.0f / 4));
  EXPECT_REGISTER_NEAR(c[3], Vector4(1.0f, -1.0f / 8, 11.0f / 8, 0.9f));
}

TEST(WaterWaveConstants, EmptyRangesGiveConstantTermsInsteadOfInfinities) {
  const float waves[3] = {0.0f, 0.0f, 0.0f};
  const float p[8] = {1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 1.0f, 0.0f, 0.0f};  // p1 = p2, p3 = p4, p7 = 0
  Vector4 c[4];
  WaterWaveConstants(waves, p, c);
  for (const Vector4& r : c) {
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w));
  }
  // Exact comparison, because a guarded term must be zero itself and not merely small.
  EXPECT_EQ(c[1].x, 0.0f);
  EXPECT_EQ(c[2].x, 0.0f);
  EXPECT_EQ(c[2].z, 0.0f);
  // Here p1 - p2 = 1, p3 - p4 = 3 and p7 = 1, so the zero p4 is tested apart from the other
  // guards.
  const float zeroHeight[8] = {1.0f, 2.0f, 1.0f, 3.0f, 0.0f, 1.0f, 0.0f, 1.0f};  // p4 = 0
  WaterWaveConstants(waves, zeroHeight, c);
  EXPECT_EQ(c[3].y, 0.0f);
  EXPECT_EQ(c[3].z, 0.0f);
}

TEST(FogConstant, AnEmptyFogRangeIsGuarded) {
  EXPECT_REGISTER_NEAR(FogConstant(8.0f, 0.5f, 100.0f, 500.0f), Vector4(8.0f, 0.5f, 500.0f, 1.0f / 400));
  // A zero width, and below it a negative one (200 - 300), both give the factor 1 instead of a
  // reciprocal, while the end distance is still passed on.
  EXPECT_REGISTER_NEAR(FogConstant(8.0f, 0.5f, 300.0f, 300.0f), Vector4(8.0f, 0.5f, 300.0f, 1.0f));
  EXPECT_REGISTER_NEAR(FogConstant(8.0f, 0.5f, 300.0f, 200.0f), Vector4(8.0f, 0.5f, 200.0f, 1.0f));
}

TEST(ShoreWaveConstant, PhaseRepeatsEveryEightSeconds) {
  const float pi = 3.14159265f;
  // 10000 ms is 2000 ms into the second period, a quarter turn.
  EXPECT_REGISTER_NEAR(ShoreWaveConstant(10000, 0.7f), Vector4(pi / 2, 0.0f, 0.0f, 0.7f));
  // A negative time wraps upwards: -2000 ms counts as 6000 of 8000, three quarters of a turn,
  // where a plain C++ remainder would stay negative.
  EXPECT_REGISTER_NEAR(ShoreWaveConstant(-2000, 0.0f), Vector4(pi * 1.5f, 0.0f, 0.0f, 0.0f));
}

TEST(TerrainLayerConstants, LayerValuesAndMaskBits) {
  EXPECT_FLOAT_EQ(TerrainLayerValue(512, 512), 9.0f);
  // The value is the mean of the two base-2 logarithms: 1024 x 256 gives (10 + 8) / 2 = 9, the
  // same as 512 x 512.
  EXPECT_FLOAT_EQ(TerrainLayerValue(1024, 256), 9.0f);
  EXPECT_FLOAT_EQ(TerrainLayerValue(0, 0), 0.0f);  // taken as one texel
  Vector4 bits[6];
  TerrainLayerMaskRegisters(0x25, bits);  // layers 0, 2 and 5
  const float expected[6] = {1, 0, 1, 0, 0, 1};
  for (int i = 0; i < 6; i++) EXPECT_REGISTER_NEAR(bits[i], Vector4(expected[i], expected[i], expected[i], expected[i]));
}

TEST(TreeCoverageConstant, FollowsAlphaToCoverage) {
  EXPECT_REGISTER_NEAR(TreeCoverageConstant(false, false), Vector4(1, 1, 1, 0));
  EXPECT_REGISTER_NEAR(TreeCoverageConstant(false, true), Vector4(1, 0.4f, 1.5f, 0));
  // The first flag makes no difference while the second is false; with the second true it chooses
  // between two sets of values.
  EXPECT_REGISTER_NEAR(TreeCoverageConstant(true, false), Vector4(1, 1, 1, 0));
  EXPECT_REGISTER_NEAR(TreeCoverageConstant(true, true), Vector4(1.45f, 0.75f, 1, 0));
}

TEST(TreePRTConstants, OverheadLightLitsTheUpperDirectionsFromTheFront) {
  Vector4 out[6];
  const Color white(1, 1, 1, 1);
  TreePRTPixelRegisters(Vector3(0, 1, 0), Vector3(0, 1, 0), Color(0, 0, 0, 1), Color(0.2f, 0.2f, 0.2f, 1),
                        Color(1.0f, 0.5f, 0.0f, 1), white, out);
  // Upper directions: front 0.57358, h = 0.78679: 0.57358 d + 0.21321 a + 0.78679 m (m black).
  const float front = 0.57358f, h = (0.57358f + 1.0f) * 0.5f;
  // The components of out[0] stand for directions, not colour channels: three upper ones at about
  // 0.616 and the downward one in w.
  const float upper = front * 1.0f + (1.0f - h) * 0.2f;
  // The downward direction: back 1, h = 0: 0.2 + 0.2.
  EXPECT_REGISTER_NEAR(out[0], Vector4(upper, upper, upper, 0.4f));
  EXPECT_REGISTER_NEAR(out[3], Vector4(1, 1, 1, 1));
  EXPECT_REGISTER_NEAR(out[4], Vector4(0, 1, 0, 0));
}

TEST(CalmWaterTables, TablesFollowTheClockAndTheBlock) {
  CalmWaterBlock block;
  block.waveAmplitude = 1.0f;  // d = 2.62
  block.specularPower = 10.0f;
  block.lightDirection = Vector3(0, -1, 0);
  CalmWaterTables t0;
  ComputeCalmWaterTables(block, 0.0f, t0);
  const float d = 2.62f;
  EXPECT_REGISTER_NEAR(t0.vertex[0], Vector4(0, 0, 0, 0));
  EXPECT_REGISTER_NEAR(t0.vertex[2], Vector4(d * 0.04f + 0.002f, 0, d * 0.03f + 0.001f, 0));
  // Sines a quarter turn apart at phase 0: (1, 2, 1, 0) x amplitude.
  EXPECT_REGISTER_NEAR(t0.vertex[3], Vector4(0.3f * d, 0.6f * d, 0.3f * d, 0));
  // One plus the sine at 0, 90, 180 and 270 degrees gives 1, 2, 1, 0, here scaled by 0.05 d =
  // 0.131.
  EXPECT_REGISTER_NEAR(t0.vertex[5], Vector4(0.05f * d, 0.1f * d, 0.05f * d, 0));
  EXPECT_REGISTER_NEAR(t0.vertex[6], Vector4(0, -1, 0, 1));
  EXPECT_REGISTER_NEAR(t0.pixelB[3], Vector4(20, 40, 20, 24));

  CalmWaterTables t100;
  ComputeCalmWaterTables(block, 100.0f, t100);
  // Fractional phases: 1.25 -> 0.25, 2.15 -> 0.15, 1.45 -> 0.45, 2.494 -> 0.494.
  EXPECT_REGISTER_NEAR(t100.vertex[0], Vector4(0.25f, 0.15f, 0.45f, 0.494f));
  // Unlike the phases in vertex[0], this term is not wrapped: it grows by 1.3 a second.
  EXPECT_NEAR(t100.vertex[2].y, 130.0f, 1e-3f);
  // The pixel table must repeat the first six vertex registers, so that both stages work from the
  // same waves.
  for (int i = 0; i < 6; i++) EXPECT_REGISTER_NEAR(t100.pixelA[i], t100.vertex[i]);
}

}  // namespace special_constants_testing
