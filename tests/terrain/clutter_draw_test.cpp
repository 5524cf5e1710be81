// Drawing the clutter and the rain splashes: batches of 128 in one "grass" command buffer per
// land square, the levels a level bias leaves, splashes only near the camera in rain, and the
// terrain passes that draw both.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/threads/micro_jobs.hpp"
#include "d3d9/engine_recording.hpp"
#include "render/draw_lists.hpp"
#include "terrain/land_segments.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace {

using clutter_test::ClutterModel;
using clutter_test::ClutterWorld;
using clutter_test::TestClutterServices;

// The names the command buffers are submitted under, by job number.
class GrassNamingEngine : public EngineRecording {
public:
  void SubmitCommandBuffer(int context, int order, const char* name) override {
    {
      std::lock_guard<std::mutex> lock(namesLock);
      names.emplace_back(order, name);
    }
    EngineRecording::SubmitCommandBuffer(context, order, name);
  }
  std::mutex namesLock;
  std::vector<std::pair<int, std::string>> names;
};

// One type on every 1 m cell of the grass: with the mask's first texel column grass and the
// rest rock, land square (0, z) holds 200 instances (x below 10 m) and the others none.
std::string ClutterDenseWorld(const char* model) {
  return std::string(R"(
class CfgSurfaces { class GrassSurf { files = "grass_*"; character = "AllChar"; }; class RockSurf { files = "rock_*"; }; };
class CfgSurfaceCharacters { class AllChar { probability[] = {1}; names[] = {"Dense"}; }; };
class CfgWorlds { class DefaultWorld { clutterGrid = 1; clutterDist = 40;
  class Clutter { class Dense { model = ")") + model + R"("; scaleMin = 1; scaleMax = 1; }; };
  class Rain { raindrop = "clutter\drop.t3d"; }; }; };
)";
}

class ClutterDrawTest : public ClutterWorld {};

TEST_F(ClutterDrawTest, TwoHundredInstancesDrawAsBatchesOf128And72InTheirGrassBuffer) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense.t3d", 1.0f);
  UseConfig(ClutterDenseWorld("clutter\\dense.t3d"));
  GrassNamingEngine engine;
  MakeWorld(&engine, 1);
  TestClutterServices scene;
  // In the middle of the grass of land square (0, 0): all of its 200 instances lie within
  // 12 m, nearer than the shortest visibility range (20 m).
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  land_->PrepareClutter(scene.View());
  ASSERT_TRUE(land_->GetClutterCache().ready);
  const GroundClutterCacheItem* a = land_->GetClutterCache().GridItem(0, 0);
  const GroundClutterCacheItem* b = land_->GetClutterCache().GridItem(0, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->InstanceCount() + b->InstanceCount(), 200);
  engine.ClearCalls();
  land_->DrawClutter(scene.View(), 1000.0f);
  // Front to back along z: land square (0, 0) is job 0.
  ASSERT_FALSE(scene.batches.empty());
  EXPECT_EQ(scene.batches[0].count, 128);
  ASSERT_GE(scene.batches.size(), 2u);
  EXPECT_EQ(scene.batches[1].count, 72);
  EXPECT_EQ(scene.batches[0].context, 0);
  // One buffer per land square in view (3 x 3 within 40 m), each submitted as "grass"; the engine replays them in
  // job order, so the first two instanced draws are job 0's.
  ASSERT_EQ(engine.names.size(), 9u);
  for (const auto& [order, name] : engine.names) EXPECT_EQ(name, "grass") << order;
  std::vector<std::string> draws;
  for (const std::string& c : engine.Calls())
    if (c.rfind("instances", 0) == 0) draws.push_back(c);
  ASSERT_GE(draws.size(), 2u);
  EXPECT_NE(draws[0].find("count=128"), std::string::npos) << draws[0];
  EXPECT_NE(draws[1].find("count=72"), std::string::npos) << draws[1];
  EXPECT_EQ(engine.StartedBuffers(), std::vector<int>{1});
  // Alpha: 1 - fade for fading instances, 1 for the near ones.
  for (float alpha : scene.batches[0].alphas) {
    EXPECT_GT(alpha, 0.0f);
    EXPECT_LE(alpha, 1.0f);
  }
}

