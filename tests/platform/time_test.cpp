#include "platform/os/time.hpp"

#include <gtest/gtest.h>

namespace {

// 2020-01-15 10:00:00.000 UTC (a Wednesday) in 100 ns units since 1601.
constexpr uint64_t kJan15th2020 = (1579082400ull + 11644473600ull) * 10000000ull;

int MillisecondsIntoHour(const platform::LocalTime& t) {
  return (t.minute * 60 + t.second) * 1000 + t.milliseconds;
}

TEST(Time, FileTimeBecomesLocalCalendarFields) {
  const platform::LocalTime at = platform::FileTimeToLocalTime(kJan15th2020);
  const platform::LocalTime later = platform::FileTimeToLocalTime(kJan15th2020 + 123456 * 10000ull);
  EXPECT_EQ(at.year, 2020);
  EXPECT_EQ(at.month, 1);
  ASSERT_GE(at.day, 14);  // the zone may move the date by one day either way
  ASSERT_LE(at.day, 16);
  EXPECT_EQ(at.dayOfWeek, at.day - 15 + 3);
  EXPECT_EQ(at.milliseconds, 0);
  EXPECT_EQ(later.milliseconds, 456);
  // Zones differ by whole quarter hours here, so the position within the hour is the zone's
  // offset plus the elapsed time.
  EXPECT_EQ((MillisecondsIntoHour(later) - MillisecondsIntoHour(at) + 3600000) % 3600000, 123456);
}

TEST(Time, ClocksAreConsistent) {
  EXPECT_EQ(platform::PerformanceFrequency(), 1000000000u);
  const uint64_t before = platform::PerformanceCounter();
  const uint32_t tickBefore = platform::TickCountMs();
  const uint64_t after = platform::PerformanceCounter();
  EXPECT_LE(before, after);
  EXPECT_LE(uint32_t(platform::TickCountMs() - tickBefore), 1000u);
  EXPECT_GT(platform::SystemTimeAsFileTime(), kJan15th2020);

  const platform::LocalTime now = platform::GetLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.dayOfWeek, 0);
  EXPECT_LE(now.dayOfWeek, 6);
}

TEST(Time, TimerResolutionAcceptsOnlySensibleValues) {
  struct Case {
    uint32_t milliseconds;
    bool accepted;
  };
  const Case cases[] = {{0, false}, {1, true}, {15, true}, {1000, true}, {1001, false},
                        {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(platform::BeginTimerResolution(c.milliseconds), c.accepted) << c.milliseconds;
    EXPECT_EQ(platform::EndTimerResolution(c.milliseconds), c.accepted) << c.milliseconds;
  }
}

}  // namespace
