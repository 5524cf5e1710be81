#include <gtest/gtest.h>

#include "app/input/difficulty_settings.hpp"
#include "world/camera/camera_view_functions.hpp"
#include "world/world_times.hpp"
#include "world/world_fixture.hpp"

namespace {

class AllFlags : public DifficultyFunctions {
public:
  AllFlags() {
    for (bool& f : flags) f = true;
  }
  const bool* SessionMissionFlags() const override { return flags; }
  bool flags[kDifficultyFlagCount];
};

// An AI entity whose transitions are all smooth, all cuts or none, at one speed.
class FakeView : public CameraViewFunctions {
public:
  bool HasBrain(const Object* object) const override { return brain; }
  bool MustUseGunnerView(const Object*) const override { return gunnerSeat; }
  bool CameraTransitionExists(const Object*, int, int) const override { return smooth; }
  bool CameraCutTransitionExists(const Object*, int, int) const override { return cut; }
  float CameraTransitionSpeed(const Object*, int, int) const override { return speed; }
  void CameraTransitionProgress(Object*, float blend) override { lastProgress = blend; }
  bool IsPerson(const Object*) const override { return true; }
  void OnCameraPersonChanged(Object* person, bool clear) override {
    personChanges++;
    lastClear = clear;
  }
  void ForgetPlayerInterface() override { forgotten++; }
  bool brain = true, gunnerSeat = false, smooth = false, cut = false;
  float speed = 1.0f;
  float lastProgress = -1.0f;
  int personChanges = 0, forgotten = 0;
  bool lastClear = false;
};

class CameraViewTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previousView_ = GCameraViewFunctions;
    GCameraViewFunctions = &view_;
    previousDifficulty_ = GDifficultyFunctions;
    GDifficultyFunctions = &difficulty_;
    gameTime_ = GWorldTimes.gameTime;
    unit_ = Make(1);
    world_->SetCameraObject(unit_.GetRef());
  }
  void TearDown() override {
    GWorldTimes.gameTime = gameTime_;
    GDifficultyFunctions = previousDifficulty_;
    GCameraViewFunctions = previousView_;
    WorldTest::TearDown();
  }
  // Asks for another type and runs steps of `dt`.
  void Step(float dt, int steps = 1) {
    for (int i = 0; i < steps; ++i) world_->StepCameraView(dt);
  }

  FakeView view_;
  AllFlags difficulty_;
  Ref<world_test::TestEntity> unit_;

private:
  CameraViewFunctions* previousView_ = nullptr;
  DifficultyFunctions* previousDifficulty_ = nullptr;
  int32_t gameTime_ = 0;
};

TEST_F(CameraViewTest, CutTransitionJumpsHalfwayAndCompletes) {
  view_.cut = true;
  view_.speed = 1.5f;
  world_->SetWantedCameraType(2);
  Step(0.05f);  // starts the cut: both blends at 0, previous 0, current 2
  EXPECT_EQ(world_->GetCurrentCameraType(), 2);
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
  EXPECT_EQ(world_->GetCameraBlend(), 0.0f);
  // camBlendAlt grows 1.5 per second: below 0.5 for the first 1/3 s.
  Step(0.05f, 6);  // 0.3 s
  EXPECT_NEAR(world_->GetCameraBlendAlt(), 0.45f, 1e-5f);
  EXPECT_EQ(world_->GetCameraBlend(), 0.0f);
  Step(0.05f);  // 0.35 s
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
  Step(0.05f, 6);  // 0.65 s
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
  Step(0.05f);  // 0.7 s: done
  EXPECT_EQ(world_->GetPreviousCameraType(), 2);
  EXPECT_EQ(world_->GetCameraBlendAlt(), 1.0f);
  EXPECT_EQ(world_->GetCameraType(), 2);
}

