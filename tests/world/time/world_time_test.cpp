// Script stepping under a fake clock, the weather forecast with a fixed seed, the date and the
// thermal model of the world.

#include <cmath>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "script/fsm/fsm.hpp"
#include "support/step_fsm.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// The script budget's clock: moved only by the machines below.
double gFakeNow = 0.0;
double FakeNow() { return gFakeNow; }

// A state machine that records its runs, costs `cost` seconds of the fake clock and finishes
// after `runsLeft` runs (never when negative).
FSM* RecordingFSM(int id, std::vector<int>* order, double cost, int runsLeft = -1) {
  return new test_support::StepFSM(
      [=]() mutable {
        order->push_back(id);
        gFakeNow += cost;
        return runsLeft >= 0 && --runsLeft <= 0;
      },
      id);
}

class WorldTimeTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previousSource_ = World::SetScriptTimeSource(FakeNow);
    world_->CreateMainDisplay();  // opens the simulation gate
  }
  void TearDown() override {
    World::SetScriptTimeSource(previousSource_);
    WorldTest::TearDown();
  }
  World::ScriptTimeSource previousSource_ = nullptr;
  std::vector<int> order_;
};

TEST_F(WorldTimeTest, ScriptsRunLongestWaitingFirstWithinTheBudget) {
  // Each machine costs 2 ms of a 3 ms budget: two run per step.
  for (int id = 1; id <= 3; id++) world_->AddFSM(RecordingFSM(id, &order_, 0.002));
  world_->SimulateScripts(0.1f, 0.003f);
  ASSERT_EQ(order_.size(), 2u);
  const int left = 6 - order_[0] - order_[1];
  order_.clear();
  // The one left out has waited longest and runs first.
  world_->SimulateScripts(0.1f, 0.003f);
  ASSERT_EQ(order_.size(), 2u);
  EXPECT_EQ(order_[0], left);
  const int skipped = 6 - order_[0] - order_[1];
  order_.clear();
  // A budget spent before the walk still runs exactly one: the longest waiting.
  world_->SimulateScripts(0.1f, 0.0f);
  ASSERT_EQ(order_.size(), 1u);
  EXPECT_EQ(order_[0], skipped);
  order_.clear();
  world_->SimulateScripts(0.1f, -1.0f);
  ASSERT_EQ(order_.size(), 1u);
  EXPECT_NE(order_[0], skipped);
}

TEST_F(WorldTimeTest, FinishedMachinesLeaveAndIdsFindTheRest) {
  world_->AddFSM(RecordingFSM(0, &order_, 0.0));
  world_->AddFSM(RecordingFSM(7, &order_, 0.0, 1));
  world_->AddFSM(RecordingFSM(8, &order_, 0.0));
  EXPECT_EQ(world_->FindFSM(0), nullptr);
  EXPECT_EQ(world_->FindFSM(-1), nullptr);
  ASSERT_NE(world_->FindFSM(7), nullptr);
  world_->SimulateScripts(0.1f, 1.0f);
  EXPECT_EQ(order_.size(), 3u);
  EXPECT_EQ(world_->FindFSM(7), nullptr);  // finished and deleted
  EXPECT_EQ(world_->FindFSM(8)->GetId(), 8);
  world_->SimulateScripts(0.1f, 1.0f);
  EXPECT_EQ(world_->FSMCount(), 2);

  // A holder's assignment: the same machine stays, another one replaces and deletes it (the
  // sanitizer sees a leak or a double deletion).
  FSM* holder = RecordingFSM(1, &order_, 0.0);
  FSM* same = holder;
  World::SetFSM(holder, same);
  EXPECT_EQ(holder, same);
  World::SetFSM(holder, RecordingFSM(2, &order_, 0.0));
  EXPECT_EQ(holder->GetId(), 2);
  World::SetFSM(holder, nullptr);
  EXPECT_EQ(holder, nullptr);
}

