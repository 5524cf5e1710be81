#include <gtest/gtest.h>

#include "ui/display.hpp"
#include "world/world_fixture.hpp"

namespace {

// A display that counts its steps and may close itself with an exit code.
class CountingDisplay : public Display {
public:
  explicit CountingDisplay(int* steps, int exitOnStep = -1) : steps_(steps), exit_(exitOnStep) {}
  void Simulate(Entity*) override {
    ++*steps_;
    if (exit_ >= 0) Exit(exit_);
  }

private:
  int* steps_;
  int exit_;
};

class StepInterfaceTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    unit_ = Make(1);
    world_->SetCameraObject(unit_.GetRef());
    world_->SetMainDisplay(new CountingDisplay(&main_));
    world_->SetMapDisplay(new CountingDisplay(&map_));
    world_->SetMapShown(true);
  }
  Ref<world_test::TestEntity> unit_;
  int main_ = 0, map_ = 0;
};

TEST_F(StepInterfaceTest, DialogTakesTheStepFromTheMapAndTheMainDisplay) {
  world_->StepInterface(0.1f);
  EXPECT_EQ(main_, 1);
  EXPECT_EQ(map_, 1);
  int dialog = 0;
  world_->AddUserDialog(new CountingDisplay(&dialog), 1.0f);
  world_->StepInterface(0.1f);
  EXPECT_EQ(dialog, 1);
  EXPECT_EQ(main_, 1);
  EXPECT_EQ(map_, 1);
  // An interrupt display is stepped in place of the map.
  world_->RemoveUserDialog(world_->GetUserDialog(0));
  int interrupt = 0;
  world_->SetInterruptDisplay(new CountingDisplay(&interrupt));
  world_->StepInterface(0.1f);
  EXPECT_EQ(interrupt, 1);
  EXPECT_EQ(map_, 1);
  EXPECT_EQ(main_, 2);
}

TEST_F(StepInterfaceTest, MessageBoxRunsAloneAndGoesOnceItHasAnExitCode) {
  int box = 0;
  world_->SetMessageBox(new CountingDisplay(&box));  // exit code -1: stays
  world_->StepInterface(0.1f);
  EXPECT_EQ(box, 1);
  EXPECT_NE(world_->GetMessageBox(), nullptr);
  EXPECT_EQ(main_, 0);
  world_->SetMessageBox(new CountingDisplay(&box, 0));  // exit code 0 in this step: deleted
  world_->StepInterface(0.1f);
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  EXPECT_EQ(main_, 0);
  world_->StepInterface(0.1f);
  EXPECT_EQ(main_, 1);
}

TEST_F(StepInterfaceTest, LoadingScreenStopsTheStepAndAPassedWaitEnds) {
  world_->SetWaitUntil(AppTickCount() + 100000);
  world_->StepInterface(0.1f);
  EXPECT_EQ(map_, 0);  // the map is not stepped while a wait is pending
  EXPECT_TRUE(world_->IsMapShown());
  world_->SetWaitUntil(AppTickCount() - 1);
  world_->StepInterface(0.1f);
  EXPECT_FALSE(world_->IsMapShown());
  world_->StartLoadingScreen("Loading");
  world_->StepInterface(0.1f);
  EXPECT_EQ(main_, 2);
  world_->SetLoadingScreen(nullptr);
}

}  // namespace
