// The terrain's drawing of a frame on the recording engine: the order of its passes, the ground
// step of the depth pre-pass, the empty rectangle that starts no command buffers, and the
// segment tasks, which record the same drawing on the worker pool as at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "core/threads/micro_jobs.hpp"
#include "d3d9/engine_recording.hpp"
#include "render/draw_jobs.hpp"
#include "render/draw_lists.hpp"
#include "render/scene.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/camera.hpp"
#include "render_base/light_list.hpp"
#include "render_base/texture.hpp"
#include "tests/terrain/land_layout_fixture.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_scene_services.hpp"

namespace {

using Log = std::vector<std::string>;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The context of a line that names one ("verb context ..."), else -2.
int ContextOf(const std::string& line) {
  static const char* const kWithContext[] = {"receiveShadows", "fade",      "landShadow", "modulation", "beginObject",
                                             "beginMesh",      "section",   "endMesh",    "materialParams",
                                             "bones",          "waterData"};
  for (const char* verb : kWithContext) {
    const std::string head = std::string(verb) + " ";
    if (!StartsWith(line, head.c_str())) continue;
    int context = -2;
    std::sscanf(line.c_str() + head.size(), "%d", &context);
    return context;
  }
  return -2;
}

// A landscape of 16 x 16 squares of 50 m in segments of 4, with a gentle slope, seen from 30 m
// above its south-west part, looking north-east and a little down; threaded drawing on a pool
// of two threads or at once.
class TerrainDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    previousThreaded_ = ThreadedDrawing;
    TheEngine = &engine;
    ASSERT_TRUE(land.Init(16, 16, 16, 16, 50.0f));
    land.ResetAfterInit();
    land_layout_test::UseEightCellWaterSegments(land);
    for (int z = 0; z < 16; z++) {
      for (int x = 0; x < 16; x++) land.SetHeight(x, z, 0.5f * static_cast<float>(x + z));
    }
    land.SetSegmentLayout(4, 0);
    land.BuildSegmentHeightBounds();
    scene.Init(&engine, nullptr, "", "");
    Camera& camera = *scene.GetCamera();
    const Vector3 direction = Vector3(0.6f, -0.2f, 0.775f).Normalized();
    const Vector3 aside = Vector3(direction.z, 0.0f, -direction.x).Normalized();
    const Vector3 up(direction.y * aside.z - direction.z * aside.y, direction.z * aside.x - direction.x * aside.z,
                     direction.x * aside.y - direction.y * aside.x);
    camera.SetTransform(Matrix4P(Matrix3(aside, up, direction), Vector3(120.0f, 30.0f, 80.0f)));
    camera.SetPerspective(0.5f, 1200.0f, 0.75f, 0.56f, 1.0f, 1.0f, 1.0f);
    camera.UpdateProjection(&engine);
    pool.CreateThreads(2);
  }
  void TearDown() override {
    ThreadedDrawing = previousThreaded_;
    SetDrawJobPool(nullptr);
    pool.Stop();
    TheEngine = previousEngine_;
  }
  void Threaded(bool on) {
    ThreadedDrawing = on;
    SetDrawJobPool(on ? &pool : nullptr);
  }
  // The lines of the main context and those that name none.
  static Log MainLines(const Log& calls) {
    Log out;
    for (const std::string& c : calls) {
      if (ContextOf(c) < 0 && !StartsWith(c, "vb") && !StartsWith(c, "bones")) out.push_back(c);
    }
    return out;
  }
  // The segments' drawing: every line with a context, the context left out.
  static Log TaskLines(const Log& calls) {
    Log out;
    for (const std::string& c : calls) {
      if (ContextOf(c) == -2) continue;
      const size_t space = c.find(' ');
      const size_t next = c.find(' ', space + 1);
      out.push_back(c.substr(0, space) + " *" + (next == std::string::npos ? "" : c.substr(next)));
    }
    return out;
  }

  EngineRecording engine;
  Landscape land{&engine, nullptr};
  Scene scene{&engine};
  SceneDrawLists lists;
  MicroJobManager pool;
  Engine* previousEngine_ = nullptr;
  bool previousThreaded_ = false;
};

