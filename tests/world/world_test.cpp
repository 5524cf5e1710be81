/*
 * Builds worlds on an engine without a device and checks what construction publishes, what a new
 * world starts with and what its destruction settles. Tests on the fixture find a world and a flat
 * landscape ready, and may destroy the world early because the tear-down resets an empty pointer
 * without effect. Tests that build their own world do so in an inner block, so the checks after
 * the block see what the destructor did. Globals such as the clock, the random seed, the scene and
 * the landscape are shared by the whole program, so a test that moves them outside the fixture's
 * care puts them back itself.
 */
#include "world/world.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/report_file.hpp"
#include "audio/sound_scene.hpp"
#include "render/engine_properties.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/targets/line_of_sight.hpp"
#include "sim/armed/entity_ai.hpp"
#include "support/scoped_view_distances.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"
#include "world/time/clock.hpp"

namespace world_test {
namespace {

// A landscape that tells when it is deleted.
class CountedLandscape : public Landscape {
public:
  // The counter is kept by reference and written in the destructor, so it must outlive the
  // landscape: the test declares it before the block that holds the world.
  CountedLandscape(Engine* engine, World* world, int& deleted) : Landscape(engine, world), deleted_(deleted) {}
  ~CountedLandscape() override { deleted_++; }

private:
  int& deleted_;
};

TEST_F(WorldTest, TheScenesLightPropertiesAndLandscapeAreTheWorlds) {
  const test_support::ScopedViewDistances keepDistances;
  int deleted = 0;
  {
    // A second world beside the fixture's, on the same engine; its construction and end move the
    // published scene and landscape, which is why the test sets both again at the end.
    World world(&engine_, false);
    Scene& scene = world.GetScene();
    EXPECT_EQ(&world.GetSunMoonLight(), scene.GetSunMoonLight());
    EXPECT_EQ(engine_.GetSceneProperties(), static_cast<EngineSceneProperties*>(scene.GetEngineProperties()));
    EXPECT_NE(scene.GetWorldLink(), nullptr);
    // The scene's fog follows the world's view distance.
    scene.SetFog(100000.0f, 100000.0f);
    EXPECT_EQ(scene.GetDrawDistance(), GViewDistances.viewDistance);
    // The landscape handed to the world is the scene's: it goes with the world.
    Landscape* landscape = new CountedLandscape(&engine_, &world, deleted);
    world.InitLandscape(landscape);
    EXPECT_EQ(TheLandscape, landscape);
    EXPECT_EQ(scene.GetLandscape(), landscape);
    EXPECT_EQ(deleted, 0);
  }
  // Exactly 1: a count of 0 would mean the landscape was leaked, 2 or more that its destructor ran
  // twice.
  EXPECT_EQ(deleted, 1);
  // The engine's scene properties are its defaults again.
  EXPECT_NE(engine_.GetSceneProperties(), nullptr);
  EXPECT_EQ(engine_.GetSceneProperties()->GetFogParams(500.0f).coefficient, -0.00062383f);
  // The fixture's world and landscape are published again for the tear-down.
  TheScene = &world_->GetScene();
  TheLandscape = landscape_.get();
}

TEST_F(WorldTest, TheEditorsDeletionOfALandscapeObjectClearsItsSelection) {
  Landscape& land = *landscape_;
  // The fixture hands its landscape to the scene only, so the link to the world is made here,
  // before the deletion under test.
  world_->LinkLandscape(&land);
  land.InitTerrainGrid(4, 50.0f);
  Matrix3 identity;
  identity.SetIdentity();
  // With cells of 50 m, 75 / 50 = 1.5 puts the object in the middle of cell (1, 1), the cell
  // checked at the end.
  Object* object = land.CreateStaticObject(4, RStringCT(), 2, Matrix4P(identity, Vector3(75, 0, 75)), 1, 1);
  ASSERT_NE(object, nullptr);
  GameDataNamespace& mission = *world_->GetMissionNamespace();
  mission.VarSet("qxs_brakkor_selection", GameValue(1.0f), false);
  land.DeleteStaticObject(object);
  GameValue value;
  // Either outcome counts as cleared: the variable is gone, or it is there with a nil value. The
  // value is looked at only when the lookup succeeded.
  EXPECT_TRUE(!mission.VarGet("qxs_brakkor_selection", value) || value.IsNil());
  EXPECT_EQ(land.GetObjectCell(1, 1), nullptr);
}

TEST_F(WorldTest, NewWorldStartsAt0800OnDay130Of1985AtFortySouthFifteenEast) {
  ClockDateTime t;
  GClock.GetDateTime(t);
  EXPECT_EQ(GClock.GetYear(), 1985);
  EXPECT_EQ(t.yearsSince1900, 85);
  // January to April 1985 have 31 + 28 + 31 + 30 = 120 days, so 130 days gone leaves 10 into May:
  // the 11th. Months count from 0, hence 4 for May.
  EXPECT_EQ(t.dayOfYear, 130);  // 130 days gone: 11 May
  EXPECT_EQ(t.month, 4);
  EXPECT_EQ(t.dayOfMonth, 11);
  EXPECT_EQ(t.weekday, 6);  // 11 May 1985 was a Saturday
  EXPECT_EQ(t.hours, 8);
  EXPECT_EQ(t.minutes, 0);
  // The time of day is a fraction of 24 hours; the tolerance of 1e-5 is a little under one second.
  EXPECT_NEAR(GClock.GetTimeOfDay(), 8.0 / 24.0, 1e-5);

  // Angles are in radians, south negative and east positive: -40 and 15 degrees times pi / 180.
  EXPECT_FLOAT_EQ(world_->GetLatitude(), -0.6981317f);
  EXPECT_FLOAT_EQ(world_->GetLongitude(), 0.2617994f);
  EXPECT_EQ(world_->GetMode(), World::kModeSingle);
  EXPECT_EQ(world_->GetNextFSMId(), 1);
  EXPECT_TRUE(world_->IsSavingEnabled());
  EXPECT_TRUE(world_->SentencesEnabled());
  EXPECT_TRUE(world_->EndDialogEnabled());
  EXPECT_FLOAT_EQ(world_->GetAperture(), -1.0f);
  EXPECT_FLOAT_EQ(world_->GetAccTime(), 1.0f);
  EXPECT_FLOAT_EQ(world_->GetThermalTime(), -1.0f);
  EXPECT_EQ(world_->GetCenterCursor(), -1);
  EXPECT_EQ(world_->GetCameraType(), 0);
}

TEST_F(WorldTest, ConstructionPublishesSceneAndBuildsItsServices) {
  // The fixture sets TheWorld and TheLandscape itself but not TheScene, so this pointer can only
  // come from the world's construction.
  EXPECT_EQ(TheScene, &world_->GetScene());
  EXPECT_EQ(world_->GetScene().GetEngine(), &engine_);
  ASSERT_NE(world_->GetMissionNamespace(), nullptr);
  ASSERT_NE(world_->GetRadio(), nullptr);
  EXPECT_EQ(world_->GetRadio()->GetKind(), 0);
  ASSERT_NE(world_->GetDefaultSpeaker(), nullptr);
  EXPECT_FLOAT_EQ(world_->GetDefaultSpeakerPitch(), 1.0f);
  EXPECT_NE(world_->GetCinemaBorder(), nullptr);
  EXPECT_EQ(GetAppWorldState() != nullptr, true);
}

TEST(WorldLifetime, WithoutIslandTheSceneHasNoLandscapeAndTheGlobalsGoWithTheWorld) {
  test_support::RecordingFrameFunctions log;
  EngineDummy engine;
  // No fixture here, since that would bring a landscape; the clock and the seed are therefore
  // saved and restored by hand.
  const Clock clock = GClock;
  const uint32_t seed = GRandGen.GetSeed();
  {
    World world(&engine, false);
    EXPECT_EQ(TheLandscape, nullptr);
    EXPECT_EQ(world.GetScene().GetLandscape(), nullptr);
  }
  EXPECT_EQ(TheScene, nullptr);
  EXPECT_EQ(GetAppWorldState(), nullptr);
  GClock = clock;
  GRandGen.SetSeed(seed);
}

TEST(WorldLifetime, ANewWorldIsResetForAMissionWithItsLightingAndEmptyAmbientLife) {
  test_support::RecordingFrameFunctions log;
  EngineDummy engine;
  const Clock clock = GClock;
  const uint32_t seed = GRandGen.GetSeed();
  const int severity = GetMaxWarningSeverity();
  // The count runs on through the whole program, so the test compares it with this earlier reading
  // and not with a fixed number.
  const int stops = GetSoundScene().StopCount();
  TakeWarningSeverity(3);  // a warning shown before the world exists
  {
    World world(&engine, false);
    EXPECT_EQ(GetMaxWarningSeverity(), 0);
    EXPECT_GT(GetSoundScene().StopCount(), stops);
    for (int i = 0; i < 10; i++) {
      const std::string name = "cheat" + std::to_string(i);
      GameValue value;
      // The value is read only after the lookup has succeeded, so a missing variable is told apart
      // from one that is false.
      ASSERT_TRUE(world.GetMissionNamespace()->VarGet(name.c_str(), value)) << name;
      EXPECT_TRUE(value.GetType() == BOOL) << name;
      EXPECT_FALSE(value.GetBool()) << name;
    }
    // The sun and the moon of 08:00 are computed and handed to the scene's lights.
    EXPECT_GT(world.GetSunMoonLight().GetRecalculationCount(), 0);
    EXPECT_GT(world.GetScene().GetLightRefreshCount(), 0);
    ASSERT_NE(world.GetAmbLife(), nullptr);
    EXPECT_EQ(world.FindAmbientArea("anything"), nullptr);
    // Without an island the reset makes no side centres.
    EXPECT_EQ(world.GetCenter(0), nullptr);
  }
  ResetWarningSeverity();
  // The reset brings the severity to 0, so an earlier one is reported again to leave the state as
  // it was found.
  if (severity > 0) TakeWarningSeverity(severity);
  GClock = clock;
  GRandGen.SetSeed(seed);
}

TEST_F(WorldTest, DestroyingTheWorldSettlesItsPendingRemovalsBeforeEmptyingTheLists) {
  // The test's own references keep both entities alive past the world, so their counters can still
  // be read.
  Ref<TestEntity> deleted = Make(1), riding = Make(2);
  world_->AddVehicle(deleted);
  world_->AddVehicle(riding);
  deleted->SetDelete();
  riding->SetInVehicle(1);
  // No step runs between the marks and the destruction, so the sound unloading and the grid
  // leaving counted below come from the world's end.
  world_.reset();
  EXPECT_EQ(deleted->soundsUnloaded, 1);
  EXPECT_EQ(riding->leftGrid, 1);
  EXPECT_EQ(landscape_->RegisteredEntities(), 0);
}

TEST_F(WorldTest, DestroyingAWorldWithAnIslandResetsTheLandscapeOnce) {
  world_.reset();
  // The landscape belongs to the fixture and survives the world, so its count can be read here.
  EXPECT_EQ(landscape_->ResetCount(), 1);
}

// The world's sensing sees through its landscape: a ridge between two entities hides one from
// the other, and the query goes back to the one before when the world goes.
TEST_F(WorldTest, SensingSeesThroughTheLandscape) {
  // 8 cells of 10 m; the entities stand at x = 5 and x = 75, and 4900 is the square of the 70 m
  // between them.
  landscape_->InitTerrainGrid(8, 10.0f);
  Ref<EntityAIType> type(new EntityAIType("sensing"));
  Ref<EntityAI> a(new EntityAI(type.GetRef())), b(new EntityAI(type.GetRef()));
  a->SetPosition(Vector3(5, 0, 35));
  b->SetPosition(Vector3(75, 0, 35));
  EXPECT_FLOAT_EQ(QueryLineOfSight(*a, *b, 4900.0f).visibility, 1.0f);
  // Grid column 4 lies at x = 40, between the two. The ridge runs through z = 0 to 8, both edges
  // included, so no gap is left beside the line of sight.
  for (int z = 0; z <= 8; z++) landscape_->SetHeight(4, z, 30.0f);
  EXPECT_FLOAT_EQ(QueryLineOfSight(*a, *b, 4900.0f).visibility, 0.0f);
  world_.reset();
  // The ridge still stands in the landscape; full visibility shows that the query no longer asks
  // it.
  EXPECT_FLOAT_EQ(QueryLineOfSight(*a, *b, 4900.0f).visibility, 1.0f);
}

class ViewerWorldTest : public WorldTest {
  // SetUp calls this, not a constructor, so the override is already in force when the fixture
  // makes its world.
  bool ViewerMode() const override { return true; }
};

TEST_F(ViewerWorldTest, HasNoCinemaBorderAndSimulatesWhateverDisplaysAreOpen) {
  EXPECT_EQ(world_->GetCinemaBorder(), nullptr);
  EXPECT_TRUE(world_->SimulationEnabled());  // no main display at all
  world_->SetMessageBox(new Display());
  world_->SetSimulationAllowed(false);
  EXPECT_TRUE(world_->SimulationEnabled());
  EXPECT_TRUE(world_->SceneVisible());
}

}  // namespace
}  // namespace world_test
