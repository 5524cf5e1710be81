// The speed a group's waypoint asks for reaches the leader's vehicle: the crewed sample truck (its
// driver leads) sent up the island on a MOVE waypoint keeps to LIMITED's pace, and FULL lets it
// drive at its top speed, the limit then being 1.5 x its maximum speed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/diagnostics/app_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The world stepped in a dedicated server's frames, every group thinking in every pass.
class LeaderSpeedMode : public DedicatedFramesWithMoves {};

// The mission text StartEditedSampleMission puts in place of the sample's.
std::string gMission;
bool ReplaceMission(std::string& text) {
  text = gMission;
  return true;
}

// One crewed vehicle of the west side where the sample's tank waits, its group's MOVE waypoint
// 460 m on at the squad's meeting point, with the speed (no waypoint when the speed is empty).
std::string OneVehicleMission(const std::string& vehicle, const std::string& speed) {
  const std::string waypoints =
      speed.empty() ? "      class Waypoints { items=0; }; };\n"
                    : "      class Waypoints { items=1; class Item0 { position[]={1700,10,2400}; type=\"MOVE\"; speed=\"" +
                          speed + "\"; class Effects {}; }; }; };\n";
  return "version=11;\nclass Mission {\n  addOns[]={};\n  class Intel {};\n  class Groups { items=1;\n"
         "    class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
         "      class Item0 { position[]={1400,12,2050}; azimut=45; id=0; side=\"WEST\"; vehicle=\"" +
         vehicle +
         "\"; leader=1; }; };\n" + waypoints +
         "  };\n  class Vehicles { items=0; };\n  class Markers { items=0; };\n  class Sensors { items=0; };\n};\n";
}

// The truck's fastest horizontal speed over 90 s of frames and the limit its vehicle keeps.
struct Drive {
  float fastest = 0.0f;
  float driven = 0.0f;
  float limit = 0.0f;
  float vmax = 0.0f;
  float limited = 0.0f;
  int speedMode = -1;
  float subgroupLimit = 0.0f;
  // After the first 2 s: the frames, those that ended with the wheels on the ground, and the
  // largest vertical speed.
  int frames = 0;
  int framesOnGround = 0;
  float fastestVertical = 0.0f;
  // The largest vertical speed in the first 2 s, as it sets off.
  float fastestVerticalAtStart = 0.0f;
};

void DriveTheTruck(World& world, const char* speed, Drive& out) {
  // The vehicles' models, as the program mounts them (the fixture unmounts them).
  ASSERT_FALSE(
      GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").IsEmpty());
  gMission = OneVehicleMission("SampleTruck", speed);
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(world, "mpmissions/sample.SampleIsland", ReplaceMission));
  AIGroup* group = world.GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(group, nullptr);
  AISubgroup* subgroup = group->GetMainSubgroup();
  AIUnit* leader = subgroup->GetLeader();
  ASSERT_NE(leader, nullptr);
  auto* vehicle = dynamic_cast<EntityAI*>(leader->GetVehicle());
  ASSERT_NE(vehicle, nullptr);
  ASSERT_NE(vehicle, leader->GetPerson()) << "the leader drives the truck";
  const auto* type = dynamic_cast<const EntityAIType*>(vehicle->GetEntityType());
  out.vmax = type->maxSpeed / 3.6f;
  out.limited = type->maxSpeed * type->_limitedSpeedCoef / 3.6f;
  ASSERT_LT(out.limited, 0.5f * out.vmax);
  world.CreateMainDisplay();
  const Vector3 start = vehicle->Position();
  for (int frame = 0; frame < 900; frame++) {
    bool draw = false, uiDraw = false;
    world.Simulate(0.1f, draw, uiDraw);
    out.fastest = std::max(out.fastest, std::hypot(vehicle->Speed().x, vehicle->Speed().z));
    if (frame < 20) {
      out.fastestVerticalAtStart = std::max(out.fastestVerticalAtStart, std::fabs(vehicle->Speed().y));
    } else {
      out.frames++;
      if (vehicle->GetLandContact()) out.framesOnGround++;
      out.fastestVertical = std::max(out.fastestVertical, std::fabs(vehicle->Speed().y));
    }
  }
  out.driven = std::hypot(vehicle->Position().x - start.x, vehicle->Position().z - start.z);
  out.limit = vehicle->limitSpeed;
  out.speedMode = subgroup->GetSpeedMode();
  out.subgroupLimit = subgroup->GetSpeedLimit();
}

TEST_F(LeaderSpeedMode, LimitedHoldsTheLeadersTruckToItsPace) {
  Drive d;
  ASSERT_NO_FATAL_FAILURE(DriveTheTruck(*world_, "LIMITED", d));
  ASSERT_GT(d.driven, 20.0f) << "the truck drove towards its waypoint";
  EXPECT_EQ(d.speedMode, SpeedLimited);
  EXPECT_NEAR(d.limit, d.limited, 1e-3f);
  // Its steering overshoots a little on the way up to the limit (seen 15 %); without the limit
  // it drives at over 9 m/s within the 90 s.
  EXPECT_LT(d.fastest, d.limited * 1.2f);
}

TEST_F(LeaderSpeedMode, FullGivesTheLeadersTruckOneAndAHalfItsTopSpeed) {
  Drive d;
  ASSERT_NO_FATAL_FAILURE(DriveTheTruck(*world_, "FULL", d));
  ASSERT_GT(d.driven, 20.0f) << "the truck drove towards its waypoint";
  EXPECT_EQ(d.speedMode, SpeedFull);
  EXPECT_FLOAT_EQ(d.limit, 1.5f * d.vmax);
  EXPECT_FLOAT_EQ(d.subgroupLimit, 1.5f * d.vmax);
  EXPECT_GT(d.fastest, 1.5f * d.limited);
  // It rolls on its wheels rather than hopping (they once left the ground in most steps).
  EXPECT_GE(d.framesOnGround, d.frames * 98 / 100) << d.framesOnGround << " of " << d.frames;
  // Put down on its loaded springs, it sets off without being thrown up.
  EXPECT_LT(d.fastestVerticalAtStart, 0.2f);
}

// Without a waypoint the truck stays where it was put down, on the ground and still.
TEST_F(LeaderSpeedMode, TheParkedTruckRestsOnItsWheels) {
  Drive d;
  ASSERT_NO_FATAL_FAILURE(DriveTheTruck(*world_, "", d));
  EXPECT_LT(d.driven, 1.0f);
  EXPECT_EQ(d.framesOnGround, d.frames);
  EXPECT_LT(d.fastestVertical, 0.05f);
}

}  // namespace
}  // namespace world_init_test