TEST_F(TerrainDrawing, TheFramesPassesComeInTheirOrder) {
  Threaded(true);
  const LandCellRect shadowArea{0, 0, 8, 8};
  land.DrawTerrain(lists, shadowArea, scene, 0.0f, 0);
  const Log& calls = engine.Calls();
  // The segments were drawn by tasks on the workers, between the ground's shadow switch and
  // the main context's detail fade; the sea's segments by their own tasks after its parameters.
  const int sea = static_cast<int>(std::find_if(calls.begin(), calls.end(),
                                                [](const std::string& c) { return StartsWith(c, "seaParams"); }) -
                                   calls.begin());
  int first = -1, last = -1, seaTasks = 0;
  for (int i = 0; i < static_cast<int>(calls.size()); i++) {
    if (ContextOf(calls[i]) < 0) continue;
    if (i > sea) {
      if (StartsWith(calls[i], "waterData")) seaTasks++;
      continue;
    }
    if (first < 0) first = i;
    last = i;
  }
  ASSERT_GE(first, 0) << ::testing::PrintToString(calls);
  EXPECT_GT(seaTasks, 0) << ::testing::PrintToString(calls);
  const Log expected = {
      "depthRange 0.011 0.999",
      "flushPrimitives",
      // The ground: its recorded clutter, the segments, the objects on the surface.
      "receiveShadows -1 1", "copyBuffer", "receiveShadows -1 0",
      "__fade__",
      "receiveShadows -1 1", "receiveShadows -1 0",
      // Near opaque, the sky pass at the far depth (no sky objects here), far opaque.
      "receiveShadows -1 1", "copyBuffer", "receiveShadows -1 0",
      "depthRange 1 1", "flushPrimitives", "depthRange 0.011 0.999",
      "receiveShadows -1 0", "receiveShadows -1 1", "copyBuffer", "receiveShadows -1 0",
      "flushPrimitives", "freeRenderTarget",
      // The shore passes and the sea.
      "receiveShadows -1 1", "shore", "seaParams 0 -0.5 -3 -1 -8 9 9 50", "receiveShadows -1 0",
      "skyInterpolation", "flushPrimitives",
      // The alpha objects (their pass flushes first too).
      "flushPrimitives", "flushPrimitives", "flushPrimitives"};
  // The main context's model lines are the shore passes' sections: one mark for them.
  Log main;
  for (const std::string& c : MainLines(calls)) {
    if (StartsWith(c, "section -1")) {
      if (main.empty() || main.back() != "shore") main.push_back("shore");
      continue;
    }
    if (ContextOf(c) == -1 && !StartsWith(c, "receiveShadows") && !StartsWith(c, "fade")) continue;
    if (StartsWith(c, "group") || c == "end") continue;
    main.push_back(StartsWith(c, "fade -1 ") ? "__fade__" : c);
  }
  EXPECT_EQ(main, expected) << ::testing::PrintToString(calls);
  int fadeAt = -1, groundOff = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); i++) {
    if (fadeAt < 0 && StartsWith(calls[i], "fade -1 ")) fadeAt = i;
    if (groundOff < 0 && calls[i] == "receiveShadows -1 0") groundOff = i;
  }
  EXPECT_LT(groundOff, first);
  EXPECT_LT(last, fadeAt);
  EXPECT_EQ(land.Draws(), 1);
}

TEST_F(TerrainDrawing, AFrameHandsItsCrossFadeStepToTheScene) {
  for (const float step : {0.25f, 0.0f}) {
    scene.SetLodCrossFadeStep(-7.0f);
    land.DrawTerrain(lists, LandCellRect{0, 0, 8, 8}, scene, step, 0);
    EXPECT_EQ(scene.GetLodCrossFadeStep(), step);
  }
}

TEST_F(TerrainDrawing, TheDepthStepDrawsTheNearGroundWithoutShadowSwitchesAndRecordsTheScenesPasses) {
  Threaded(false);
  LandCellRect out{-1, -1, -1, -1};
  land.DrawTerrainDepth(out, scene, lists, false);
  const LandCellRect near = land.VisibleSegmentRect(scene, std::max(scene.GetNearObjectDistance(), 100.0f));
  EXPECT_EQ(out.xMin, near.xMin);
  EXPECT_EQ(out.zMin, near.zMin);
  EXPECT_EQ(out.xMax, near.xMax);
  EXPECT_EQ(out.zMax, near.zMax);
  EXPECT_LT(out.xMin, out.xMax);
  const Log& calls = engine.Calls();
  const Log head = {"depthRange 0.011 0.999", "beginScene 0", "receiveShadows -1 1", "depthRange 0.011 0.999",
                    "passConstant -10 0"};
  ASSERT_GE(calls.size(), head.size());
  EXPECT_EQ(Log(calls.begin(), calls.begin() + head.size()), head) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls.back(), "endScene 0");
  EXPECT_EQ(calls[calls.size() - 2], "receiveShadows -1 0");
  // Segments drawn at once, and no shadow switch inside the depth pass.
  const int landShadows = static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return StartsWith(c, "landShadow -1"); }));
  EXPECT_GT(landShadows, 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("receiveShadows -1 1")), 1);
  ASSERT_FALSE(engine.StartedBuffers().empty());
  EXPECT_EQ(engine.StartedBuffers()[0], 0);
}

