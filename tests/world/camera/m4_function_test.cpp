#include "world/camera/m4_function.hpp"

#include <gtest/gtest.h>

namespace {

// A key whose twelve entries are value + entry index, so that each entry follows the same
// scalar curve shifted by its index (the entries are interpolated independently).
Matrix4P Key(float value) {
  Matrix4P m;
  for (int i = 0; i < 12; ++i) m.SetElement(i, value + static_cast<float>(i));
  return m;
}

void ExpectCurve(const M4Function& f, float time, float value) {
  Matrix4P out;
  f.Evaluate(out, time);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(out.Element(i), value + static_cast<float>(i), 1e-5f) << "t " << time << " entry " << i;
}

TEST(InterpolatorLinear, BlendsNeighboursWithoutExtrapolation) {
  const float times[] = {0, 2, 3};
  const Matrix4P keys[] = {Key(0), Key(4), Key(1)};
  const InterpolatorLinear f(keys, times, 3);
  EXPECT_EQ(f.MinTime(), 0.0f);
  EXPECT_EQ(f.MaxTime(), 3.0f);
  const struct {
    float time, value;
  } cases[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 4}, {2.5f, 2.5f}, {3, 1}, {5, 1}};
  for (const auto& c : cases) ExpectCurve(f, c.time, c.value);
  // At a key the key comes back exactly.
  Matrix4P out;
  EXPECT_EQ(f.Evaluate(out, 2.0f), keys[1]);
}

TEST(InterpolatorSpline, NaturalCubicSplineAgainstHandComputedValues) {
  // Three keys 0, 1, 0 at 0, 1, 2: the middle second derivative is -2 / (2/3) = -3, so
  // f(0.5) = 0.5 + (0.125 - 0.5)(-3)/6 = 0.6875.
  {
    const float times[] = {0, 1, 2};
    const Matrix4P keys[] = {Key(0), Key(1), Key(0)};
    const InterpolatorSpline f(keys, times, 3);
    const struct {
      float time, value;
    } cases[] = {{-3, 0}, {0, 0}, {0.5f, 0.6875f}, {1, 1}, {1.5f, 0.6875f}, {2, 0}, {9, 0}};
    for (const auto& c : cases) ExpectCurve(f, c.time, c.value);
  }
  // Four keys 0, 1, 0, 1 at 0..3: second derivatives 0, -4, 4, 0.
  {
    const float times[] = {0, 1, 2, 3};
    const Matrix4P keys[] = {Key(0), Key(1), Key(0), Key(1)};
    const InterpolatorSpline f(keys, times, 4);
    const struct {
      float time, value;
    } cases[] = {{0.5f, 0.75f}, {1.5f, 0.5f}, {2.5f, 0.25f}, {3, 1}};
    for (const auto& c : cases) ExpectCurve(f, c.time, c.value);
  }
  // Uneven spacing: 0, 4, 1 at 0, 2, 3 gives M1 = -5 and f(1) = 2 + 0.375 x 5 x 4/6 = 3.25.
  {
    const float times[] = {0, 2, 3};
    const Matrix4P keys[] = {Key(0), Key(4), Key(1)};
    const InterpolatorSpline f(keys, times, 3);
    ExpectCurve(f, 1.0f, 3.25f);
    Matrix4P out;
    EXPECT_EQ(f.Evaluate(out, 2.0f), keys[1]);
    EXPECT_EQ(f.Evaluate(out, 0.0f), keys[0]);
  }
}

TEST(InterpolatorSpline, TwoKeysDegenerateToTheLinearBlend) {
  const float times[] = {1, 3};
  const Matrix4P keys[] = {Key(2), Key(6)};
  const InterpolatorSpline spline(keys, times, 2);
  const InterpolatorLinear linear(keys, times, 2);
  for (float t = 0.0f; t <= 4.0f; t += 0.25f) {
    Matrix4P a, b;
    spline.Evaluate(a, t);
    linear.Evaluate(b, t);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.Element(i), b.Element(i), 1e-5f) << t;
  }
}

}  // namespace
