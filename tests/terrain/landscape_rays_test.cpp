// Rays, the ground-or-sea hit, lines of sight and the bent-ray clearance on a small fixture
// world: 16 x 16 vertices 10 m apart, flat at 0 but for a north-south ridge 20 m high from
// x = 80 m to 90 m (the ground rises from x = 70 m and falls back by x = 100 m).

#include <gtest/gtest.h>

#include <cmath>

#include "terrain/landscape.hpp"

namespace {

constexpr float kNoLimit = 3.4028235e38f;

class LandscapeRays : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(16, 10.0f);
    for (int z = 0; z < 16; z++) {
      land.SetHeight(8, z, 20.0f);
      land.SetHeight(9, z, 20.0f);
    }
  }

  Landscape land{nullptr, nullptr};
};

TEST_F(LandscapeRays, GroundHitsAndMisses) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vector3 start, direction;
    float length;
    float distance;
    Vector3 point;
  };
  const Case cases[] = {
      {"straight down", {5, 10, 5}, {0, -1, 0}, 100, 10, {5, 0, 5}},
      {"down at 45 degrees", {5, 10, 5}, {s, -s, 0}, 100, 10 / s, {15, 0, 5}},
      {"into the ridge's slope", {5, 10, 45}, {1, 0, 0}, 100, 70, {75, 10, 45}},
      {"into the ridge from its far side", {145, 10, 45}, {-1, 0, 0}, 100, 50, {95, 10, 45}},
      {"a diagonal walk into the ridge", {5, 10, 5}, {s, 0, s}, 200, 70 / s, {75, 10, 75}},
      {"a non-unit direction counts in its length", {5, 10, 45}, {2, 0, 0}, 100, 35, {75, 10, 45}},
      {"from off the map over the edge heights", {-100, 10, 45}, {1, 0, 0}, 300, 175, {75, 10, 45}},
      {"horizontal above all terrain misses", {5, 50, 5}, {1, 0, 0}, 100, 110, {115, 50, 5}},
      {"too short to reach the ridge", {5, 10, 45}, {1, 0, 0}, 60, 66, {71, 10, 45}},
      {"the view distance when unlimited", {5, 50, 5}, {0, 0, 1}, kNoLimit, 220, {5, 50, 225}},
      {"a zero direction", {5, 10, 5}, {0, 0, 0}, 42, 42, {5, 10, 5}},
  };
  for (const Case& c : cases) {
    Vector3 hit;
    EXPECT_NEAR(land.IntersectWithGround(&hit, c.start, c.direction, 0.0f, c.length), c.distance, 1e-3f) << c.what;
    EXPECT_NEAR((hit - c.point).Size(), 0.0f, 2e-3f) << c.what;
  }
}

TEST_F(LandscapeRays, TheWalkEndsAtItsCellBudget) {
  // 15 cells per 10 m of view distance and 10 m cell: a budget of 3 cells stops short of the ridge.
  land.SetSightWalkValue(2.0f);
  Vector3 hit;
  EXPECT_NEAR(land.IntersectWithGround(&hit, Vector3(5, 10, 45), Vector3(1, 0, 0), 0.0f, 100.0f), 110.0f, 1e-3f);
  land.SetSightWalkValue(200.0f);
  EXPECT_NEAR(land.IntersectWithGround(&hit, Vector3(5, 10, 45), Vector3(1, 0, 0), 0.0f, 100.0f), 70.0f, 1e-3f);
}

TEST_F(LandscapeRays, GroundOrSea) {
  land.SetSeaLevel(5.0f);
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vector3 start, direction;
    float nearLimit;
    float distance;
    bool sea;
    Vector3 point;
  };
  const Case cases[] = {
      {"down onto the sea", {5, 10, 5}, {0, -1, 0}, 0, 5, true, {5, 5, 5}},
      {"from under the sea", {5, 2, 5}, {1, 0, 0}, 0.5f, 0.5f, true, {5.5f, 2, 5}},
      {"the sea lies nearer than the near limit", {5, 6, 5}, {0, -1, 0}, 3, 3, true, {5, 3, 5}},
      {"the ridge before the sea", {60, 10, 45}, {s, -s * 0.1f, 0}, 0, -1, false, {}},
      {"up into the sky: the ground's miss", {5, 10, 5}, {0, 1, 0}, 0, 110, false, {5, 120, 5}},
  };
  for (const Case& c : cases) {
    Vector3 hit;
    bool sea = !c.sea;
    const float d = land.IntersectWithGroundOrSea(&hit, &sea, c.start, c.direction, c.nearLimit, 100.0f);
    EXPECT_EQ(sea, c.sea) << c.what;
    if (c.distance >= 0.0f) {
      EXPECT_NEAR(d, c.distance, 1e-3f) << c.what;
      EXPECT_NEAR((hit - c.point).Size(), 0.0f, 1e-3f) << c.what;
    } else {
      EXPECT_GT(hit.x, 70.0f) << c.what;
      EXPECT_GT(hit.y, 5.0f) << c.what;
    }
    EXPECT_NEAR((land.IntersectWithGroundOrSeaPoint(c.start, c.direction, c.nearLimit, 100.0f) - hit).Size(), 0.0f,
                1e-4f)
        << c.what;
  }
}