// A view that reaches more segments than the capacity keeps for the drawing distance: the
// frame raises the capacity to them (drawing switched off, so nothing is built).
class WideView : public LandscapeSceneServices {
public:
  LandCellRect VisibleGridRect(const Scene&, float, float) const override { return LandCellRect{0, 0, 80, 80}; }
  float DrawDistance(const Scene&) const override { return 100.0f; }
};

TEST_F(TerrainDrawing, AFrameRaisesTheCapacityToTheSegmentsInView) {
  WideView view;
  LandscapeSceneServices* previous = SetLandscapeSceneServices(&view);
  const bool noLand = GStartupOptions.NoLand;
  GStartupOptions.NoLand = true;
  land.DrawTerrain(lists, LandCellRect{}, scene, 0.0f, 0);
  GStartupOptions.NoLand = noLand;
  SetLandscapeSceneServices(previous);
  // 20 x 20 segments of 4 squares; the sea's 10 x 10 of 8 cells stay below the floor.
  EXPECT_EQ(land.GetLandCache().LandCapacity(), 400);
  EXPECT_EQ(land.GetLandCache().WaterCapacity(), 150);
  EXPECT_EQ(land.GetLandCache().LandSegments(), 0);
}

TEST_F(TerrainDrawing, AnEmptyRectangleStartsNoCommandBuffers) {
  Threaded(false);
  land.DrawGroundSegments(LandCellRect{8, 0, 8, 16}, LandCellRect{}, scene, false, false);
  EXPECT_TRUE(engine.StartedBuffers().empty());
  EXPECT_TRUE(engine.Calls().empty()) << ::testing::PrintToString(engine.Calls());
  land.DrawGroundSegments(LandCellRect{0, 0, 16, 16}, LandCellRect{}, scene, false, false);
  EXPECT_EQ(engine.StartedBuffers(), std::vector<int>{0});
}

// Task numbers follow the walk, so the workers' buffers replay the segments in the order the
// immediate drawing takes; a frame raises the capacity to what it draws.
TEST_F(TerrainDrawing, TasksOnWorkersRecordWhatTheImmediateDrawingRecords) {
  const LandCellRect rect{0, 0, 16, 16};
  const LandCellRect shadowArea{0, 0, 8, 8};
  Log drawn[2];
  for (int threaded = 0; threaded < 2; threaded++) {
    Threaded(threaded == 1);
    land.GetLandCache().Clear();
    engine.ClearCalls();
    land.DrawGroundSegments(rect, shadowArea, scene, false, false);
    drawn[threaded] = TaskLines(engine.Calls());
  }
  EXPECT_GT(std::count_if(drawn[0].begin(), drawn[0].end(),
                          [](const std::string& c) { return StartsWith(c, "beginObject"); }),
            1);
  EXPECT_EQ(drawn[0], drawn[1]);
  EXPECT_EQ(engine.StartedBuffers().back(), pool.ThreadCount() + 1);
  // Segments inside the shadow area receive shadows, the others not.
  EXPECT_NE(std::find(drawn[1].begin(), drawn[1].end(), "receiveShadows * 1"), drawn[1].end());
}

}  // namespace

