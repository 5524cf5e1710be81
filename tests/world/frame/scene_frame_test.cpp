// A whole frame of the sample mission drawn by a client-mode world on the recording engine: the
// scene's steps come in the frame's order (the pass lists prepared before the recording step,
// the shadow volumes, the landscape's passes, the late passes), an object of the frame is drawn
// through the pass lists with its shadow volume, an effect the world collects reaches the pass
// lists too, and a second run records the same frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "core/threads/micro_jobs.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity.hpp"
#include "entity/object.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape_bank.hpp"
#include "render/draw_jobs.hpp"
#include "render/draw_lists.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "support/recording_frame_functions.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_init_test {
namespace {

// A box model with one visual level and one shadow-volume level.
Ref<LODShape> BoxWithShadow() {
  Ref<LODShape> model = new LODShape("crate", 1000.0f);
  for (float resolution : {1.0f, 10000.0f}) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(-1, -1, -1), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(1, 1, 1), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(1, -1, 1), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < 12; i++) level->Faces().Add({0, 1, 2});
    level->RecalculateBounds();
    model->AddShape(level.GetRef(), resolution);
  }
  model->SetBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
  model->CalculateBoundingSphere(true);
  model->ScanSpecialLevels();
  return model;
}

// The recording engine as a client's device: it reports a device, so the world draws.
class ClientRecording : public EngineRecording {
public:
  bool HasNoDevice() const override { return !device; }
  bool device = true;
};

class SceneFrame : public InitTest {
protected:
  EngineDummy& FixtureEngine() override { return recording_; }
  void SetUp() override {
    InitTest::SetUp();
    previousEngine_ = TheEngine;
    TheEngine = &recording_;
  }
  void TearDown() override {
    world_.reset();
    landscape_.reset();
    VehicleTypes().Clear();
    ShapeBank::Global().ReleaseAll();
    GTexMaterialBank().ReleaseCache();
    TheEngine = previousEngine_;
    InitTest::TearDown();
  }

  // One run: a fresh world on the sample configuration and mission, two frames drawn with a
  // diagnostic crate in front of the camera and an effect (a crate too) beside it, which the
  // world's collection submits; the engine's record of the second frame.
  // With `island` a fresh landscape switches to the sample island first (its bank must be
  // mounted).
  std::vector<std::string> RunSampleFrame(bool island = false) {
    world_.reset();
    VehicleTypes().Clear();
    GRandGen.SetSeed(12345);
    world_ = std::make_unique<World>(&recording_, false);
    TheWorld = world_.get();
    if (island) landscape_ = std::make_unique<Landscape>(&recording_, world_.get());
    TheScene->SetLandscape(landscape_.get());
    TheLandscape = landscape_.get();
    world_->ClearAndReset();
    MainConfig().Clear();
    EXPECT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()),
              0);
    if (island) world_->SwitchLandscape("SampleIsland");
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    EXPECT_EQ(LoadMissionFile((std::string(SIM_CONTENT_SOURCE_DIR) + "/mpmissions/sample.SampleIsland/mission.sqm").c_str(),
                              sections, true),
              LSOK);
    EXPECT_TRUE(world_->InitMission(World::kModeSingle, mission));
    world_->CreateMainDisplay();
    if (viewFromAnEntity_) {
      // The view from a crate the mission's entity list holds, ahead of the camera.
      Ref<Entity> viewer = new Entity(nullptr, crate_.GetRef());
      const Camera& camera = *world_->GetScene().GetCamera();
      viewer->SetPosition(camera.Position() + camera.Transform().Direction() * 10.0f);
      world_->AddVehicle(viewer.GetRef());
      world_->SwitchCameraTo(viewer.GetRef(), 2, false);  // from outside, behind it
    }
    Ref<Entity> effect = new Entity(nullptr, crate_.GetRef());
    recording_.Name(effect.GetRef(), "effect");
    world_->AddTransient(effect.GetRef());
    std::vector<std::string> frame;
    for (int i = 0; i < 2; i++) {
      Scene& scene = world_->GetScene();
      Ref<Object> crate = new Object(crate_.GetRef(), 1, ObjectId(), true);
      recording_.Name(crate.GetRef(), "crate");
      recording_.Name(crate_->LevelRef(0)->GetShape(), "crate");
      recording_.Name(crate_->LevelRef(1)->GetShape(), "crateShadow");
      const Camera& camera = *scene.GetCamera();
      crate->SetPosition(camera.Position() + camera.Transform().Direction() * 20.0f);
      effect->SetPosition(camera.Position() + camera.Transform().Direction() * 30.0f);
      scene.AddDiagnosticObject(crate.GetRef());
      recording_.ClearCalls();
      bool draw = true, ui = true;
      world_->Simulate(0.05f, draw, ui);
      frame = recording_.Calls();
    }
    return frame;
  }
  static int IndexOf(const std::vector<std::string>& calls, const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(calls.size()); i++) {
      if (calls[i].rfind(prefix, 0) == 0) return i;
    }
    return -1;
  }

  ClientRecording recording_;
  // RunSampleFrame puts the camera on one of the mission's entities.
  bool viewFromAnEntity_ = false;
  Engine* previousEngine_ = nullptr;
  Ref<LODShape> crate_ = BoxWithShadow();
};