// The first terrain hit between a minimum and a maximum distance (in units of the direction's
// length); the sea is not looked at, and a miss is the largest float.
TEST_F(LandscapeRays, RayBetweenAMinimumAndAMaximum) {
  land.SetSeaLevel(5.0f);
  struct Case {
    const char* what;
    Vector3 start, direction;
    float minimum, maximum;
    float distance;
  };
  // Down at a fifth from 30 m: the ridge's slope at x = 77.73 (t = 72.73), or, from past the
  // ridge, the ground beyond it at t = 150.
  const Case cases[] = {
      {"the ridge within the range", {5, 10, 45}, {1, 0, 0}, 0, 100, 70},
      {"the ridge beyond the maximum", {5, 10, 45}, {1, 0, 0}, 0, 60, kNoLimit},
      {"the ridge's slope, a slanted direction", {5, 30, 45}, {1, -0.2f, 0}, 0, 1000, 72.727f},
      {"a minimum past the ridge", {5, 30, 45}, {1, -0.2f, 0}, 100, 1000, 150},
      {"no maximum", {5, 30, 45}, {1, -0.2f, 0}, 100, kNoLimit, 150},
      {"the ground under the sea", {5, 10, 5}, {0, -1, 0}, 0, 100, 10},
      {"above all terrain", {5, 50, 5}, {1, 0, 0}, 0, 100, kNoLimit},
      {"an empty range", {5, 10, 45}, {1, 0, 0}, 80, 80, kNoLimit},
  };
  for (const Case& c : cases) {
    Vector3 hit(-1, -1, -1);
    const float d = land.IntersectRay(&hit, c.start, c.direction, c.minimum, c.maximum);
    if (c.distance == kNoLimit) {
      EXPECT_EQ(d, kNoLimit) << c.what;
      EXPECT_EQ(hit.x, -1.0f) << c.what;
    } else {
      EXPECT_NEAR(d, c.distance, 2e-3f) << c.what;
      EXPECT_NEAR((hit - (c.start + c.direction * c.distance)).Size(), 0.0f, 2e-3f) << c.what;
    }
  }
}

