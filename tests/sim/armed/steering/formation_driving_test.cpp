// Column driving: the trail point, the look-back distance, holding, the speed bound, and a
// column that keeps its spacing behind a moving leader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/armed/steering/formation_driving.hpp"

TEST(TrailPoint, WalksBackAlongTheRingAtMostEightSegments) {
  // Ten points 10 m apart along z, the newest (z = 90) at index 2: the write index is 3.
  Vector3 ring[10];
  for (int i = 0; i < 10; i++) ring[(i + 3) % 10] = Vector3(0.0f, 0.0f, 10.0f * i);
  struct Case {
    float distance, z;
  };
  const Case cases[] = {{0.0f, 80.0f}, {5.0f, 80.0f}, {15.0f, 70.0f}, {35.0f, 50.0f}, {79.0f, 10.0f}, {500.0f, 10.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(TrailPointOf(ring, 10, 3, c.distance).z, c.z) << c.distance;
}

TEST(ColumnLookBack, AStandingOrSlowVehicleAheadIsFollowedAtASafeDistance) {
  struct Case {
    bool onRoad;
    float leadTime, speed;
    bool standing;
    float size, look;
  };
  const Case cases[] = {
      {false, 2.0f, 20.0f, false, 4.0f, 24.0f},  // 2 x 20 x 0.6
      {false, 2.0f, 5.0f, false, 4.0f, 8.5f},    // slower than 9: at least 1.5 x 4 + 2.5
      {false, 2.0f, 20.0f, true, 4.0f, 24.0f},   // standing: the longer of both
      {false, 0.1f, 20.0f, true, 4.0f, 8.5f},
      {true, 2.0f, 20.0f, false, 4.0f, 0.0f},    // on a road the trail's newest point
      {true, 2.0f, 0.0f, true, 4.0f, 8.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ColumnLookBack(c.onRoad, c.leadTime, c.speed, c.standing, c.size), c.look)
        << c.onRoad << " " << c.speed << " " << c.standing;
  }
}

TEST(ColumnHold, HoldsForPointsBehindOrBeside) {
  // Slow: holds for a point behind, backs off only when it lies more than the size behind.
  EXPECT_FALSE(ColumnHoldFor(Vector3(0, 0, 5), 1.0f, 5.0f, 4.0f).hold);
  EXPECT_TRUE(ColumnHoldFor(Vector3(0, 0, -2), 1.0f, 5.0f, 4.0f).hold);
  EXPECT_FALSE(ColumnHoldFor(Vector3(0, 0, -2), 1.0f, 5.0f, 4.0f).backOff);
  EXPECT_TRUE(ColumnHoldFor(Vector3(0, 0, -6), 1.0f, 5.0f, 4.0f).backOff);
  // Moving: a point aside or within the size ahead.
  EXPECT_FALSE(ColumnHoldFor(Vector3(1, 0, 10), 25.0f, 5.0f, 4.0f).hold);
  EXPECT_TRUE(ColumnHoldFor(Vector3(10, 0, 10), 25.0f, 5.0f, 4.0f).backOff);
  EXPECT_TRUE(ColumnHoldFor(Vector3(0, 0, 3), 25.0f, 5.0f, 4.0f).hold);
}

TEST(ColumnSpeedBound, TooCloseDrivesSlowerThanTheVehicleAheadApproaches) {
  ColumnSpeedInput in;
  in.maxSpeed = 72.0f;  // w = 20
  in.spacing = 10.0f;
  in.aheadForwardSpeed = 10.0f;
  in.aheadApproach = 10.0f;
  // Spacing point: 0.5 x 10 + 0.6 x 10 = 11 m.
  in.distanceAhead = 11.0f;
  EXPECT_FLOAT_EQ(ColumnSpeedBound(in), 10.0f);
  in.distanceAhead = 8.0f;  // k1 = -3 x 0.4 / 10 = -0.12
  EXPECT_FLOAT_EQ(ColumnSpeedBound(in), 10.0f - 0.12f * 20.0f);
  in.distanceAhead = 0.0f;  // k1 clamped to -0.3
  EXPECT_FLOAT_EQ(ColumnSpeedBound(in), 4.0f);
  in.distanceAhead = 100.0f;  // k1 1: the top speed added
  EXPECT_FLOAT_EQ(ColumnSpeedBound(in), 30.0f);
  // A vehicle behind that falls back slows this one: k2 = (100 - 2 x (5 + 6)) x 0.1 / 10 = 0.78.
  in.hasBehind = true;
  in.spacingBehind = 10.0f;
  in.ownForwardSpeed = 10.0f;
  in.distanceBehind = 100.0f;
  in.behindApproach = 10.0f;
  EXPECT_NEAR(ColumnSpeedBound(in), 2.0f, 1e-5f);  // max(0.1 w, 10 - 15.6)
}

TEST(ColumnSpeedBound, AColumnKeepsItsSpacingBehindTheLeader) {
  // A leader drives north at 10 m/s; two followers start bunched behind it and may go no faster
  // than the bound lets them (their wanted speed is the top speed).
  const float dt = 0.1f, w = 20.0f;
  float z[3] = {0.0f, -3.0f, -5.0f}, v[3] = {10.0f, 0.0f, 0.0f};
  for (int step = 0; step < 1200; step++) {
    for (int i = 1; i < 3; i++) {
      ColumnSpeedInput in;
      in.maxSpeed = w * 3.6f;
      in.spacing = 10.0f;
      in.distanceAhead = z[i - 1] - z[i];
      in.aheadForwardSpeed = v[i - 1];
      in.aheadApproach = v[i - 1];
      in.ownForwardSpeed = v[i];
      if (i + 1 < 3) {
        in.hasBehind = true;
        in.spacingBehind = 10.0f;
        in.distanceBehind = z[i] - z[i + 1];
        in.behindApproach = v[i + 1];
      }
      const float u = ColumnSpeedBound(in);
      // The vehicle accelerates or brakes towards the bound at up to 4 m/s^2.
      v[i] += std::clamp(std::min(w, u) - v[i], -4.0f * dt, 4.0f * dt);
    }
    for (int i = 0; i < 3; i++) z[i] += v[i] * dt;
  }
  // Spaced near 0.5 x 10 + 0.6 x 10 = 11 m, all at the leader's speed.
  EXPECT_NEAR(z[0] - z[1], 11.0f, 1.5f);
  EXPECT_NEAR(z[1] - z[2], 11.0f, 1.5f);
  EXPECT_NEAR(v[1], 10.0f, 0.5f);
  EXPECT_NEAR(v[2], 10.0f, 0.5f);
}

TEST(OutOfFormation, RadiusClampedAndScaled) {
  EXPECT_FLOAT_EQ(OutOfFormationRadius(5.0f, 5.0f, 1.0f), 150.0f);
  EXPECT_FLOAT_EQ(OutOfFormationRadius(5.0f, 20.0f, 1.0f), 240.0f);
  EXPECT_FLOAT_EQ(OutOfFormationRadius(50.0f, 20.0f, 2.0f), 1000.0f);
}
