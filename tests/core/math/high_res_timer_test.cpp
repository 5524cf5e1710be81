/*
 * Checks HighResTimer in its millisecond mode and in the global performance-counter mode. The
 * clock keeps running between calls, so results are tested against bounds and not for equality.
 */
#include "core/math/high_res_timer.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HighResTimer, WithoutCounterTicksAreMilliseconds) {
  const HighResTimer timer(false);
  EXPECT_FALSE(timer.UsesPerformanceCounter());
  EXPECT_EQ(timer.TicksPerSecond(), 1000);
  EXPECT_EQ(timer.SecondsPerTick(), 0.001f);
  const int64_t now = timer.ReadTicks();
  // The start lies 1500 ticks back, which is 1.5 s at 1000 ticks per second. Time spent since
  // ReadTicks can only add to that, hence the loose upper bound.
  const float elapsed = timer.ElapsedSeconds(now - 1500);
  EXPECT_GE(elapsed, 1.5f);
  EXPECT_LT(elapsed, 60.0f);
  EXPECT_TRUE(timer.HasElapsed(now - 2000, 1.0f));
  EXPECT_FALSE(timer.HasElapsed(now, 3600.0f));
}

TEST(HighResTimer, CounterTimerMeasuresSignedDifferences) {
  const HighResTimer& timer = HighResTimer::Global();
  ASSERT_TRUE(timer.UsesPerformanceCounter());
  EXPECT_GT(timer.TicksPerSecond(), 0);
  const int64_t start = HighResTimer::GetTicks();
  EXPECT_GE(HighResTimer::SecondsSince(start), 0.0f);
  // A start in the future gives a negative result.
  EXPECT_LT(HighResTimer::SecondsSince(start + 10 * timer.TicksPerSecond()), -5.0f);
  EXPECT_TRUE(HighResTimer::IsElapsed(start, 0.0f));
  EXPECT_FALSE(HighResTimer::IsElapsed(start, 1e6f));
  EXPECT_FALSE(HighResTimer::IsElapsed(start, 1e30f));  // absurd waits never overflow to "done"
}

}  // namespace
