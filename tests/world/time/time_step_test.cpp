// The time pieces of the world step: the frame time budget it starts and gives back, the
// player's time acceleration, and the sun and moon that follow the clock.

#include <string>
#include <vector>

#include "app/input/input.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

// Records the timed diagnostic texts.
class DiagTexts : public test_support::RecordingFrameFunctions {
public:
  void ShowDiagText(int milliseconds, const char* text) override { shown.emplace_back(milliseconds, text); }
  std::vector<std::pair<int, std::string>> shown;
};

class TimeStep : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
    world_->CreateMainDisplay();  // opens the simulation gate
  }
  void TearDown() override {
    if (!saved_.empty()) {
      GInput().UserBinding(timeInc_).keys = saved_[0];
      GInput().UserBinding(timeDec_).keys = saved_[1];
    }
    GInput().state.keys[kIncKey] = InputKeyState();
    GInput().state.keys[kDecKey] = InputKeyState();
    GWorldTimes = times_;
    WorldTest::TearDown();
  }
  // Binds the two actions to two keys and holds them down as asked.
  void Hold(bool inc, bool dec) {
    if (saved_.empty()) {
      saved_.push_back(GInput().UserBinding(timeInc_).keys);
      saved_.push_back(GInput().UserBinding(timeDec_).keys);
      GInput().UserBinding(timeInc_).keys = {MakeInputCode(0, kDeviceKeyboard, kIncKey)};
      GInput().UserBinding(timeDec_).keys = {MakeInputCode(0, kDeviceKeyboard, kDecKey)};
    }
    GInput().state.keys[kIncKey].pressed = inc;
    GInput().state.keys[kDecKey].pressed = dec;
  }
  void Step(float realStep = 0.02f, bool draw = true) {
    bool d = draw, ui = draw;
    world_->Simulate(realStep, d, ui);
  }

  static constexpr int kIncKey = 0x1A;
  static constexpr int kDecKey = 0x1B;
  const UserAction timeInc_ = FindUserAction("TimeInc");
  const UserAction timeDec_ = FindUserAction("TimeDec");
  std::vector<std::vector<InputCode>> saved_;
  WorldTimes times_;
};

TEST_F(TimeStep, TheStepStartsTheFrameBudgetAndGivesBackTheCentresShare) {
  FrameTimeBudget& budget = GFrameTimeBudget();
  Step(0.02f, false);  // nothing drawn: the idle present step
  EXPECT_FLOAT_EQ(budget.GetPresentStep(), 0.05f);
  EXPECT_FLOAT_EQ(world_->GetLastPresentStep(), 0.05f);
  // The centres' category (6) was given back in full: its allotment went to the reserve and
  // raised every category's saved time by a quarter of it.
  const float returned = 0.05f * FrameTimeBudget::kAllotmentFactor * FrameTimeBudget::kAllotmentShare[6];
  EXPECT_EQ(budget.GetAllotment(6), 0.0f);
  EXPECT_FLOAT_EQ(budget.GetReserve(), 0.05f * 0.6f + returned);
  EXPECT_FLOAT_EQ(budget.GetSavedTime(0), 0.05f * 0.6f * 0.8f + returned * 0.25f);
  EXPECT_FLOAT_EQ(budget.GetAllotment(0), budget.GetInitialAllotment(0));

  // A drawn frame: the target less the unaccounted time since the last start, never below
  // the floor.
  Step(0.02f, true);
  EXPECT_LE(budget.GetPresentStep(), 0.05f);
  EXPECT_GE(budget.GetPresentStep(), 0.003f);
  EXPECT_EQ(budget.GetPresentStep(), world_->GetLastPresentStep());
}

TEST_F(TimeStep, TimeAccelerationDoublesAndHalvesWithinOneToFour) {
  DiagTexts texts;
  Hold(true, false);
  const float expected[] = {2.0f, 4.0f, 4.0f, 4.0f};
  for (float acc : expected) {
    Step();
    EXPECT_EQ(world_->GetAccTime(), acc);
  }
  ASSERT_EQ(texts.shown.size(), 4u);  // every press shows the value, also when limited
  EXPECT_EQ(texts.shown[0].first, 1000);

  Hold(false, true);
  for (float acc : {2.0f, 1.0f, 1.0f}) {
    Step();
    EXPECT_EQ(world_->GetAccTime(), acc);
  }
  // Both in one step: doubled, then halved.
  Hold(true, true);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 1.0f);

  // Nothing pressed: a script's value outside the range stays.
  Hold(false, false);
  world_->SetAccTime(0.5f);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 0.5f);
  // Multiplayer locks it to 1 whatever is pressed.
  Hold(true, false);
  world_->SetMode(World::kModeMultiplayer);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 1.0f);
}

