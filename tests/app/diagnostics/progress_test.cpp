#include "app/diagnostics/progress.hpp"

#include <gtest/gtest.h>

#include "app/diagnostics/app_state.hpp"
#include "app/shell_services.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

uint32_t gNow = 5000;

class ClockFrameFunctions : public test_support::RecordingFrameFunctions {
public:
  uint32_t TickCount() override { return gNow; }
};

class EngineServices : public ShellServices {
public:
  bool HasEngine() const override { return true; }
  bool EngineCanDraw() const override { return canDraw; }
  bool canDraw = true;
};

class ProgressTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetShellServices(&services_);
    server_ = IsDedicatedServer();
    SetDedicatedServer(false);
  }
  void TearDown() override {
    SetShellServices(previous_);
    SetDedicatedServer(server_);
  }
  ClockFrameFunctions frameFunctions_;
  EngineServices services_;
  ShellServices* previous_ = nullptr;
  bool server_ = false;
};

TEST_F(ProgressTest, NestsAndGivesControlBack) {
  ProgressHandle outer = ProgressStart(false, nullptr, false, 0, 0);
  ASSERT_TRUE(outer.NotNull());
  EXPECT_EQ(CurrentProgress(), outer.GetRef());
  EXPECT_TRUE(IsLoadingProgressCurrent());
  {
    ProgressHandle inner = ProgressStart(false, nullptr, false, 0, 0);
    EXPECT_EQ(CurrentProgress(), inner.GetRef());
    FinishProgress(inner);
  }
  EXPECT_EQ(CurrentProgress(), outer.GetRef());
  FinishProgress(outer);
  EXPECT_EQ(CurrentProgress(), nullptr);
  EXPECT_FALSE(IsLoadingProgressCurrent());
}

TEST_F(ProgressTest, RefreshesAtMostEveryIntervalAndFasterWhenBehind) {
  ProgressHandle progress = ProgressStart(false, nullptr, false, 0, 0);
  progress->SetTitle(RStringCT("Loading"));
  progress->AddTotal(100);
  const uint32_t before = progress->RefreshCount();
  for (int i = 0; i < 10; ++i) ProgressRefresh();  // the clock stands still: not due
  EXPECT_EQ(progress->RefreshCount(), before);
  gNow += 100;
  ProgressRefresh();
  EXPECT_EQ(progress->RefreshCount(), before + 1);
  EXPECT_EQ(progress->RefreshInterval(), 100);
  progress->Advance(50);  // the drawn bar lags by half the total
  EXPECT_EQ(progress->RefreshInterval(), 50);
  gNow += 50;
  ProgressRefresh();
  EXPECT_EQ(progress->RefreshCount(), before + 2);
  FinishProgress(progress);
}

TEST_F(ProgressTest, DelayedProgressIsNotShownBeforeItsTime) {
  ProgressHandle progress = ProgressStart(false, nullptr, false, 2000, 0);
  progress->SetTitle(RStringCT("Loading"));
  gNow += 1500;
  ProgressRefresh();
  EXPECT_FALSE(progress->Shown());
  gNow += 600;
  ProgressRefresh();
  EXPECT_TRUE(progress->Shown());
  FinishProgress(progress);
}

TEST_F(ProgressTest, DedicatedServerOnlySignalsAlive) {
  SetDedicatedServer(true);
  ProgressHandle progress = ProgressStart(false, nullptr, false, 0, 0);
  progress->SetTitle(RStringCT("Loading"));
  gNow += 1000;
  ProgressRefresh();
  EXPECT_EQ(progress->RefreshCount(), 0u);
  FinishProgress(progress);
}

TEST(Progress, NoEngineGivesAnEmptyHandle) {
  ProgressHandle progress = ProgressStart(false, nullptr, false, 0, 0);
  EXPECT_TRUE(progress.IsNull());
  ProgressRefresh();
  FinishProgress(progress);
}

}  // namespace
