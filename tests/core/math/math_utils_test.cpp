/*
 * Checks the scalar helpers: fast rounding and inverse square root, interpolation, angle wrapping,
 * the finite-number check, clamping and the positive remainder. Tables hold the boundary values,
 * and sweeps over many inputs test the ranges that the angle and remainder functions promise.
 */
#include "core/math/math_utils.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/recording_frame_functions.hpp"

namespace {

TEST(MathUtils, ToIntFastRoundsToNearestWithTiesToEven) {
  struct Case { float x; int expected; };
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The largest magnitude tried is
  // 4194303, or 2^22 - 1.
  const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {-1.2f, -1}, {-2.5f, -2}, {-3.5f, -4}, {0.49f, 0},
                        {1.51f, 2}, {-0.5f, 0}, {4194303.0f, 4194303}, {-4194303.0f, -4194303}};
  for (const Case& c : cases) EXPECT_EQ(ToIntFast(c.x), c.expected) << c.x;
}

TEST(MathUtils, InvSqrtFastIsAccurateToAboutTwentyBits) {
  for (float x : {1e-30f, 0.01f, 0.5f, 1.0f, 2.0f, 3.0f, 1000.0f, 1e30f}) {
    const float exact = 1.0f / std::sqrt(x);
    // The tolerance is relative, because the results run from about 1e-15 to 1e15; one part in a
    // million is close to 2^-20.
    EXPECT_NEAR(InvSqrtFast(x), exact, exact * 1e-6f) << x;
  }
}

TEST(MathUtils, InterpolateClampsAtBothEndsAndPrefersLowEnd) {
  EXPECT_FLOAT_EQ(Interpolate(5, 0, 10, 1, 3), 2.0f);
  EXPECT_FLOAT_EQ(Interpolate(-1, 0, 10, 1, 3), 1.0f);
  EXPECT_FLOAT_EQ(Interpolate(11, 0, 10, 1, 3), 3.0f);
  // x0 > x1: the low-end test comes first, so x below x0 gives y0 even though x >= x1.
  EXPECT_FLOAT_EQ(Interpolate(5, 10, 0, 1, 3), 1.0f);
}

TEST(MathUtils, AngleDifferenceWrapsIntoPlusMinusPi) {
  // 3 - (-3) = 6 lies beyond pi, so one full turn comes off: 6 - 6.2831853 = -0.2831853.
  EXPECT_NEAR(AngleDifference(3.0f, -3.0f), -0.2831853f, 1e-6f);
  EXPECT_NEAR(AngleDifference(-3.0f, 3.0f), 0.2831853f, 1e-6f);
  EXPECT_FLOAT_EQ(AngleDifference(1.0f, 0.5f), 0.5f);  // inside the range: returned unchanged
  EXPECT_NEAR(AngleDifference(20.0f, 0.0f), 20.0f - 6.2831855f * 3, 1e-5f);
  for (float a = -50.0f; a < 50.0f; a += 0.37f) {
    const float d = AngleDifference(a, 0.3f);
    EXPECT_LE(std::fabs(d), 3.1415927f) << a;
    // The wrapped angle may differ from a - 0.3 by whole turns only, so the remainder after a full
    // turn has to be near 0.
    EXPECT_NEAR(std::remainder(a - 0.3f - d, 6.2831855f), 0.0f, 1e-4f) << a;
  }
}

TEST(MathUtils, CheckNumberReportsNonFiniteValues) {
  test_support::RecordingFrameFunctions frame;
  EXPECT_TRUE(CheckNumber(0.0f));
  EXPECT_TRUE(CheckNumber(-1e38f));
  EXPECT_TRUE(CheckNumber(std::numeric_limits<float>::denorm_min()));
  EXPECT_TRUE(frame.Reports().empty());

  EXPECT_FALSE(CheckNumber(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(CheckNumber(-std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(CheckNumber(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(CheckNumber(std::numeric_limits<float>::signaling_NaN()));
  const auto reports = frame.Reports();
  // Stops the test if reports are missing, since the lines below index into the list. The text is
  // compared for the two infinities; the NaN reports are just counted.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], "Non-finite number inf");
  EXPECT_EQ(reports[1], "Non-finite number -inf");
}

TEST(MathUtils, SaturateClampsAndSendsNanToLowerBound) {
  int i = 5;
  Saturate(i, 0, 3);
  EXPECT_EQ(i, 3);
  i = -2;
  Saturate(i, 0, 3);
  EXPECT_EQ(i, 0);
  float f = std::numeric_limits<float>::quiet_NaN();
  // Comparisons of NaN with a bound are false, so a plain pair of less-than and greater-than tests
  // would let it through; here it must become the lower bound.
  Saturate(f, -1.0f, 1.0f);
  EXPECT_EQ(f, -1.0f);
  f = 0.25f;
  Saturate(f, -1.0f, 1.0f);
  EXPECT_EQ(f, 0.25f);
  f = 7.0f;
  Saturate(f, -1.0f, 1.0f);
  EXPECT_EQ(f, 1.0f);
  int m = 9;
  // The second argument is an upper limit: 9 is cut down to 4.
  SaturateMinInt(m, 4);
  EXPECT_EQ(m, 4);
}

TEST(MathUtils, FmodPositiveStaysBelowPeriodEvenForOddMultiples) {
  struct Case { float x, p, expected; };
  const Case cases[] = {
      {5.5f, 2.0f, 1.5f}, {-0.5f, 2.0f, 1.5f}, {0.0f, 2.0f, 0.0f},
      {2.0f, 2.0f, 0.0f},    // odd multiple: the rounding trick alone would give 2
      {-6.0f, 2.0f, 0.0f},   // odd multiple below zero
      {4.0f, 2.0f, 0.0f},    // even multiple
      {7.0f, 7.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FmodPositive(c.x, c.p), c.expected) << c.x << " mod " << c.p;
  for (float x = -100.0f; x < 100.0f; x += 0.731f) {
    // The result must stay strictly below the period, also for negative x: -0.5 with period 2
    // gives 1.5.
    const float r = FmodPositive(x, 3.1f);
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 3.1f);
  }
}

}  // namespace
