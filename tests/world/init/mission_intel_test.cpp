/*
 * Checks what a mission's intel does to the world's weather and clock, and what the loading
 * display shows for it. The fixture supplies description classes and a small stringtable, and each
 * test builds its intel through one helper with fixed weather and a chosen date. The intel goes in
 * either directly through ApplyIntel or through StartMissionLoading, which also hands back a
 * display. Results are read from the world, the test landscape, that display and the global clock,
 * which keeps the last date applied.
 */
#include "world/init/mission_intel.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/strings/stringtable.hpp"
#include "support/temp_dir.hpp"
#include "ui/progress_display_load_mission.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

class MissionIntelTest : public InitTest {
protected:
  std::string ExtraConfig() const override {
    // A mission shows its date without a time key and an intro does not, so the last two classes
    // set the opposite of each default. They also have no text of their own, which brings out the
    // stringtable's loading texts.
    return "class Intro { onLoadIntro=\"Intro text\"; };"
           "class Mission { onLoadMission=\"Mission text\"; };"
           "class MissionNoDate { onLoadMissionTime=0; };"
           "class IntroWithDate { onLoadIntroTime=1; };";
  }
  void SetUp() override {
    InitTest::SetUp();
    // The date format and the month name come from here: 29 February reads "29/Feb". February is
    // the only month named, so a test comparing the full date text has to use it.
    const std::string csv = strings_.WriteFile("strings.csv",
                                               "LANGUAGE,English\nSTR_LOAD_MISSION,Loading mission\n"
                                               "STR_LOAD_INTRO,Loading intro\nSTR_DATE_FORMAT,%d/%b\nSTR_FEBRUARY,Feb\n")
                                .string();
    ASSERT_TRUE(LoadStringtable("InitTest", csv.c_str(), 0, false));
  }
  void TearDown() override {
    // The table is registered under this name outside the fixture, so it must be unloaded by the
    // same name.
    UnloadStringtable("InitTest");
    InitTest::TearDown();
  }
  ParamEntryPtr Description(const char* name) { return MainConfig().FindEntry(name); }
  test_support::TempDir strings_;
  // The weather is the same for every date: overcast rises by 0.6 and fog falls by 0.3, and the
  // expected speeds depend on these differences.
  MissionIntel Intel(int year, int month, int day, int hour, int minute) {
    MissionIntel intel;
    intel.startWeather = 0.2f;
    intel.forecastWeather = 0.8f;
    intel.startFog = 0.5f;
    intel.forecastFog = 0.2f;
    intel.year = year;
    intel.month = month;
    intel.day = day;
    intel.hour = hour;
    intel.minute = minute;
    return intel;
  }
  // The cast is unchecked and the reference does not keep the display alive: assert that the Ref
  // is set first, and hold it while reading.
  const ProgressDisplayLoading& Loading(const Ref<ProgressDisplay>& display) {
    return *static_cast<const ProgressDisplayLoading*>(display.GetRef());
  }
};

TEST_F(MissionIntelTest, IntelSetsTheWeatherToReachItsForecastIn1800Seconds) {
  world_->ApplyIntel(Intel(2010, 7, 4, 6, 30));
  EXPECT_FLOAT_EQ(world_->GetActualOvercast(), 0.2f);
  EXPECT_FLOAT_EQ(world_->GetWantedOvercast(), 0.8f);
  EXPECT_FLOAT_EQ(world_->GetActualFog(), 0.5f);
  EXPECT_FLOAT_EQ(world_->GetWantedFog(), 0.2f);
  EXPECT_FLOAT_EQ(world_->GetWeatherTime(), 0.0f);
  EXPECT_FLOAT_EQ(world_->GetNextWeatherChange(), 1800.0f);
  EXPECT_FLOAT_EQ(world_->GetAperture(), -1.0f);
  EXPECT_EQ(landscape_->WeatherResets(), 1);
  EXPECT_FLOAT_EQ(landscape_->GetOvercast(), 0.2f);
  EXPECT_FLOAT_EQ(landscape_->GetFog(), 0.5f);
  // 0.6 of overcast in 1800 s is 1/3000 per second.
  EXPECT_FLOAT_EQ(world_->GetOvercastSpeed(), 1.0f / 3000.0f);
  // The speed is a magnitude: fog falls from 0.5 to 0.2, yet the value is positive.
  EXPECT_FLOAT_EQ(world_->GetFogSpeed(), 0.3f / 1800.0f);
  const ClockDateTime t = Now();
  EXPECT_EQ(GClock.GetYear(), 2010);
  // The clock's month counts from 0, so July is 6, while the day of the month counts from 1.
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.dayOfMonth, 4);
  EXPECT_EQ(t.hours, 6);
  EXPECT_EQ(t.minutes, 30);
}

