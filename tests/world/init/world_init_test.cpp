#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "audio/sound_scene.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "render_base/camera.hpp"
#include "world/init/mission_intel.hpp"
#include "world/init/world_init_config.hpp"
#include "support/temp_dir.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

using IslandSwitch = InitTest;

TEST_F(IslandSwitch, AnotherIslandIsLoadedWithItsWeatherDateAirportsAndCamera) {
  GViewDistances.landscapeViewDistance = 1.0f;
  world_->SwitchLandscape("Sara");

  EXPECT_EQ(landscape_->WorldLoads(), 1);
  EXPECT_EQ(landscape_->IslandReleases(), 1);
  EXPECT_STREQ(landscape_->GetWorldName().CStr(), "sara");
  EXPECT_EQ(GStartupOptions.WorldName, "Sara");
  EXPECT_EQ(engine_.TextureReleases(), 1);
  EXPECT_EQ(engine_.TextureFlushes(), 0);

  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.2f);
  EXPECT_FLOAT_EQ(world_->GetWantedOvercast(), 0.8f);
  EXPECT_FLOAT_EQ(world_->GetActualFog(), 0.1f);
  EXPECT_FLOAT_EQ(world_->GetWantedFog(), 0.4f);
  EXPECT_FLOAT_EQ(world_->GetNextWeatherChange(), 1800.0f);
  EXPECT_FLOAT_EQ(landscape_->GetOvercast(), 0.2f);
  EXPECT_FLOAT_EQ(landscape_->GetFog(), 0.1f);

  // "5/6/35" is 5 June 2035; the time of day comes from "14:30".
  const ClockDateTime t = Now();
  EXPECT_EQ(GClock.GetYear(), 2035);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.dayOfMonth, 5);
  EXPECT_EQ(t.hours, 14);
  EXPECT_EQ(t.minutes, 30);

  // The island itself, then the two classes of "SecondaryAirports"; the plain value is skipped.
  ASSERT_EQ(world_->GetAirports().size(), 3u);
  EXPECT_STREQ(world_->GetAirports()[0].className.CStr(), "Sara");
  EXPECT_STREQ(world_->GetAirports()[1].className.CStr(), "North");
  EXPECT_STREQ(world_->GetAirports()[2].className.CStr(), "South");

  const Vector3 camera = world_->GetScene().GetCamera()->Position();
  EXPECT_FLOAT_EQ(camera.x, 100.0f);
  EXPECT_FLOAT_EQ(camera.y, 20.0f);
  EXPECT_FLOAT_EQ(camera.z, 200.0f);
  EXPECT_STREQ(world_->GetScene().GetSkyTexture().CStr(), "sky\\clear.paa");
  EXPECT_EQ(TheLandscape, landscape_.get());
  EXPECT_EQ(landscape_->SoundClassesSet(), 1);
  EXPECT_FLOAT_EQ(GViewDistances.landscapeViewDistance, 900.0f);
  // The weather's step that ends the switch set the scene's fog from the 900 m view distance
  // and the island's fog 0.1 (900 x (1 - 0.1 x 0.95)), and the world derived its object,
  // shadow and detail distances from it again.
  EXPECT_FLOAT_EQ(world_->GetScene().GetFogVisibilityForDistances(), 900.0f * (1.0f - 0.1f * 0.95f));
}

TEST_F(IslandSwitch, TheSameIslandInAnyCaseKeepsItsWorldFileAndTakesItsDefaultsAgain) {
  world_->SwitchLandscape("Sara");
  world_->SetWeather(0.9f, 0.9f, 0.0f);
  GClock.SetTime(0.5f, 0.0f, 1999);

  world_->SwitchLandscape("SARA");

  EXPECT_EQ(landscape_->WorldLoads(), 1);
  EXPECT_EQ(landscape_->CellReleases(), 1);
  EXPECT_EQ(landscape_->ObjectResets(), 1);
  EXPECT_GE(landscape_->ResetCount(), 1);
  EXPECT_EQ(engine_.TextureReleases(), 2);
  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.2f);
  EXPECT_EQ(GClock.GetYear(), 2035);
  EXPECT_EQ(Now().month, 5);
  EXPECT_EQ(world_->GetAirports().size(), 3u);
}

