// The vehicles' own visual-state values travel with the frame: a copied state and a blend of two
// states (the drawn state of an interpolated vehicle) carry them, not the values the target held.

#include <gtest/gtest.h>

#include "core/containers/ref_count.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// Both tests blend two states into a third with Interpolate, then overwrite that same third state
// with Copy, so the copy checks also prove that the blended values get replaced.
TEST(VehicleVisualState, ACarsWheelPhasesSurviveCopyAndInterpolate) {
  Ref<CarVisualState> a(new CarVisualState(nullptr)), b(new CarVisualState(nullptr));
  a->wheelPhaseL = 1.0f;
  a->wheelPhaseR = 2.0f;
  b->wheelPhaseL = 3.0f;
  b->wheelPhaseR = 6.0f;
  b->SetPosition(Vector3(10, 0, 0));
  Ref<CarVisualState> drawn(new CarVisualState(nullptr));
  // The factor weighs the argument: 1 + 0.25 * (3 - 1) = 1.5. An uneven factor exposes swapped
  // ends, which would give 2.5.
  a->Interpolate(*b, 0.25f, *drawn);
  EXPECT_FLOAT_EQ(drawn->wheelPhaseL, 1.5f);
  EXPECT_FLOAT_EQ(drawn->wheelPhaseR, 3.0f);
  EXPECT_FLOAT_EQ(drawn->Position().x, 2.5f);
  drawn->Copy(*b);
  // Exact comparison holds here because a copy does no arithmetic.
  EXPECT_EQ(drawn->wheelPhaseL, 3.0f);
  EXPECT_EQ(drawn->wheelPhaseR, 6.0f);
  EXPECT_EQ(drawn->Position().x, 10.0f);
}

TEST(VehicleVisualState, MotorcycleAndAirplaneValuesSurviveCopyAndInterpolate) {
  Ref<MotorcycleVisualState> m0(new MotorcycleVisualState(nullptr)), m1(new MotorcycleVisualState(nullptr));
  m0->pedals = 2.0f;
  // Set on m0 alone: the expected 2 needs m1's phase to start at zero, 4 + 0.5 * (0 - 4).
  m0->wheelPhaseL = 4.0f;
  m1->pedals = 4.0f;
  Ref<MotorcycleVisualState> bike(new MotorcycleVisualState(nullptr));
  m0->Interpolate(*m1, 0.5f, *bike);
  EXPECT_FLOAT_EQ(bike->pedals, 3.0f);
  EXPECT_FLOAT_EQ(bike->wheelPhaseL, 2.0f);
  bike->Copy(*m0);
  EXPECT_EQ(bike->pedals, 2.0f);
  EXPECT_EQ(bike->wheelPhaseL, 4.0f);

  Ref<AirplaneVisualState> p0(new AirplaneVisualState(nullptr)), p1(new AirplaneVisualState(nullptr));
  p1->gearPhase = 1.0f;
  p1->rotorAngle = 8.0f;
  // Index 1 makes a blend or copy that handles just the first element fail.
  p1->controlSurfaces[1] = -0.5f;
  p1->noseWheelSteer = 0.25f;
  Ref<AirplaneVisualState> plane(new AirplaneVisualState(nullptr));
  // p0 keeps its initial values, so each expected result is half of p1's and relies on those
  // fields starting at zero.
  p0->Interpolate(*p1, 0.5f, *plane);
  EXPECT_FLOAT_EQ(plane->gearPhase, 0.5f);
  EXPECT_FLOAT_EQ(plane->rotorAngle, 4.0f);
  EXPECT_FLOAT_EQ(plane->controlSurfaces[1], -0.25f);
  EXPECT_FLOAT_EQ(plane->noseWheelSteer, 0.125f);
  plane->Copy(*p1);
  EXPECT_EQ(plane->gearPhase, 1.0f);
  EXPECT_EQ(plane->rotorAngle, 8.0f);
  EXPECT_EQ(plane->controlSurfaces[1], -0.5f);
  EXPECT_EQ(plane->noseWheelSteer, 0.25f);
}

}  // namespace
