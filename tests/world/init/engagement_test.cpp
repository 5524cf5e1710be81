// An engagement on the sample island: the east soldier of the sample mission, moved close to
// the west squad, sees the squad, his group goes to combat and sends him against one of its
// soldiers, and he takes that soldier as his fire target and turns to face him.
#include <gtest/gtest.h>

#include <string>

#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_unit.hpp"
#include "app/diagnostics/app_state.hpp"
#include "armed/vehicle_type_bank.hpp"
#include "soldier/soldier.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class Engagement : public InitTest {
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

// The east soldier stands 80 m north-east of the west squad, in the open.
bool MoveTheEastSoldierNear(std::string& mission) {
  const std::string from = "position[]={1900,15,2600};\n\t\t\t\t\tid=2;";
  const size_t at = mission.find(from);
  if (at == std::string::npos) return false;
  mission.replace(at, from.size(), "position[]={1570,12,2270};\n\t\t\t\t\tid=2;");
  // The tank and the carrier wait far off, out of the fight.
  const char* far[][2] = {{"position[]={1400,12,2050};", "position[]={400,12,400};"},
                          {"position[]={1505,12,2195};", "position[]={500,12,400};"},
                          {"position[]={1690,10,2395};", "position[]={600,12,400};"}};
  for (const auto& move : far) {
    const size_t v = mission.find(move[0]);
    if (v == std::string::npos) return false;
    mission.replace(v, std::string(move[0]).size(), move[1]);
  }
  return true;
}

TEST_F(Engagement, APatrolThatSeesTheSquadSendsItsRiflemanAgainstOneOfThemAndHeTurnsToFire) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", MoveTheEastSoldierNear));
  AICenter* west = world_->GetCenter(World::kSideWest);
  AICenter* east = world_->GetCenter(World::kSideEast);
  ASSERT_TRUE(west && east);
  AIGroup* squad = west->GetGroup(0);
  AIGroup* patrol = east->GetGroup(0);
  ASSERT_TRUE(squad && patrol && squad->GetLeader() && patrol->GetLeader());
  auto* rifleman = dynamic_cast<Man*>(patrol->GetLeader()->GetPerson());
  ASSERT_NE(rifleman, nullptr);
  // The player sits in the tank, far off, so that both groups are the AI's.
  for (int g = 0; g < west->GroupCount(); g++) {
    AIGroup* group = west->GetGroup(g);
    AIBrain* leader = group ? group->GetLeader() : nullptr;
    const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
    if (vehicle && vehicle != leader->GetPerson() && vehicle->GetEntityType()->GetName() == RStringCT("SampleTank")) {
      world_->SetPlayerPerson(leader->GetPerson());
      world_->SetRealPlayerPerson(leader->GetPerson());
    }
  }
  world_->CreateMainDisplay();
  // The soldier of the squad the rifleman was sent against, once he is.
  auto assignedSoldier = [&]() -> Entity* {
    const TargetNormal* target = patrol->GetLeader()->GetTargetAssigned();
    Entity* object = target ? target->GetObject() : nullptr;
    for (int i = 0; object && i < squad->UnitSlotCount(); i++) {
      const AIBrain* unit = squad->GetUnit(i);
      if (unit && unit->GetPerson() == object) return object;
    }
    return nullptr;
  };
  // Wait for the state (at most 2 minutes of game): contact, the order, and his aim.
  auto facing = [&](const Entity* target) {
    Vector3 to = target->Position() - rifleman->Position();
    to.y = 0.0f;
    to.Normalize();
    return rifleman->Orientation().Direction().DotProduct(to) > 0.95f;
  };
  Entity* target = nullptr;
  int frames = 0;
  for (; frames < 1200; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    target = assignedSoldier();
    if (target && rifleman->GetFireTarget() == target && facing(target)) break;
  }
  ASSERT_NE(target, nullptr) << "after " << frames << " frames";
  EXPECT_GE(patrol->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(rifleman->GetFireTarget(), target);
  EXPECT_TRUE(facing(target)) << "after " << frames << " frames";
}

}  // namespace
}  // namespace world_init_test
