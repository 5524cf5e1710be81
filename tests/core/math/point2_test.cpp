// Points of the plane: nearly equal within 1e-6, and the normalised line through two points.

#include <gtest/gtest.h>

#include "core/math/point2.hpp"

namespace {

TEST(Point2, NearlyEqualBelowAMillionthApart) {
  EXPECT_TRUE(Point2(1, 2).NearlyEqual(Point2(1, 2)));
  EXPECT_TRUE(Point2(1, 2).NearlyEqual(Point2(1 + 5e-7f, 2)));
  EXPECT_FALSE(Point2(0, 0).NearlyEqual(Point2(0, 2e-6f)));
}

TEST(Point2, TheLineThroughTwoPointsHasAUnitNormalAndPassesThroughBoth) {
  // From (1, 1) to (4, 5): dx 3, dy 4, length 5.
  const Line2 line = LineThrough(Point2(1, 1), Point2(4, 5));
  EXPECT_FLOAT_EQ(line.a, 0.8f);
  EXPECT_FLOAT_EQ(line.b, -0.6f);
  EXPECT_FLOAT_EQ(line.c, -0.2f);
  EXPECT_NEAR(line.Distance(Point2(4, 5)), 0.0f, 1e-6f);
  // The normal points to the right of the direction of travel.
  EXPECT_NEAR(line.Distance(Point2(5, 1)), 0.8f * 5 - 0.6f - 0.2f, 1e-6f);
}

}  // namespace
