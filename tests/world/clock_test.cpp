/*
 * Checks the calendar clock: its starting date, stepping across year ends, leap years, and the
 * conversion between date text and time. Time within the year and the year itself are kept apart,
 * so the tests set and compare both. Months count from 0 and days from 1 throughout, while parsed
 * text puts the day first and counts its months from 1.
 */
#include "world/clock.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Clock, NewClockIsFirstMay1985At1000) {
  Clock c;
  ClockDateTime t;
  c.GetDateTime(t);
  EXPECT_EQ(c.GetYear(), 1985);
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
  // The two steps held back so far do not show in the tick count; the third brings them in as
  // well, 0.3 s at 50 ticks a second making 15.
  EXPECT_EQ(c.GetTimeInYear32(), 0);
  EXPECT_TRUE(c.Advance(tenth));  // 0.3 s in total
  EXPECT_EQ(c.GetTimeInYear32(), 15);
}

TEST(Clock, AdvancingPastTheEndsOfTheYearChangesTheYear) {
  Clock c;
  c.SetTime(0.0f, 0.0f, 2000);
  EXPECT_TRUE(c.Advance(-Clock::kOneSecond));
  EXPECT_EQ(c.GetYear(), 1999);
  EXPECT_EQ(c.GetTimeInYear32(), Clock::kTicksPerYear - 50);
  // From one second before the new year, two seconds forward land one second into 2000, which is
  // tick 50.
  EXPECT_TRUE(c.Advance(2.0f * Clock::kOneSecond));
  EXPECT_EQ(c.GetYear(), 2000);
  EXPECT_EQ(c.GetTimeInYear32(), 50);
}

TEST(Clock, DaysInMonthFollowsTheLeapYearRule) {
  EXPECT_EQ(DaysInMonth(1900, 1), 28);
  EXPECT_EQ(DaysInMonth(2000, 1), 29);
  EXPECT_EQ(DaysInMonth(2004, 1), 29);
  EXPECT_EQ(DaysInMonth(2100, 1), 28);
  EXPECT_EQ(DaysInMonth(2001, 11), 31);
}

// The size must not exceed the 64 bytes of the local buffer.
std::string Format(const char* format, const ClockDateTime& t, int size = 64) {
  char buffer[64];
  FormatDateTime(format, buffer, size, t);
  return buffer;
}

TEST(Clock, FormatDateTimeWritesItsFieldsAndDropsOtherSequences) {
  ClockDateTime t;
  t.hours = 7;
  t.minutes = 5;
  t.seconds = 9;
  t.dayOfMonth = 5;
  t.month = 5;
  t.yearsSince1900 = 110;
  struct Case {
    const char* format;
    // Hours are padded with a space, minutes and seconds with a zero; the day is not padded, and
    // the year is the count since 1900.
    const char* expected;
  } cases[] = {
      {"%H:%M:%S", " 7:05:09"},
      {"%d.%y", "5.110"},
      {"%s%n%x 100%%", " 100"},  // never a C formatting sequence: dropped with the %
      {"end %", "end "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, t), c.expected) << c.format;
  EXPECT_EQ(Format("%H:%M:%S", t, 4), " 7:");  // cut to the buffer, always terminated
}

TEST(Clock, ParsedDatesReadBackThroughTheCalendar) {
  struct Case {
    const char* date;
    const char* time;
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
    // The parsed time is only a position within the year, so the year has to be passed along with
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
  // Midnight on 1 January parses to half a second, not zero.
  EXPECT_FLOAT_EQ(ParseDateTime("1/1/2000", "0:00", year), Clock::kOneSecond / 2.0f);
  EXPECT_FLOAT_EQ(ParseDateTime("garbage", "", year), DateToTimeInYear(0, 0, 0, 0, 0));
  // Text that does not parse still overwrites the year, here the 2000 left by the call before.
  EXPECT_EQ(year, 0);
}

TEST(Clock, FormatDateOfTheYear2010) {
  Clock c;
  c.SetTime(DateToTimeInYear(2010, 6, 5, 8, 0), 0.0f, 2010);
  char buffer[32];
  c.FormatDate("%d/%y %H", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "5/110  8");
}

}  // namespace
