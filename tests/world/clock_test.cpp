#include "world/clock.hpp"

#include <gtest/gtest.h>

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

}  // namespace