TEST_F(SceneFrame, TheSampleMissionsFrameIsDrawnInOrderAndTheSameInTwoRuns) {
  const std::vector<std::string> first = RunSampleFrame();
  const std::vector<std::string> second = RunSampleFrame();
  EXPECT_EQ(first.size(), second.size());
  for (size_t i = 0; i < std::min(first.size(), second.size()); i++) {
    if (first[i] != second[i]) {
      ADD_FAILURE() << "the two runs' frames part at call " << i << ": \"" << first[i] << "\" against \""
                    << second[i] << "\"" << (i > 0 ? " after \"" + first[i - 1] + "\"" : std::string());
      break;
    }
  }
  // The crate and the collected effect came through the draw list and the pass lists (the
  // record below: the near opaque pass and the crate's shadow volume; effects cast none); the
  // pass lists let go of their entries once the frame's passes are done.
  const SceneDrawLists& lists = world_->Frame().drawLists;
  EXPECT_EQ(world_->GetScene().DrawList().Size(), 2);
  for (int i = 0; i < SceneDrawLists::kLists; i++) EXPECT_EQ(lists.List(i).Size(), 0) << i;
  // The recording step (its depth range) draws the near opaque list at once (the engine does
  // not record) and the crate's shadow volume (a run of one, drawn instanced); then the landscape's passes draw the crate again
  // in the near opaque pass, before the end of the 3-D frame.
  const int recordStep = IndexOf(first, "depthRange 0.011 0.999");
  const int early = IndexOf(first, "vbUsed crate");
  const int volume = IndexOf(first, "shadowVolumes -1 crateShadow count=1");
  const int landscape = IndexOf(first, "depthRange 0.011 0.999", volume + 1);
  const int object = IndexOf(first, "vbUsed crate", landscape + 1);
  const int end3D = IndexOf(first, "finish3D");
  ASSERT_GE(recordStep, 0) << ::testing::PrintToString(first);
  EXPECT_LT(recordStep, early) << ::testing::PrintToString(first);
  EXPECT_LT(early, volume) << ::testing::PrintToString(first);
  EXPECT_LT(volume, landscape) << ::testing::PrintToString(first);
  EXPECT_LT(landscape, object) << ::testing::PrintToString(first);
  EXPECT_LT(object, end3D) << ::testing::PrintToString(first);
  // The 3-D passes draw at the engine's HDR factor (0.5), everything from the end of the scene
  // on (the final pass, the 2-D layer) at white.
  const int hdr = IndexOf(first, "auxColor 0.5 0.5 0.5 1");
  const int endScene = IndexOf(first, "endScene");
  const int white = IndexOf(first, "auxColor 1 1 1 1", hdr + 1);
  ASSERT_GE(hdr, 0) << ::testing::PrintToString(first);
  EXPECT_LT(hdr, recordStep) << ::testing::PrintToString(first);
  EXPECT_LT(end3D, white) << ::testing::PrintToString(first);
  EXPECT_LT(endScene, white) << ::testing::PrintToString(first);
  EXPECT_LT(white, IndexOf(first, "finalPass")) << ::testing::PrintToString(first);
  EXPECT_EQ(IndexOf(first, "auxColor", white + 1), -1) << ::testing::PrintToString(first);
  // Only this frame's crate and the effect, of one model, drawn together by one instanced job
  // in each of the two places (one batch of two, ending with the bone state): the last
  // frame's diagnostic object left the lists with its frame.
  EXPECT_EQ(std::count(first.begin(), first.end(), std::string("instances -1 crate count=2 mode=0")), 2)
      << ::testing::PrintToString(first);
  EXPECT_EQ(std::count(first.begin(), first.end(), std::string("bones -1 none")), 2)
      << ::testing::PrintToString(first);
  EXPECT_EQ(IndexOf(first, "shadowVolume", volume + 1), -1);
}