TEST_F(WorldTimeTest, WeatherFollowsItsForecastFromAFixedSeed) {
  world_->SetWeather(0.5f, 0.2f, 0.0f);  // at once: the next step draws a forecast
  EXPECT_EQ(world_->GetNextWeatherChange(), world_->GetWeatherTime());
  EXPECT_EQ(landscape_->GetOvercast(), 0.5f);

  GRandGen.SetSeed(1234);
  RandomGenerator expected(1234);
  const float u1 = expected.RandomValue(), u2 = expected.RandomValue();
  const float u3 = expected.RandomValue(), u4 = expected.RandomValue();
  const float period = ((u1 + u2) * 0.5f + 0.1f) * 43200.0f + 1200.0f;
  world_->SimulateWeather(10.0f);
  EXPECT_FLOAT_EQ(world_->GetNextWeatherChange(), period);
  EXPECT_FLOAT_EQ(world_->GetWantedOvercast(), 0.5f + (u3 - 0.5f));
  EXPECT_FLOAT_EQ(world_->GetWantedFog(), 0.2f + (u4 * 0.4f - 0.2f));
  EXPECT_EQ(world_->GetActualOvercast(), 0.5f);  // took the old wanted value

  // Ten seconds later the overcast has moved by the speed of the forecast, no more.
  const float wanted = world_->GetWantedOvercast();
  world_->SimulateWeather(10.0f);
  EXPECT_NEAR(std::fabs(world_->GetActualOvercast() - 0.5f), std::fabs(wanted - 0.5f) / period * 10.0f, 1e-6f);
  // The landscape's weather takes changes of more than 0.001 only.
  EXPECT_NEAR(landscape_->GetOvercast(), world_->GetActualOvercast(), 0.001f);

  // A long run keeps every value in range and the forecasts ahead of the weather time.
  for (int i = 0; i < 2000; i++) world_->SimulateWeather(100.0f);
  EXPECT_GE(world_->GetActualOvercast(), 0.0f);
  EXPECT_LE(world_->GetActualOvercast(), 1.0f);
  EXPECT_GT(world_->GetNextWeatherChange(), world_->GetWeatherTime());
  // The landscape's weather was stepped by the same time: its clouds drifted at the speed of
  // the default overcast row (0.5 m/s; the fixture's configuration defines no weather).
  EXPECT_FLOAT_EQ(landscape_->GetCloudPosition(), (20.0f + 2000 * 100.0f) * 0.5f);
}

// A week into the mission the weather time still takes a frame's 0.02 s (a float of 600 000 s
// moves only in steps of 0.0625 s and would stand still).
TEST_F(WorldTimeTest, WeatherTimeKeepsTakingSmallStepsAfterAWeek) {
  world_->SetWeatherTime(600000.0);
  world_->SetNextWeatherChange(700000.0);
  for (int i = 0; i < 50; i++) world_->SimulateWeather(0.02f);
  EXPECT_NEAR(world_->GetWeatherTime(), 600001.0, 1e-3);
  EXPECT_EQ(world_->GetNextWeatherChange(), 700000.0);
}

TEST_F(WorldTimeTest, WeatherAndClockStandStillWhileTheSimulationIsStopped) {
  world_->SetWeather(0.3f, -1.0f, 100.0f);
  world_->SetSimulationAllowed(false);
  const int32_t ticks = GClock.GetTimeInYear32();
  world_->SimulateWeather(10.0f);
  EXPECT_EQ(GClock.GetTimeInYear32(), ticks);
  EXPECT_EQ(world_->GetWeatherTime(), 0.0f);
  world_->SetSimulationAllowed(true);
  world_->SimulateWeather(10.0f);
  EXPECT_EQ(GClock.GetTimeInYear32(), ticks + 500);
  EXPECT_EQ(world_->GetWantedFog(), world_->GetActualFog());  // fog kept, only overcast moves
}

