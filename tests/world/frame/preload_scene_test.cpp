/*
 * Drives the world's scene preload with a recording landscape in place of the real terrain and
 * checks which radii and time budgets that landscape was asked for. Outside multiplayer one call
 * runs the whole preload before it returns; in multiplayer the call only sets up a wait, which
 * later steps advance. Script handlers report back through mission variables that the tests read.
 * The last tests cover the plain wait, which ends on the same landscape answer, and showing and
 * hiding the map.
 */
#include <gtest/gtest.h>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engine_recording.hpp"
#include "script/evaluator/game_state.hpp"
#include "support/scoped_view_distances.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_test {
namespace {

class PreloadSceneTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    test_support::ScopedViewDistances::Reset();
    world_->SetFrameLandscape(&land_);
    object_ = Make(4);
    object_->SetPosition(Vector3(400, 2, 400));
  }
  void TearDown() override {
    // The world was given the address of a member of this fixture, so it is detached while the
    // world and the landscape both still exist.
    world_->SetFrameLandscape(nullptr);
    object_.Free();
    WorldTest::TearDown();
  }
  // Reads a variable from the mission namespace, where the handlers' assignments land, so a test
  // can tell whether a handler ran and with which argument.
  float Global(const char* name) {
    return GGameState().VarGet(name, world_->GetMissionNamespace(), false).GetScalar();
  }
  TestFrameLandscape land_{16, 50.0f};
  Ref<TestEntity> object_;
  test_support::ScopedViewDistances viewDistances_;
};

TEST_F(PreloadSceneTest, WithoutACameraObjectNothingHappens) {
  world_->Frame().onPreloadStarted = "preloadStarted = 1";
  // SetUp makes object_ but does not hand it to the world, so there is no camera here; the tests
  // that need one call SetCameraObject first.
  world_->PreloadScene(1.0f);
  EXPECT_EQ(world_->GetLoadingScreen(), nullptr);
  EXPECT_TRUE(land_.preloadRadii.empty());
}

TEST_F(PreloadSceneTest, RadiusGrowsToTheTargetBetweenTheHandlers) {
  world_->SetCameraObject(object_);
  world_->GetScene().SetShadowQuality(0);
  world_->GetScene().SetFogDistance(300);
  GViewDistances.objectViewDistance = 300;
  world_->Frame().onPreloadStarted = "preloadStarted = _maxTime";
  world_->Frame().onPreloadFinished = "preloadFinished = 1";
  world_->PreloadScene(5.0f);
  EXPECT_FLOAT_EQ(Global("preloadStarted"), 5.0f);
  EXPECT_FLOAT_EQ(Global("preloadFinished"), 1.0f);
  // 100, 120, 144, ... up to the 600 m target.
  ASSERT_GE(land_.preloadRadii.size(), 3u);
  EXPECT_FLOAT_EQ(land_.preloadRadii[0], 100.0f);
  EXPECT_FLOAT_EQ(land_.preloadRadii[1], 120.0f);
  EXPECT_FLOAT_EQ(land_.preloadRadii[2], 144.0f);
  // Growing by 1.2 from 100, the tenth radius is about 516 and the eleventh would be about 619, so
  // ending on exactly 600 means the last step is capped at the target.
  EXPECT_FLOAT_EQ(land_.preloadRadii.back(), 600.0f);
  EXPECT_TRUE(world_->Frame().landscapePreload.IsComplete());
  // The display made for the preload does not stay behind to hold the simulation.
  EXPECT_EQ(world_->GetLoadingScreen(), nullptr);
}

