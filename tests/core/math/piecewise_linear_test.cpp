#include "core/math/piecewise_linear.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PiecewiseLinear, ClampsOutsideAndInterpolatesBetweenPairs) {
  const float table[] = {0, 1, 10, 3, 20, -1};
  const struct {
    int count;
    float x, expected;
  } cases[] = {
      {6, -5, 1},  {6, 0, 1},   {6, 5, 2},     {6, 10, 3}, {6, 15, 1},
      {6, 20, -1}, {6, 99, -1}, {4, 10, 3},    {4, 50, 3},  // the edge case table [0, 1, 10, 3]
      {0, 5, 0},   {1, 5, 0},   {5, 15, 3},  // empty; one float (the first, 0); a stray odd float
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(PiecewiseLinear(table, c.count, c.x), c.expected) << c.count << " " << c.x;
  const float single = 7.5f;
  EXPECT_EQ(PiecewiseLinear(&single, 1, -100), 7.5f);
}

}  // namespace