// The island's place on the globe, its map grid and its environment sounds come with the
// switch; an island without environment sounds plays none of the previous island's.
TEST_F(IslandSwitch, TheSwitchTakesTheIslandsGeographyAndEnvironmentSounds) {
  world_->SwitchLandscape("Sara");
  EXPECT_NEAR(world_->GetLatitude(), -0.706858f, 1e-5f);
  ASSERT_EQ(world_->GetGridLevels().Size(), 1);
  EXPECT_FLOAT_EQ(world_->GetGridOffsetX(), 10.0f);
  EXPECT_FLOAT_EQ(landscape_->GetElevationOffset(), 12.0f);
  EXPECT_NE(world_->GetEnvSounds(), nullptr);

  world_->SwitchLandscape("Noe");
  EXPECT_EQ(world_->GetGridLevels().Size(), 0);
  EXPECT_FLOAT_EQ(landscape_->GetElevationOffset(), 0.0f);
  EXPECT_EQ(world_->GetEnvSounds(), nullptr);
}

TEST_F(IslandSwitch, EveryEleventhSwitchFlushesAllTextures) {
  std::vector<int> flushedAt;
  for (int i = 1; i <= 23; i++) {
    const int before = engine_.TextureFlushes();
    world_->SwitchLandscape(i % 2 ? "Sara" : "Noe");
    if (engine_.TextureFlushes() != before) flushedAt.push_back(i);
  }
  EXPECT_EQ(flushedAt, (std::vector<int>{11, 22}));
  EXPECT_EQ(engine_.TextureReleases() + engine_.TextureFlushes(), 23);
  EXPECT_EQ(world_->GetIslandSwitchCount(), 1);
}

TEST_F(IslandSwitch, AnIslandWithoutClassLoadsTheDefaultWorldAndTheDefaultWeather) {
  world_->SwitchLandscape("Nowhere");
  EXPECT_EQ(landscape_->WorldLoads(), 1);
  EXPECT_STREQ(landscape_->GetWorldName().CStr(), "nowhere");
  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.3f);
  EXPECT_FLOAT_EQ(world_->GetActualFog(), 0.0f);
  EXPECT_FLOAT_EQ(world_->GetNextWeatherChange(), 0.0f);
  EXPECT_TRUE(world_->GetAirports().empty());
  EXPECT_EQ(GClock.GetYear(), 1985);
  EXPECT_EQ(Now().dayOfYear, 130);
  EXPECT_EQ(Now().hours, 8);
}

TEST_F(IslandSwitch, WithoutLandscapeOnlyTheWorldIsReset) {
  TheScene->SetLandscape(nullptr);
  const int soundResets = GetSoundScene().ResetCount();
  world_->SwitchLandscape("Sara");
  EXPECT_TRUE(log_.AnyContains("No landscape"));
  EXPECT_EQ(GetSoundScene().ResetCount(), soundResets + 1);
  EXPECT_EQ(landscape_->WorldLoads(), 0);
  EXPECT_EQ(world_->GetIslandSwitchCount(), 0);
  EXPECT_TRUE(GStartupOptions.WorldName.empty());
}

TEST_F(IslandSwitch, ANameLongerThanTheWorldNameHoldsIsRefusedBeforeAnythingChanges) {
  world_->SwitchLandscape("Sara");
  world_->SwitchLandscape(std::string(StartupOptions::kWorldNameChars + 1, 'x').c_str());
  EXPECT_TRUE(log_.AnyContains("Island name too long"));
  EXPECT_EQ(GStartupOptions.WorldName, "Sara");
  EXPECT_EQ(landscape_->WorldLoads(), 1);
  EXPECT_EQ(world_->GetAirports().size(), 3u);
}

// The start-up order: the application initialisation names the island, the world is
// initialised from the landscape, and the start without a file runs the intro of that island.
TEST_F(IslandSwitch, StartUpInitialisesTheNamedIslandAndLoadsItsIntro) {
  GStartupOptions.WorldName = "Sara";
  world_->InitLandscape(landscape_.get());
  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.2f);
  EXPECT_EQ(GClock.GetYear(), 2035);
  EXPECT_EQ(world_->GetAirports().size(), 3u);
  EXPECT_EQ(landscape_->DrawCacheRebuilds(), 1);

  world_->OpenStartFile(GStartupOptions.WorldName.c_str());
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartIntro:Sara"}));
}

TEST_F(IslandSwitch, ResetWeatherGivesTheDefaultWeatherAndClock) {
  world_->SwitchLandscape("Sara");
  world_->ResetWeather();
  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.3f);
  EXPECT_FLOAT_EQ(world_->GetWantedOvercast(), 0.3f);
  EXPECT_FLOAT_EQ(world_->GetWantedFog(), 0.0f);
  EXPECT_FLOAT_EQ(world_->GetAperture(), -1.0f);
  EXPECT_FLOAT_EQ(landscape_->GetOvercast(), 0.3f);
  EXPECT_EQ(GClock.GetYear(), 1985);
  EXPECT_EQ(Now().dayOfYear, 130);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