TEST_F(CameraViewTest, SmoothTransitionTurnsBackFromWhereItWas) {
  view_.smooth = true;
  view_.speed = 1.0f;
  world_->SetWantedCameraType(2);
  Step(0.1f);  // starts: current 2, blend 0, previous stays 0
  EXPECT_EQ(world_->GetCurrentCameraType(), 2);
  EXPECT_EQ(world_->GetCameraBlend(), 0.0f);
  Step(0.3f);
  EXPECT_NEAR(world_->GetCameraBlend(), 0.3f, 1e-6f);
  EXPECT_NEAR(view_.lastProgress, 0.3f, 1e-6f);
  EXPECT_EQ(world_->GetCameraBlendAlt(), 1.0f);
  // The player asks for the internal view again.
  world_->SetWantedCameraType(0);
  Step(0.0f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  EXPECT_EQ(world_->GetPreviousCameraType(), 2);
  EXPECT_NEAR(world_->GetCameraBlend(), 0.7f, 1e-6f);
  Step(0.3f);
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
}

TEST_F(CameraViewTest, WithoutTransitionsOrBrainTheTypeSwitchesAtOnce) {
  world_->SetWantedCameraType(2);
  Step(0.1f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 2);
  EXPECT_EQ(world_->GetPreviousCameraType(), 2);
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  // Without a brain every type follows cameraExternal (clear here): internal.
  view_.brain = false;
  world_->SetWantedCameraType(1);
  Step(0.1f);
  EXPECT_EQ(world_->GetWantedCameraType(), 0);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  // Without the third-person difficulty option the external view becomes internal.
  view_.brain = true;
  difficulty_.flags[DT3rdPersonView] = false;
  world_->SetWantedCameraType(2);
  Step(0.1f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  // A group view with no group to show reverts.
  world_->SetWantedCameraType(3);
  Step(0.1f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
}

TEST_F(CameraViewTest, SwitchToTheSameObjectAndTypeOnlyMovesTheImportanceTimes) {
  world_->SwitchCameraTo(unit_.GetRef(), 0, false);
  GWorldTimes.gameTime = 100000;
  world_->SetCameraBlend(0, 0, 0.25f);
  world_->SwitchCameraTo(unit_.GetRef(), 0, false);
  EXPECT_EQ(world_->GetCameraBlend(), 0.25f);
  EXPECT_EQ(world_->GetNearImportanceTime(), 40000);
  EXPECT_EQ(world_->GetFarImportanceTime(), 40000);
  EXPECT_EQ(view_.personChanges, 0);
}

TEST_F(CameraViewTest, SwitchFixesUpTheViewState) {
  // Type 3 sets cameraExternal and every type field, both blends 1.
  world_->SwitchCameraTo(unit_.GetRef(), 3, false);
  EXPECT_TRUE(world_->IsCameraExternal());
  EXPECT_EQ(world_->GetWantedCameraType(), 3);
  EXPECT_EQ(world_->GetCurrentCameraType(), 3);
  EXPECT_EQ(world_->GetPreviousCameraType(), 3);
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  EXPECT_EQ(world_->GetCameraBlendAlt(), 1.0f);
  // A seat that must use optics turns the internal view into the gunner view.
  Ref<world_test::TestEntity> gunner = Make(2);
  view_.gunnerSeat = true;
  world_->SwitchCameraTo(gunner.GetRef(), 0, false);
  EXPECT_EQ(world_->GetCameraObject(), gunner.GetRef());
  EXPECT_EQ(world_->GetWantedCameraType(), 1);
  // The new object is a person: the interface takes it; the marker is cleared when the person
  // is the player's or was the previous camera object.
  EXPECT_EQ(view_.personChanges, 1);
  EXPECT_FALSE(world_->GetPlayerPerson() == gunner.GetRef());
  world_->SetPlayerPerson(unit_.GetRef());
  view_.gunnerSeat = false;
  world_->SwitchCameraTo(unit_.GetRef(), 0, false);
  EXPECT_EQ(view_.personChanges, 2);
  EXPECT_TRUE(view_.lastClear);
}

TEST_F(CameraViewTest, LongJumpsRefreshTheLandscape) {
  struct Case {
    float distance;
    int refreshes;
  } cases[] = {{300, 0}, {500, 1}};
  for (const Case& c : cases) {
    Ref<world_test::TestEntity> from = Make(3);
    Ref<world_test::TestEntity> to = Make(4);
    to->SetPosition(Vector3(c.distance, 0, 0));
    world_->SwitchCameraTo(from.GetRef(), 0, false);
    const int before = landscape_->RefreshCount();
    world_->SwitchCameraTo(to.GetRef(), 0, false);
    EXPECT_EQ(landscape_->RefreshCount() - before, c.refreshes) << c.distance;
  }
}

TEST_F(CameraViewTest, ReleasePlayerForgetsPlayerAndCamera) {
  world_->SetPlayerPerson(unit_.GetRef());
  world_->SetRealPlayerPerson(unit_.GetRef());
  world_->SwitchCameraTo(unit_.GetRef(), 2, false);
  world_->DisableUserInput(true);
  world_->ReleasePlayer();
  EXPECT_EQ(view_.forgotten, 1);
  EXPECT_EQ(world_->GetCameraObject(), nullptr);
  EXPECT_EQ(world_->GetPlayerPerson(), nullptr);
  EXPECT_EQ(world_->GetRealPlayerPerson(), nullptr);
  EXPECT_EQ(world_->GetWantedCameraType(), 2);
  EXPECT_TRUE(world_->IsUserInputEnabled());
  EXPECT_EQ(world_->GetNextFSMId(), 1);
}

}  // namespace