TEST_F(MissionIntelTest, TheDayOfTheYearFollowsTheLeapYearRule) {
  // Days count from 0: 1 March is 31 + 29 = 60 in a leap year and 31 + 28 = 59 otherwise. 1900 is
  // not a leap year, 2000 is.
  struct Case {
    int year, month, day, dayOfYear;
  } const cases[] = {{2008, 3, 1, 60}, {2009, 3, 1, 59}, {1900, 3, 1, 59}, {2000, 3, 1, 60}, {2009, 1, 1, 0},
                     {2009, 12, 31, 364},
                     // Outside data: a month or day past the calendar is taken as the nearest.
                     {2009, 13, 40, 364}, {2009, 0, 0, 0}};
  for (const Case& c : cases) {
    world_->ApplyIntel(Intel(c.year, c.month, c.day, 12, 0));
    EXPECT_EQ(Now().dayOfYear, c.dayOfYear) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(Now().hours, 12);
  }
}

// Every minute of a day reads back as itself: whole hours and minutes, never the next or
// the previous one, with the line's own format ", % 2d:%02d".
TEST_F(MissionIntelTest, TheDateLineShowsTheIntelsWholeHoursAndMinutes) {
  for (int hour = 0; hour < 24; hour++) {
    for (int minute = 0; minute < 60; minute++) {
      Ref<ProgressDisplay> out;
      world_->StartMissionLoading(Description("Mission"), "Sara", Intel(2008, 2, 29, hour, minute), 3, "", 1, out);
      ASSERT_TRUE(out.NotNull());
      const char* month = "Feb";
      char expected[64];
      // The space flag puts a blank before a two-digit hour too: 6 gives " 6" and 13 gives " 13".
      std::snprintf(expected, sizeof expected, "29/%s, % 2d:%02d", month, hour, minute);
      ASSERT_STREQ(Loading(out).GetDate().CStr(), expected);
    }
  }
  EXPECT_EQ(Now().dayOfYear, 59);
}

TEST_F(MissionIntelTest, TheDateLineCutsTheSecondsOff) {
  // 13 h 59.6 min: the line shows 13:59, not the nearest minute.
  GClock.SetTime(200.0f / 365.0f, 13.0f * Clock::kOneHour + 59.6f * Clock::kOneMinute, 2010);
  EXPECT_EQ(MissionTimeOfDayText(GClock), ",  13:59");
}

TEST_F(MissionIntelTest, LoadingTextsDefaultsAndPicture) {
  struct Case {
    const char* description;
    int kind;
    const char* picture;
    const char* text;
    bool date;
    bool ownScreen;
  } const cases[] = {
      {"Mission", 1, "", "Mission text", true, false},
      {"MissionNoDate", 0, "", "Loading mission", false, false},
      {"Intro", 2, "", "Intro text", false, false},
      {"IntroWithDate", 2, "pic.paa", "Loading intro", true, true},
      {"Mission", 1, "loading.jpg", "Mission text", true, true},
  };
  for (const Case& c : cases) {
    // Starts each case from an overcast unlike the intel's 0.2, so a value left by the previous
    // case cannot pass for an applied intel.
    world_->SetWeather(0.9f, 0.9f, 0.0f);
    Ref<ProgressDisplay> out;
    world_->StartMissionLoading(Description(c.description), "Sara", Intel(2010, 7, 4, 10, 0), 0, c.picture, c.kind,
                                out);
    ASSERT_TRUE(out.NotNull());
    const ProgressDisplayLoading& display = Loading(out);
    EXPECT_STREQ(display.GetText().CStr(), c.text) << c.description;
    EXPECT_EQ(!display.GetDate().IsEmpty(), c.date) << c.description;
    EXPECT_STREQ(display.GetPicture().CStr(), c.ownScreen ? c.picture : "") << c.description;
    // Only a case with a picture gets the derived display; the others get the plain one, whose
    // picture stays empty.
    EXPECT_EQ(dynamic_cast<const ProgressDisplayLoadMission*>(&display) != nullptr, c.ownScreen);
    // The intel is applied only with the date line; without it the starter applies it itself.
    EXPECT_FLOAT_EQ(world_->GetActualOvercast(), c.date ? 0.2f : 0.9f) << c.description;
  }
}

}  // namespace
}  // namespace world_init_test