TEST_F(IslandSwitch, TheViewerShowsAModelOrSwitchesToTheIslandItsFileNames) {
  test_support::TempDir dir;
  GStartupOptions.FileArgument = dir.WriteFile("tank.T3D", "model").string();
  world_->InitViewer(landscape_.get(), nullptr);
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"ShowObjectViewer:" + GStartupOptions.FileArgument}));
  EXPECT_EQ(landscape_->WorldLoads(), 0);
  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.3f);

  GStartupOptions.FileArgument = dir.WriteFile("Sara.wrp", "terrain").string();
  Ref<world_test::TestEntity> cursor = Make();
  world_->InitViewer(landscape_.get(), cursor.GetRef());
  EXPECT_EQ(landscape_->WorldLoads(), 1);
  EXPECT_STREQ(landscape_->GetWorldName().CStr(), "sara");
  EXPECT_TRUE(GStartupOptions.FileArgument.empty());
  EXPECT_TRUE(world_->IsInVehicleList(cursor.GetRef()));
  EXPECT_EQ(world_->GetCameraObject(), cursor.GetRef());
  EXPECT_FLOAT_EQ(cursor->Position().x, 2525.0f);
  EXPECT_FLOAT_EQ(cursor->Position().y, 5.0f);
  EXPECT_FLOAT_EQ(cursor->Position().z, 2925.0f);
  // The editor's scripts reach the cursor through the mission namespace.
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("qxs_brakkor_cursor", value));
  EXPECT_EQ(GetObjectFromValue(value), cursor.GetRef());
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// A cache registered with the memory manager that counts how often it is asked to let go.
class CountingCache : public IMemoryFreeOnDemand {
public:
  size_t Free(size_t size) override { return 0; }
  size_t FreeAll() override {
    releases++;
    return 0;
  }
  float Priority() const override { return 1.0f; }
  RStringCT GetDebugName() const override { return RStringCT("Counting"); }
  size_t MemoryControlled() const override { return 0; }
  int releases = 0;
};

class IslandSteps : public InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    TheScene->SetRecording(true);
  }
  void TearDown() override {
    TheScene->SetRecording(false);
    TheScene->ClearCalls();
    InitTest::TearDown();
  }
  int SunMoonRecalculations() const { return world_->GetSunMoonLight().GetRecalculationCount(); }
};

// Every new weather or date moves the sun and the moon around the scene's light update; with a
// landscape the scene also recomputes its light colours (after the landscape took the weather).
TEST_F(IslandSteps, NewWeatherOrDateRecomputesTheSunAndMoonAndTheScenesLights) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void()> run;
    int recalculations;
    Calls calls;
  } const cases[] = {
      {"island defaults", [&] { world_->ApplyIslandDefaults(world_init::FindIslandClass("Sara")); }, 2,
       Calls{"updateLights", "refreshLights"}},
      {"default weather", [&] { world_->ResetWeather(); }, 2, Calls{"updateLights", "refreshLights"}},
      {"intel", [&] { world_->ApplyIntel(MissionIntel()); }, 2, Calls{"updateLights", "refreshLights"}},
      {"reset state", [&] { world_->ResetState(); }, 1, Calls{"refreshLights"}},
  };
  for (const Case& c : cases) {
    // Midnight first, so the sun seen afterwards is the new clock's.
    GClock.SetTime(0.0f, 0.4f, 2000);
    world_->GetScene().ClearCalls();
    const int before = SunMoonRecalculations();
    c.run();
    EXPECT_EQ(SunMoonRecalculations() - before, c.recalculations) << c.name;
    EXPECT_EQ(world_->GetScene().Calls(), c.calls) << c.name;
    EXPECT_TRUE(world_->GetSunMoonLight().IsDay()) << c.name;  // 14:30, 8:00 and 8:00 by day
  }

  // The intel's landscape weather is reset before it takes the intel's.
  const int weatherResets = landscape_->WeatherResets();
  world_->ApplyIntel(MissionIntel());
  EXPECT_EQ(landscape_->WeatherResets(), weatherResets + 1);

  // Without a landscape the lights are updated, the colours wait for one.
  TheLandscape = nullptr;
  world_->GetScene().ClearCalls();
  world_->ResetWeather();
  EXPECT_EQ(world_->GetScene().Calls(), Calls{"updateLights"});
  TheLandscape = landscape_.get();
}