// Before the jobs run, each land square asks the streaming for the levels its jobs will draw:
// only for the types of its terrain squares in view, from the level its distance chooses on.
TEST_F(ClutterDrawTest, LandSquaresRequestTheLevelsOfTheirTypesInView) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense4.t3d", 1.0f, 4);
  UseConfig(ClutterDenseWorld("clutter\\dense4.t3d"));
  GrassNamingEngine engine;
  MakeWorld(&engine, 1);
  class RequestScene : public TestClutterServices {
  public:
    int SphereClip(const Scene&, const Vector3&, float) const override { return clip; }
    void RequestLevel(const Scene&, LODShape* model, int level) const override {
      std::lock_guard<std::mutex> lock(mutex);
      requests.emplace_back(model, level);
    }
    int clip = 0;
    mutable std::vector<std::pair<const LODShape*, int>> requests;
  } scene;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  land_->PrepareClutter(scene.View());
  ASSERT_TRUE(land_->GetClutterCache().ready);
  // Nine land squares in view, three of them (x = 0) with grass. With the full detail (no level
  // bias) the thresholds are far below the squared distances of the land squares: each asks for
  // its coarsest level, the nearest (the camera's own, at distance 0) for all four.
  land_->DrawClutter(scene.View(), 1000.0f);
  ASSERT_EQ(engine.names.size(), 9u);
  int perLevel[4] = {};
  for (const auto& [model, level] : scene.requests) {
    EXPECT_EQ(model, dense.GetRef());
    ASSERT_GE(level, 0);
    ASSERT_LT(level, 4);
    perLevel[level]++;
  }
  EXPECT_EQ(perLevel[0], 1);
  EXPECT_EQ(perLevel[3], 3);
  // Nothing in view: no requests, although the jobs still run.
  scene.requests.clear();
  scene.clip = 2;
  land_->DrawClutter(scene.View(), 1000.0f);
  EXPECT_TRUE(scene.requests.empty());
  EXPECT_EQ(engine.names.size(), 18u);
}

TEST_F(ClutterDrawTest, JobsRunOnTheMicroJobPoolToo) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense.t3d", 1.0f);
  UseConfig(ClutterDenseWorld("clutter\\dense.t3d"));
  GrassNamingEngine engine;
  MakeWorld(&engine, 1);
  MicroJobManager pool;
  ASSERT_EQ(pool.CreateThreads(2), 2);
  class PoolScene : public TestClutterServices {
  public:
    bool ThreadedDrawing() const override { return true; }
    MicroJobManager* DrawJobPool() const override { return pool; }
    MicroJobManager* pool = nullptr;
  } scene;
  scene.pool = &pool;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  land_->PrepareClutter(scene.View());
  land_->DrawClutter(scene.View(), 1000.0f);
  pool.Stop();
  int drawn = 0;
  for (const auto& batch : scene.batches) drawn += batch.count;
  EXPECT_GE(drawn, 200);
  EXPECT_EQ(engine.names.size(), 9u);
  EXPECT_EQ(engine.StartedBuffers(), std::vector<int>{3});
}

TEST_F(ClutterDrawTest, ALevelBiasBeyondTheLevelsLeavesTheCoarsest) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense2.t3d", 1.0f, 2);
  UseConfig(ClutterDenseWorld("clutter\\dense2.t3d"));
  GrassNamingEngine engine;
  MakeWorld(&engine, 1);
  TestClutterServices scene;
  scene.complexity = 100000.0f;  // level bias 3
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  land_->PrepareClutter(scene.View());
  EXPECT_EQ(land_->GetClutterCache().levelBias, 3);
  land_->DrawClutter(scene.View(), 1000.0f);
  ASSERT_FALSE(scene.batches.empty());
  for (const auto& batch : scene.batches) EXPECT_EQ(batch.level, 1);
}

TEST_F(ClutterDrawTest, TheDistanceLimitAndAnUnpreparedCacheDrawNothing) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense.t3d", 1.0f);
  UseConfig(ClutterDenseWorld("clutter\\dense.t3d"));
  MakeWorld(nullptr, 1);
  TestClutterServices scene;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  land_->DrawClutter(scene.View(), 1000.0f);  // not prepared this frame
  EXPECT_TRUE(scene.batches.empty());
  land_->PrepareClutter(scene.View());
  land_->DrawClutter(scene.View(), 3.0f);
  for (const auto& batch : scene.batches) {
    for (const Vector3& p : batch.positions) {
      const Vector3 d = p - scene.camera;
      EXPECT_LT(d.Size(), 3.0f + 1.0f);  // the model's bounding centre is at most 1 m up
    }
  }
}

TEST_F(ClutterDrawTest, RainSplashesOnlyInRainAndNearTheCamera) {
  UseConfig(ClutterDenseWorld("clutter\\tuft.t3d"));
  MakeWorld();
  TestClutterServices scene;
  scene.camera = Vector3(33.0f, 1.7f, 47.0f);
  land_->rain = 0.06f;  // x 0.8 = 0.048: none
  land_->DrawRain(scene.View());
  EXPECT_TRUE(scene.batches.empty());
  land_->rain = 1.0f;
  for (int32_t t : {1000, 1250, 4000}) {
    scene.time = t;
    scene.batches.clear();
    land_->DrawRain(scene.View());
    ASSERT_EQ(scene.batches.size(), 1u) << t;
    const auto& batch = scene.batches[0];
    EXPECT_EQ(batch.context, -1);
    EXPECT_GT(batch.count, 10);
    for (size_t i = 0; i < batch.positions.size(); i++) {
      const Vector3 d = batch.positions[i] - scene.camera;
      EXPECT_LT(d.Size(), 10.0f);
      EXPECT_NEAR(batch.positions[i].y, 0.001f, 1e-6f);  // on the flat ground
      EXPECT_GE(batch.alphas[i], 0.01f);
      EXPECT_LE(batch.alphas[i], 0.8f);
      // Standing up on the flat ground, the model scaled alike on every axis by 3 x its size
      // (a size from 0.5 to 1; the axes are normalised by the fast inverse square root).
      const Matrix3& o = batch.orientations[i];
      const float scale = o.Up().Size();
      EXPECT_GE(scale, 1.5f - 1e-4f);
      EXPECT_LE(scale, 3.0f + 1e-4f);
      EXPECT_NEAR(o.Aside().Size(), scale, 5e-3f * scale);
      EXPECT_NEAR(o.Direction().Size(), scale, 5e-3f * scale);
      EXPECT_NEAR(o.Up().y, scale, 5e-3f * scale);
    }
  }
}

