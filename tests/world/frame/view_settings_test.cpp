#include <gtest/gtest.h>

#include <functional>

#include "support/scoped_view_distances.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"

namespace world_test {
namespace {

TEST(ViewDistances, DerivedFromTheViewDistance) {
  struct Case {
    float view, object, detail, shadow;
  };
  const Case cases[] = {
      {700, 700, 500, 100},  // 0.33 x 700 = 231 is capped at 100
      {3000, 1736.2637f, 571.6117f, 100},
      {100, 100, 71.42857f, 33},
      {28000, 13000, 1350, 100},
      {30000, 13000, 1350, 100},
      {200, 200, 142.85714f, 66},
  };
  for (const Case& c : cases) {
    const DerivedDistances d = ComputeDerivedDistances(c.view, 6000.0f);
    EXPECT_NEAR(d.objectViewDistance, c.object, 0.01f) << c.view;
    EXPECT_NEAR(d.landscapeDetailDistance, c.detail, 0.01f) << c.view;
    EXPECT_NEAR(d.shadowDistance, c.shadow, 0.01f) << c.view;
  }
  // The scene's own shadow limit, divided by 6, caps the shadow distance.
  EXPECT_FLOAT_EQ(ComputeDerivedDistances(3000, 300).shadowDistance, 50.0f);
}

class ViewSettingsTest : public WorldTest {
protected:
  test_support::ScopedViewDistances viewDistances_;
};

TEST_F(ViewSettingsTest, OverridesAndLimits) {
  SceneViewSettings& s = world_->GetScene().ViewSettings();
  s.viewDistance = 2500;
  s.terrainGrid = 12.5f;
  s.defaultVisibility = 900;
  s.defaultTerrainGrid = 50;
  struct Case {
    int mode;
    float hard, min, view, grid;
  };
  const Case cases[] = {
      {1, 0, 0, 2500, 12.5f},
      {0, 0, 0, 900, 50},
      {1, 100, 0, 200, 12.5f},    // the lower limit applies after the override
      {1, 20000, 0, 15000, 12.5f},
      {1, 0, 3000, 3000, 12.5f},  // raised to the minimum
      {1, 800, 3000, 800, 12.5f}, // the override wins over the minimum
  };
  for (const Case& c : cases) {
    world_->SetViewDistanceHard(c.hard);
    world_->SetViewDistanceMin(c.min);
    float v = 0, grid = 0;
    world_->GetViewSettings(v, grid, c.mode);
    EXPECT_FLOAT_EQ(v, c.view) << c.mode << " " << c.hard << " " << c.min;
    EXPECT_FLOAT_EQ(grid, c.grid);
  }
}

TEST_F(ViewSettingsTest, UpdatePublishesTheDistancesAndTheGridRebuilds) {
  TestFrameLandscape land;
  FrameLandscapeScope<World> scope(*world_, &land);
  world_->GetScene().SetFog(1e6f, 1e6f);
  world_->GetScene().ViewSettings().viewDistance = 3000;
  world_->UpdateViewDistance();
  EXPECT_FLOAT_EQ(GViewDistances.viewDistance, 3000);
  EXPECT_FLOAT_EQ(GViewDistances.landscapeViewDistance, 3000);
  EXPECT_NEAR(GViewDistances.objectViewDistance, 1736.26f, 0.01f);
  EXPECT_FLOAT_EQ(GViewDistances.shadowDistance, 100);
  const int rebuilds = land.rebuilds;
  world_->SetTerrainGrid(6.25f, true);
  EXPECT_FLOAT_EQ(world_->GetTerrainGridHard(), 6.25f);
  EXPECT_GT(land.rebuilds, rebuilds);
}

TEST_F(ViewSettingsTest, TheScenesFogFollowsItsViewDistanceSetting) {
  Scene& scene = world_->GetScene();
  // A clear sky: the view distance alone limits the drawing.
  scene.SetFog(1e6f, 1e6f);
  scene.SetViewDistance(3000.0f);
  EXPECT_FLOAT_EQ(GViewDistances.viewDistance, 3000.0f);
  EXPECT_FLOAT_EQ(scene.GetDrawDistance(), 3000.0f);
  EXPECT_FLOAT_EQ(scene.GetFogEnd(), 2980.0f);
  scene.SetViewDistance(1500.0f);
  EXPECT_FLOAT_EQ(scene.GetDrawDistance(), 1500.0f);
  EXPECT_FLOAT_EQ(scene.GetFogEnd(), 1480.0f);
  // A script override reaches the fog the same way.
  world_->SetViewDistanceHard(800.0f);
  world_->UpdateViewDistance();
  EXPECT_FLOAT_EQ(scene.GetDrawDistance(), 800.0f);
  world_->SetViewDistanceHard(0.0f);
  // Dense fog ends at 280 m: shadows reach a sixth of that.
  scene.SetFog(280.0f, 280.0f);
  EXPECT_FLOAT_EQ(scene.GetFogEnd(), 280.0f);
  EXPECT_NEAR(GViewDistances.shadowDistance, 280.0f / 6.0f, 1e-4f);
}

TEST_F(ViewSettingsTest, FineTerrainGrid) {
  SceneViewSettings& s = world_->GetScene().ViewSettings();
  struct Case {
    int mode;
    float single, multi, hard;
    bool fine;
  };
  const Case cases[] = {
      {World::kModeSingle, 25, 50, 0, true},  {World::kModeSingle, 50, 25, 0, false},
      {World::kModeMultiplayer, 50, 25, 0, true}, {World::kModeSingle, 48.9f, 25, 0, true},
      {World::kModeSingle, 49, 25, 0, false},
      // A script grid of 50 makes the grid coarse whatever the settings.
      {World::kModeSingle, 3.125f, 3.125f, 50, false}, {World::kModeMultiplayer, 3.125f, 3.125f, 50, false},
      {World::kModeSingle, 100, 100, 12.5f, true},
  };
  for (const Case& c : cases) {
    world_->SetMode(c.mode);
    s.terrainGrid = c.single;
    s.defaultTerrainGrid = c.multi;
    world_->SetTerrainGrid(c.hard, false);
    EXPECT_EQ(world_->IsFineTerrainGrid(), c.fine) << c.mode << " " << c.single << " " << c.multi << " " << c.hard;
  }
}

}  // namespace
}  // namespace world_test

