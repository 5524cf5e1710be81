// Support between groups on the sample island: a crewed ambulance waits at its SUPPORT waypoint
// far from the squad; once a soldier of the squad is badly wounded, his report reaches his group,
// the group asks its side for an ambulance, and the side sends the waiting ambulance's group to
// the squad.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_center_support.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class MissionSupport : public InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    // A dedicated server's frames: nothing is drawn, the groups think all the same.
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

// The multiplayer sample's carrier becomes an ambulance parked down at the harbour, well beyond
// the 500 m in which the squad would look for a supplier itself, with one SUPPORT waypoint where
// it stands.
bool MakeTheCarrierAWaitingAmbulance(std::string& mission) {
  const std::string carrier =
      "position[]={1505,12,2195};\n\t\t\t\t\tazimut=45;\n\t\t\t\t\tid=8;\n\t\t\t\t\tside=\"WEST\";\n\t\t\t\t\t"
      "vehicle=\"SampleTruck\";";
  const size_t at = mission.find(carrier);
  if (at == std::string::npos) return false;
  mission.replace(at, carrier.size(),
                  "position[]={1204,10,862};\n\t\t\t\t\tazimut=45;\n\t\t\t\t\tid=8;\n\t\t\t\t\tside=\"WEST\";\n\t\t\t\t\t"
                  "vehicle=\"SampleAmbulance\";");
  // The carrier group's own waypoints give way to the SUPPORT one.
  const size_t own = mission.find("\t\t\tclass Waypoints\n", at);
  if (own != std::string::npos && own < mission.find("\n\t};", at)) {
    const size_t ownEnd = mission.find("\n\t\t\t};\n", own);
    if (ownEnd == std::string::npos) return false;
    mission.erase(own, ownEnd + 7 - own);
  }
  const size_t groupEnd = mission.find("\t\t\t};\n\t\t};", at);
  if (groupEnd == std::string::npos) return false;
  mission.insert(groupEnd + 6,
                 "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=1;\n\t\t\t\tclass Item0\n\t\t\t\t{\n"
                 "\t\t\t\t\tposition[]={1204,10,862};\n\t\t\t\t\ttype=\"SUPPORT\";\n"
                 "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n\t\t\t};\n");
  return true;
}

// The group of the side whose leader rides a vehicle of the type.
AIGroup* GroupInVehicle(AICenter& center, const char* typeName) {
  for (int g = 0; g < center.GroupCount(); g++) {
    AIGroup* group = center.GetGroup(g);
    AIBrain* leader = group ? group->GetLeader() : nullptr;
    const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
    if (vehicle && vehicle != leader->GetPerson() && vehicle->GetEntityType()->GetName() == RStringCT(typeName)) {
      return group;
    }
  }
  return nullptr;
}

TEST_F(MissionSupport, AWoundedSoldiersGroupGetsTheAmbulanceWaitingAtItsSupportWaypoint) {
  ASSERT_NO_FATAL_FAILURE(
      StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", MakeTheCarrierAWaitingAmbulance));
  AICenter* west = world_->GetCenter(World::kSideWest);
  ASSERT_NE(west, nullptr);
  AIGroup* ambulance = GroupInVehicle(*west, "SampleAmbulance");
  AIGroup* armour = GroupInVehicle(*west, "SampleTank");
  AIGroup* squad = west->GetGroup(0);
  ASSERT_TRUE(ambulance && armour && squad);
  // The player commands the tank, so that the squad's leader is the AI's.
  Entity* player = armour->GetLeader()->GetPerson();
  world_->SetPlayerPerson(player);
  world_->SetRealPlayerPerson(player);
  world_->CreateMainDisplay();
  auto frames = [&](int n) {
    for (int i = 0; i < n; i++) {
      bool draw = false, uiDraw = false;
      world_->Simulate(0.1f, draw, uiDraw);
    }
  };

  // At its waypoint the ambulance offers its service; nobody needs it yet.
  frames(100);
  EXPECT_TRUE(west->IsSupportAvailable(kSupportHeal));
  EXPECT_FALSE(west->IsSupportAvailable(kSupportRepair));
  EXPECT_EQ(ambulance->GetSupportTarget(), nullptr);
  EXPECT_FALSE(west->IsSupportRequested(squad, kSupportAny));

  // A corporal of the squad is badly wounded.
  AIBrain* wounded = nullptr;
  for (int i = 0; i < squad->UnitSlotCount() && !wounded; i++) {
    AIBrain* unit = squad->GetUnit(i);
    if (unit && unit != squad->GetLeader() && unit->GetPerson()) wounded = unit;
  }
  ASSERT_NE(wounded, nullptr);
  wounded->GetPerson()->SetDamage(0.7f);
  int waited = 0;
  for (; waited < 600 && ambulance->GetSupportTarget() != squad; waited++) frames(1);
  EXPECT_EQ(squad->GetHealthState(wounded), AIGroup::kReportCritical);
  ASSERT_EQ(ambulance->GetSupportTarget(), squad) << "after " << waited << " frames";
  EXPECT_TRUE(west->IsSupportAssigned(squad, kSupportHeal));
  // The request stays until the squad is done; the need the ambulance serves is taken.
  ASSERT_EQ(west->GetSupportTargets().Size(), 1);
  EXPECT_FALSE(west->IsSupportRequested(squad, kSupportHeal));
  EXPECT_EQ(armour->GetSupportTarget(), nullptr);
  // The squad goes on checking its health (once a second) while the ambulance is on its way:
  // a need already taken is not asked for again.
  for (int i = 0; i < 20; i++) {
    frames(1);
    ASSERT_FALSE(west->IsSupportRequested(squad, kSupportHeal)) << i + 1 << " frames after the assignment";
  }
}

}  // namespace
}  // namespace world_init_test
