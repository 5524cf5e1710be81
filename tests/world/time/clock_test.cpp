/*
 * Exercises the game clock through its public calls: times go in as fractions of a year, the clock
 * counts them in whole ticks, and they come back as ticks, calendar fields or text. A second is 50
 * ticks and a year has the same number of ticks whether or not it is a leap year. Parsing gives a
 * year fraction plus a separate year, and both must be handed to SetTime before the calendar can
 * be read. Weekday and month names come from the global string table bank, so tests that format
 * names load a table first and unload it afterwards.
 */
#include "world/time/clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"

namespace {

TEST(Clock, NewClockIsFirstMay1985At1000) {
  Clock c;
  ClockDateTime t;
  c.GetDateTime(t);
  EXPECT_EQ(c.GetYear(), 1985);
  // Months count from 0 and days of the month from 1, so 4 and 1 together mean 1 May.
  EXPECT_EQ(t.month, 4);
  EXPECT_EQ(t.dayOfMonth, 1);
  EXPECT_EQ(t.hours, 10);
}

TEST(Clock, SmallStepsAccumulateUntilAQuarterSecond) {
  Clock c;
  c.SetTime(0.0f, 0.0f, 2000);
  const float tenth = Clock::kOneSecond / 10.0f;
  EXPECT_FALSE(c.Advance(tenth));
  EXPECT_FALSE(c.Advance(tenth));
  // The two refused steps are not lost: 0.2 s is held back as pending change while the tick count
  // stays at 0.
  EXPECT_EQ(c.GetTimeInYear32(), 0);
  EXPECT_TRUE(c.Advance(tenth));  // 0.3 s in total
  // The whole pending sum is applied, not just the last step: 0.3 s at 50 ticks a second is 15
  // ticks.
  EXPECT_EQ(c.GetTimeInYear32(), 15);
}

TEST(Clock, AdvancingPastTheEndsOfTheYearChangesTheYear) {
  Clock c;
  c.SetTime(0.0f, 0.0f, 2000);
  EXPECT_TRUE(c.Advance(-Clock::kOneSecond));
  EXPECT_EQ(c.GetYear(), 1999);
  // One second before the start of 2000 is 50 ticks short of a full year, counted in 1999.
  EXPECT_EQ(c.GetTimeInYear32(), Clock::kTicksPerYear - 50);
  EXPECT_TRUE(c.Advance(2.0f * Clock::kOneSecond));
  EXPECT_EQ(c.GetYear(), 2000);
  // Two seconds are 100 ticks; 50 of them finish 1999 and the other 50 fall in 2000.
  EXPECT_EQ(c.GetTimeInYear32(), 50);
}

TEST(Clock, DaysInMonthFollowsTheLeapYearRule) {
  // The month index is zero-based, so 1 is February and 11 is December. 1900 and 2100 divide by
  // 100 but not by 400 and stay at 28 days, while 2000 divides by 400 and gets 29.
  EXPECT_EQ(DaysInMonth(1900, 1), 28);
  EXPECT_EQ(DaysInMonth(2000, 1), 29);
  EXPECT_EQ(DaysInMonth(2004, 1), 29);
  EXPECT_EQ(DaysInMonth(2100, 1), 28);
  EXPECT_EQ(DaysInMonth(2001, 11), 31);
}

// The size told to the formatter is separate from the real buffer, so a test can force a cut. It
// must not exceed 64.
std::string Format(const char* format, const ClockDateTime& t, int size = 64) {
  char buffer[64];
  FormatDateTime(format, buffer, size, t);
  return buffer;
}

// Installs a string table with the weekday and month keys for the test's lifetime.
class ClockNames : public ::testing::Test {
protected:
  void SetUp() override {
    // Holds just the names the cases below look up: weekdays 0 and 6, and months 0, 5 and 11.
    const std::string csv =
        "LANGUAGE,English\nSTR_SUNDAY,Sun\nSTR_SATURDAY,Sat\nSTR_JANUARY,Jan\nSTR_JUNE,Jun\nSTR_DECEMBER,Dec\n";
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable("ClockTestNames", in, 100.0f, true, kStringtableCSV);
  }
  // The bank outlives the fixture, so the table has to go by the same name it was added under, or
  // later tests would still find these names.
  void TearDown() override { GStringtableBank().UnloadStringtable("ClockTestNames"); }
};

TEST_F(ClockNames, FormatDateTimeWritesEachFieldInItsOwnFormAndDropsOtherSequences) {
  struct Case {
    const char* format;
    // The order matters because the rows are filled by position: in the "Sat Jun" row the 5 is the
    // month and the final 6 the weekday, counted from Sunday as 0.
    int hours, minutes, seconds, dayOfMonth, month, yearsSince1900, weekday;
    const char* expected;
  } cases[] = {
      // %H is "% 2d": a space before the digits, so two characters below ten and three above.
      {"%H", 7, 0, 0, 1, 0, 85, 0, " 7"},
      {"%H", 12, 0, 0, 1, 0, 85, 0, " 12"},
      {"%H", 0, 0, 0, 1, 0, 85, 0, " 0"},
      {"%H", 23, 0, 0, 1, 0, 85, 0, " 23"},
      // %M and %S are "%02d".
      {"%M:%S", 0, 5, 9, 1, 0, 85, 0, "05:09"},
      {"%M:%S", 0, 45, 0, 1, 0, 85, 0, "45:00"},
      {"%M:%S", 0, 59, 59, 1, 0, 85, 0, "59:59"},
      // %d and %y have no padding; %y is the years since 1900, not two digits.
      {"%d", 0, 0, 0, 5, 0, 85, 0, "5"},
      {"%d", 0, 0, 0, 31, 0, 85, 0, "31"},
      {"%y", 0, 0, 0, 1, 0, 110, 0, "110"},
      {"%y", 0, 0, 0, 1, 0, 85, 0, "85"},
      {"%y", 0, 0, 0, 1, 0, 100, 0, "100"},
      // %a and %b are the localised names of the weekday and the month.
      {"%a %b", 0, 0, 0, 1, 5, 85, 6, "Sat Jun"},
      {"%a %b", 0, 0, 0, 1, 0, 85, 0, "Sun Jan"},
      {"%b", 0, 0, 0, 1, 11, 85, 0, "Dec"},
      // Any other sequence is dropped with its %, never handed to a C formatting function.
      {"a%qb", 0, 0, 0, 1, 0, 85, 0, "ab"},
      {"%s%n%x 100%%", 0, 0, 0, 1, 0, 85, 0, " 100"},
      {"end %", 0, 0, 0, 1, 0, 85, 0, "end "},
      {"", 0, 0, 0, 1, 0, 85, 0, ""},
      {"%H:%M:%S %d.%y", 7, 5, 9, 5, 5, 110, 6, " 7:05:09 5.110"},
  };
  for (const Case& c : cases) {
    ClockDateTime t;
    t.hours = c.hours;
    t.minutes = c.minutes;
    t.seconds = c.seconds;
    t.dayOfMonth = c.dayOfMonth;
    t.month = c.month;
    t.yearsSince1900 = c.yearsSince1900;
    t.weekday = c.weekday;
    EXPECT_EQ(Format(c.format, t), c.expected) << c.format << " " << c.hours;
  }
  ClockDateTime t;
  t.hours = 7;
  t.minutes = 5;
  // Four bytes hold three characters and the terminator, so " 7:05:09" ends after the first colon.
  EXPECT_EQ(Format("%H:%M:%S", t, 4), " 7:");  // cut to the buffer, always terminated
}

// The sample content's string table holds every key the date line reads, and its date format
// gives a readable date.
TEST(Clock, SampleContentNamesTheDateFormatWeekdaysAndMonths) {
  std::ifstream file(std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/stringtable.csv", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
  GStringtableBank().AddStringtable("ClockTestContent", in, 100.0f, true, kStringtableCSV);
  for (const char* key : {"STR_DATE_FORMAT", "STR_LOAD_MISSION", "STR_LOAD_INTRO", "STR_SUNDAY", "STR_MONDAY",
                          "STR_TUESDAY", "STR_WEDNESDAY", "STR_THURSDAY", "STR_FRIDAY", "STR_SATURDAY", "STR_JANUARY",
                          "STR_FEBRUARY", "STR_MARCH", "STR_APRIL", "STR_MAY", "STR_JUNE", "STR_JULY", "STR_AUGUST",
                          "STR_SEPTEMBER", "STR_OCTOBER", "STR_NOVEMBER", "STR_DECEMBER"}) {
    const StringtableItem* item = GStringtableBank().Find(key);
    // The null check comes first, so a missing key is reported by name instead of being
    // dereferenced.
    EXPECT_TRUE(item != nullptr && !item->text.IsEmpty()) << key;
  }
  Clock c;
  // DateToTimeInYear takes the month counted from 1, unlike ClockDateTime, so 6 is June here.
  c.SetTime(DateToTimeInYear(2010, 6, 5, 8, 0), 0.0f, 2010);  // a Saturday
  char buffer[64];
  // Both the format and the names it expands to come from the table loaded above, so this must run
  // before the unload.
  c.FormatDate(LocalizeString("STR_DATE_FORMAT").CStr(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Saturday, 5 June");
  GStringtableBank().UnloadStringtable("ClockTestContent");
}

TEST(Clock, ParsedDatesReadBackThroughTheCalendar) {
  struct Case {
    const char* date;
    const char* time;
    // These are the fields as ClockDateTime gives them, so the month is one less than in the
    // day/month/year text: "5/6/35" expects month 5.
    int year, month, day, hour, minute;
  } cases[] = {
      {"1/1/2000", "0:00", 2000, 0, 1, 0, 0},
      {"5/6/35", "12:30", 35, 5, 5, 12, 30},  // the year is taken as written
      {"5/6/2035", "23:59", 2035, 5, 5, 23, 59},
      {"1/3/2004", "6:15", 2004, 2, 1, 6, 15},  // after 29 February
      {"31/12/2010", "18:00", 2010, 11, 31, 18, 0},
  };
  for (const Case& c : cases) {
    int year = 0;
    const float t = ParseDateTime(c.date, c.time, year);
    EXPECT_EQ(year, c.year) << c.date;
    Clock clock;
    // The fraction says nothing about which year it belongs to, so the parsed year goes in beside
    // it.
    clock.SetTime(t, 0.0f, year);
    ClockDateTime d;
    clock.GetDateTime(d);
    EXPECT_EQ(d.yearsSince1900 + 1900, c.year) << c.date;
    EXPECT_EQ(d.month, c.month) << c.date;
    EXPECT_EQ(d.dayOfMonth, c.day) << c.date;
    EXPECT_EQ(d.hours, c.hour) << c.date;
    EXPECT_EQ(d.minutes, c.minute) << c.date;
  }
  int year = -1;
  // A parsed time lies half a second into its minute, so midnight on 1 January is not exactly 0.
  EXPECT_FLOAT_EQ(ParseDateTime("1/1/2000", "0:00", year), Clock::kOneSecond / 2.0f);
  // Text without numbers reads as zero in every field and still counts as read: the year left at
  // 2000 by the call above becomes 0.
  EXPECT_FLOAT_EQ(ParseDateTime("garbage", "", year), DateToTimeInYear(0, 0, 0, 0, 0));
  EXPECT_EQ(year, 0);
}

// A number too long for the date fields is refused as a whole: no overflow, the year is left.
TEST(Clock, ParseDateTimeRefusesNumbersTooLargeToRead) {
  const std::string longRun(5000, '9');
  struct Case {
    const char* date;
    const char* time;
    bool valid;
  } cases[] = {
      {"99999999999/1/1", "0:00", false},
      {"1/99999999999/2000", "0:00", false},
      {"1/1/99999999999", "0:00", false},
      {"2147483648/1/2000", "0:00", false},
      {"-2147483648/1/2000", "0:00", false},
      {"1/1/2000", "99999999999:00", false},
      {"1/1/2000", "0:-99999999999", false},
      {"1/1/2000", longRun.c_str(), false},
      {"999999999/1/2000", "999999999:999999999", true},  // the largest numbers read
      {"-999999999/-999999999/-999999999", "0:00", true},
      {"0000000000001/1/2000", "0:00", true},  // leading zeros are no size
  };
  for (const Case& c : cases) {
    int year = 1234;
    // Starts as the opposite of the expected answer, so the check fails if the call never writes
    // the flag.
    bool valid = !c.valid;
    const float t = ParseDateTime(c.date, c.time, year, &valid);
    EXPECT_EQ(valid, c.valid) << c.date << " " << c.time;
    EXPECT_TRUE(std::isfinite(t)) << c.date;
    if (!c.valid) {
      EXPECT_EQ(year, 1234) << c.date;
      // A refused date answers 0, which is also a possible year fraction, so callers have to look
      // at the flag to tell them apart.
      EXPECT_EQ(t, 0.0f) << c.date;
    }
  }
}

// Steps of several years either way land in the right year and day; steps that are not numbers
// (or too large to count) leave the clock as it was.
TEST(Clock, LongJumpsWrapByWholeYearsAndNonNumbersAreRefused) {
  struct Case {
    // Both are in years and SetTime adds them: 0.5 and 2.0 from 2000 give the middle of 2002. Half
    // of 365 days is 182.5, hence day 182, counted from 0, at 12 hours. The fractions are exact in
    // binary, which lets the ticks be compared for equality.
    float a, b;
    int year;
    float advance;
    int expectedYear;
    int32_t expectedTicks;
    int dayOfYear, hours;
  } cases[] = {
      {0.0f, 0.0f, 2001, 3.5f, 2004, Clock::kTicksPerYear / 2, 182, 12},
      {0.0f, 0.0f, 2000, -2.25f, 1997, Clock::kTicksPerYear / 4 * 3, 273, 18},
      {0.0f, 0.0f, 2000, 10.0f, 2010, 0, 0, 0},
      {0.5f, 2.0f, 2000, 0.0f, 2002, Clock::kTicksPerYear / 2, 182, 12},
      {-1.5f, 0.0f, 2001, 0.0f, 1999, Clock::kTicksPerYear / 2, 182, 12},
      {0.25f, -3.0f, 2000, 0.0f, 1997, Clock::kTicksPerYear / 4, 91, 6},
  };
  for (const Case& c : cases) {
    Clock clock;
    ASSERT_TRUE(clock.SetTime(c.a, c.b, c.year));
    // Rows with a step of 0 check the wrapping done by SetTime alone. In the others Advance does
    // it: 2000 less 2.25 years is 1997 and three quarters, day 273 at 18 hours.
    if (c.advance != 0.0f) { EXPECT_TRUE(clock.Advance(c.advance)); }
    EXPECT_EQ(clock.GetYear(), c.expectedYear) << c.a << " " << c.b << " " << c.advance;
    EXPECT_EQ(clock.GetTimeInYear32(), c.expectedTicks) << c.a << " " << c.b << " " << c.advance;
    ClockDateTime t;
    clock.GetDateTime(t);
    EXPECT_EQ(t.yearsSince1900 + 1900, c.expectedYear);
    EXPECT_EQ(t.dayOfYear, c.dayOfYear) << c.advance;
    EXPECT_EQ(t.hours, c.hours) << c.advance;
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Clock clock;
  clock.SetTime(0.3f, 0.0f, 2000);
  clock.Advance(Clock::kOneSecond / 10.0f);  // a part of a tick waiting
  const Clock before = clock;
  auto unchanged = [&before](const Clock& c) {
    // Exact comparison is intended: a NaN that slipped into any float field would compare unequal
    // even to itself and be caught.
    return c.GetYear() == before.GetYear() && c.GetTimeInYear32() == before.GetTimeInYear32() &&
           c.GetChangeTime() == before.GetChangeTime() && c.GetTimeOfDay() == before.GetTimeOfDay() &&
           c.GetTimeInYear() == before.GetTimeInYear();
  };
  // The last value is finite and modest, but lies beyond the limit for one step.
  for (const float bad : {nan, inf, -inf, 1e30f, -1e30f, 2.0f * Clock::kMostYearsPerStep}) {
    EXPECT_FALSE(clock.Advance(bad)) << bad;
    EXPECT_TRUE(unchanged(clock)) << bad;
    // The year 1990 differs from the clock's 2000, so a refusal that had already stored the year
    // would show up.
    EXPECT_FALSE(clock.SetTime(bad, 0.0f, 1990)) << bad;
    EXPECT_FALSE(clock.SetTime(0.0f, bad, 1990)) << bad;
    EXPECT_TRUE(unchanged(clock)) << bad;
  }
  // A year that would leave 32 bits.
  Clock last;
  ASSERT_TRUE(last.SetTime(0.5f, 0.0f, std::numeric_limits<int32_t>::max()));
  const Clock lastBefore = last;
  // One year on from the largest 32-bit year cannot be stored, so the step is refused as a whole
  // and the ticks stay too.
  EXPECT_FALSE(last.Advance(1.0f));
  EXPECT_EQ(last.GetYear(), lastBefore.GetYear());
  EXPECT_EQ(last.GetTimeInYear32(), lastBefore.GetTimeInYear32());
  // SetTime meets the same limit, since a fraction of 1.0 already belongs to the following year.
  EXPECT_FALSE(last.SetTime(1.0f, 0.0f, std::numeric_limits<int32_t>::max()));
  EXPECT_EQ(last.GetYear(), lastBefore.GetYear());
}

TEST(Clock, FormatDateOfTheYear2010) {
  Clock c;
  c.SetTime(DateToTimeInYear(2010, 6, 5, 8, 0), 0.0f, 2010);
  char buffer[32];
  c.FormatDate("%d/%y %H", buffer, sizeof buffer);
  // The two spaces are the one in the format and the one %H writes before its digits; 110 is 2010
  // less 1900.
  EXPECT_STREQ(buffer, "5/110  8");
}

}  // namespace
