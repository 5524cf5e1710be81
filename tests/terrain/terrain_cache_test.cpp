// The landscape's terrain beyond its grid on a fixture world written from the world-file format
// (64 x 64 vertices 25 m apart under 32 x 32 land cells of 50 m, two vertices a cell): the
// synthesiser made when the world's OutsideTerrain class enables it, the terrain cache of the
// drawn area and the grid-point heights read through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "config/files/param_file.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "terrain/terrain_cache.hpp"
#include "terrain/terrain_synth.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

class TerrainCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config_, R"(
class CfgWorlds {
  class Plain { LandGrid = 50; };
  class Beyond : Plain { class OutsideTerrain { enableTerrainSynth = 1; }; };
};
)"),
              0);
  }

  std::unique_ptr<Landscape> Load(const char* worldClass) {
    auto land = std::make_unique<Landscape>(nullptr, nullptr);
    wfw::World world;
    world.landRange = 32;
    world.terrainRange = 64;
    world.height = [](int x, int z) { return 10.0f + 3.0f * std::sin(float(x) * 0.3f) + 0.2f * float(z); };
    world.objects.clear();
    world.classEntries.clear();
    world.roads.clear();
    const wfw::Bytes bytes = wfw::Write(world);
    const auto path = dir_.WriteFile("fixture.qtr", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(land->LoadWorld(path.string().c_str(), config_.FindEntryPath((std::string("CfgWorlds/") + worldClass).c_str())),
              0);
    return land;
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  ParamFile config_;
};

TEST_F(TerrainCacheTest, WithoutSynthesisThereIsNoCacheAndTheEdgeContinuesFlat) {
  auto land = Load("Plain");
  ASSERT_EQ(land->GetTerrainRange(), 64);
  EXPECT_EQ(land->GetTerrainSynth(), nullptr);
  EXPECT_TRUE(land->UpdateTerrainCache({-4, -4, 40, 40}).IsNull());
  EXPECT_TRUE(land->UpdateTerrainCache({0, 0, 8, 8}).IsNull());
  EXPECT_EQ(land->GridHeight(-5, 70, nullptr), land->GridHeight(0, 63, nullptr));
  EXPECT_EQ(land->GridHeight(10, 20, nullptr), land->VertexHeight(20, 10));
}

TEST_F(TerrainCacheTest, AreasRoundOutToTilesAndInsideAreasDropTheCache) {
  auto land = Load("Beyond");
  TerrainSynth* synth = land->GetTerrainSynth();
  ASSERT_NE(synth, nullptr);
  ASSERT_TRUE(synth->Ready());
  EXPECT_EQ(synth->Width(), 64);

  // Cells [16, 33) are points [32, 66): out to [32, 80) on both axes, 3 x 3 tiles.
  Ref<TerrainCache> cache = land->UpdateTerrainCache({16, 16, 33, 33});
  ASSERT_TRUE(cache.NotNull());
  EXPECT_EQ(land->GetTerrainCache(), cache.GetRef());
  EXPECT_EQ(cache->X0(), 32);
  EXPECT_EQ(cache->Z0(), 32);
  EXPECT_EQ(cache->X1(), 80);
  EXPECT_EQ(cache->Z1(), 80);
  ASSERT_EQ(cache->TilesX(), 3);
  ASSERT_EQ(cache->TilesZ(), 3);
  // The tile [32, 48)^2 lies inside with both corners: not stored; every other one reaches out.
  EXPECT_EQ(cache->Tile(0, 0), nullptr);
  EXPECT_FALSE(cache->Contains(40, 40));
  EXPECT_EQ(cache->TileCount(), 8);
  // An area that rounds to the same rectangle keeps the same cache.
  EXPECT_EQ(land->UpdateTerrainCache({16, 16, 34, 33}).GetRef(), cache.GetRef());

  // Wholly inside: no cache, and the current one goes.
  EXPECT_TRUE(land->UpdateTerrainCache({0, 0, 32, 32}).IsNull());
  EXPECT_EQ(land->GetTerrainCache(), nullptr);

  // Below zero the bounds round down: cell -1 is point -2, in the tile [-16, 0).
  Ref<TerrainCache> low = land->UpdateTerrainCache({-1, 0, 8, 8});
  ASSERT_TRUE(low.NotNull());
  EXPECT_EQ(low->X0(), -16);
  EXPECT_EQ(low->Z0(), 0);
  EXPECT_EQ(low->X1(), 16);
  EXPECT_TRUE(low->Contains(-16, 0));
  EXPECT_TRUE(low->Contains(-1, 15));
  EXPECT_FALSE(low->Contains(-17, 0));
}

TEST_F(TerrainCacheTest, MovingByOneTileSharesTheOverlap) {
  auto land = Load("Beyond");
  Ref<TerrainCache> first = land->UpdateTerrainCache({24, 16, 33, 41});  // points [48, 80) x [32, 96)
  ASSERT_TRUE(first.NotNull());
  ASSERT_EQ(first->TilesX(), 2);
  ASSERT_EQ(first->TilesZ(), 4);
  Ref<TerrainCache> moved = land->UpdateTerrainCache({32, 16, 41, 41});  // points [64, 96) x [32, 96)
  ASSERT_TRUE(moved.NotNull());
  ASSERT_NE(moved.GetRef(), first.GetRef());
  ASSERT_EQ(moved->X0(), 64);
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(moved->Tile(0, j), first->Tile(1, j)) << j;  // the shared column: the same tiles
    ASSERT_NE(moved->Tile(1, j), nullptr);                  // the new column: synthesised
  }
  // The previous cache is no longer the landscape's; its tiles live on in the new one.
  EXPECT_EQ(land->GetTerrainCache(), moved.GetRef());
  EXPECT_EQ(first->RefCounter(), 1);
}