// The typed acceleration code counts as a press of either action; a running camera effect holds
// the acceleration and leaves the code for later.
TEST_F(TimeStep, TheTypedCodeChangesTheAccelerationUnlessACameraEffectRuns) {
  Hold(false, false);
  GInput().RaiseCodeFlag(5, 1);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 2.0f);
  EXPECT_EQ(GInput().TakeCodeFlag(5, false), 0);
  GInput().RaiseCodeFlag(5, -1);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 1.0f);

  world_->SetCameraEffect(new world_test::RunningCameraEffect());
  GInput().RaiseCodeFlag(5, 1);
  Hold(true, false);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 1.0f);
  EXPECT_EQ(GInput().TakeCodeFlag(5), 1);
  world_->SetCameraEffect(nullptr);
}

class ViewerTimeStep : public TimeStep {
protected:
  bool ViewerMode() const override { return true; }
};

TEST_F(ViewerTimeStep, TheViewerKeepsItsAcceleration) {
  Hold(true, false);
  Step();
  EXPECT_EQ(world_->GetAccTime(), 1.0f);
}

TEST_F(TimeStep, SunAndMoonFollowWholeTicksOfTheClock) {
  const int before = world_->GetSunMoonLight().GetRecalculationCount();
  world_->SimulateWeather(0.1f);  // below a quarter second: the clock's ticks stay
  EXPECT_EQ(world_->GetSunMoonLight().GetRecalculationCount(), before);
  world_->SimulateWeather(0.2f);  // passes the threshold: before and after the landscape step
  EXPECT_EQ(world_->GetSunMoonLight().GetRecalculationCount(), before + 2);

  // A new date recomputes them and refreshes the scene's lights.
  const int refreshes = TheScene->GetLightRefreshCount();
  world_->SetDate(2010, 6, 21, 12, 0);
  EXPECT_EQ(world_->GetSunMoonLight().GetRecalculationCount(), before + 3);
  EXPECT_EQ(TheScene->GetLightRefreshCount(), refreshes + 1);
  // The sun's light comes steeply down at noon of 21 June at the world's latitude.
  EXPECT_LT(world_->GetSunMoonLight().SunDirection().y, -0.9f);
  EXPECT_TRUE(world_->GetSunMoonLight().IsDay());
  world_->SetDate(2010, 6, 21, 0, 0);
  EXPECT_FALSE(world_->GetSunMoonLight().IsDay());

  // Skipped time refreshes the lights beyond two minutes only.
  world_->OnTimeSkipped(100.0f);
  EXPECT_EQ(TheScene->GetLightRefreshCount(), refreshes + 2);
  world_->OnTimeSkipped(-121.0f);
  EXPECT_EQ(TheScene->GetLightRefreshCount(), refreshes + 3);
}

TEST_F(TimeStep, TheServersClockBringsTheSunAlong) {
  Clock server;
  server.SetTime(0.5f, 12.0f * Clock::kOneHour, 1985);
  ClockTransfer message;
  server.TransferWrite(message);
  const int recalculations = world_->GetSunMoonLight().GetRecalculationCount();
  const int refreshes = TheScene->GetLightRefreshCount();
  ASSERT_TRUE(world_->ReceiveClock(message));
  EXPECT_EQ(GClock.GetTimeInYear32(), server.GetTimeInYear32());
  EXPECT_EQ(world_->GetSunMoonLight().GetRecalculationCount(), recalculations + 1);
  EXPECT_EQ(TheScene->GetLightRefreshCount(), refreshes + 1);
  // Impossible values change nothing.
  message.timeInYear32 = Clock::kTicksPerYear;
  EXPECT_FALSE(world_->ReceiveClock(message));
  EXPECT_EQ(TheScene->GetLightRefreshCount(), refreshes + 1);
}

}  // namespace
}  // namespace world_test
