// A seated soldier's sway: the head is carried against the vehicle's acceleration, settles at a
// steady offset, goes back when the push ends, is held within its limit and does not depend on
// how the time is cut into steps.

#include <cmath>

#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

using SoldierInVehicle = SoldierFixture;

void Feel(Man& man, const Vector3& acceleration, float seconds, float dt) {
  for (float t = 0.0f; t < seconds - 1e-4f; t += dt) man.FeelAcceleration(acceleration, dt);
}

TEST_F(SoldierInVehicle, TheHeadSwaysAgainstTheAccelerationAndSettlesBack) {
  EXPECT_EQ(man_->VehicleSway(), Vector3(0.0f, 0.0f, 0.0f));
  // 3 m/s^2 forward and 1.2 to the right: the head settles 1/60 m back per m/s^2.
  Feel(*man_, Vector3(1.2f, 0.0f, 3.0f), 3.0f, 0.02f);
  EXPECT_NEAR(man_->VehicleSway().z, -0.05f, 1e-3f);
  EXPECT_NEAR(man_->VehicleSway().x, -0.02f, 1e-3f);
  EXPECT_EQ(man_->VehicleSway().y, 0.0f);
  // The push ends: back within a millimetre in three seconds.
  Feel(*man_, Vector3(0.0f, 0.0f, 0.0f), 3.0f, 0.02f);
  EXPECT_LT(man_->VehicleSway().Size(), 1e-3f);
  // A hard bump is held at 8 cm; a broken value is not felt at all.
  Feel(*man_, Vector3(0.0f, -400.0f, 0.0f), 0.5f, 0.02f);
  EXPECT_NEAR(man_->VehicleSway().y, 0.08f, 1e-6f);
  const Vector3 held = man_->VehicleSway();
  man_->FeelAcceleration(Vector3(NAN, 0.0f, 0.0f), 0.02f);
  man_->FeelAcceleration(Vector3(0.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(man_->VehicleSway(), held);
}

TEST_F(SoldierInVehicle, TheSwayDoesNotDependOnTheStepLength) {
  Ref<Soldier> other(new Soldier(type_.GetRef(), 0));
  // Half a second of braking then a second of nothing, in long steps and in short ones.
  Feel(*man_, Vector3(0.0f, 0.0f, -2.0f), 0.5f, 0.25f);
  Feel(*man_, Vector3(0.0f, 0.0f, 0.0f), 0.2f, 0.1f);
  Feel(*other, Vector3(0.0f, 0.0f, -2.0f), 0.5f, 0.005f);
  Feel(*other, Vector3(0.0f, 0.0f, 0.0f), 0.2f, 0.005f);
  EXPECT_GT(man_->VehicleSway().z, 0.01f);
  EXPECT_NEAR(man_->VehicleSway().z, other->VehicleSway().z, 2e-3f);
}

}  // namespace
}  // namespace soldier_test