TEST_F(TerrainCacheTest, CachedHeightsAreTheSynthesisersAndTheGridsInside) {
  auto land = Load("Beyond");
  const TerrainSynth* synth = land->GetTerrainSynth();
  ASSERT_NE(synth, nullptr);
  Ref<TerrainCache> cache = land->UpdateTerrainCache({-9, -3, 36, 20});
  ASSERT_TRUE(cache.NotNull());
  int cached = 0;
  for (int z = cache->Z0() - 20; z < cache->Z1() + 20; z++) {
    for (int x = cache->X0() - 20; x < cache->X1() + 20; x++) {
      const float expected = x >= 0 && z >= 0 && x < 64 && z < 64 ? land->VertexHeight(z, x) : synth->Height(x, z);
      ASSERT_EQ(std::bit_cast<uint32_t>(land->GridHeight(x, z, cache.GetRef())), std::bit_cast<uint32_t>(expected))
          << x << "," << z;
      ASSERT_EQ(std::bit_cast<uint32_t>(land->GridHeight(x, z, nullptr)), std::bit_cast<uint32_t>(expected));
      if (cache->Contains(x, z)) cached++;
    }
  }
  EXPECT_GT(cached, 0);
  // Beyond the edge the synthesised ground is not the flat edge continuation.
  EXPECT_NE(land->GridHeight(-40, 10, cache.GetRef()), land->VertexHeight(10, 0));
}

}  // namespace

// A ray cast down beyond the grid meets the synthesised ground there, not the edge continued.
TEST_F(TerrainCacheTest, GroundRaysBeyondTheGridMeetTheSynthesisedTerrain) {
  auto land = Load("Beyond");
  ASSERT_NE(land->GetTerrainSynth(), nullptr);
  const float spacing = land->GetTerrainVertexSpacing();
  // The edge-continued terrain off the grid's low corner would be the corner's height.
  const float corner = land->VertexHeight(0, 0);
  bool checked = false;
  for (int p : {-10, -40, -100, -250, -600}) {
    float lowest = 1e30f, highest = -1e30f;
    for (int dz = 0; dz <= 1; dz++) {
      for (int dx = 0; dx <= 1; dx++) {
        const float h = land->GridHeight(p + dx, p + dz, nullptr);
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
      }
    }
    if (lowest - corner < 1.0f && corner - highest < 1.0f) continue;
    const Vector3 start((float(p) + 0.5f) * spacing, std::max(highest, corner) + 100.0f, (float(p) + 0.5f) * spacing);
    Vector3 hit;
    const float d = land->IntersectWithGround(&hit, start, Vector3(0.0f, -1.0f, 0.0f), 0.0f, 1000.0f);
    EXPECT_GE(hit.y, lowest - 0.01f) << p;
    EXPECT_LE(hit.y, highest + 0.01f) << p;
    EXPECT_NEAR(d, start.y - hit.y, 0.01f) << p;
    checked = true;
  }
  EXPECT_TRUE(checked) << "no point of the fixture's synthesised ground lies off the edge height";
}