// The whole order of a switch as the scene sees it: the world is emptied (its lists released,
// the scene's pending work finished) and reset, the scene's lists released, the island loaded,
// the world emptied and reset again for it, the island's weather and date lit, and the scene
// prepared once before the landscape rebuilds its drawing caches.
TEST_F(IslandSteps, ASwitchPreparesTheSceneOnceAndPlacesTheCameraWithTheDefaults) {
  CountingCache cache;
  RegisterFreeOnDemandSystemMemory(&cache);
  int callbacks = 0;
  world_->AddStepCallback([&] { callbacks++; });

  world_->SwitchLandscape("Sara");
  const std::vector<std::string> clearAndReset{"releaseLists", "finishPending", "refreshLights"};
  std::vector<std::string> expected = clearAndReset;
  expected.push_back("releaseLists");
  expected.insert(expected.end(), clearAndReset.begin(), clearAndReset.end());
  expected.insert(expected.end(), {"updateLights", "refreshLights", "prepare"});
  EXPECT_EQ(world_->GetScene().Calls(), expected);
  EXPECT_EQ(landscape_->DrawCacheRebuilds(), 1);
  EXPECT_EQ(cache.releases, 1);
  EXPECT_EQ(callbacks, 1);

  const Camera& camera = *world_->GetScene().GetCamera();
  EXPECT_FLOAT_EQ(camera.Near(), GCameraDefaults.nearPlane);
  EXPECT_FLOAT_EQ(camera.Far(), GCameraDefaults.farPlane);
  EXPECT_FLOAT_EQ(camera.Left(), engine_.HorizontalTangent() * GCameraDefaults.fieldOfView);
  EXPECT_FLOAT_EQ(camera.Top(), engine_.VerticalTangent() * GCameraDefaults.fieldOfView);
  EXPECT_FLOAT_EQ(camera.Position().y, 20.0f);

  // The same island: the memory is released and the callbacks run again, nothing is prepared.
  world_->GetScene().ClearCalls();
  world_->SwitchLandscape("sara");
  EXPECT_EQ(cache.releases, 2);
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(std::count(world_->GetScene().Calls().begin(), world_->GetScene().Calls().end(), "prepare"), 0);
  world_->ClearStepCallbacks();
}

// Without an island class the camera stands at (0, 10, 0) looking along x with the defaults;
// a dedicated server places no camera.
TEST_F(IslandSteps, InitLandscapeWithoutIslandPlacesTheCameraUnlessDedicatedServer) {
  world_->InitLandscape(landscape_.get());
  const Camera& camera = *world_->GetScene().GetCamera();
  EXPECT_FLOAT_EQ(camera.Position().y, 10.0f);
  EXPECT_FLOAT_EQ(camera.Transform().Direction().x, 1.0f);
  EXPECT_FLOAT_EQ(camera.Far(), GCameraDefaults.farPlane);
  EXPECT_EQ(world_->GetScene().Calls().back(), "prepare");

  const bool server = IsDedicatedServer();
  SetDedicatedServer(true);
  world_->GetScene().GetCamera()->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
  world_->InitLandscape(landscape_.get());
  SetDedicatedServer(server);
  EXPECT_FLOAT_EQ(world_->GetScene().GetCamera()->Position().y, 2.0f);
}

TEST_F(IslandSteps, TheViewerPreparesTheSceneAndRefreshesTheLandscapesObjects) {
  world_->InitViewer(landscape_.get(), nullptr);
  const std::vector<std::string>& calls = world_->GetScene().Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "prepare"), 2);
  EXPECT_EQ(landscape_->DrawCacheRebuilds(), 1);
  EXPECT_EQ(landscape_->ObjectListRefreshes(), 1);
  EXPECT_EQ(engine_.SceneChanges(), 0);

  // A model to show: the scene is prepared and the engine told, and the viewer goes no further.
  test_support::TempDir dir;
  GStartupOptions.FileArgument = dir.WriteFile("tank.t3d", "model").string();
  world_->GetScene().ClearCalls();
  world_->InitViewer(landscape_.get(), nullptr);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "prepare"), 2);
  EXPECT_EQ(engine_.SceneChanges(), 1);
  EXPECT_EQ(landscape_->ObjectListRefreshes(), 1);
}

}  // namespace
}  // namespace world_init_test