TEST_F(WorldTimeTest, SetDateReadsBack) {
  world_->SetDate(2004, 3, 1, 6, 30);  // 1 March of a leap year: day 60
  EXPECT_EQ(GClock.GetTimeInYear32() / Clock::kTicksPerDay, 60);
  int y, mo, d, h, mi;
  world_->GetDate(y, mo, d, h, mi);
  EXPECT_EQ(y, 2004);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(mi, 30);
}

TEST_F(WorldTimeTest, ThermalModelSmoothsTheDayAndRebuildsAfterJumps) {
  world_->ApplyThermalTargets(10.0f, 20.0f, 30.0f, 1.0f);
  EXPECT_FLOAT_EQ(world_->GetThermalValue(0, 0, 0), 5.0f);   // half-life 1 s: halfway
  EXPECT_FLOAT_EQ(world_->GetThermalValue(1, 1, 0), 15.0f);
  EXPECT_NEAR(world_->GetThermalValue(0, 1, 12), 20.0f * 4.3e-6f, 1e-5f);

  // Every month: days at 20, nights at 10, so the air runs 10..20 over the day; the landscape
  // reads the world's clock through the world's link.
  ParamFile weather;
  ASSERT_EQ(config_test::ParseText(weather,
                                   "class Weather { temperatureDayMax[] = {20,20,20,20,20,20,20,20,20,20,20,20};"
                                   " temperatureDayMin[] = {20,20,20,20,20,20,20,20,20,20,20,20};"
                                   " temperatureNightMax[] = {10,10,10,10,10,10,10,10,10,10,10,10};"
                                   " temperatureNightMin[] = {10,10,10,10,10,10,10,10,10,10,10,10};"
                                   " blackSurfaceTemperatureDelta = 20; whiteSurfaceTemperatureDelta = 10; };"),
            0);
  landscape_->GetWeather().Load(weather.FindEntryPath("Weather").GetPointer());
  world_->LinkLandscape(landscape_.get());
  // The first step rebuilds: ten days of six-minute steps, whatever the jump.
  world_->SetDate(2010, 6, 1, 0, 0);
  world_->StepThermal(0.1f, true);
  EXPECT_EQ(landscape_->TemperatureQueries(), 2400);
  // Through a day in 60 s steps: no rebuild, fast constants follow the air, slow ones lag.
  float fastMin = 1e9f, fastMax = -1e9f, slowMin = 1e9f, slowMax = -1e9f;
  for (int i = 0; i < 1440; i++) {
    world_->SimulateWeather(60.0f);
    world_->StepThermal(60.0f, false);
    fastMin = std::fmin(fastMin, world_->GetThermalValue(0, 0, 0));
    fastMax = std::fmax(fastMax, world_->GetThermalValue(0, 0, 0));
    slowMin = std::fmin(slowMin, world_->GetThermalValue(0, 0, 12));
    slowMax = std::fmax(slowMax, world_->GetThermalValue(0, 0, 12));
    EXPECT_GE(world_->GetThermalValue(0, 1, 0), world_->GetThermalValue(0, 0, 0) - 1e-3f);  // sun warms
  }
  EXPECT_EQ(landscape_->TemperatureQueries(), 2400 + 1440);
  EXPECT_NEAR(fastMin, 10.0f, 0.1f);  // the air's cycle, 10..20
  EXPECT_NEAR(fastMax, 20.0f, 0.1f);
  EXPECT_LT(slowMax - slowMin, 2.0f);  // the 1.9-day constant barely moves in a day
  EXPECT_GT(slowMin, 12.0f);
  EXPECT_LT(slowMax, 18.0f);

  // Skipping an hour rebuilds; skipping thirty years costs the same ten days.
  GClock.Advance(Clock::kOneHour);
  world_->StepThermal(0.1f, false);
  EXPECT_EQ(landscape_->TemperatureQueries(), 2 * 2400 + 1440);
  world_->SetDate(2040, 6, 1, 12, 0);
  world_->StepThermal(0.1f, false);
  EXPECT_EQ(landscape_->TemperatureQueries(), 3 * 2400 + 1440);
}

}  // namespace
}  // namespace world_test
