// The land cache: its capacities, the levels it prepares for a distance, the recently-used
// order with eviction, the prefetch rings around the camera and the segment walk's order.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "app/startup_options.hpp"
#include "tests/terrain/land_layout_fixture.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_cache_water.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_world_link.hpp"
#include "terrain/water_segment.hpp"

namespace {

// 64 x 64 land squares of 50 m over as many terrain squares, in segments of 4 squares (three
// levels).
class LandCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(land.Init(64, 64, 64, 64, 50.0f));
    land.ResetAfterInit();
    land_layout_test::UseEightCellWaterSegments(land);
    land.SetSegmentLayout(4, 0);
  }
  LandCache& Cache() { return land.GetLandCache(); }
  std::vector<int> BuiltLevels(const LandCellRect& rect) {
    std::vector<int> levels;
    if (LandSegment* s = Cache().FindLandSegment(rect)) {
      for (int k = 0; k < LandSegment::kLevels; k++) {
        if (s->Level(k).IsBuilt()) levels.push_back(k);
      }
    }
    return levels;
  }

  Landscape land{nullptr, nullptr};
};

TEST_F(LandCacheTest, CapacityFollowsTheDrawingDistanceWithItsFloorAndTheFramesNeed) {
  land.SetSegmentLayout(8, 0);
  struct Case {
    float drawDistance;
    int landAtLeast;
    int land;
    int water;
  };
  // Segments of 400 m: k = round(1800 / 400 + 0.5) = 5, 3 x 11^2 = 363; water segments of
  // 8 x 50 m alike. A short distance keeps the floor 3 x 50; a frame needing more raises it.
  const Case cases[] = {{1800.0f, 0, 363, 363}, {100.0f, 0, 150, 150}, {100.0f, 400, 400, 150}};
  for (const Case& c : cases) {
    Cache().SetCapacities(c.drawDistance, c.landAtLeast, 0);
    EXPECT_EQ(Cache().LandCapacity(), c.land) << c.drawDistance;
    EXPECT_EQ(Cache().WaterCapacity(), c.water) << c.drawDistance;
  }
}

TEST_F(LandCacheTest, ThePairPreparesTheLevelDrawnAndTheNextCoarser) {
  // Three levels and no bias: L = log2 d - 9, so d = 2^(L + 9) metres beyond the segment.
  struct Case {
    float levelValue;
    std::vector<int> built;
  };
  const Case cases[] = {{2.3f, {2}}, {0.7f, {0, 1}}, {0.2f, {0, 1}}, {-2.0f, {0}}, {3.0f, {2}}};
  int column = 0;
  for (const Case& c : cases) {
    const int x = 4 * column++;
    const LandCellRect rect{x, 0, x + 4, 4};
    const float d = std::exp2(c.levelValue + 9.0f);
    const Vector3 camera(static_cast<float>(x + 2) * 50.0f, 0.0f, 200.0f + d);
    ASSERT_NEAR(Cache().LevelValue(land.DistanceToCellRect(camera, 1.0f, rect)), c.levelValue, 1e-4f);
    Cache().GetSegmentPair(x, 0, camera, 1000.0f);
    EXPECT_EQ(BuiltLevels(rect), c.built) << c.levelValue;
  }
}