TEST_F(PreloadSceneTest, MultiplayerPreloadsFrameByFrame) {
  world_->SetCameraObject(object_);
  world_->SetMode(World::kModeMultiplayer);
  world_->PreloadScene(2.0f);
  EXPECT_TRUE(land_.preloadRadii.empty());
  EXPECT_NE(world_->GetOverlayDisplay(), nullptr);  // the loading display covers the scene
  ASSERT_NE(world_->Frame().preloadWait, nullptr);
  PreloadWait& wait = *world_->Frame().preloadWait;
  // The first step only moves the wait to state 1 with the starting radius and reports unfinished.
  // Stepping directly, not through StepInterface, keeps the wait object alive for the reference.
  EXPECT_FALSE(world_->PreloadSceneStep(wait));
  EXPECT_EQ(wait.state, 1);
  EXPECT_FLOAT_EQ(wait.radius, 100.0f);
  // The bound of 100 turns a preload that never finishes into a failed check of the state instead
  // of a hang.
  for (int i = 0; i < 100 && wait.state == 1; i++) world_->PreloadSceneStep(wait);
  EXPECT_EQ(wait.state, 2);
  EXPECT_TRUE(world_->PreloadSceneStep(wait));
}

TEST_F(PreloadSceneTest, InterfaceStepRunsTheMultiplayerPreloadToItsEnd) {
  world_->SetCameraObject(object_);
  world_->SetMode(World::kModeMultiplayer);
  world_->Frame().onPreloadFinished = "preloadFinished = 1";
  world_->PreloadScene(60.0f);
  // Each interface step runs one preload step; the wait ends when the preload reports done,
  // long before its deadline.
  for (int i = 0; i < 100 && world_->GetWaitUntil() != 0; i++) world_->StepInterface(0.02f);
  EXPECT_EQ(world_->GetWaitUntil(), 0u);
  EXPECT_FALSE(land_.preloadRadii.empty());
  EXPECT_EQ(world_->GetOverlayDisplay(), nullptr);
  EXPECT_EQ(world_->Frame().preloadWait, nullptr);
  EXPECT_FLOAT_EQ(Global("preloadFinished"), 1.0f);

  // The wait after closing the map preloads the same way but runs no handler.
  world_->Frame().onPreloadFinished = "preloadFinished = 2";
  world_->SetMapDisplay(new Display(12));
  world_->ShowMap(true);
  world_->ShowMap(false);
  // A wait must be running here, or the loop below would end at once and prove nothing.
  EXPECT_NE(world_->GetWaitUntil(), 0u);
  for (int i = 0; i < 100 && world_->GetWaitUntil() != 0; i++) world_->StepInterface(0.02f);
  EXPECT_EQ(world_->GetWaitUntil(), 0u);
  EXPECT_FALSE(world_->IsMapShown());
  // Still 1 from the first preload; a second run of the handler would have made it 2.
  EXPECT_FLOAT_EQ(Global("preloadFinished"), 1.0f);
}

TEST_F(PreloadSceneTest, PlainWaitEndsOnceTheSceneAroundTheCameraIsLoaded) {
  world_->SetCameraObject(object_);
  land_.preloadDone = false;
  // The deadline lies 100000 ticks ahead, so the wait ending below comes from preloadDone and not
  // from the time running out.
  world_->SetWaitUntil(AppTickCount() + 100000);
  world_->StepInterface(0.02f);
  EXPECT_NE(world_->GetWaitUntil(), 0u);
  ASSERT_FALSE(land_.preloadBudgets.empty());
  EXPECT_FLOAT_EQ(land_.preloadBudgets.back(), 0.045f);
  land_.preloadDone = true;
  world_->StepInterface(0.02f);
  EXPECT_EQ(world_->GetWaitUntil(), 0u);
}

TEST_F(PreloadSceneTest, ShowMapTwiceDoesNothingTheSecondTime) {
  world_->SetMapDisplay(new Display(12));
  EXPECT_TRUE(world_->ShowMap(true));
  EXPECT_TRUE(world_->IsMapShown());
  // Put up after the map as a marker: the repeated show must leave it, while hiding the map
  // removes it.
  world_->SetOverlayDisplay(new Display(7));
  world_->ShowMap(true);
  EXPECT_NE(world_->GetOverlayDisplay(), nullptr);  // untouched by the second call
  world_->ShowMap(false);
  EXPECT_FALSE(world_->IsMapShown());
  EXPECT_EQ(world_->GetOverlayDisplay(), nullptr);
  // A forced map cannot be hidden.
  world_->ShowMap(true);
  world_->SetMapForced(1);
  world_->ShowMap(false);
  EXPECT_TRUE(world_->IsMapShown());
}


}  // namespace
}  // namespace world_test
