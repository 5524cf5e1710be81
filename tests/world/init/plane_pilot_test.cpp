// Who flies the sample aeroplane: while the camera follows the player and the player's unit is
// its pilot, never the AI, whatever the autopilot's state; once the camera no longer follows him
// (or for an AI pilot) the AI, except while the autopilot is in its states 2 to 5.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class PlanePilot : public InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    savedDedicated_ = IsDedicatedServer();
    SetDedicatedServer(true);
  }
  void TearDown() override {
    world_.reset();
    VehicleTypes().Clear();
    SetDedicatedServer(savedDedicated_);
    InitTest::TearDown();
  }
  bool savedDedicated_ = false;
};

// The sample aeroplane with its pilot, the player's unit when `player` is set.
template <bool player>
bool ThePlaneMission(std::string& text) {
  text = std::string("version=11;\nclass Mission {\n  addOns[]={};\n  class Intel {};\n  class Groups { items=1;\n"
                     "    class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
                     "      class Item0 { position[]={1400,12,2050}; azimut=45; id=0; side=\"WEST\"; "
                     "vehicle=\"SamplePlane\"; leader=1; ") +
         (player ? "player=\"PLAYER COMMANDER\"; " : "") +
         "}; }; }; };\n  class Vehicles { items=0; };\n  class Markers { items=0; };\n"
         "  class Sensors { items=0; };\n};\n";
  return true;
}

class PlanePilotFlying : public PlanePilot {
protected:
  // The aeroplane's answers by planeState 0..8, the mission started with the pilot as the
  // player's unit or not.
  void ExpectAIFlying(bool playerPilot, bool unfollow, const bool (&aiFlies)[9]) {
    ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland",
                                                     playerPilot ? ThePlaneMission<true> : ThePlaneMission<false>));
    AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
    ASSERT_NE(group, nullptr);
    AIUnit* pilot = group->GetMainSubgroup()->GetLeader();
    ASSERT_NE(pilot, nullptr);
    auto* plane = dynamic_cast<AirplaneAuto*>(pilot->GetVehicle());
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->DriverBrain(), pilot);
    if (playerPilot) {
      ASSERT_EQ(world_->GetEffectiveBrain(world_->GetPlayerPerson()), pilot);
      EXPECT_TRUE(world_->CameraFollowsPlayer()) << "the start switches the camera to the player's unit";
    }
    if (unfollow) world_->SetCameraFollowsPlayer(false);
    for (int state = 0; state <= 8; state++) {
      plane->planeState = state;
      EXPECT_EQ(plane->IsAIFlying(), aiFlies[state]) << "planeState " << state;
      EXPECT_EQ(IsAIFlying(plane), aiFlies[state]) << "planeState " << state;
    }
  }
  static constexpr bool kNever[9] = {};
  static constexpr bool kBesideStates2To5[9] = {true, true, false, false, false, false, true, true, true};
};

TEST_F(PlanePilotFlying, ThePlayersPlaneIsNeverTheAIsWhileTheCameraFollowsHim) {
  ExpectAIFlying(true, false, kNever);
  // A reset forgets that the camera followed the player.
  world_->ResetState();
  EXPECT_FALSE(world_->CameraFollowsPlayer());
}

TEST_F(PlanePilotFlying, ThePlayersPlaneIsTheAIsOnceTheCameraNoLongerFollowsHim) {
  ExpectAIFlying(true, true, kBesideStates2To5);
}

TEST_F(PlanePilotFlying, AnAIPilotsPlaneIsTheAIsBesideTheAutopilotsStates2To5) {
  ExpectAIFlying(false, false, kBesideStates2To5);
}

}  // namespace
}  // namespace world_init_test
