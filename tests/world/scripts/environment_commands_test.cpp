// The time, date, weather and view distance commands on the sample island's object mission,
// run in a dedicated server's world: the game time, the clock's hours across skips and the year
// end, the rounding of setDate, the weather with its clamps and forecast, the rain and the view
// distance's limits.

#include <cmath>
#include <string>
#include <vector>

#include "core/math/time_values.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

class EnvironmentCommands : public ObjectCommandsTest {
protected:
  void SetUp() override {
    ObjectCommandsTest::SetUp();
    savedNow_ = now;
  }
  void TearDown() override {
    now = savedNow_;
    ObjectCommandsTest::TearDown();
  }
  float Number(const std::string& text) { return Value(text).GetScalar(); }

  Time savedNow_;
};

TEST_F(EnvironmentCommands, TimeIsTheGameSecondsSinceTheStart) {
  now = Time(0) + 7.25f;
  EXPECT_FLOAT_EQ(Number("time"), 7.25f);
  EXPECT_EQ(Run("time > 5"), "true");
  now = Time(0) + 2.0f;
  EXPECT_EQ(Run("time > 5"), "false");
}

TEST_F(EnvironmentCommands, DateSkipsAndRounding) {
  struct Case {
    const char* script;
    std::vector<float> date;
  };
  const Case cases[] = {
      // A day's skip keeps the hour and moves the day, across the year's end too.
      {"setDate [2008, 3, 10, 14, 20]; skipTime 24", {2008, 3, 11, 14, 20}},
      {"setDate [2009, 12, 31, 22, 0]; skipTime 3", {2010, 1, 1, 1, 0}},
      {"setDate [2010, 1, 1, 1, 0]; skipTime -3", {2009, 12, 31, 22, 0}},
      // Minutes round to the nearest integer, ties to even.
      {"setDate [2008, 6, 1, 6, 30.5]", {2008, 6, 1, 6, 30}},
      {"setDate [2008, 6, 1, 6, 31.5]", {2008, 6, 1, 6, 32}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Numbers(std::string(c.script) + "; date"), c.date) << c.script;
  }
  EXPECT_EQ(Run("setDate [2008, 3, 10, 14, 20]; skipTime 24; dayTime"), Run("setDate [2008, 3, 10, 14, 20]; dayTime"));
}

TEST_F(EnvironmentCommands, ShortSkipsMoveTheHoursBeforeTheTicks) {
  Value("setDate [2008, 6, 1, 12, 0]");
  const float start = Number("dayTime");
  Value("skipTime (0.1 / 3600)");
  EXPECT_NEAR(Number("dayTime") - start, 0.1f / 3600.0f, 1e-5f);
  EXPECT_EQ(Numbers("date"), (std::vector<float>{2008, 6, 1, 12, 0}));
  Value("skipTime 0.5");
  EXPECT_NEAR(Number("dayTime") - start, 0.5f, 1e-3f);
}

TEST_F(EnvironmentCommands, SetDateChecksItsArgument) {
  Value("setDate [2008, 6, 1, 12, 0]");
  EXPECT_EQ(Run("setDate [2008, 6, 1]"), "error " + std::to_string(EvalDim));
  EXPECT_EQ(Run("setDate [2008, 6, 1, \"noon\", 0]"), "error " + std::to_string(EvalType));
  EXPECT_EQ(Numbers("date"), (std::vector<float>{2008, 6, 1, 12, 0}));
}

TEST_F(EnvironmentCommands, WeatherClampsAndForecast) {
  // Time 0 changes the sky at once; the change is due now.
  Value("0 setOvercast 1.5; 0 setFog 1");
  EXPECT_FLOAT_EQ(Number("overcast"), 1.0f);
  EXPECT_FLOAT_EQ(Number("fog"), 0.9f);
  EXPECT_FLOAT_EQ(Number("nextWeatherChange"), 0.0f);
  // Over time only the forecast moves; the other value's forecast becomes its current value.
  Value("100 setOvercast 0.2");
  EXPECT_FLOAT_EQ(Number("overcast"), 1.0f);
  EXPECT_FLOAT_EQ(Number("overcastForecast"), 0.2f);
  EXPECT_FLOAT_EQ(Number("nextWeatherChange"), 100.0f);
  Value("50 setFog 0.3");
  EXPECT_FLOAT_EQ(Number("fog"), 0.9f);
  EXPECT_FLOAT_EQ(Number("fogForecast"), 0.3f);
  EXPECT_FLOAT_EQ(Number("overcastForecast"), 1.0f);
  EXPECT_FLOAT_EQ(Number("nextWeatherChange"), 50.0f);
  Value("0 setOvercast -1");
  EXPECT_FLOAT_EQ(Number("overcast"), 1.0f);
}

TEST_F(EnvironmentCommands, ViewDistanceLimitsAndOverride) {
  const float user = Number("viewDistance");
  EXPECT_FLOAT_EQ(Number("setViewDistance 100; viewDistance"), 200.0f);
  EXPECT_FLOAT_EQ(Number("setViewDistance 2500; viewDistance"), 2500.0f);
  EXPECT_FLOAT_EQ(Number("setViewDistance 99999; viewDistance"), 15000.0f);
  EXPECT_FLOAT_EQ(Number("setViewDistance 0; viewDistance"), user);
}

}  // namespace
}  // namespace object_commands_test