// An engine that replays the landscape's recording or not, and that takes a recording or not.
class ReplayingEngine : public GrassNamingEngine {
public:
  bool CopyCommandBuffer(const void* range, bool flag) override {
    GrassNamingEngine::CopyCommandBuffer(range, flag);
    return replays;
  }
  bool BeginCommandBuffer(const void* range, bool flag) override { return records; }
  bool replays = false;
  bool records = true;
};

TEST_F(ClutterDrawTest, TheTerrainPassesDrawTheClutterUnlessReplayedAndTheRainAfterTheSea) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense.t3d", 1.0f);
  UseConfig(ClutterDenseWorld("clutter\\dense.t3d"));
  ReplayingEngine engine;
  MakeWorld(&engine, 1);
  land_->rain = 1.0f;
  TestClutterServices scene;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  SceneDrawLists lists;
  const LandCellRect none{};
  struct Case {
    bool replays;
    bool clutter;
  };
  // Drawing alone prepares nothing: the scene's pass preparation does.
  land_->DrawTerrainPasses(lists, none, scene.View(), none, none, 0.0f, 0);
  for (const auto& batch : scene.batches) EXPECT_LT(batch.context, 0);
  land_->SetShadowPassRange(scene.View(), -1, 0, 0.0f, 100.0f);
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    engine.replays = c.replays;
    scene.batches.clear();
    land_->DrawTerrainPasses(lists, none, scene.View(), none, none, 0.0f, 0);
    ASSERT_FALSE(scene.batches.empty()) << c.replays;
    int clutter = 0;
    for (const auto& batch : scene.batches) {
      if (batch.context >= 0) clutter += batch.count;
    }
    EXPECT_EQ(clutter >= 200, c.clutter) << c.replays;
    EXPECT_EQ(clutter == 0, !c.clutter) << c.replays;
    // The rain splashes come last, on the immediate context.
    EXPECT_EQ(scene.batches.back().context, -1) << c.replays;
    EXPECT_GT(scene.batches.back().count, 10) << c.replays;
  }
  // The depth step draws the clutter into the landscape's recording only when the engine takes one.
  for (const bool records : {true, false}) {
    engine.records = records;
    scene.batches.clear();
    LandCellRect out;
    land_->DrawTerrainDepth(out, scene.View(), lists, false);
    EXPECT_EQ(scene.batches.empty(), !records) << records;
  }
}

// The scene's pass preparation prepares the frame's clutter unless the switch keeps it from
// doing so, and hands the shadow range and distance to an engine with shadow buffers.
class ShadowRangeEngine : public GrassNamingEngine {
public:
  bool ShadowBuffersEnabled() const override { return buffers; }
  void PrepareShadowCascade(float nearDistance, int cascade, float farDistance) override {
    calls.push_back({nearDistance, float(cascade), farDistance});
  }
  bool buffers = true;
  std::vector<std::array<float, 3>> calls;
};

TEST_F(ClutterDrawTest, ThePassPreparationPreparesTheClutterAndTheShadowRange) {
  Ref<LODShapeWithShadow> dense = ClutterModel("clutter\\dense.t3d", 1.0f);
  UseConfig(ClutterDenseWorld("clutter\\dense.t3d"));
  ShadowRangeEngine engine;
  MakeWorld(&engine, 1);
  TestClutterServices scene;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  GClutterPreparationOff = true;
  land_->SetShadowPassRange(scene.View(), -1, 0, 12.0f, 100.0f);
  GClutterPreparationOff = false;
  EXPECT_FALSE(land_->GetClutterCache().ready);
  ASSERT_EQ(engine.calls.size(), 1u);
  EXPECT_EQ(engine.calls[0], (std::array<float, 3>{12.0f, 0.0f, 100.0f}));
  engine.buffers = false;
  land_->SetShadowPassRange(scene.View(), -1, 0, 12.0f, 100.0f);
  EXPECT_TRUE(land_->GetClutterCache().ready);
  EXPECT_EQ(engine.calls.size(), 1u);
}

}  // namespace