TEST_F(LandCacheTest, AFoundSegmentIsCompletedInPlaceAndTheOldestIsEvicted) {
  Cache().SetCapacities(100.0f);
  ASSERT_EQ(Cache().LandCapacity(), 150);
  std::vector<LandCellRect> rects;
  for (int i = 0; i < 150; i++) rects.push_back({(i % 16) * 4, (i / 16) * 4, (i % 16) * 4 + 4, (i / 16) * 4 + 4});
  for (const LandCellRect& r : rects) Cache().GetSegment(r, 0);
  ASSERT_EQ(Cache().LandSegments(), 150);
  // The oldest, asked at another level: the same segment gains the level, nothing goes.
  LandSegment* first = Cache().FindLandSegment(rects[0]);
  Ref<LandSegment> again = Cache().GetSegment(rects[0], 1);
  EXPECT_EQ(again.GetRef(), first);
  EXPECT_EQ(BuiltLevels(rects[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(Cache().LandSegments(), 150);
  EXPECT_EQ(Cache().OldestLandSegment(), Cache().FindLandSegment(rects[1]));
  // A new segment at capacity evicts the oldest: now the second, not the one just used.
  Cache().GetSegment({0, 40, 4, 44}, 0);
  EXPECT_EQ(Cache().LandSegments(), 150);
  EXPECT_EQ(Cache().FindLandSegment(rects[1]), nullptr);
  EXPECT_EQ(Cache().FindLandSegment(rects[0]), first);
  // The evicted segment stays alive while a caller holds it.
  EXPECT_EQ(again->RefCounter(), 3);
}

TEST_F(LandCacheTest, PrefetchWalksTwoRingsAroundTheCamerasSegment) {
  // A short drawing distance gives r below 2, so two rings: 1 + 8 + 16 cells.
  const Vector3 camera(32.0f * 50.0f + 10.0f, 0.0f, 32.0f * 50.0f + 10.0f);
  EXPECT_EQ(Cache().Prefetch(camera, 100.0f, 1000.0f), 25);
  EXPECT_EQ(Cache().LandSegments(), 25);
  for (int i = -2; i <= 2; i++) {
    for (int j = -2; j <= 2; j++) {
      const int x = 32 + 4 * i, z = 32 + 4 * j;
      EXPECT_NE(Cache().FindLandSegment({x, z, x + 4, z + 4}), nullptr) << x << "," << z;
    }
  }
  // The nearest segment came first, so it is the oldest.
  EXPECT_EQ(Cache().OldestLandSegment(), Cache().FindLandSegment({32, 32, 36, 36}));
}

TEST_F(LandCacheTest, PreloadAroundPrefetchesTheTerrainAndWaterGridsExceptOnADedicatedServer) {
  const Vector3 camera(32.0f * 50.0f + 10.0f, 0.0f, 32.0f * 50.0f + 10.0f);
  const bool dedicated = GStartupOptions.DedicatedServer;
  GStartupOptions.DedicatedServer = true;
  land.PreloadAround(camera, 100.0f, 1000.0f, 200.0f);
  EXPECT_EQ(Cache().LandSegments(), 0);
  for (int level = 0; level < 4; level++) EXPECT_TRUE(land.WaterCache().grids[level].IsNull()) << level;
  GStartupOptions.DedicatedServer = false;
  land.PreloadAround(camera, 100.0f, 1000.0f, 200.0f);
  GStartupOptions.DedicatedServer = dedicated;
  EXPECT_EQ(Cache().LandSegments(), 25);
  for (int level = 0; level < 4; level++) EXPECT_TRUE(land.WaterCache().grids[level].NotNull()) << level;
}

// The view settings a world would give: a wanted terrain grid and a view distance.
class ViewSettingsLink : public LandscapeWorldLink {
public:
  float WantedTerrainGrid() const override { return grid; }
  float ViewDistance() const override { return view; }
  float grid = 0.0f;
  float view = 900.0f;
};

TEST_F(LandCacheTest, TheTerrainDetailFollowsTheViewSettingsAndItsChangeEmptiesTheCache) {
  const Vector3 camera(32.0f * 50.0f + 10.0f, 0.0f, 32.0f * 50.0f + 10.0f);
  ViewSettingsLink link;
  land.SetWorldLink(&link);
  struct Step {
    const char* what;
    float grid, view;
    bool changed;
    float bias;
  };
  const Step steps[] = {
      {"no world: the detail stays", 0.0f, 900.0f, false, 0.0f},
      {"the wanted grid is the terrain's", 50.0f, 6000.0f, true, std::log2(0.8f)},
      {"the same settings again", 50.0f, 6000.0f, false, std::log2(0.8f)},
      {"no finer than a sixtieth of the view", 25.0f, 900.0f, true, std::log2(0.8f * 15.0f / 50.0f)},
  };
  for (const Step& s : steps) {
    link.grid = s.grid;
    link.view = s.view;
    Cache().Prefetch(camera, 100.0f, 1000.0f);
    ASSERT_EQ(Cache().LandSegments(), 25) << s.what;
    EXPECT_EQ(land.UpdateTerrainLodBias(), s.changed) << s.what;
    EXPECT_FLOAT_EQ(land.GetTerrainLodBias(), s.bias) << s.what;
    EXPECT_EQ(Cache().LandSegments(), s.changed ? 0 : 25) << s.what;
  }
  // A new grid size re-evaluates the bias against the new terrain grid.
  link.grid = 20.0f;
  link.view = 6000.0f;
  land.SetGridSize(25.0f);
  EXPECT_FLOAT_EQ(land.GetTerrainLodBias(), std::log2(0.8f * 20.0f / 25.0f));
  // New dimensions and a world configuration leave no segment of the old world.
  Cache().Prefetch(camera, 100.0f, 1000.0f);
  ASSERT_GT(Cache().LandSegments(), 0);
  ASSERT_TRUE(land.Init(64, 64, 64, 64, 50.0f));
  EXPECT_EQ(Cache().LandSegments(), 0);
  land.ResetAfterInit();
  Cache().Prefetch(camera, 100.0f, 1000.0f);
  ASSERT_GT(Cache().LandSegments(), 0);
  land.LoadWorldConfig(nullptr);
  EXPECT_EQ(Cache().LandSegments(), 0);
  land.SetWorldLink(nullptr);
}

// Water segments of 8 cells beyond a view distance of 3,000 m, else of 4 (4 after construction:
// the configuration lays the cache out for the default 900 m). A new size drops the water
// segments and meshes, keeps the land segments of the same layout and measures the water cells
// again at the new size.
TEST_F(LandCacheTest, TheWaterSegmentSizeFollowsTheViewDistance) {
  {
    Landscape fresh(nullptr, nullptr);
    EXPECT_EQ(fresh.GetLandCache().WaterSegmentSize(), 4);
    EXPECT_EQ(fresh.GetLandCache().WaterCapacity(), 363);  // 3 x 11^2 for 900 m in 200 m segments
  }
  EXPECT_EQ(Cache().WaterSegmentSize(), 8);
  ViewSettingsLink link;
  land.SetWorldLink(&link);
  // Every view distance below lays the land out in segments of 8 squares.
  link.view = 3001.0f;
  land.UpdateSegmentSize(false);
  ASSERT_EQ(Cache().SegmentSize(), 8);
  struct Step {
    float view;
    int size;
    bool dropped;
  };
  const Step steps[] = {{3001.0f, 8, false}, {3000.0f, 4, true}, {900.0f, 4, false}, {3500.0f, 8, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.view);
    const int before = Cache().WaterSegmentSize();
    Cache().GetSegment({0, 0, 8, 8}, 0);
    Cache().GetWaterSegment(land, {0, 0, before, before});
    land.BuildWaterMesh(0);
    // Cleared cells read 0 m; measured ones the ground's -5 m.
    land.RebuildWaterCells(true);
    link.view = s.view;
    land.UpdateSegmentSize(false);
    EXPECT_EQ(Cache().WaterSegmentSize(), s.size);
    EXPECT_EQ(Cache().LandSegments(), 1);
    EXPECT_EQ(Cache().WaterSegments(), s.dropped ? 0 : 1);
    EXPECT_EQ(land.WaterCache().grids[0].IsNull(), s.dropped);
    EXPECT_EQ(land.WaterCellsPerSide(), 64 / s.size);
    EXPECT_EQ(land.WaterCellLowestGround(0, 0), s.dropped ? -5.0f : 0.0f);
  }
  land.SetWorldLink(nullptr);
}

TEST_F(LandCacheTest, MemoryOnDemandTakesLandOnlyWhileTheWaterListIsShorter) {
  Cache().GetSegment({0, 0, 4, 4}, 0);
  Cache().GetSegment({4, 0, 8, 4}, 0);
  Cache().GetWaterSegment(land, {0, 0, 4, 4});
  // Two land, one water: the oldest land segment (4 x 4 x 36 + 2392 bytes); then one each: the
  // water goes; then the last land segment; then nothing.
  EXPECT_EQ(Cache().FreeOneItem(), 2968u);
  EXPECT_EQ(Cache().FindLandSegment({0, 0, 4, 4}), nullptr);
  EXPECT_EQ(Cache().FreeOneItem(), 1344u);
  EXPECT_EQ(Cache().WaterSegments(), 0);
  EXPECT_EQ(Cache().FreeOneItem(), 2968u);
  EXPECT_EQ(Cache().FreeOneItem(), 0u);
}

TEST(SegmentWalk, VisitsTheSegmentsNearestTheCameraFirst) {
  using Order = std::vector<std::pair<int, int>>;
  struct Case {
    float dx, dz;
    Order order;
  };
  const LandCellRect rect{0, 0, 16, 16};
  const Case cases[] = {
      // Towards -x and slightly +z: columns from the high x edge down, each from z0 up.
      {-1.0f, 0.1f, {{8, 0}, {8, 8}, {0, 0}, {0, 8}}},
      // Mostly +z: rows from z0 up, each from x0 up.
      {0.1f, 1.0f, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}},
      // Mostly -z and -x: rows from the high z edge, each from the high x edge.
      {-0.2f, -1.0f, {{8, 8}, {0, 8}, {8, 0}, {0, 0}}},
  };
  AutoArray<SegmentOrigin> walk;
  for (const Case& c : cases) {
    SegmentWalk(rect, 8, c.dx, c.dz, walk);
    Order order;
    for (const SegmentOrigin& o : walk) order.emplace_back(o.x, o.z);
    EXPECT_EQ(order, c.order) << c.dx << "," << c.dz;
  }
  SegmentWalk(LandCellRect{8, 0, 8, 16}, 8, 1.0f, 0.0f, walk);
  EXPECT_EQ(walk.Size(), 0);
  SegmentWalk(rect, 0, 1.0f, 0.0f, walk);
  EXPECT_EQ(walk.Size(), 0);
}

}  // namespace
