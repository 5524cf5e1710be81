/*
 * Builds one small road network and asks it two kinds of question: which road lies under a
 * position, and which point of a road is nearest a target yet far enough ahead of a front. The
 * fixture fills the net anew for each test, and both queries get the cell size the pieces were
 * filed with.
 */
#include <gtest/gtest.h>

#include "terrain/road.hpp"

namespace {

// A straight road north along x = 5 from z = 0 to z = 400, pieces of 40 m filed in the land
// cell (50 m) of their centre, as the world file files them.
class RoadQuery : public ::testing::Test {
protected:
  static constexpr float kGrid = 50.0f;
  RoadQuery() : net_(8) {
    for (int i = 0; i < 10; i++) {
      RoadLink link;
      link.points.Add(Vector3(5, 0, 40.0f * i));
      link.points.Add(Vector3(5, 0, 40.0f * (i + 1)));
      link.pointTypes.Add(0);
      link.pointTypes.Add(1);
      link.objectId = i;
      // Piece 3 runs from z = 120 to 160 and has its centre at 140, so it is filed in cell 2
      // although it reaches into cell 3.
      net_.Add(0, static_cast<int>((40.0f * i + 20.0f) / kGrid), link);
    }
  }
  RoadNet net_;
};

TEST_F(RoadQuery, TheRoadAtAPositionWithinItsWidthAndTheTolerance) {
  struct Case {
    Vector3 at;
    float tolerance;
    bool found;
  };
  // At x = 7.9 the position is 2.9 m off the line and found; at 8.5 it is 3.5 m off and needs the
  // tolerance. z = 410 is past the end.
  const Case cases[] = {
      {{5, 0, 100}, 0, true},  {{7.9f, 0, 100}, 0, true}, {{8.5f, 0, 100}, 0, false},
      {{8.5f, 0, 100}, 1, true}, {{5, 0, 410}, 0, false}, {{-40, 0, 100}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net_.FindRoadAt(c.at, c.tolerance, kGrid) != nullptr, c.found) << c.at.x << " " << c.at.z;
  }
}

TEST_F(RoadQuery, APointNearTheTargetAheadOfTheFront) {
  struct Case {
    const char* what;
    Vector3 target, front;
    float leastAhead;
    Vector3 expected;
  };
  // In the last case 6 m ahead of 396 would be 402, beyond the road's end at 400.
  const Case cases[] = {
      {"beside the target, far enough ahead", {0, 0, 100}, {0, 0, 90}, 6, {5, 0, 100}},
      {"moved up to the least distance ahead", {0, 0, 92}, {0, 0, 90}, 6, {5, 0, 96}},
      {"ahead is towards the target", {0, 0, 80}, {0, 0, 90}, 6, {5, 0, 80}},
      {"no road far enough ahead: the nearest", {0, 0, 398}, {0, 0, 396}, 6, {5, 0, 398}},
  };
  for (const Case& c : cases) {
    Vector3 point;
    ASSERT_TRUE(net_.FindRoadPointNear(point, c.target, c.front, c.leastAhead, 3, 6, false, kGrid)) << c.what;
    EXPECT_NEAR(point.x, c.expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(point.z, c.expected.z, 1e-4f) << c.what;
  }
  Vector3 point;
  EXPECT_FALSE(net_.FindRoadPointNear(point, Vector3(300, 0, 300), Vector3(300, 0, 290), 6, 3, 6, false, kGrid));
  // Outside the grid nothing is looked at.
  EXPECT_FALSE(net_.FindRoadPointNear(point, Vector3(-900, 0, 100), Vector3(-900, 0, 90), 6, 3, 6, false, kGrid));
}

}  // namespace