// The sample island's bank mounted (its world file and materials) and the drawing switch, put
// back after.
class IslandBankScope {
public:
  IslandBankScope() : banksActive_(BanksActive), threaded_(ThreadedDrawing) {
    mounted_ = MountedBanks().Size() == 0 &&
               MountBank((std::string(SIM_CONTENT_DIR) + "/dta/island").c_str(), "island").NotNull();
    BanksActive = true;
    pool.CreateThreads(2);
  }
  ~IslandBankScope() {
    ThreadedDrawing = threaded_;
    SetDrawJobPool(nullptr);
    pool.Stop();
    if (mounted_) UnmountAllBanks();
    BanksActive = banksActive_;
  }
  void Threaded(bool on) {
    ThreadedDrawing = on;
    SetDrawJobPool(on ? &pool : nullptr);
  }
  bool Mounted() const { return mounted_; }

  MicroJobManager pool;

private:
  bool mounted_ = false;
  bool banksActive_;
  bool threaded_;
};

// What a frame drew into the draw contexts, each line's context left out (the worker that ran a
// job differs from run to run); the buffers' use and the bone state are left out, as the main
// thread prepares those before the jobs run.
std::vector<std::string> ContextDrawing(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.rfind("vb", 0) == 0 || c.rfind("bones", 0) == 0) continue;
    const size_t space = c.find(' ');
    if (space == std::string::npos) continue;
    int context = -2;
    if (std::sscanf(c.c_str() + space + 1, "%d", &context) != 1 || context < -1) continue;
    const size_t next = c.find(' ', space + 1);
    out.push_back(c.substr(0, space) + " *" + (next == std::string::npos ? "" : c.substr(next)));
  }
  return out;
}

