// The scene's quality settings: the levels in steps of 256 and back, the suggested terrain grid,
// the LOD distance factors, the clamps and the profile keys.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"
#include "render/scene.hpp"
#include "core/files/file_server_async.hpp"
#include "tests/render/scene_fixture.hpp"

namespace {

using scene_test::SceneTest;
using scene_test::TestWorldLink;

TEST_F(SceneTest, QualityLevelsSetAllFiveSettings) {
  LoadMainConfig("class CfgDefaultSettings { defaultVisibility = 1000; defaultTerrainGrid = 10; };");
  Scene scene(&engine_);
  EXPECT_EQ(scene.GetDefaultVisibility(), 1000.0f);
  EXPECT_EQ(scene.GetDefaultTerrainGrid(), 10.0f);
  struct Case {
    int level;
    float view, grid;
    int shading, shadow;
    float complexity;
    int engineShadow;
  };
  const Case cases[] = {
      {-300, 625.0f, 20.0f, 0, 0, 150000.0f, 0}, {0, 625.0f, 20.0f, 0, 0, 150000.0f, 0},
      {255, 625.0f, 20.0f, 0, 0, 150000.0f, 0},  {256, 750.0f, 10.0f, 3, 3, 200000.0f, 1},
      {511, 750.0f, 10.0f, 3, 3, 200000.0f, 1},  {512, 1000.0f, 10.0f, 7, 3, 300000.0f, 1},
      {767, 1000.0f, 10.0f, 7, 3, 300000.0f, 1}, {768, 1500.0f, 10.0f, 10, 3, 300000.0f, 1},
      {1023, 1500.0f, 10.0f, 10, 3, 300000.0f, 1}, {1024, 2250.0f, 10.0f, 100, 3, 500000.0f, 1},
      {2000, 2250.0f, 10.0f, 100, 3, 500000.0f, 1},
  };
  for (const Case& c : cases) {
    scene.SetQualityLevel(c.level);
    EXPECT_EQ(scene.GetViewDistance(), c.view) << c.level;
    EXPECT_EQ(scene.GetTerrainGrid(), c.grid) << c.level;
    EXPECT_EQ(scene.GetShadingQuality(), c.shading) << c.level;
    EXPECT_EQ(scene.GetShadowQuality(), c.shadow) << c.level;
    EXPECT_EQ(scene.GetSceneComplexity(), c.complexity) << c.level;
    EXPECT_EQ(engine_.shadowLevel, c.engineShadow) << c.level;
  }
}

TEST_F(SceneTest, GetQualityLevelIsTheLowestLevelCoveringTheSettings) {
  Scene scene(&engine_);
  // With the defaults 900 and 12.5 the levels come back, except the top one: its complexity
  // and shading reach past it.
  const int levels[][2] = {{0, 0}, {256, 256}, {512, 512}, {768, 768}, {1024, 1280}};
  for (const auto& l : levels) {
    scene.SetQualityLevel(l[0]);
    EXPECT_EQ(scene.GetQualityLevel(), l[1]) << l[0];
  }
  // Settings above their level raise it one by one.
  scene.SetQualityLevel(512);
  scene.SetViewDistance(3600.0f);  // 4 x the default visibility
  EXPECT_EQ(scene.GetQualityLevel(), 5 * 256);
  scene.SetQualityLevel(512);
  scene.SetTerrainGrid(3.125f);  // two halvings of 12.5
  EXPECT_EQ(scene.GetQualityLevel(), 4 * 256);
  scene.SetQualityLevel(0);
  scene.SetShadowQuality(4);
  EXPECT_EQ(scene.GetQualityLevel(), 4 * 256);
  scene.SetQualityLevel(0);
  scene.SetShadingQuality(10.0f);
  EXPECT_EQ(scene.GetQualityLevel(), 3 * 256);
  scene.SetQualityLevel(0);
  scene.SetSceneComplexity(900000.0f);
  EXPECT_EQ(scene.GetQualityLevel(), 5 * 256);
}

TEST_F(SceneTest, SettersClampTruncateAndTellTheEngineAndTheWorld) {
  Scene* published = nullptr;
  TestWorldLink link(published);
  Scene scene(&engine_);
  published = &scene;
  scene.SetWorldLink(&link);
  scene.SetTerrainGrid(0.2f);
  EXPECT_EQ(scene.GetTerrainGrid(), 0.5f);
  scene.SetTerrainGrid(150.0f);
  EXPECT_EQ(scene.GetTerrainGrid(), 100.0f);
  scene.SetTerrainGrid(std::nanf(""));
  EXPECT_EQ(scene.GetTerrainGrid(), 0.5f);
  EXPECT_EQ(link.viewUpdates, 3);
  scene.SetViewDistance(2000.0f);
  EXPECT_EQ(link.viewUpdates, 4);
  scene.SetShadowQuality(2);
  EXPECT_EQ(engine_.shadowLevel, 0);
  scene.SetShadowQuality(4);
  EXPECT_EQ(engine_.shadowLevel, 2);
  EXPECT_EQ(link.distanceUpdates, 2);
  scene.SetShadingQuality(7.9f);
  EXPECT_EQ(scene.GetShadingQuality(), 7);
  scene.SetShadingQuality(-2.5f);
  EXPECT_EQ(scene.GetShadingQuality(), -2);
  scene.SetWorldLink(nullptr);
}

TEST_F(SceneTest, LodDistanceFactorsFollowTheComplexity) {
  Scene scene(&engine_);
  struct Case {
    float complexity, nearFactor, middle, farFactor;
  };
  const Case cases[] = {
      {300000.0f, 1.8257419f, 2.1435469f, 5.8884366f},  // 3.33^0.5, 4^0.55, 10^0.77
      {3000000.0f, 1.0f, 1.0f, 1.0f},                   // 0.58 and 0.60 raised to 1
      {100000.0f, 2.0f, 3.9223802f, 13.720924f},        // 10^0.5 cut to 2, 12^0.55, 30^0.77
      {10000.0f, 2.0f, 4.0f, 80.794792f},               // 120^0.55 cut to 4, 300^0.77
  };
  for (const Case& c : cases) {
    scene.SetSceneComplexity(c.complexity);
    EXPECT_NEAR(scene.GetLODNearFactor(), c.nearFactor, 1e-4f) << c.complexity;
    EXPECT_NEAR(scene.GetLODMiddleFactor(), c.middle, 1e-4f) << c.complexity;
    EXPECT_NEAR(scene.GetLODFarFactor(), c.farFactor, c.farFactor * 1e-5f) << c.complexity;
  }
}

TEST_F(SceneTest, SuggestTerrainGridIsTheFinestThePerformanceAndMemoryAllow) {
  Scene scene(&engine_);
  struct Case {
    float performance;
    uint64_t memory;
    float view;
    float grid;
  };
  const uint64_t kGiB = 1ull << 30;
  // At 900 m: e = 20736 for 3.125 m (P >= 64, M >= 16.6 MB), 6220.8 for 6.25 m (P >= 19.2).
  const Case cases[] = {
      {1000.0f, kGiB, 900.0f, 3.125f},
      {129.0f, kGiB, 900.0f, 3.125f},
      {127.0f, kGiB, 900.0f, 6.25f},
      {100.0f, kGiB, 900.0f, 6.25f},
      {20.0f, kGiB, 900.0f, 12.5f},          // 6.25 m needs P >= 19.2, 12.5 m P >= 6.4
      {10.0f, kGiB, 900.0f, 25.0f},          // 25 m needs P >= 2.4
      {1000.0f, 50000000ull, 900.0f, 6.25f},  // 16.5 MB: short of 16.6 MB
      {1000.0f, 0, 900.0f, 30.0f},
      {1000.0f, kGiB, 5000.0f, 6.25f},        // 3.125 m needs P >= 1651
  };
  for (const Case& c : cases) {
    GUserConfig.performanceClass = c.performance;
    MemoryLimit = c.memory;
    scene.SetViewDistance(c.view);
    EXPECT_EQ(scene.SuggestTerrainGrid(), c.grid) << c.performance << " " << c.memory << " " << c.view;
  }
}

TEST_F(SceneTest, ProfileKeysRoundTripInTheirOrder) {
  WriteProfile("viewDistance = 1650; terrainGrid = 6.25; sceneComplexity = 420000; shadingQuality = 10; "
               "shadowQuality = 4; other = 1;\n");
  {
    Scene scene(&engine_);
    EXPECT_EQ(scene.GetViewDistance(), 1650.0f);
    EXPECT_EQ(scene.GetTerrainGrid(), 6.25f);
    EXPECT_EQ(scene.GetSceneComplexity(), 420000.0f);
    EXPECT_EQ(scene.GetShadingQuality(), 10);
    EXPECT_EQ(scene.GetShadowQuality(), 4);
    EXPECT_EQ(engine_.shadowLevel, 2);
    ParamFile saved;
    scene.SaveSettings(saved);
    const char* const order[] = {"sceneComplexity", "shadingQuality", "shadowQuality", "viewDistance", "terrainGrid"};
    ASSERT_EQ(saved.GetEntryCount(), 5);
    for (int i = 0; i < 5; i++) EXPECT_STREQ(saved.GetEntry(i)->GetName().CStr(), order[i]) << i;
    scene.SetQualityLevel(256);
  }
  // Written back at destruction, the keys load again as they were left.
  Scene again(&engine_);
  EXPECT_EQ(again.GetViewDistance(), 675.0f);
  EXPECT_EQ(again.GetTerrainGrid(), 12.5f);
  EXPECT_EQ(again.GetSceneComplexity(), 200000.0f);
  EXPECT_EQ(again.GetShadingQuality(), 3);
  EXPECT_EQ(again.GetShadowQuality(), 3);
  ParamFile profile;
  ASSERT_TRUE(ReadProfile(profile));
  EXPECT_EQ(profile.FindEntry("other")->GetInt(), 1);
  EXPECT_EQ(profile.FindEntry("shadowQuality")->GetInt(), 3);
}

// As the options change them in the program: with the program's file server on its own
// thread, the scene writes its settings at its end, the engine then reads the profile again,
// adds its own keys and saves it; the next scene starts with what the player chose.
TEST_F(SceneTest, SettingsChosenInARunAreReadByTheNextAfterTheEnginesSave) {
  StartFileServer(true);
  WriteProfile("gamma = 1;\n");
  {
    Scene scene(&engine_);
    scene.SetShadowQuality(0);
    scene.SetSceneComplexity(150000.0f);
    scene.SetViewDistance(700.0f);
  }
  ParamFile engineSide;
  ASSERT_TRUE(ReadProfile(engineSide));
  engineSide.Add("TexQuality", 0);
  ASSERT_EQ(SaveParamFile(engineSide), 0);
  {
    Scene again(&engine_);
    EXPECT_EQ(again.GetShadowQuality(), 0);
    EXPECT_EQ(again.GetSceneComplexity(), 150000.0f);
    EXPECT_EQ(again.GetViewDistance(), 700.0f);
  }
  ParamFile profile;
  ASSERT_TRUE(ReadProfile(profile));
  EXPECT_TRUE(profile.FindEntry("TexQuality"));
  StopFileServer();
}

TEST_F(SceneTest, AProfileWithoutKeysKeepsTheSuggestedLevel) {
  engine_.suggested = 768;
  WriteProfile("shadingQuality = 3;\n");
  Scene scene(&engine_);
  EXPECT_EQ(scene.GetViewDistance(), 1350.0f);
  EXPECT_EQ(scene.GetSceneComplexity(), 300000.0f);
  EXPECT_EQ(scene.GetShadingQuality(), 3);
}

}  // namespace