namespace world_test {
namespace {

// The landscape prepares its terrain around the scene camera when the script's view distance
// grows or the terrain grid is set with a refresh; a shrinking distance and a plain grid
// change leave it.
TEST_F(ViewSettingsTest, AGrowingViewDistanceOrARefreshedGridPreparesTheTerrainAroundTheCamera) {
  ASSERT_NE(world_->GetScene().GetCamera(), nullptr);
  LandCache& cache = landscape_->GetLandCache();
  world_->SetScriptViewDistance(1000.0f);
  cache.Clear();
  struct Case {
    const char* step;
    std::function<void()> run;
    bool prepared;
  };
  const Case cases[] = {
      {"grows", [&] { world_->SetScriptViewDistance(3000.0f); }, true},
      {"shrinks", [&] { world_->SetScriptViewDistance(1200.0f); }, false},
      {"grid", [&] { world_->SetTerrainGrid(25.0f, false); }, false},
      {"grid refreshed", [&] { world_->SetTerrainGrid(25.0f, true); }, true},
  };
  for (const Case& c : cases) {
    c.run();
    EXPECT_EQ(cache.LandSegments() > 0, c.prepared) << c.step;
    cache.Clear();
  }
  world_->SetScriptViewDistance(0.0f);
  world_->SetTerrainGrid(0.0f, false);
}

}  // namespace
}  // namespace world_test
