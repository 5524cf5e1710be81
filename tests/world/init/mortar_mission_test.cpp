// The mortar test mission as a dedicated server plays it: the leader orders his mortar crew to
// fire at the mission's artillery marker; the crew fires its shells there, the fire mission
// ends and removes the aiming marker it made, while the mission's own marker stays, also when a
// mission aims at that marker itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/threat/ai_attack_fire_mission.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace mortar_mission {

class MortarMission : public DedicatedFramesWithMoves {};

bool Unchanged(std::string&) { return true; }

// The entities of the list whose type has the name.
int CountOfType(const EntityList& list, const char* name) {
  int count = 0;
  for (int i = 0; i < list.Size(); i++) {
    const Entity* entity = list[i];
    if (entity && entity->GetEntityType() && entity->GetEntityType()->GetName() == RStringCT(name)) count++;
  }
  return count;
}
int CountOfType(const EntitiesDistributed& lists, const char* name) {
  int count = 0;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) count += CountOfType(lists.SubList(level), name);
  return count;
}

TEST_F(MortarMission, FireAtPositionMakesTheCrewShellTheMarkerAndEndsWithItsOwnMarkerGone) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "missions/mortar.SampleIsland", Unchanged));
  AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(group, nullptr);
  AIUnit* leader = group->GetLeader() ? group->GetLeader()->AsUnit() : nullptr;
  ASSERT_NE(leader, nullptr);
  AIUnit* crew = nullptr;
  for (int i = 0; i < group->UnitsCount() && !crew; i++) {
    AIBrain* unit = group->GetUnit(i);
    if (unit && unit != leader && unit->GetVehicle() != unit->GetPerson()) crew = unit->AsUnit();
  }
  ASSERT_NE(crew, nullptr) << "the mortar's gunner";
  auto* mortar = dynamic_cast<EntityAI*>(crew->GetVehicle());
  ASSERT_NE(mortar, nullptr);
  ASSERT_EQ(mortar->GetEntityType()->GetName(), RStringCT("SampleMortar"));
  ASSERT_TRUE(GCommandFireServices().IsArtillery(*mortar));
  ASSERT_TRUE(GCommandFireServices().HasAmmo(*mortar, -1));
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  ASSERT_GE(vehicles.Size(), 3);
  auto* missionMarker = dynamic_cast<EntityAI*>(vehicles[2].GetLink());
  ASSERT_NE(missionMarker, nullptr);
  ASSERT_EQ(missionMarker->GetEntityType()->GetName(), RStringCT("ArtilleryTargetW"));
  const int markers = CountOfType(world_->GetVehicles(), "ArtilleryTargetW");

  AutoArray<AIUnit*> units;
  units.Add(crew);
  ASSERT_TRUE(OrderFireAtPosition(*leader, units, missionMarker->Position()));
  EXPECT_EQ(CountOfType(world_->GetVehicles(), "ArtilleryTargetW"), markers + 1) << "the aiming marker";
  world_->CreateMainDisplay();
  auto frame = [&] {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  };
  auto onMission = [&] {
    const AISubgroup* subgroup = crew->GetSubgroup();
    const Command* command = subgroup ? subgroup->GetTop() : nullptr;
    return command && command->message == CmdFireAtPosition;
  };
  int shells = 0;
  int frames = 0;
  bool started = false;
  for (; frames < 3000 && (!started || onMission()); frames++) {
    frame();
    started = started || onMission();
    shells = std::max(shells, CountOfType(world_->GetFastVehicles(), "SampleMortarShell"));
  }
  EXPECT_TRUE(started) << "the crew took the order";
  EXPECT_FALSE(onMission()) << "the mission still runs after " << frames << " frames";
  EXPECT_GT(shells, 0) << "no shell flew";
  // One round per mission: the mission ended complete, with shells left for the next one.
  EXPECT_TRUE(GCommandFireServices().HasAmmo(*mortar, -1));
  // The world takes what was deleted out of its lists in the next frames.
  for (int i = 0; i < 10; i++) frame();
  EXPECT_EQ(CountOfType(world_->GetVehicles(), "ArtilleryTargetW"), markers) << "the aiming marker is gone";
  EXPECT_NE(vehicles[2].GetLink(), nullptr) << "the mission's own marker stays";

  // A second mission aimed at the mission's own marker itself: it ends the same way and the
  // marker, which no fire mission made, is never deleted.
  leader->AddTarget(missionMarker, 1e10f, 1e10f, 0.0f, missionMarker->Position(), 1e10f);
  TargetNormal* known = group->GetTargets().Find(missionMarker);
  ASSERT_NE(known, nullptr);
  Command command;
  command.message = CmdFireAtPosition;
  command.context = CCUI;
  command.discretion = CDMinor;
  command.targetE = known;
  command.target = PinnedSoftLink<Object>(missionMarker);
  command.destination = missionMarker->Position() - leader->GetVehicle()->Position();
  group->SendCommand(command, units);
  started = false;
  for (frames = 0; frames < 3000 && (!started || onMission()); frames++) {
    frame();
    started = started || onMission();
  }
  EXPECT_TRUE(started) << "the crew took the second order";
  EXPECT_FALSE(onMission()) << "the second mission still runs after " << frames << " frames";
  for (int i = 0; i < 10; i++) frame();
  ASSERT_EQ(vehicles[2].GetLink(), missionMarker) << "the mission's own marker stays";
  EXPECT_FALSE(missionMarker->IsDeleted());
  EXPECT_EQ(CountOfType(world_->GetVehicles(), "ArtilleryTargetW"), markers);
}

}  // namespace mortar_mission
}  // namespace world_init_test