// A whole frame over the sample island, its world file read from the content's bank: the
// terrain is drawn segment by segment in the frame's passes, with the sky pass and the sea
// around the island, and the engine's record is the same in two runs and the same with the
// drawing jobs on the worker pool as at once.
TEST_F(SceneFrame, TheSampleIslandsTerrainFrameIsTheSameInTwoRunsAndOnTheWorkerPool) {
  IslandBankScope island;
  ASSERT_TRUE(island.Mounted());
  island.Threaded(false);
  const std::vector<std::string> first = RunSampleFrame(true);
  EXPECT_EQ(landscape_->GetLandRange(), 64);
  const std::vector<std::string> second = RunSampleFrame(true);
  island.Threaded(true);
  const std::vector<std::string> onPool = RunSampleFrame(true);
  EXPECT_EQ(first, second);
  const std::vector<std::string> drawn = ContextDrawing(first);
  EXPECT_EQ(drawn, ContextDrawing(onPool));
  // Segments were drawn in the depth step and in the ground pass, each with its shadow grid.
  const auto segments = std::count_if(first.begin(), first.end(),
                                      [](const std::string& c) { return c.rfind("landShadow", 0) == 0; });
  EXPECT_GT(segments, 2) << ::testing::PrintToString(first);
  // On the pool every segment was drawn into a worker's buffer.
  EXPECT_EQ(std::count_if(onPool.begin(), onPool.end(),
                          [](const std::string& c) { return c.rfind("landShadow -1", 0) == 0; }),
            0);
  // The sky pass: at the far depth, flushed, then the scene's depth range again.
  const int sky = IndexOf(first, "depthRange 1 1");
  ASSERT_GE(sky, 0) << ::testing::PrintToString(first);
  const int skyFlush = IndexOf(first, "flushPrimitives", sky + 1);
  EXPECT_GT(skyFlush, sky);
  EXPECT_EQ(IndexOf(first, "depthRange", sky + 1), IndexOf(first, "depthRange 0.011 0.999", skyFlush + 1));
  // The sea after the sky: its parameters, then one water segment after another where the sea
  // lies in reach. The camera stands east of the bay: with the view distance of 900 m water
  // segments are 4 cells (200 m) wide, and the bay's lie in reach.
  const int sea = IndexOf(first, "seaParams ");
  EXPECT_GT(sea, sky) << ::testing::PrintToString(first);
  const auto water = [](const std::vector<std::string>& calls, const char* prefix) {
    return std::count_if(calls.begin(), calls.end(), [prefix](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  EXPECT_GT(water(first, "waterData"), 0) << ::testing::PrintToString(first);
  EXPECT_EQ(water(onPool, "waterData"), water(first, "waterData"));
  EXPECT_EQ(water(onPool, "waterData -1 "), 0);
}

// Over the sample island the camera's object, an entity of the world's list, stands in a cell of
// the landscape: the world queues it with its own placement, shadows in every cascade and its
// distance measured to its bounding sphere, which from the entity's origin is the near clip's.
TEST_F(SceneFrame, TheCameraObjectOverTheSampleIslandIsQueuedWithItsPlacement) {
  IslandBankScope island;
  ASSERT_TRUE(island.Mounted());
  island.Threaded(false);
  viewFromAnEntity_ = true;
  RunSampleFrame(true);
  Object* viewer = world_->GetCameraObject();
  ASSERT_NE(viewer, nullptr);
  const auto* record = static_cast<const SortObject*>(viewer->GetDrawRecord());
  ASSERT_NE(record, nullptr);
  const Vector3 at = viewer->GetRenderTransform().Position();
  EXPECT_EQ(record->position.cameraRelative, 0);
  EXPECT_EQ(record->position.transform.Position(), at);
  // Seen from its origin, inside it, as a driver sees his vehicle: drawn as from the near plane
  // of the frame (a few centimetres), not from its centre's distance of nothing.
  EXPECT_GT(record->distance2, 0.0f);
  EXPECT_LT(record->distance2, 0.01f);
  EXPECT_EQ(record->cascadeMask, 15);
}

// The sample island's grass grows clutter where its surface says: the world's one clutter type
// has the content's blade model, the grass material's layer grows it (a position map), and the
// clutter stands on grass squares and nowhere on the sand or the rock.
TEST_F(SceneFrame, TheSampleIslandsGrassGrowsItsClutter) {
  IslandBankScope island;
  ASSERT_TRUE(island.Mounted());
  ASSERT_TRUE(MountBank((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").NotNull());
  island.Threaded(false);
  RunSampleFrame(true);
  // The frame parses the configuration after its engine was made, where the program reads it
  // first: the surfaces of CfgSurfaces are taken now, the terrain layers' textures meet theirs
  // and the clutter binds again, as at the program's start.
  CurrentTextBank()->LoadSurfaceInfo();
  // The textures outlive the test in the bank: their surfaces are given back at its end, so that
  // the missions of later tests walk the ground they walked before.
  std::vector<std::pair<Texture*, SurfaceInfo*>> surfacesBefore;
  struct RestoreSurfaces {
    std::vector<std::pair<Texture*, SurfaceInfo*>>& list;
    ~RestoreSurfaces() {
      for (auto& [texture, surface] : list) texture->SetSurfaceInfo(surface);
    }
  } restoreSurfaces{surfacesBefore};
  for (const Ref<TexMaterial>& m : landscape_->GetLandMaterials()) {
    if (m.IsNull()) continue;
    for (int layer = 0; layer < TerrainLayerCount(*m); layer++) {
      if (Texture* t = TerrainLayerTexture(*m, layer)) {
        surfacesBefore.emplace_back(t, t->GetSurfaceInfo());
        t->SetSurfaceInfo(SurfaceForTextureName(t->GetName().CStr()));
      }
    }
  }
  landscape_->UnbindSurfaceClutter();
  landscape_->BindSurfaceClutter();
  const AutoArray<ClutterType>& types = landscape_->GetClutterTypes();
  ASSERT_EQ(types.Size(), 1);
  ASSERT_TRUE(types[0].model.NotNull());
  EXPECT_NEAR(ClutterModelHeight(types[0].model.GetRef()), 0.5f, 0.01f);
  int grassSquares = 0, grassWithClutter = 0, otherWithClutter = 0;
  const AutoArray<Object*> noRoads;
  const int range = landscape_->GetLandRange();
  const float grid = landscape_->GetLandGrid();
  for (int z = 0; z < range; z += 3) {
    for (int x = 0; x < range; x += 3) {
      TexMaterial* m = landscape_->SquareMaterial(x, z);
      if (!m) continue;
      const bool grass = std::string(m->GetName().CStr()) == "island\\grass.kvmat";
      if (grass) {
        grassSquares++;
        auto* maps = dynamic_cast<GroundClutterPosMaps*>(m->GetCustomData());
        ASSERT_NE(maps, nullptr);
        EXPECT_NE(maps->layers[0], nullptr);
      }
      // A few clutter cells across the square.
      bool any = false;
      for (int i = 0; i < 8 && !any; i++) {
        const float px = (float(x) + 0.1f + 0.1f * float(i)) * grid, pz = (float(z) + 0.5f) * grid;
        any = landscape_->ClutterHeightAt(px, pz, noRoads) > 0.0f;
      }
      (grass ? grassWithClutter : otherWithClutter) += any ? 1 : 0;
    }
  }
  EXPECT_GT(grassSquares, 10);
  EXPECT_GT(grassWithClutter, grassSquares / 2);
  EXPECT_EQ(otherWithClutter, 0);
}

// The sample island's daylight as the frame hands it to the engine: the sun of the sample
// mission's morning lights the scene with the weather's daylight colours, and the sky's tint,
// which multiplies every light, stays near white (a blue tint left the whole picture blue-grey).
// The island's terrain materials are drawn by the terrain's vertex program, which lights them.
TEST_F(SceneFrame, TheSampleIslandsDaylightReachesTheEngineNeutral) {
  IslandBankScope island;
  ASSERT_TRUE(island.Mounted());
  island.Threaded(false);
  test_support::RecordingFrameFunctions log;
  RunSampleFrame(true);
  for (const std::string& line : log.Logs()) EXPECT_NE(line, "Unknown terrain material");
  // A summer morning; the next frame takes its light.
  world_->SetDate(1985, 6, 21, 10, 30);
  bool draw = true, ui = true;
  world_->Simulate(0.05f, draw, ui);
  const SunMoonLight& light = *world_->GetScene().GetSunMoonLight();
  ASSERT_LT(light.SunDirection().y, -0.1f) << "the sun stands above the horizon";
  EXPECT_EQ(light.LightDirection().y, light.SunDirection().y);
  for (const Color& c : {light.GetAmbient(), light.GetDiffuse()}) {
    EXPECT_GT(c.r, 0.2f);
    EXPECT_GT(c.b, 0.2f);
  }
  const Color& base = recording_.GetSceneColorA();
  EXPECT_GT(base.r, 0.8f);
  EXPECT_GT(base.g, 0.8f);
  EXPECT_LT(std::fabs(base.b - base.r), 0.1f) << base.r << " " << base.g << " " << base.b;
}

// The island's watch house by the harbour, as the landscape makes it: a building of its model's
// "Land_" class with a path graph and its ladder; once its walls are damaged to the limit the
// world replaces it by its ruin, the walls' damage copied by name.
// Draw services that give every model its first level and record what is queued.
class QueuedProxies : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override { return 0; }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    queued.push_back(proxy);
    positions.push_back(transform.Position());
  }
  std::vector<Object*> queued;
  std::vector<Vector3> positions;
};

// A rifle dropped on the ground lies in the shipped weapon holder on its "weapon" proxy, drawn
// with the rifle's own model; the next item goes beside it on "secweapon".
TEST_F(SceneFrame, TheWeaponHolderShowsTheRifleItHoldsOnItsWeaponProxy) {
  IslandBankScope island;
  ASSERT_TRUE(island.Mounted());
  ASSERT_TRUE(MountBank((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").NotNull());
  island.Threaded(false);
  test_support::RecordingFrameFunctions log;
  RunSampleFrame(true);
  Ref<EntityType> type = VehicleTypes().New(EntityAI::kWeaponHolderClass);
  ASSERT_NE(type, nullptr);
  type->AddShapeRef();
  {
    Ref<Entity> made(CreateEntityOfType(type.GetRef(), 0));
    auto* holder = DynCast<Building>(made.GetRef());
    ASSERT_NE(holder, nullptr);
    LODShape* model = holder->GetShape();
    ASSERT_NE(model, nullptr);
    holder->SetTransform(Matrix4P(M3Identity, Vector3(1200, 0, 860)));
    Ref<WeaponType> rifle = WeaponTypes().New("SampleRifle");
    ASSERT_NE(rifle, nullptr);
    holder->AddWeaponCargo(rifle.GetRef(), 2, true);
    QueuedProxies scene;
    ObjectDrawServices* previous = SetObjectDrawServices(&scene);
    holder->PrepareProxiesForDrawing(holder, model, model, holder->Transform(), 0, 0, DrawParameters());
    SetObjectDrawServices(previous);
    ASSERT_EQ(scene.queued.size(), 2u) << ::testing::PrintToString(log.Reports());
    for (Object* shown : scene.queued) {
      auto* weapon = DynCast<DroppedWeaponObject>(shown);
      ASSERT_NE(weapon, nullptr);
      EXPECT_EQ(weapon->GetWeapon(), rifle.GetRef());
      ASSERT_NE(weapon->GetShape(), nullptr);
      EXPECT_NE(std::string(weapon->GetShape()->GetName().CStr()).find("rifle"), std::string::npos);
    }
    EXPECT_NEAR((scene.positions[0] - Vector3(1200, 0.16f, 860)).Size(), 0.0f, 0.02f);
    EXPECT_NEAR((scene.positions[1] - Vector3(1200.3f, 0.04f, 860)).Size(), 0.0f, 0.02f);
    for (const std::string& line : log.Reports()) EXPECT_EQ(line.find("Cannot open"), std::string::npos) << line;
  }
  type->ReleaseShapeRef();
}

TEST_F(SceneFrame, TheHarbourWatchHouseIsABuildingWithItsLadderAndItsRuinReplacesItOnce) {
  IslandBankScope island;
  ASSERT_TRUE(island.Mounted());
  ASSERT_TRUE(MountBank((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").NotNull());
  island.Threaded(false);
  test_support::RecordingFrameFunctions log;
  RunSampleFrame(true);
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  const Vector3 at(1246.0f, 0.0f, 836.0f);
  landscape_->GetObjectGridRange(at, at, 10.0f, x0, z0, x1, z1);
  Building* house = nullptr;
  for (int z = z0; z <= z1 && !house; z++) {
    for (int x = x0; x <= x1 && !house; x++) {
      const ObjectListUsed objects = landscape_->UseObjects(x, z, 0);
      for (int i = 0; i < objects.Size() && !house; i++) {
        auto* b = DynCast<Building>(objects[i]);
        if (b && std::string(b->GetEntityType()->GetName().CStr()) == "Land_watchhouse") house = b;
      }
    }
  }
  ASSERT_NE(house, nullptr);
  const auto* type = DynCast<const BuildingType>(house->GetEntityType());
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->entrances.Size(), 1);
  EXPECT_EQ(type->positions.Size(), 2);
  ASSERT_EQ(type->ladders.Size(), 1);
  Vector3 top, bottom;
  ASSERT_TRUE(house->GetLadderEnds(0, top, bottom));
  EXPECT_NEAR(bottom.x, 1247.06f, 0.1f);
  EXPECT_NEAR(bottom.z, 833.09f, 0.1f);
  EXPECT_NEAR(top.y - bottom.y, 4.95f, 0.05f);
  // Both ends lie within 1 m of a node: the ladder is a way of the AI's graph.
  int ladderNodes = 0;
  for (const BuildingPathNode& node : type->pathNodes) ladderNodes += node.action.NotNull() && node.action->Ladder() == 0;
  EXPECT_EQ(ladderNodes, 2);

  const int walls = type->FindHitPointIndex("HitWalls");
  ASSERT_GE(walls, 0);
  const Vector3 centre = house->Transform() * house->GetShape()->BoundingCenter();
  // Damage as a hit brings it: the walls' hit point to 0.95, the limit 0.9.
  DamageAccumulator damage;
  damage.ResizeHits(walls + 1);
  damage.hits[walls] = 0.95f;
  house->AddDamage(damage, nullptr, RStringCT());
  bool draw = true, ui = true;
  Building* ruin = nullptr;
  for (int frame = 0; frame < 40 && !ruin; frame++) {
    world_->Simulate(0.05f, draw, ui);
    EntitiesDistributed& vehicles = world_->GetVehicles();
    for (int level = 0; level < EntitiesDistributed::kSubLists && !ruin; level++) {
      const EntityList& list = vehicles.SubList(level);
      for (int i = 0; i < list.Size() && !ruin; i++) {
        auto* b = DynCast<Building>(list[i]);
        if (b && std::string(b->GetEntityType()->GetName().CStr()) == "Land_house_ruin") ruin = b;
      }
    }
  }
  ASSERT_NE(ruin, nullptr) << ::testing::PrintToString(log.Reports());
  const Vector3 ruinCentre = ruin->Transform() * ruin->GetShape()->BoundingCenter();
  EXPECT_LT((ruinCentre - centre).Size(), 0.01f);
  const int ruinWalls = ruin->GetEntityType()->FindHitPointIndex("HitWalls");
  ASSERT_GE(ruinWalls, 0);
  EXPECT_NEAR(ruin->GetHitPointDamage(ruinWalls), 0.95f, 1e-4f);
  for (const std::string& line : log.Reports()) EXPECT_EQ(line.find("Hitpoint"), std::string::npos) << line;
  // More damage to the replaced house makes no second ruin.
  house->AddDamage(damage, nullptr, RStringCT());
  for (int frame = 0; frame < 10; frame++) world_->Simulate(0.05f, draw, ui);
  int ruins = 0;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = world_->GetVehicles().SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      const Entity* e = list[i];
      ruins += e && std::string(e->GetEntityType()->GetName().CStr()) == "Land_house_ruin";
    }
  }
  EXPECT_EQ(ruins, 1);
}

// The dedicated server's engine has no device: its frame places the camera and collects, but
// draws nothing, prepares no lists and leaves the diagnostic object waiting.
TEST_F(SceneFrame, TheDedicatedServersFrameDrawsNothing) {
  recording_.device = false;
  const std::vector<std::string> frame = RunSampleFrame();
  EXPECT_EQ(frame, std::vector<std::string>{}) << ::testing::PrintToString(frame);
  EXPECT_EQ(world_->Frame().drawLists.nearOpaque.Size(), 0);
  EXPECT_EQ(world_->GetScene().DiagnosticObjects().Size(), 2);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The world's entity pass runs the armed step of every armed entity of the sample mission:
// standing where the mission placed them, each holds its place in the position locks (its
// locker holds a lock; on the map, the lock cell under it is locked in the lock cache).
TEST_F(SceneFrame, TheSampleMissionsArmedEntitiesRunTheArmedStep) {
  RunSampleFrame();
  int armed = 0;
  const auto* locks = TheLandscape ? dynamic_cast<const LockCache*>(TheLandscape->GetLockCache()) : nullptr;
  ASSERT_NE(locks, nullptr);
  auto check = [&](Entity* e) {
    const EntityAI* ai = DynCast<const EntityAI>(e);
    if (!ai || !ai->HasShape() || ai->IsStatic()) return;
    armed++;
    EXPECT_TRUE(ai->HoldsPositionLock()) << ai->GetDebugName().CStr();
    EXPECT_GE(ai->PositionLockHeldRadius(), 4.0f);
    EXPECT_TRUE(ai->GetLocker() && ai->GetLocker()->IsLocked()) << ai->GetDebugName().CStr();
    // Cells off the map are never locked.
    const Vector3 p = ai->Position();
    const float grid = locks->GetGridSize();
    const int x = LockCellOf(p.x, grid), z = LockCellOf(p.z, grid), cells = locks->GetSquares() * 32;
    if (x >= 0 && z >= 0 && x < cells && z < cells) {
      EXPECT_NE(locks->IsLocked(x, z, false), 0) << ai->GetDebugName().CStr();
    }
  };
  world_->GetVehicles().ForEach(check);
  world_->GetSlowVehicles().ForEach(check);
  world_->GetVerySlowVehicles().ForEach(check);
  world_->GetFastVehicles().ForEach(check);
  EXPECT_GT(armed, 0);
}

}  // namespace
}  // namespace world_init_test
