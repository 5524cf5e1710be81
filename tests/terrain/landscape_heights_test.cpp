// The terrain height and sea queries and the land-segment heights on a fixture world written
// from the world-file format (16 x 16 vertices 25 m apart under 8 x 8 land cells of 50 m):
// heights, slopes, ground textures, the sea with tide and waves under both answers of the
// engine's water-waves query, coarser levels, the segment builder's normals and segment bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "config/files/param_file.hpp"
#include "d3d9/engine_dummy.hpp"
#include "model/materials/tex_material.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

// Vertex heights that are not planar, so that every triangle has its own slopes.
float FixtureHeight(int x, int z) { return float((x * 7 + z * 3) % 5) - 1.0f + 0.25f * float(z); }

class ClockLink : public LandscapeWorldLink {
public:
  Time Now() const override { return Time(now); }
  int32_t now = 0;
};

// Draws water with waves; optionally maps water coordinates as the device engine does.
class WaveEngine : public EngineDummy {
public:
  explicit WaveEngine(bool packing) : packing_(packing) {}
  bool CanDrawWater() const override { return true; }
  bool GetWaterCoordinatePacking(int n, float& scale, float& offset) const override { return packing_; }

private:
  bool packing_;
};

class LandscapeHeightsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config_, R"(
class CfgWorlds { class Plain { LandGrid = 50; }; };
class Weather { class Overcast { class Calm { overcast = 0; waves = 0.4; }; }; };
)"),
              0);
    worldClass_ = config_.FindEntryPath("CfgWorlds/Plain");
    ASSERT_TRUE(worldClass_.NotNull());
  }

  std::unique_ptr<Landscape> Load(Engine* engine, float (*height)(int, int) = FixtureHeight) {
    auto land = std::make_unique<Landscape>(engine, nullptr);
    wfw::World world;
    world.height = height;
    const wfw::Bytes bytes = wfw::Write(world);
    const auto path = dir_.WriteFile("fixture.qtr", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(land->LoadWorld(path.string().c_str(), worldClass_), 0);
    land->SetWorldLink(&link_);
    land->GetWeather().Load(config_.FindEntryPath("Weather").GetPointer());
    return land;
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
  ParamEntryPtr worldClass_;
  ClockLink link_;
};

TEST_F(LandscapeHeightsTest, HeightsAndSlopesFollowTheCellTrianglesAndTheEdgesBeyond) {
  auto land = Load(nullptr);
  ASSERT_EQ(land->GetTerrainRange(), 16);
  // Cell (0, 0): h00 = -1, h10 = 1, h01 = 2.25, h11 = -0.75.
  struct Case {
    const char* what;
    float x, z, y, dx, dz;
  } cases[] = {
      {"lower-left triangle", 5, 5, 0.05f, 2.0f / 25, 3.25f / 25},
      {"upper-right triangle", 20, 20, 0.2f, -3.0f / 25, -1.75f / 25},
      {"on the diagonal: the lower-left triangle", 12.5f, 12.5f, 1.625f, 2.0f / 25, 3.25f / 25},
      {"a vertex", 25, 0, 1.0f, std::nanf(""), std::nanf("")},
      {"beyond the last column: its edge vertex", 1000, 100, 2.0f, 0, std::nanf("")},
      {"the last column itself", 375, 100, 2.0f, std::nanf(""), std::nanf("")},
      {"negative coordinates: the first row and column", -50, -70, -1.0f, 0, 0},
      {"far off: the corner vertex (0, 15)", -1e30f, 1e30f, 2.75f, 0, 0},
  };
  for (const Case& c : cases) {
    float dx = -9, dz = -9;
    EXPECT_NEAR(land->SurfaceY(c.x, c.z), c.y, 1e-5f) << c.what;
    EXPECT_NEAR(land->SurfaceYWithGradient(c.x, c.z, &dx, &dz), c.y, 1e-5f) << c.what;
    if (!std::isnan(c.dx)) {
      EXPECT_NEAR(dx, c.dx, 1e-6f) << c.what;
    }
    if (!std::isnan(c.dz)) {
      EXPECT_NEAR(dz, c.dz, 1e-6f) << c.what;
    }
  }
  // The normal is the unit vector along (-dY/dx, 1, -dY/dz).
  const Vector3 n = land->SurfaceNormal(20, 20);
  const Vector3 expected = Vector3(3.0f / 25, 1.0f, 1.75f / 25).Normalized();
  EXPECT_NEAR(n.x, expected.x, 1e-6f);
  EXPECT_NEAR(n.y, expected.y, 1e-6f);
  EXPECT_NEAR(n.z, expected.z, 1e-6f);
  // Vertex reads and writes; a write raises the recorded maximum, never lowers it.
  EXPECT_EQ(land->VertexHeight(3, 1), FixtureHeight(1, 3));
  EXPECT_EQ(land->VertexHeight(-4, 40), FixtureHeight(15, 0));
  const float highest = land->GetMaxTerrainHeight();
  land->SetVertexHeight(2, 3, highest + 10);
  EXPECT_EQ(land->VertexHeight(3, 2), highest + 10);
  EXPECT_EQ(land->GetMaxTerrainHeight(), highest + 10);
  land->SetVertexHeight(2, 3, -100);
  EXPECT_EQ(land->GetMaxTerrainHeight(), highest + 10);
  land->SetVertexHeight(99, 3, 500);  // outside: nothing
  EXPECT_EQ(land->GetMaxTerrainHeight(), highest + 10);
}

TEST_F(LandscapeHeightsTest, GroundTexturesComeFromTheLowerLeftVertexLayer) {
  auto land = Load(nullptr);
  // Land cells x > 0 use material 1; the writer's layer map is (x ^ z) & 3.
  ASSERT_GE(land->GetLandMaterials().Size(), 2);
  TexMaterial* grass = land->GetLandMaterials()[1].GetRef();
  ASSERT_NE(grass, nullptr);
  Ref<Texture> stage6 = new Texture("layer1"), stage10 = new Texture("layer3"), stage3 = new Texture("outside");
  grass->SetStageTexture(6, stage6);
  grass->SetStageTexture(10, stage10);
  Ref<TexMaterial> outside = new TexMaterial;
  outside->SetStageTexture(3, stage3);
  land->SetOutsideMaterial(outside);
  struct Case {
    const char* what;
    float x, z;
    Texture* texture;
  } cases[] = {
      {"vertex (2, 1): layer 3", 60, 30, stage10.GetRef()},
      {"the cell's lower-left vertex, not the nearest one", 74, 49, stage10.GetRef()},
      {"vertex (2, 3): layer 1", 55, 80, stage6.GetRef()},
      {"land cell 0 has no material", 30, 30, nullptr},
      {"beyond the grid: stage 3 of the default material", -10, 30, stage3.GetRef()},
  };
  for (const Case& c : cases) {
    Texture* texture = stage3.GetRef();
    float dx, dz;
    land->SurfaceYWithGradient(c.x, c.z, &dx, &dz, &texture);
    EXPECT_EQ(texture, c.texture) << c.what;
  }
  // The bump is the surface's roughness times the noise: none on a smooth or missing surface.
  Texture* texture = nullptr;
  float dx, dz, bump = 7;
  EXPECT_NEAR(land->SurfaceYWithBump(5, 5, dx, dz, texture, 3.0f, bump), 0.05f, 1e-5f);
  EXPECT_EQ(bump, 0.0f);
}

TEST_F(LandscapeHeightsTest, SurfaceNoiseIsTheLatticeHashAndRepeatsEvery64Metres) {
  // Bit for bit: the hash of the interleaved lattice indices (values computed outside).
  EXPECT_NEAR(Landscape::SurfaceNoise(0, 0, 1), 0.07356487f, 1e-6f);
  EXPECT_NEAR(Landscape::SurfaceNoise(0.25f, 0.5f, 2), 0.61198004f, 1e-5f);
  float lo = 1, hi = -1;
  for (float x = 0.3f; x < 64; x += 3.7f) {
    for (float z = 0.1f; z < 64; z += 5.3f) {
      const float v = Landscape::SurfaceNoise(x, z, 1);
      EXPECT_NEAR(Landscape::SurfaceNoise(x + 64, z, 1), v, 1e-4f) << x << "," << z;
      EXPECT_NEAR(Landscape::SurfaceNoise(x, z - 128, 1), v, 1e-4f) << x << "," << z;
      lo = std::fmin(lo, v);
      hi = std::fmax(hi, v);
    }
  }
  EXPECT_GE(lo, -0.5f);
  EXPECT_LE(hi, 0.5f);
  EXPECT_GT(hi - lo, 0.3f);
}

TEST_F(LandscapeHeightsTest, GrassHeightFollowsTheTrianglesAndFadesBeyondTheGrid) {
  auto land = Load(nullptr);
  // The writer's grass map is x + z centimetres.
  EXPECT_NEAR(land->VertexMapValue(50, 75), 0.05f, 1e-6f);
  EXPECT_NEAR(land->VertexMapValue(60, 80), 0.01f * (2 + 0.4f + 3 + 0.2f), 1e-6f);
  // Just beyond the last column the outer corners read 0.
  EXPECT_NEAR(land->VertexMapValue(15 * 25 + 10, 100), 0.01f * 19 * 0.6f, 1e-6f);
}

TEST_F(LandscapeHeightsTest, TheSeaIsComparedOnlyWithLowGround) {
  auto land = Load(nullptr);
  // A patch at 1.8 m around cell (8, 8).
  for (int z = 8; z <= 9; z++)
    for (int x = 8; x <= 9; x++) land->SetVertexHeight(x, z, 1.8f);
  land->SetSeaLevel(2.0f);
  EXPECT_EQ(land->MaxSeaSurfaceY(), 2.0f);
  EXPECT_NEAR(land->SurfaceYAboveSea(212.5f, 212.5f), 1.8f, 1e-6f);
  EXPECT_EQ(land->SurfaceYAboveSea(25, 0), 2.0f);      // ground 1 m
  EXPECT_NEAR(land->SurfaceYAboveSea(0, 375), 2.75f, 1e-6f);  // ground above the sea
  const Vector3 p = land->PointAboveWater(25, 0.5f, 0);
  EXPECT_EQ(p.x, 25);
  EXPECT_EQ(p.y, 2.5f);
  EXPECT_EQ(p.z, 0);
}

// The wave surface of the device engine, worked out here from the wave model.
double ExpectedWave(double sea, double a, int32_t t, double x, double z, bool polar, double mapSize) {
  const double pi = 3.14159265358979;
  const double p = (t % 5000) * 0.0002, q = (t % 80000) * 0.0001;
  double u = 0.02 * x, v = 0.02 * z;
  if (polar) {
    const double c = mapSize * 0.02 * 0.5;
    u = std::hypot(0.02 * x - c, 0.02 * z - c);
    v = std::atan2(0.02 * x - c, 0.02 * z - c) * 250 / pi;
  }
  v += q;
  const double s = 2 * u + p + 0.2 * std::sin(v * pi / 2 - pi) + 0.12 * std::sin(v * 3 * pi / 4 - pi);
  return sea + a / 2 * std::sin(2 * pi * s - pi) + a / 2 * std::sin(2 * pi * v - pi);
}

TEST_F(LandscapeHeightsTest, WavesMoveOnlyWhereTheEngineAnimatesThem) {
  // No waves (the dedicated server's engine): the sea is flat at its level whatever the weather.
  EngineDummy server;
  ASSERT_FALSE(server.HasWaterWaves());
  auto flat = Load(&server);
  flat->SetSeaLevel(3.0f);
  EXPECT_FLOAT_EQ(flat->WaveHeight(), 0.4f);
  EXPECT_EQ(flat->MaxSeaSurfaceY(), 3.0f);
  for (int32_t t : {0, 1234, 77777}) {
    link_.now = t;
    EXPECT_EQ(flat->WaveSurfaceY(5, 5), 3.0f);
    EXPECT_EQ(flat->SurfaceYAboveWater(5, 5), 3.0f);
  }
  // Waves, with and without the engine's water-coordinate mapping.
  for (bool packing : {true, false}) {
    WaveEngine client(packing);
    ASSERT_TRUE(client.HasWaterWaves());
    auto land = Load(&client);
    land->SetSeaLevel(3.0f);
    EXPECT_FLOAT_EQ(land->MaxSeaSurfaceY(), 3.4f);
    const Ref<Texture> marker = new Texture("marker");
    float lo = 1e9f, hi = -1e9f;
    for (int32_t t : {0, 1234, 4999, 77777, 123456}) {
      link_.now = t;
      const float y = land->WaveSurfaceY(10, 5);
      EXPECT_NEAR(y, ExpectedWave(3.0, 0.4, t, 10, 5, packing, 400), 2e-4) << t << " packing " << packing;
      // Over deep water (ground at 0.45 m) the query answers the waves, level, with the sea's
      // texture.
      float dx = 1, dz = 1;
      Texture* texture = marker.GetRef();
      EXPECT_EQ(land->SurfaceYAboveWater(10, 5, &dx, &dz, &texture), y);
      EXPECT_EQ(dx, 0.0f);
      EXPECT_EQ(dz, 0.0f);
      EXPECT_EQ(texture, land->GetSeaTexture());
      lo = std::fmin(lo, y);
      hi = std::fmax(hi, y);
    }
    EXPECT_GT(hi - lo, 0.05f) << "packing " << packing;
  }
}

TEST_F(LandscapeHeightsTest, CoarserLevelsReadEverySecondAndFourthVertex) {
  auto land = Load(nullptr);
  float out[3];
  // A vertex on multiples of 4 is itself on every level.
  land->VertexLevelHeights(out, 4, 8, 0);
  for (float h : out) EXPECT_EQ(h, FixtureHeight(4, 8));
  // Odd column, even row: on level 1 the average of its two neighbours along x.
  land->VertexLevelHeights(out, 5, 4, 0);
  EXPECT_EQ(out[0], FixtureHeight(5, 4));
  EXPECT_FLOAT_EQ(out[1], 0.5f * (FixtureHeight(4, 4) + FixtureHeight(6, 4)));
  EXPECT_FLOAT_EQ(out[2], 0.75f * FixtureHeight(4, 4) + 0.25f * FixtureHeight(8, 4));
  // From level 1 on, level 0 repeats level 1.
  land->VertexLevelHeights(out, 5, 4, 1);
  EXPECT_EQ(out[0], out[1]);
  // The same grid through the point queries: level 1 at vertex 5's position.
  EXPECT_FLOAT_EQ(land->SurfaceYAtLevel(125, 100, 1), 0.5f * (FixtureHeight(4, 4) + FixtureHeight(6, 4)));
  EXPECT_FLOAT_EQ(land->SurfaceYAtWorkingLevel(125, 100), land->SurfaceY(125, 100));
}

float Ramp(int x, int z) { return float(x) + 0.5f * float(z) - 3.0f; }

TEST_F(LandscapeHeightsTest, TheSegmentBuildersNormalPointsDownWithTwiceTheSlope) {
  // On a plane rising 1/25 along x and 0.5/25 along z the builder's normal is
  // (2, -25, 1) made unit: the height differences over two cells against one cell's length.
  auto land = Load(nullptr, Ramp);
  const Vector3 n = land->VertexNormal(6, 7);
  const Vector3 expected = Vector3(2.0f, -25.0f, 1.0f).Normalized();
  EXPECT_NEAR(n.x, expected.x, 1e-6f);
  EXPECT_NEAR(n.y, expected.y, 1e-6f);
  EXPECT_NEAR(n.z, expected.z, 1e-6f);
  const Vector3 up = land->SurfaceNormal(6 * 25, 7 * 25);
  EXPECT_LT(n.y, 0.0f);
  EXPECT_GT(up.y, 0.0f);
  EXPECT_NEAR(n.x / -n.y, 2.0f * (-up.x / up.y), 1e-6f);
  // At the edge the outside rule gives one cell's difference.
  const Vector3 edge = land->VertexNormal(0, 7);
  EXPECT_NEAR(edge.x / -edge.y, 1.0f / 25, 1e-6f);
}

TEST_F(LandscapeHeightsTest, SegmentBoundsCoverTheirVerticesAndReachTwoMetresBelow) {
  auto land = Load(nullptr);
  // Segments of 2 land cells (4 vertices) shifted by 1 land cell along z: rows start at vertex -2.
  land->SetSegmentLayout(2, 1);
  land->BuildSegmentHeightBounds();
  const SegmentHeightTable& table = land->GetSegmentHeights();
  ASSERT_EQ(table.Width(), 4);
  ASSERT_EQ(table.Height(), 5);
  for (int r = 0; r < 5; r++) {
    for (int c = 0; c < 4; c++) {
      float lo = 1e9f, hi = -1e9f;
      for (int z = 4 * r - 2; z <= 4 * r + 2; z++) {
        for (int x = 4 * c; x <= 4 * c + 4; x++) {
          const float h = FixtureHeight(std::clamp(x, 0, 15), std::clamp(z, 0, 15));
          lo = std::fmin(lo, h);
          hi = std::fmax(hi, h);
        }
      }
      EXPECT_EQ(table.At(c, r).minimum, lo) << c << "," << r;
      EXPECT_EQ(table.At(c, r).maximum, hi) << c << "," << r;
    }
  }
  // Land cells 2..4 x 1..3 are segment (1, 1).
  HeightBox box;
  land->SegmentBoundingBox(LandCellRect{2, 1, 4, 3}, box);
  EXPECT_EQ(box.xMin, 100);
  EXPECT_EQ(box.zMin, 50);
  EXPECT_EQ(box.xMax, 200);
  EXPECT_EQ(box.zMax, 150);
  EXPECT_EQ(box.yMin, table.At(1, 1).minimum - 2);
  EXPECT_EQ(box.yMax, table.At(1, 1).maximum);
  // A flat area at sea level: from 2 m below to 0.
  for (int z = 0; z < 16; z++)
    for (int x = 0; x < 16; x++) land->SetVertexHeight(x, z, 0.0f);
  land->BuildSegmentHeightBounds();
  land->SegmentBoundingBox(LandCellRect{2, 1, 4, 3}, box);
  EXPECT_EQ(box.yMin, -2.0f);
  EXPECT_EQ(box.yMax, 0.0f);
  // Beyond the grid the nearest segment stands in.
  land->SegmentBoundingBox(LandCellRect{20, 1, 22, 3}, box);
  EXPECT_EQ(box.yMin, -2.0f);
  EXPECT_EQ(box.yMax, 0.0f);
}

TEST_F(LandscapeHeightsTest, DistanceToACellRectangleIsHorizontalAndAtLeastTheMinimum) {
  auto land = Load(nullptr);
  const LandCellRect rect{1, 1, 3, 2};  // 50..150 x 50..100 m
  struct Case {
    Vector3 point;
    float minimum, distance;
  } cases[] = {
      {{100, 500, 75}, 0, 0},  // inside (height does not count)
      {{100, 0, 75}, 7, 7},    // inside, the minimum
      {{20, 0, 75}, 0, 30},
      {{180, 0, 140}, 0, 50},  // off a corner: (30, 40)
      {{180, 0, 140}, 60, 60},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(land->DistanceToCellRect(c.point, c.minimum, rect), c.distance) << c.point.x << "," << c.point.z;
}

}  // namespace