TEST_F(LandscapeRays, LinesOfSightThroughTerrainAndForests) {
  // Cells x 2..5 of row 2 are covered by a forest (the flag of value 8); cells 2..3 also carry
  // vegetation class 3. Cell 6 is "full" (value 4), which is not a forest.
  for (int x = 2; x <= 5; x++) land.SetGeography(x, 2, x <= 3 ? 8 | 0x180 : 8);
  land.SetGeography(6, 2, 4);
  struct Case {
    const char* what;
    Vector3 from, to;
    float visible;
  };
  const Case cases[] = {
      {"open ground, 2 m under the surface", {5, -2, 5}, {60, -2, 5}, 1},
      {"open ground, 4 m under it", {5, -4, 5}, {60, -4, 5}, 0},
      {"over the ridge", {5, 22, 45}, {145, 22, 45}, 1},
      {"through the ridge", {5, 5, 45}, {145, 5, 45}, 0},
      {"12 m over the plain forest", {42, 13, 25}, {58, 13, 25}, 1},
      {"10 m over the plain forest", {42, 10, 25}, {58, 10, 25}, 0},
      {"13 m over the forest with tall growth", {22, 13, 25}, {38, 13, 25}, 0},
      {"18 m over the forest with tall growth", {22, 18, 25}, {38, 18, 25}, 1},
      {"10 m over a full cell without forest", {62, 10, 25}, {68, 10, 25}, 1},
      {"deep under ground but off the map", {-300, -50, 45}, {-200, -50, 45}, 1},
      {"too short to sample", {5, -50, 5}, {6, -50, 5}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(land.IsLineAboveTerrain(c.from, c.to), c.visible) << c.what;
}

TEST_F(LandscapeRays, CornersOffTheGridTakeTheEdgeOneByOne) {
  land.SetHeight(15, 3, 1.0f);
  land.SetHeight(15, 4, 2.0f);
  float h00, h01, h10, h11;
  land.CellCornerHeights(15, 3, h00, h01, h10, h11);
  EXPECT_EQ(h00, 1.0f);
  EXPECT_EQ(h01, 2.0f);
  EXPECT_EQ(h10, 1.0f);
  EXPECT_EQ(h11, 2.0f);
  land.CellCornerHeights(7, 3, h00, h01, h10, h11);
  EXPECT_EQ(h00, 0.0f);
  EXPECT_EQ(h10, 20.0f);
}

TEST_F(LandscapeRays, ClearanceOfABentRay) {
  struct Case {
    const char* what;
    Vector3 start, direction;
    float length, inside, outside, clearance;
  };
  const float bend = 1.0f / 1600.0f;
  const Case cases[] = {
      {"straight into the ridge", {5, 9, 45}, {1, 0, 0}, 140, 0, 0, 11},
      {"bent down towards the ridge", {5, 9, 45}, {1, 0, 0}, 140, bend, bend, 11 - 75 * 75 * bend},
      {"the outside bend off the map only", {-95, 9, 45}, {1, 0, 0}, 240, 0, bend, 11},
      {"risen above the highest terrain before the ridge", {-95, 9, 45}, {1, 0, 0}, 240, bend, 0, -9},
      {"stops short of the ridge", {5, 9, 45}, {1, 0, 0}, 50, 0, 0, -9},
      {"high above everything", {5, 100, 45}, {1, 0, 0}, 140, 0, 0, -10},
      {"a zero length", {5, 10, 45}, {1, 0, 0}, 0, 0, 0, -10},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(land.TerrainClearanceAlongCurve(c.start, c.direction, c.length, c.inside, c.outside), c.clearance,
                1e-3f)
        << c.what;
  }
  // A chord across the cell diagonal takes the diagonal's value when that is the largest: cell
  // (3, 3) is raised to 20 m along its diagonal only.
  land.SetHeight(4, 3, 20.0f);
  land.SetHeight(3, 4, 20.0f);
  float at = -1.0f;
  EXPECT_NEAR(land.TerrainClearanceInCell(3, 3, 0.0f, 10.0f, Vector3(30, 5, 35), Vector3(1, 0, 0), &at), 15.0f, 1e-3f);
  EXPECT_NEAR(at, 5.0f, 1e-4f);
  // Only a chord more than 10 m above the cell's highest corner is passed over.
  EXPECT_NEAR(land.TerrainClearanceInCell(3, 3, 0.0f, 10.0f, Vector3(30, 29, 35), Vector3(1, 0, 0), &at), -9.0f,
              1e-3f);
  EXPECT_EQ(land.TerrainClearanceInCell(3, 3, 0.0f, 10.0f, Vector3(30, 31, 35), Vector3(1, 0, 0), &at), -10.0f);
}

TEST_F(LandscapeRays, CellTriangleCrossings) {
  // Cell (7, 4) rises from 0 at x = 70 to 20 at x = 80 on both triangles.
  float f = -1.0f;
  EXPECT_TRUE(land.RayHitsCellTriangles(Vector3(71, 1, 41), 0, 20, Vector3(79, 1, 41), 7, 4, f, 0, 20));
  EXPECT_EQ(f, 0.0f);
  EXPECT_TRUE(land.RayHitsCellTriangles(Vector3(71, 10, 41), 0, 20, Vector3(79, 10, 41), 7, 4, f, 0, 20));
  EXPECT_NEAR(f, 0.5f, 1e-5f);
  EXPECT_FALSE(land.RayHitsCellTriangles(Vector3(71, 30, 41), 0, 20, Vector3(79, 30, 41), 7, 4, f, 0, 20));
  // A cell raised along its diagonal: a ray going down into the upper-right triangle and up out
  // of the lower-left one meets the ground where it goes in.
  EXPECT_TRUE(land.RayHitsCellTriangles(Vector3(39, 5, 39), 0, 10, Vector3(31, 5, 31), 3, 3, f, 10, 0));
  EXPECT_NEAR(f, 0.1875f, 1e-5f);
  land.SetHeight(4, 3, 10.0f);
  land.SetHeight(3, 4, 10.0f);
  Vector3 hit;
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(land.IntersectWithGround(&hit, Vector3(39, 5, 39), Vector3(-s, 0, -s), 0.0f, 20.0f), 1.5f / s, 1e-4f);
  EXPECT_NEAR((hit - Vector3(37.5f, 5, 37.5f)).Size(), 0.0f, 1e-4f);
}

}  // namespace
