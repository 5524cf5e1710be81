/*
 * Runs whole milliseconds held in Time and UITime through addition, subtraction, difference and
 * comparison with steps given in float seconds. The two types share one table of cases, since they
 * agree except when a positive step exceeds 32 bits of milliseconds. Results stay within plus or
 * minus 2147483647.
 */
#include "core/math/time_values.hpp"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

struct AddCase {
  int32_t start;
  float seconds;
  int32_t time;    // Time result
  int32_t uiTime;  // UITime result
};

TEST(TimeValues, AddingSecondsSaturatesAtTheLimits) {
  // The rows go from plain steps to rounding ties, then sums past the limit, then steps too large
  // on their own. For example, 2147483000 plus 10000 ms would pass the limit and stops at
  // 2147483647.
  const AddCase cases[] = {
      {0, 1.5f, 1500, 1500},
      {0, -0.25f, -250, -250},
      {0, 0.0005f, 0, 0},       // 0.5 ms: tie to even
      {0, 0.0015f, 2, 2},       // 1.5 ms: tie to even
      {2147483000, 10.0f, 2147483647, 2147483647},
      {-2147483000, -10.0f, -2147483647, -2147483647},
      {2147483647, 1.0f, 2147483647, 2147483647},
      {-2147483647, -1.0f, -2147483647, -2147483647},
      // Beyond 32 bits of milliseconds: Time saturates by sign, UITime's delta becomes
      // INT32_MIN and lands at the low end.
      {0, 3e6f, 2147483647, -2147483647},
      {1000, 1e20f, 2147483647, 1000 - 2147483647 - 1},
      {0, -3e6f, -2147483647, -2147483647},
  };
  for (const AddCase& c : cases) {
    EXPECT_EQ((Time(c.start) + c.seconds).Ms(), c.time) << c.start << " + " << c.seconds;
    EXPECT_EQ((UITime(c.start) + c.seconds).Ms(), c.uiTime) << c.start << " + " << c.seconds;
  }
}

TEST(TimeValues, SubtractingSecondsSaturates) {
  EXPECT_EQ((Time(-2147483000) - 10.0f).Ms(), -2147483647);
  // Subtracting a negative step moves upwards, so the upper limit has to hold for subtraction too.
  EXPECT_EQ((Time(2147483000) - -10.0f).Ms(), 2147483647);
  EXPECT_EQ(Time(5000).SubtractSeconds(1.25f).Ms(), 3750);
  EXPECT_EQ((UITime(5000) - 1.25f).Ms(), 3750);
  Time t(100);
  // 100 ms plus 100 ms minus 50 ms leaves 150.
  t += 0.1f;
  t -= 0.05f;
  EXPECT_EQ(t.Ms(), 150);
  // A NaN step never produces the forbidden INT32_MIN.
  EXPECT_EQ((Time(0) + NAN).Ms(), -2147483647);
  EXPECT_EQ((UITime(0) + NAN).Ms(), -2147483647);
}

TEST(TimeValues, DiffClampedSaturatesPlainDifferenceDoesNot) {
  // The two ends lie 4294967294 ms apart, which a signed 32-bit difference cannot hold.
  // DiffClamped stops at 2147483647 ms, about 2147483.6 s, while the minus operator gives the full
  // 4294967.3 s.
  const Time a(2147483647), b(-2147483647);
  EXPECT_FLOAT_EQ(a.DiffClamped(b), static_cast<float>(2147483647 * 0.001));
  EXPECT_FLOAT_EQ(a - b, static_cast<float>(4294967294.0 * 0.001));
  EXPECT_FLOAT_EQ(b.DiffClamped(a), static_cast<float>(-2147483647 * 0.001));
  EXPECT_FLOAT_EQ(Time(2500).DiffClamped(Time(1000)), 1.5f);
  EXPECT_FLOAT_EQ(UITime(1000) - UITime(2500), -1.5f);
  EXPECT_FLOAT_EQ(UITime(2147483647).DiffClamped(UITime(-2147483647)), static_cast<float>(2147483647 * 0.001));
}

TEST(TimeValues, CompareAsMilliseconds) {
  EXPECT_LT(Time(1), Time(2));
  // The sum is rounded to 7 whole milliseconds, so equality is exact although 0.007 has no exact
  // float form.
  EXPECT_EQ(Time(7), Time(0) + 0.007f);
  EXPECT_GT(UITime(0), UITime(-1));
}

}  // namespace
