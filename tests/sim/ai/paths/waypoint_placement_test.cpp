// Random waypoint placement on the ground a light wheeled vehicle can reach, over a scripted
// square grid of 50 m squares.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "core/math/random_generator.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"

namespace {

constexpr float kBlocked = 1e10f;

// The ground with the squares `blocked` answers true for impassable, and a surface at
// 0.01 x (x + z).
PlacementGround Ground(std::function<bool(int, int)> blocked) {
  PlacementGround ground;
  ground.squareSize = 50.0f;
  ground.cost = [blocked = std::move(blocked)](int x, int z) { return blocked(x, z) ? kBlocked : 1.0f; };
  ground.surfaceY = [](float x, float z) { return 0.01f * (x + z); };
  return ground;
}

class WaypointPlacement : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = GRandGen.GetSeed();
    GRandGen.SetSeed(170);
  }
  void TearDown() override { GRandGen.SetSeed(saved_); }

private:
  uint32_t saved_ = 0;
};

TEST_F(WaypointPlacement, SquaresOfAPointRoundFromTheirLowerEdge) {
  EXPECT_EQ(PlacementSquareOf(0.0f, 50.0f), 0);
  EXPECT_EQ(PlacementSquareOf(49.0f, 50.0f), 0);
  EXPECT_EQ(PlacementSquareOf(51.0f, 50.0f), 1);
  EXPECT_EQ(PlacementSquareOf(-1.0f, 50.0f), -1);
}

// Coordinates and radii from scripts and mission files may be anything: squares stay bounded
// (so their neighbours do too), a radius is held to its maximum and a centre that is no number
// comes back untouched.
TEST_F(WaypointPlacement, FarOffAndNonFiniteInputStaysBounded) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float coordinate;
    int square;
  } squares[] = {{1e20f, 1 << 24}, {-1e20f, -(1 << 24)}, {inf, 1 << 24}, {-inf, -(1 << 24)},
                 {std::nanf(""), 0}};
  for (const auto& c : squares) EXPECT_EQ(PlacementSquareOf(c.coordinate, 50.0f), c.square) << c.coordinate;

  const PlacementGround open = Ground([](int, int) { return false; });
  const Vector3 centre(1000.0f, 0.0f, 1000.0f);
  for (const float radius : {inf, 1e30f}) {
    const Vector3 at = PlaceWaypointRandomly(centre, radius, open);
    EXPECT_LE(std::hypot(at.x - centre.x, at.z - centre.z), kMaxWaypointPlacementRadius) << radius;
  }
  const Vector3 same = PlaceWaypointRandomly(centre, std::nanf(""), open);
  EXPECT_EQ(same.x, centre.x);
  EXPECT_EQ(same.z, centre.z);
  // Far off the map the squares around the point are asked at the bound, and the point stays.
  const Vector3 far(1e20f, 0.0f, -1e20f);
  const Vector3 placed = PlaceWaypointRandomly(far, 10.0f, Ground([](int x, int z) {
                                                 return std::abs(x) > (1 << 24) || std::abs(z) > (1 << 24);
                                               }));
  EXPECT_EQ(placed.x, far.x);
  EXPECT_EQ(placed.z, far.z);
  const Vector3 notANumber(inf, 0.0f, std::nanf(""));
  EXPECT_EQ(PlaceWaypointRandomly(notANumber, 10.0f, open).x, inf);
}

// Every square within 150 m of (1025, 1025) is impassable: all tries are dropped, and the free
// position search moves the centre to the middle of the nearest free square, on its surface.
TEST_F(WaypointPlacement, WhereAllIsImpassableTheCentreIsMovedByTheFreePositionSearch) {
  const PlacementGround ground = Ground([](int x, int z) { return std::abs(x - 20) <= 3 && std::abs(z - 20) <= 3; });
  const Vector3 at = PlaceWaypointRandomly(Vector3(1025.0f, 0.0f, 1025.0f), 100.0f, ground);
  // Squares 16 and 24 are the nearest free ones on each axis; the search takes the nearest
  // centre of the first ring that has one (x 16 or 24, z within the blocked band, or the other
  // way round).
  const int sx = PlacementSquareOf(at.x, 50.0f);
  const int sz = PlacementSquareOf(at.z, 50.0f);
  EXPECT_TRUE(std::abs(sx - 20) == 4 || std::abs(sz - 20) == 4) << at.x << " " << at.z;
  EXPECT_FLOAT_EQ(std::fmod(at.x, 50.0f), 25.0f);
  EXPECT_FLOAT_EQ(std::fmod(at.z, 50.0f), 25.0f);
  EXPECT_FLOAT_EQ(at.y, 0.01f * (at.x + at.z));
  EXPECT_NEAR(std::hypot(at.x - 1025.0f, at.z - 1025.0f), 200.0f, 1.0f) << "the nearest: straight along an axis";
  // Without a free square within the search's reach the centre stays as it is.
  const Vector3 centre(1025.0f, 7.0f, 1025.0f);
  const Vector3 kept = PlaceWaypointRandomly(centre, 100.0f, Ground([](int, int) { return true; }));
  EXPECT_EQ(kept.x, centre.x);
  EXPECT_EQ(kept.y, centre.y);
  EXPECT_EQ(kept.z, centre.z);
}

// On open ground every point lies within the radius and on the surface; a try whose 3 x 3
// squares touch a blocked square is dropped, so no result lies next to one.
TEST_F(WaypointPlacement, PointsLieInTheCircleOnTheSurfaceAndAwayFromBlockedSquares) {
  const Vector3 centre(1000.0f, 0.0f, 1000.0f);
  const PlacementGround open = Ground([](int, int) { return false; });
  const PlacementGround walled = Ground([](int x, int) { return x == 21; });
  std::set<std::pair<int, int>> distinct;
  for (int i = 0; i < 50; i++) {
    const Vector3 a = PlaceWaypointRandomly(centre, 120.0f, open);
    EXPECT_LE(std::hypot(a.x - centre.x, a.z - centre.z), 120.0f + 1e-3f);
    EXPECT_FLOAT_EQ(a.y, 0.01f * (a.x + a.z));
    distinct.insert({static_cast<int>(a.x), static_cast<int>(a.z)});
    const Vector3 b = PlaceWaypointRandomly(centre, 120.0f, walled);
    const int sx = PlacementSquareOf(b.x, 50.0f);
    EXPECT_TRUE(sx <= 19 || sx >= 23) << b.x;
  }
  EXPECT_GT(distinct.size(), 40u) << "the points are drawn";
}

}  // namespace