namespace {

// A segment of two terrain materials, one on its far corner square: its ground is a static
// buffer; drawn near the camera, each texture is requested for the nearest square that uses it;
// the depth pass requests none.
TEST_F(TerrainDrawing, ASegmentRequestsEachTextureForItsNearestSquare) {
  Ref<Texture> nearTexture = new Texture("segment request near");
  Ref<Texture> farTexture = new Texture("segment request far");
  Ref<TexMaterial> nearMaterial = new TexMaterial("segment request near material");
  Ref<TexMaterial> farMaterial = new TexMaterial("segment request far material");
  nearMaterial->SetStageTexture(0, nearTexture);
  farMaterial->SetStageTexture(0, farTexture);
  land.SetLandMaterialObject(1, nearMaterial);
  land.SetLandMaterialObject(2, farMaterial);
  for (int z = 0; z < 4; z++)
    for (int x = 0; x < 4; x++) land.SetLandTextureId(x, z, x == 3 && z == 3 ? 2 : 1);
  land.GetLandCache().Clear();
  Ref<LandSegment> segment = land.GetLandCache().GetSegment(LandCellRect{0, 0, 4, 4}, 0);
  ASSERT_TRUE(segment.NotNull());
  ASSERT_GT(segment->Level(0).terrainShape->NSections(), 1);
  ASSERT_EQ(segment->TerrainTextures().Textures().Size(), 2);

  Threaded(false);
  const Vector3 camera(-100.0f, 20.0f, -100.0f);
  LightList lights;
  engine.ClearCalls();
  land.DrawSegment(-1, *segment, 0, 0, LandCellRect{}, scene, true, 0, camera, 150.0f, lights);
  // The segment's ground is a static buffer, so that each section draws with its own material
  // (a dynamic one is drawn in one go with the first section's state).
  const Log made = [&] {
    Log out;
    for (const std::string& c : engine.Calls())
      if (StartsWith(c, "vbCreate")) out.push_back(c);
    return out;
  }();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NE(made[0].find(" kind=3 "), std::string::npos) << made[0];
  EXPECT_EQ(nearTexture->DrawDetail(), 0.0f);
  EXPECT_EQ(farTexture->DrawDetail(), 0.0f);
  land.DrawSegment(-1, *segment, 0, 0, LandCellRect{}, scene, false, 0, camera, 150.0f, lights);
  // Square (0, 0) for the near texture, square (3, 3) for the far one.
  const auto nearest2 = [&](int x, int z) {
    const Vector3 centre(50.0f * x + 25.0f, land.SurfaceY(50.0f * x + 25.0f, 50.0f * z + 25.0f, nullptr, nullptr),
                         50.0f * z + 25.0f);
    const float d = (camera - centre).Size() - 50.0f * 0.70710677f;
    return d * d;
  };
  const float density = segment->TerrainTextures().Textures()[0].density;
  EXPECT_GT(density, 0.0f);
  EXPECT_NEAR(nearTexture->DrawDetail() / (density / nearest2(0, 0)), 1.0f, 0.05f);
  EXPECT_NEAR(farTexture->DrawDetail() / (density / nearest2(3, 3)), 1.0f, 0.05f);
}


// The frame's shadow cascades: from the farthest to the nearest, each begun at its nearest
// caster, its casters drawn and ended over its split of the shadow distance; the engine's
// other set-up without shadow maps; nothing in thermal vision.
class CascadeEngine : public EngineRecording {
public:
  bool ShadowBuffersEnabled() const override { return enabled; }
  void BeginShadowCascade(float nearDistance, int cascade, float farDistance) override {
    Add("begin", nearDistance, cascade, farDistance);
  }
  void EndShadowCascade(float nearDistance, float farDistance, int cascade) override {
    Add("end", nearDistance, cascade, farDistance);
  }
  void ResetShadowMaps() override { log.push_back("other set-up"); }
  void Add(const char* what, float a, int cascade, float b) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %d %g %g", what, cascade, a, b);
    log.push_back(text);
  }
  bool enabled = true;
  std::vector<std::string> log;
};

class CascadeServices : public LandscapeSceneServices {
public:
  CascadeServices() : before_(&GLandscapeSceneServices()) { SetLandscapeSceneServices(this); }
  ~CascadeServices() override { SetLandscapeSceneServices(before_); }
  float ShadowDistance(const Scene&) const override { return 270.0f; }
  float ShadowCasterDepth(const Scene&, const SceneDrawLists&, int cascade) const override {
    return 1.0f + cascade;
  }
  void DrawShadowCasters(Scene&, SceneDrawLists&, int cascade) override {
    engine->log.push_back("casters " + std::to_string(cascade));
  }
  CascadeEngine* engine = nullptr;

private:
  LandscapeSceneServices* before_;
};

TEST(LandscapeShadowMaps, FourCascadesFromTheFarthestOrTheEnginesOtherSetUp) {
  CascadeEngine engine;
  Landscape land{&engine, nullptr};
  Scene scene{&engine};
  SceneDrawLists lists;
  CascadeServices services;
  services.engine = &engine;
  land.PrepareShadowMaps(scene, lists, 0);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"begin 3 4 270", "casters 3", "end 3 90 270", "begin 2 3 90", "casters 2", "end 2 30 90",
                             "begin 1 2 30", "casters 1", "end 1 10 30", "begin 0 1 10", "casters 0", "end 0 0 10"}));
  engine.log.clear();
  engine.enabled = false;
  land.PrepareShadowMaps(scene, lists, 0);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"other set-up"}));
  engine.log.clear();
  engine.enabled = true;
  engine.SetVisionMode(false, true, 1.0f, 0);
  land.PrepareShadowMaps(scene, lists, 0);
  EXPECT_TRUE(engine.log.empty());
}

}  // namespace
