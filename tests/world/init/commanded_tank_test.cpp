// A crewed tank led by its commander, who sits beside his driver: the commander plans the way to
// the group's MOVE waypoint and orders the driver along it, and the tank gets there.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/diagnostics/app_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace commanded_tank {

class CommandedTank : public DedicatedFramesWithMoves {};

// The sample tank with its full crew, its group's MOVE waypoint 150 m ahead of it.
const char* const kTankMission =
    "version=11;\nclass Mission {\n  addOns[]={};\n  class Intel {};\n  class Groups { items=1;\n"
    "    class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
    "      class Item0 { position[]={1400,12,2050}; azimut=45; id=0; side=\"WEST\"; vehicle=\"SampleTank\"; "
    "leader=1; }; };\n"
    "      class Waypoints { items=1; class Item0 { position[]={1506,10,2156}; type=\"MOVE\"; "
    "class Effects {}; }; }; };\n"
    "  };\n  class Vehicles { items=0; };\n  class Markers { items=0; };\n  class Sensors { items=0; };\n};\n";

bool ReplaceMission(std::string& text) {
  text = kTankMission;
  return true;
}

TEST_F(CommandedTank, TheCommanderBesideTheDriverTakesTheTankToItsWaypoint) {
  ASSERT_FALSE(
      GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").IsEmpty());
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", ReplaceMission));
  AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(group, nullptr);
  AISubgroup* subgroup = group->GetMainSubgroup();
  AIUnit* leader = subgroup->GetLeader();
  ASSERT_NE(leader, nullptr);
  auto* tank = dynamic_cast<Transport*>(leader->GetVehicle());
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(tank->DriverBrain(), nullptr);
  ASSERT_NE(tank->GunnerBrain(), nullptr);
  ASSERT_EQ(tank->EffectiveCommanderBrain(), leader) << "the commander leads";
  ASSERT_NE(tank->DriverBrain(), leader) << "beside his driver";
  ASSERT_NE(tank->GunnerBrain(), leader);
  world_->CreateMainDisplay();
  const Vector3 goal(1506.0f, 0.0f, 2156.0f);
  auto gap = [&] { return std::hypot(tank->Position().x - goal.x, tank->Position().z - goal.z); };
  const float start = gap();
  ASSERT_GT(start, 140.0f);
  // Until the tank has come near and its commander, his way done, has it stand there.
  float nearest = start;
  bool held = false;
  for (int frame = 0; frame < 3000 && !held; frame++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    nearest = std::min(nearest, gap());
    held = nearest < 20.0f && leader->GetPlanningState() == AIBrain::kPlanWait &&
           tank->commandState == Transport::kCmdStop && tank->Speed().Size() < 0.5f;
  }
  EXPECT_TRUE(held) << "the tank came within " << nearest << " m of its waypoint; commander's planning state "
                    << leader->GetPlanningState() << ", commandState " << tank->commandState;
  EXPECT_LT(gap(), 10.0f);
}

}  // namespace commanded_tank
}  // namespace world_init_test
