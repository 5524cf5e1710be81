#include "sim/ai/paths/path.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

// An L-shaped path: 10 m east reached at cost 5, then 20 m north reached at cost 15.
Path LPath() {
  Path path;
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(10, 0, 0), 5.0f);
  path.Add(Vector3(10, 0, 20), 15.0f);
  return path;
}

TEST(Path, DistanceAlongAtACost) {
  const Path path = LPath();
  struct Case {
    float cost;
    float distance;
  };
  const Case cases[] = {
      {-3.0f, 0.0f},  {0.0f, 0.0f},   {2.5f, 5.0f},   {5.0f, 10.0f},
      {10.0f, 20.0f}, {15.0f, 30.0f}, {40.0f, 30.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(path.DistanceAlong(c.cost), c.distance, 1e-4f) << c.cost;
  EXPECT_EQ(path.PosAtCost(10.0f), Vector3(10, 0, 10));
  // Fewer than two points: no distance.
  Path one;
  one.Add(Vector3(3, 0, 4), 1.0f);
  EXPECT_EQ(one.DistanceAlong(5.0f), 0.0f);
  EXPECT_EQ(Path().DistanceAlong(5.0f), 0.0f);
  EXPECT_EQ(Path().PosAtCost(1.0f), Vector3(0, 0, 0));
}

// Two points of one cost: at that cost the path is at the first of them.
TEST(Path, PointsOfEqualCost) {
  Path path;
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(4, 0, 0), 2.0f);
  path.Add(Vector3(4, 0, 3), 2.0f);
  EXPECT_NEAR(path.DistanceAlong(2.0f), 4.0f, 1e-5f);
  EXPECT_NEAR(path.DistanceAlong(3.0f), 7.0f, 1e-5f);
}

}  // namespace

namespace {

// The cost where a position projects onto the path's nearest segment: the soldier's progress
// along his way.
TEST(Path, CostAtAPositionIsInterpolatedOnTheNearestSegment) {
  const Path path = LPath();
  struct Case {
    Vector3 at;
    float cost;
  };
  const Case cases[] = {
      {Vector3(4, 0, 1), 2.0f},     // beside the first segment
      {Vector3(10, 0, 5), 7.5f},    // on the second
      {Vector3(12, 0, 10), 10.0f},  // beside the second
      {Vector3(-5, 0, 0), 0.0f},    // before the start
      {Vector3(10, 0, 40), 15.0f},  // beyond the end
  };
  for (const Case& c : cases) EXPECT_NEAR(path.CostAt(c.at), c.cost, 1e-4f) << c.at.x << "," << c.at.z;
  Path one;
  one.Add(Vector3(3, 0, 4), 1.0f);
  EXPECT_EQ(one.CostAt(Vector3(0, 0, 0)), 1.0f);
  EXPECT_EQ(Path().CostAt(Vector3(1, 0, 1)), 0.0f);
}

}  // namespace
