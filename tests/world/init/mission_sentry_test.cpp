// A mission's sentry meets the enemy: a copy of the sample mission whose east soldier stands on a
// SENTRY waypoint at a post beside the west squad's route, played in a dedicated server's frames.
// The sentry waits at its post until it knows an enemy, then leaves its sentry states and its
// group gives its soldier one of the west side (a soldier or the vehicle he sits in) as his target.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/shared/file_bank_list.hpp"
#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class MissionSentry : public DedicatedFramesWithMoves {};

// The sample mission whose east soldier stands on a SENTRY waypoint at his post by the squad's
// route.
bool PostTheEastSoldierAsASentry(std::string& sqm) {
  const std::string post = "position[]={1900,15,2600};";
  const size_t at = sqm.find(post);
  if (at == std::string::npos) return false;
  sqm.replace(at, post.size(), "position[]={1640,12,2300};");
  const size_t east = sqm.find("vehicle=\"SampleSoldierEast\";");
  if (east == std::string::npos) return false;
  const std::string vehiclesEnd = "\n\t\t\t};\n";
  const size_t end = sqm.find(vehiclesEnd, east);
  if (end == std::string::npos) return false;
  sqm.insert(end + vehiclesEnd.size(),
             "\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=1;\n\t\t\t\tclass Item0\n\t\t\t\t{\n"
             "\t\t\t\t\tposition[]={1640,12,2300};\n\t\t\t\t\ttype=\"SENTRY\";\n"
             "\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n\t\t\t\t};\n\t\t\t};\n");
  return true;
}

bool InSentryStates(int state) { return state >= GMSSentryMove && state <= GMSSentryBrown; }

TEST_F(MissionSentry, ASentryThatSeesTheEnemyLeavesItsPostAndEngages) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", PostTheEastSoldierAsASentry));
  world_->CreateMainDisplay();
  AICenter* west = world_->GetCenter(World::kSideWest);
  AICenter* east = world_->GetCenter(World::kSideEast);
  ASSERT_NE(west, nullptr);
  ASSERT_NE(east, nullptr);
  ASSERT_EQ(east->GroupCount(), 1);
  AIGroup* patrol = east->GetGroup(0);
  ASSERT_NE(patrol, nullptr);
  ASSERT_EQ(patrol->WaypointCount(), 2);
  EXPECT_EQ(patrol->GetWaypoint(1).type, ACSENTRY);
  // The west side's soldiers and the vehicles they sit in.
  std::vector<const Entity*> squad;
  for (int i = 0; i < west->UnitCount(); i++) {
    AIBrain* unit = west->GetUnit(i);
    if (!unit || !unit->GetPerson()) continue;
    squad.push_back(unit->GetPerson());
    if (unit->GetVehicle() != unit->GetPerson()) squad.push_back(unit->GetVehicle());
  }
  ASSERT_FALSE(squad.empty());
  // The leader's knowledge of a squad soldier whose side he has made out.
  auto knowsAnEnemy = [&] {
    const AIBrain* leader = patrol->GetLeader();
    if (!leader) return false;
    for (const Entity* soldier : squad) {
      const TargetNormal* record = leader->FindKnownTarget(soldier);
      if (record && record->side == TWest) return true;
    }
    return false;
  };
  auto engagesTheSquad = [&] {
    for (int i = 0; i < patrol->UnitSlotCount(); i++) {
      const AIBrain* unit = patrol->GetUnit(i);
      const TargetNormal* target = unit ? patrol->GetAssignedTarget(unit) : nullptr;
      if (!target) continue;
      for (const Entity* soldier : squad) {
        if (target->GetObject() == soldier) return true;
      }
    }
    return false;
  };

  auto frame = [&] {
    bool draw = false, ui = false;
    world_->Simulate(0.1f, draw, ui);
  };
  bool posted = false;   // reached the sentry's wait
  bool left = false;     // went on from the sentry states
  bool knewWhenLeaving = false;
  int frames = 0;
  for (; frames < 4000 && !left; frames++) {
    frame();
    const int state = patrol->GetMissionFSM() ? patrol->GetMissionFSM()->GetState() : -1;
    posted = posted || state == GMSSentryWait;
    if (posted && !InSentryStates(state)) {
      left = true;
      knewWhenLeaving = knowsAnEnemy();
    }
  }
  ASSERT_TRUE(posted) << "the sentry never reached its post: " << patrol->GetMissionFSM()->GetStateName();
  ASSERT_TRUE(left) << "the patrol stayed at its post for " << frames << " frames: "
                    << patrol->GetMissionFSM()->GetStateName();
  EXPECT_TRUE(knewWhenLeaving) << "it left without knowing an enemy";
  // Off its post, the group hands the enemy out as targets.
  bool engaged = engagesTheSquad();
  for (int i = 0; i < 600 && !engaged; i++) {
    frame();
    engaged = engagesTheSquad();
  }
  EXPECT_TRUE(engaged) << "the patrol gave its soldier none of the west side as his target";
  world_->ClearAndReset();
}

}  // namespace
}  // namespace world_init_test
