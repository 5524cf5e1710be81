#include "terrain/terrain_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A 256 x 256 grid of rolling hills with a ridge on the west half, 50 m apart.
class TerrainSynthTest : public testing::Test {
protected:
  static constexpr int kSize = 256;

  void SetUp() override {
    heights_.resize(size_t(kSize) * kSize);
    for (int z = 0; z < kSize; z++) {
      for (int x = 0; x < kSize; x++) {
        const float ridge = x < kSize / 2 ? 60.0f * std::sin(float(x) * 0.0245f) : 0.0f;
        heights_[size_t(z) * kSize + x] = 20.0f + 8.0f * std::sin(float(x) * 0.11f) * std::cos(float(z) * 0.07f) + ridge;
      }
    }
    ASSERT_TRUE(synth_.Init(heights_.data(), kSize, kSize, 50.0f));
  }
  float Grid(int x, int z) const { return heights_[size_t(z) * kSize + x]; }

  std::vector<float> heights_;
  TerrainSynth synth_;
};

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(TerrainSynthNoise, LatticeValuesWrapInThirtyTwoBits) {
  struct Case {
    int x, z, octave;
    float value;
  };
  // 1 - v / 2^30 with v from the hash taken modulo 2^32, worked out apart from the code.
  const Case cases[] = {
      {0, 0, 0, -0.28179097175598145f},       {1, 2, 0, -0.19974255561828613f},
      {-5, 7, 3, 0.574237585067749f},         {100000, -300000, 4, -0.5245858430862427f},
      {-1, -1, 1, 0.22349625825881958f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(TerrainSynth::LatticeNoise(c.x, c.z, c.octave)), Bits(c.value)) << c.x << "," << c.z;
  }
  EXPECT_EQ(TerrainSynth::Smooth(0.0f), 0.0f);
  EXPECT_NEAR(TerrainSynth::Smooth(1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(TerrainSynth::Smooth(1.0f / 64.0f), 0.00569f, 1e-5f);
}

TEST(TerrainSynthNoise, UnusableBeforeInit) {
  TerrainSynth synth;
  float out[4] = {1, 2, 3, 4};
  EXPECT_EQ(synth.Height(-10, 5), 0.0f);
  EXPECT_FALSE(synth.FillArea(out, -10, 0, 2, 2));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_FALSE(synth.Init(nullptr, 16, 16, 50.0f));
  EXPECT_FALSE(synth.Ready());
}

TEST_F(TerrainSynthTest, InsideTheGridTheGridStands) {
  for (int z = 0; z < kSize; z += 37) {
    for (int x = 0; x < kSize; x += 29) EXPECT_EQ(Bits(synth_.Height(x, z)), Bits(Grid(x, z)));
  }
  std::vector<float> area(40 * 30);
  ASSERT_TRUE(synth_.FillArea(area.data(), 100, 120, 40, 30));
  for (int j = 0; j < 30; j++) {
    for (int i = 0; i < 40; i++) ASSERT_EQ(Bits(area[size_t(j) * 40 + i]), Bits(Grid(100 + i, 120 + j)));
  }
}

TEST_F(TerrainSynthTest, FillsMatchThePointQueryBitForBit) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> pos(-400, kSize + 400), size(1, 128);
  std::vector<float> area;
  for (int n = 0; n < 60; n++) {
    const int x = pos(random), z = pos(random), w = size(random), d = size(random);
    area.assign(size_t(w) * d, -1.0f);
    ASSERT_TRUE(synth_.FillArea(area.data(), x, z, w, d));
    for (int j = 0; j < d; j++) {
      for (int i = 0; i < w; i++) {
        ASSERT_EQ(Bits(area[size_t(j) * w + i]), Bits(synth_.Height(x + i, z + j)))
            << "area " << x << "," << z << " " << w << "x" << d << " at " << i << "," << j;
      }
    }
  }
  // Whole blocks on every side of the grid, corners included, through the block fill itself.
  std::vector<float> block(128 * 128);
  for (int bz = -256; bz <= kSize + 128; bz += 128) {
    for (int bx = -256; bx <= kSize + 128; bx += 128) {
      ASSERT_TRUE(synth_.FillBlock(block.data(), bx, bz, 1, {0, 0, 128, 128}));
      for (int j = 0; j < 128; j += 3) {
        for (int i = 0; i < 128; i++) ASSERT_EQ(Bits(block[size_t(j) * 128 + i]), Bits(synth_.Height(bx + i, bz + j)));
      }
    }
  }
  // Steps above 1 sample the point query.
  float sparse[6];
  ASSERT_TRUE(synth_.FillArea(sparse, -20, -20, 3, 2, 4));
  EXPECT_EQ(Bits(sparse[5]), Bits(synth_.Height(-12, -16)));
  EXPECT_FALSE(synth_.FillArea(sparse, 0, 0, 3, 2, 0));
  EXPECT_FALSE(synth_.FillArea(nullptr, 0, 0, 3, 2));
  EXPECT_FALSE(synth_.FillBlock(block.data(), 0, 0, 1, {100, 0, 29, 1}));
}

TEST_F(TerrainSynthTest, EdgeBlendContinuesTheSlopeIntoTheNoise) {
  const float s1 = TerrainSynth::Smooth(1.0f / 64.0f);
  for (int z : {0, 90, 255}) {
    // One point left of the grid: (e + g) (1 - s(1/64)) + noise s(1/64).
    const float e = Grid(0, z), g = synth_.EdgeSlope(2 * kSize + z);
    EXPECT_FLOAT_EQ(synth_.Height(-1, z), (e + g) * (1.0f - s1) + synth_.NoiseHeight(-1, z) * s1);
    // Above the upper z edge the distance counts from h: the first row outside is the edge height.
    EXPECT_EQ(synth_.Height(z, kSize), Grid(z, kSize - 1));
    // 64 points out and further only the noise is left.
    for (int d : {64, 65, 127, 128, 500}) {
      EXPECT_EQ(Bits(synth_.Height(-d, z)), Bits(synth_.NoiseHeight(-d, z))) << d;
      EXPECT_EQ(Bits(synth_.Height(kSize + d, z)), Bits(synth_.NoiseHeight(kSize + d, z))) << d;
    }
  }
  // In a corner square the distance is radial and the slopes are mixed by the angle.
  const double dx = 3, dz = 4, c = 5;
  const double k = TerrainSynth::Smooth(float(std::atan2(dz, dx) / 1.5707960));
  const double g = synth_.EdgeSlope(0) * k + synth_.EdgeSlope(2 * kSize) * (1 - k);
  const double s = TerrainSynth::Smooth(float(c / 64));
  const double expected = (c * g + Grid(0, 0)) * (1 - s) + synth_.NoiseHeight(-3, -4) * s;
  EXPECT_NEAR(synth_.Height(-3, -4), expected, 1e-4);
}

TEST_F(TerrainSynthTest, SynthesisedGroundJoinsTheGridWithoutASeam) {
  // Across each edge the first step out of the grid is no larger than the grid's own steepest
  // step between neighbours (without the blend it would jump to the noise height).
  float steepest = 0.0f;
  for (int z = 0; z + 1 < kSize; z++) {
    for (int x = 0; x + 1 < kSize; x++) {
      steepest = std::max({steepest, std::fabs(Grid(x + 1, z) - Grid(x, z)), std::fabs(Grid(x, z + 1) - Grid(x, z))});
    }
  }
  for (int t = 0; t < kSize; t++) {
    const int edges[][4] = {{0, t, -1, t}, {kSize - 1, t, kSize, t}, {t, 0, t, -1}, {t, kSize - 1, t, kSize}};
    for (const auto& e : edges) {
      EXPECT_LE(std::fabs(synth_.Height(e[2], e[3]) - Grid(e[0], e[1])), steepest) << e[2] << "," << e[3];
    }
  }
  // Outward the ground changes smoothly: no step between neighbours anywhere near the grid.
  for (int z = -200; z < kSize + 200; z += 7) {
    for (int x = -200; x < kSize + 200; x++) {
      EXPECT_LT(std::fabs(synth_.Height(x + 1, z) - synth_.Height(x, z)), 6.0f) << x << "," << z;
    }
  }
}

TEST_F(TerrainSynthTest, NoiseHeightIsTheCornerBaseAndTheOctavesScaledByTheRange) {
  // Worked out in double from the documented pieces.
  const TerrainSynthNoise& noise = synth_.Noise();
  const double amplitude[5] = {0.5, 0.25, 0.125, 0.0625, 0.03125};
  auto smooth = [](double t) { return t / 3 + 2 * t * t - 4 * t * t * t / 3; };
  auto blend = [](double c00, double c10, double c01, double c11, double wx, double wz) {
    return (c00 * (1 - wx) + c10 * wx) * (1 - wz) + (c01 * (1 - wx) + c11 * wx) * wz;
  };
  const int points[][2] = {{-300, 40}, {700, -650}, {-129, -1000}, {400, 1000}, {-1, 600}};
  for (const auto& p : points) {
    const int x = p[0], z = p[1];
    const int bx = int(std::floor(x / 128.0)) * 128, bz = int(std::floor(z / 128.0)) * 128;
    double mid[4], range[4];
    const int cx[4] = {bx, bx + 128, bx, bx + 128}, cz[4] = {bz, bz, bz + 128, bz + 128};
    for (int k = 0; k < 4; k++) {
      const int d = synth_.DirectionIndex(cx[k], cz[k]);
      mid[k] = (double(noise.rayMin[d]) + noise.rayMax[d]) / 2;
      range[k] = double(noise.rayMax[d]) - noise.rayMin[d];
    }
    const double fx = (x - bx) / 128.0, fz = (z - bz) / 128.0;
    double sum = 0;
    for (int o = 0; o < 5; o++) {
      const int cell = 128 >> o;
      const int ix = int(std::floor(double(x) / cell)), iz = int(std::floor(double(z) / cell));
      const double wx = smooth(double(x - ix * cell) / cell), wz = smooth(double(z - iz * cell) / cell);
      sum += amplitude[o] * blend(TerrainSynth::LatticeNoise(ix, iz, o), TerrainSynth::LatticeNoise(ix + 1, iz, o),
                                  TerrainSynth::LatticeNoise(ix, iz + 1, o),
                                  TerrainSynth::LatticeNoise(ix + 1, iz + 1, o), wx, wz);
    }
    const double expected = blend(mid[0], mid[1], mid[2], mid[3], smooth(fx), smooth(fz)) +
                            sum * blend(range[0], range[1], range[2], range[3], fx, fz);
    EXPECT_NEAR(synth_.NoiseHeight(x, z), expected, 1e-3) << x << "," << z;
  }
}

TEST(TerrainSynthBorder, RaysSpanTheStretchInsideTheEdgeAndSlopesPointOutward) {
  // Heights rising along x: h = x.
  constexpr int kSize = 256;
  std::vector<float> ramp(size_t(kSize) * kSize);
  for (int z = 0; z < kSize; z++) {
    for (int x = 0; x < kSize; x++) ramp[size_t(z) * kSize + x] = float(x);
  }
  TerrainSynth synth;
  ASSERT_TRUE(synth.Init(ramp.data(), kSize, kSize, 50.0f));
  // 1200 m / 50 m = 24 points in from the edge; the edge point itself is not walked.
  const TerrainSynthNoise& noise = synth.Noise();
  EXPECT_EQ(noise.rayMin[0], 232.0f);
  EXPECT_EQ(noise.rayMax[0], 254.0f);
  EXPECT_EQ(noise.rayMin[256], 1.0f);
  EXPECT_EQ(noise.rayMax[256], 24.0f);
  // Ground falls out of the grid on the left, rises on the right, is level across z.
  EXPECT_LT(synth.EdgeSlope(2 * kSize + 10), -0.1f);
  EXPECT_NEAR(synth.EdgeSlope(2 * kSize + kSize + 10), -synth.EdgeSlope(2 * kSize + 10), 1e-3f);
  EXPECT_EQ(synth.EdgeSlope(10), 0.0f);
  EXPECT_EQ(synth.EdgeSlope(kSize + 10), 0.0f);

  // A level grid stays level beyond its edges.
  std::vector<float> level(size_t(kSize) * kSize, 7.5f);
  TerrainSynth flat;
  ASSERT_TRUE(flat.Init(level.data(), kSize, kSize, 50.0f));
  for (int p : {-500, -64, -3, kSize + 1, kSize + 300}) {
    EXPECT_NEAR(flat.Height(p, 100), 7.5f, 1e-5f);
    EXPECT_NEAR(flat.Height(p, p), 7.5f, 1e-5f);
  }
}

TEST(TerrainSynthBorder, DirectionIndicesRunCounterClockwiseFromX) {
  std::vector<float> grid(64 * 64, 0.0f);
  TerrainSynth synth;
  ASSERT_TRUE(synth.Init(grid.data(), 64, 64, 50.0f));
  struct Case {
    int dx, dz, index;
  };
  const Case cases[] = {{100, 0, 0}, {0, 100, 128}, {-100, 0, 256}, {0, -100, 384}, {100, 100, 64},
                        {1000, -1, 0}, {1000, -25, 510}, {1000, 25, 2}, {0, 0, 128}};
  for (const Case& c : cases) EXPECT_EQ(synth.DirectionIndex(32 + c.dx, 32 + c.dz), c.index) << c.dx << "," << c.dz;
}

TEST_F(TerrainSynthTest, HeightBoundsSpanOnlyTheDirectionsOfTheRectangle) {
  // East of the grid, corners at directions 510 and 2: the bounds take 510, 511, 0, 1 and 2.
  const int x = kSize / 2 + 1000, z0 = kSize / 2 - 25, z1 = kSize / 2 + 25;
  ASSERT_EQ(synth_.DirectionIndex(x, z0), 510);
  ASSERT_EQ(synth_.DirectionIndex(x, z1), 2);
  const TerrainSynthNoise& noise = synth_.Noise();
  float hi = -1e30f, lo = 1e30f;
  for (int d : {510, 511, 0, 1, 2}) {
    hi = std::max(hi, noise.rayMax[d]);
    lo = std::min(lo, noise.rayMin[d]);
  }
  const float mid = (hi + lo) * 0.5f, spread = (hi - lo) * 0.96875f;
  EXPECT_FLOAT_EQ(synth_.MaxHeight(x, z0, x, z1), mid + spread);
  EXPECT_FLOAT_EQ(synth_.MinHeight(x, z0, x, z1), mid - spread - 2.0f);
  // The west's ridge is not in them; a rectangle facing it is.
  EXPECT_LT(synth_.MaxHeight(x, z0, x, z1), synth_.MaxHeight(-1000, z0, -1000, z1) - 20.0f);
  // The bounds hold the synthesised heights.
  for (int zz = z0; zz <= z1; zz += 5) {
    const float h = synth_.Height(x, zz);
    EXPECT_LE(h, synth_.MaxHeight(x, z0, x, z1));
    EXPECT_GE(h, synth_.MinHeight(x, z0, x, z1));
  }
}

}  // namespace
