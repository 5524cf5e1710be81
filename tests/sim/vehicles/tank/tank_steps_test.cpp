// The numeric calculations of the tank's step: the tracks' thrust response, the track drive, the lift
// out of the ground and the drowning damage.

#include "sim/vehicles/tank/tank_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tank_steps;

TEST(TankThrust, FullThrustFromRestRisesTwiceAsFastFirstAndReversingTakesAboutOneAndAHalfSeconds) {
  const float dt = 0.05f;
  Thrusts t;
  t.wantedL = 1.0f;
  t.wantedR = 1.0f;
  ThrustResponse(t, dt);
  EXPECT_FLOAT_EQ(t.l, 2.0f * dt);  // from 0 the wider limit applies
  int steps = 1;
  while (t.l < 1.0f && steps < 100) {
    const float before = t.l;
    ThrustResponse(t, dt);
    if (t.l < 1.0f) {
      EXPECT_NEAR(t.l - before, dt, 1e-6f);
    }
    steps++;
  }
  // One step short of a second.
  EXPECT_EQ(steps, 19);
  EXPECT_FLOAT_EQ(t.r, 1.0f);
  // Full reverse: 2 per second down to 0, then 1 per second.
  t.wantedL = t.wantedR = -1.0f;
  int back = 0;
  while (t.l > -1.0f && back < 100) {
    ThrustResponse(t, dt);
    back++;
  }
  EXPECT_NEAR(back * dt, 1.5f, 0.1f);
}

TEST(TankThrust, TwoWishesRiseInTheirRatioAndTheWheelExtraDecays) {
  Thrusts t;
  t.wantedL = 1.0f;
  t.wantedR = 0.5f;
  int steps = 0;
  while ((t.l < 1.0f || t.r < 0.5f) && steps < 100) {
    ThrustResponse(t, 0.05f);
    steps++;
    if (t.l < 1.0f) {
      EXPECT_NEAR(t.l, 2.0f * t.r, 1e-5f) << steps;
    }
  }
  EXPECT_FLOAT_EQ(t.l, 1.0f);
  EXPECT_FLOAT_EQ(t.r, 0.5f);
  // Both arrive in the step in which full thrust alone would.
  EXPECT_EQ(steps, 19);
  // The wheel keys' extra takes from one track and gives to the other, and decays.
  Thrusts s;
  s.turnSpeedWanted = 0.2f;
  ThrustResponse(s, 0.05f);
  EXPECT_LT(s.l, 0.0f);
  EXPECT_GT(s.r, 0.0f);
  EXPECT_FLOAT_EQ(s.turnSpeedWanted, 0.2f - 0.0025f);
}

TEST(TankDrive, EachTrackPushesItsOwnSideAndABrokenTrackTurnsTheTank) {
  const float m = 40000.0f;
  const Drive both = TrackDrive(1, 1, 0, 60, 3, -1, m, 0, 0, 0, false);
  EXPECT_GT(both.force.z, 0.0f);
  EXPECT_NEAR(both.torque.y, 0.0f, 1e-2f);
  // thrustL alone pushes the +x side forward: the tank turns toward -x (negative yaw torque).
  const Drive left = TrackDrive(1, 0, 0, 60, 3, -1, m, 0, 0, 0, false);
  EXPECT_LT(left.torque.y, 0.0f);
  // A broken HitLTrack stops the track that thrustR drives: full thrust turns the tank the
  // same way as thrustL alone.
  const Drive brokenL = TrackDrive(1, 1, 0, 60, 3, -1, m, 0, 1, 0, false);
  EXPECT_FLOAT_EQ(brokenL.torque.y, left.torque.y * (brokenL.force.z / left.force.z));
  EXPECT_LT(brokenL.torque.y, 0.0f);
  const Drive brokenR = TrackDrive(1, 1, 0, 60, 3, -1, m, 0, 0, 1, false);
  EXPECT_GT(brokenR.torque.y, 0.0f);
  // A broken engine drives nothing; water alone gives a tenth; no top speed, no drive.
  EXPECT_EQ(TrackDrive(1, 1, 0, 60, 3, -1, m, 1, 0, 0, false).force.z, 0.0f);
  EXPECT_FLOAT_EQ(TrackDrive(1, 1, 0, 60, 3, -1, m, 0, 0, 0, true).force.z, both.force.z * 0.1f);
  const Drive none = TrackDrive(1, 1, 0, 0, 3, -1, m, 0, 0, 0, false);
  EXPECT_EQ(none.force.z, 0.0f);
  EXPECT_FALSE(std::isnan(none.torque.y));
}

TEST(TankGround, SinkingHalfAMetreLiftsATenthAndCostsItsWork) {
  const float m = 1000.0f;
  // 10 m/s: E = 50000, W = 2.5 x m x 0.1 = 250.
  const Lift lift = SinkLift(0.5f, m, 100.0f);
  EXPECT_NEAR(lift.height, 0.1f, 1e-6f);
  EXPECT_NEAR(lift.speedFactor, std::sqrt((50000.0f - 250.0f) / 50000.0f), 1e-5f);
  // Too slow to pay for it: stopped. Not deep enough: nothing.
  EXPECT_EQ(SinkLift(0.5f, m, 0.4f).speedFactor, 0.0f);
  EXPECT_EQ(SinkLift(0.4f, m, 100.0f).height, 0.0f);
  EXPECT_EQ(SinkLift(0.4f, m, 100.0f).speedFactor, 1.0f);
  // 2.3 m of water: 0.2 x deltaT for a tank that cannot float, nothing for one that can.
  EXPECT_FLOAT_EQ(DrowningDamage(2.3f, false, 0.1f), 0.02f);
  EXPECT_EQ(DrowningDamage(2.3f, true, 0.1f), 0.0f);
  EXPECT_EQ(DrowningDamage(1.8f, false, 0.1f), 0.0f);
}

}  // namespace
