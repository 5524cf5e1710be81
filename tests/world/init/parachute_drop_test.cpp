// The sample parachutist on the sample island: a soldier put out of his canopy in the air falls
// to the ground and stands there; he does not hang where he was put out.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleParachutist : public DedicatedFramesWithMoves {};

// The parachute mission without its player: the canopy's driver is an AI soldier.
bool WithoutThePlayer(std::string& mission) {
  const std::string player = "player=\"PLAYER COMMANDER\";";
  const size_t at = mission.find(player);
  if (at == std::string::npos) return false;
  mission.erase(at, player.size());
  return true;
}

TEST_F(SampleParachutist, AnAISoldierPutOutInTheAirFallsToTheGround) {
  SampleModelsMounted models;
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "missions/chuteflight.SampleIsland", WithoutThePlayer));
  world_->CreateMainDisplay();
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("chute1", value));
  auto* chute = dynamic_cast<ParachuteAuto*>(GetObjectFromValue(value));
  ASSERT_NE(chute, nullptr);
  auto* man = dynamic_cast<Man*>(chute->GetDriver());
  ASSERT_NE(man, nullptr);
  ASSERT_TRUE(man->GetBrain() && !man->GetBrain()->IsAnyPlayer());
  // A few frames under the canopy first, as he comes down.
  for (int frame = 0; frame < 10; frame++) {
    bool draw = false, ui = false;
    world_->Simulate(0.05f, draw, ui);
  }
  // Put out 7 m over the ground, as the canopy's get-out point may lie over its lower edge.
  Vector3 at = chute->Position();
  const float ground = GLandscapeSurface().RoadSurfaceY(at, nullptr, nullptr);
  at.y = ground + 7.0f;
  Matrix4P placement(M3Identity, at);
  chute->GetOutDriver(placement, false, true);
  ASSERT_EQ(chute->GetDriver(), nullptr);
  ASSERT_NEAR(man->Position().y - ground, 7.0f, 0.01f);
  // Out of the seat he is one of the world's vehicles again, stepped on his own.
  EXPECT_FALSE(world_->IsInOutVehicles(man));
  EXPECT_TRUE(world_->IsInVehicleList(man));
  float height = 7.0f;
  int frame = 0;
  for (; frame < 100 && height > 0.05f; frame++) {
    bool draw = false, ui = false;
    world_->Simulate(0.05f, draw, ui);
    height = man->Position().y - GLandscapeSurface().RoadSurfaceY(man->Position(), nullptr, nullptr);
  }
  EXPECT_LT(height, 0.05f) << "he stayed up in the air";
  EXPECT_LT(frame, 40) << "he fell far slower than a stone";
  EXPECT_GT(man->Orientation().Up().y, 0.99f);
}

}  // namespace
}  // namespace world_init_test
