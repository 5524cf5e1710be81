// The world installs the player's driving input for the cars' keyboard pilot: it controls the
// driver who is the world's player person, and is suspended while the user's input is off.

#include <gtest/gtest.h>

#include "sim/vehicles/car/car_pilots.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

TEST_F(WorldTest, TheCarsKeyboardInputIsThePlayersWhileTheWorldLives) {
  Ref<Entity> player(new Entity(nullptr)), other(new Entity(nullptr));
  world_->SetPlayerPerson(player.GetRef());
  CarDriverInput& input = GCarDriverInput();
  EXPECT_TRUE(input.ControlsDriver(*player));
  EXPECT_FALSE(input.ControlsDriver(*other));
  EXPECT_FALSE(input.Suspended());
  // No key held: no demand.
  const CarKeys keys = input.Keys();
  EXPECT_EQ(keys.forward, 0.0f);
  EXPECT_EQ(keys.right, 0.0f);
  EXPECT_EQ(input.AimAxis(false), 0.0f);
  EXPECT_EQ(input.AimAxis(true), 0.0f);
  // The aiming keys turn the driver's view while the camera is on an object.
  EXPECT_FALSE(input.VehicleAimActive());
  world_->SetCameraObject(player.GetRef());
  EXPECT_TRUE(input.VehicleAimActive());
  EXPECT_EQ(input.CameraType(), world_->GetCameraType());
  world_->SetCameraObject(nullptr);
  world_->SetPlayerPerson(nullptr);
}

}  // namespace
}  // namespace world_test
