// The sample squad with the formation machine of the content named by its soldiers' type: each
// soldier's unit runs it from the start; the squad engages (COMBAT) and its followers cover the
// formation while the leader, its anchor, keeps leading: they go down (or crouch), aim a ghost
// 15 m ahead along the formation and fire suppressively, and their posture follows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SquadFormationFSM : public DedicatedFramesWithMoves {};

// The sample mission over the content's configuration, with the sample soldier naming the
// content's formation machine.
void StartWithFormationMachine(World& world) {
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ParamEntryPtr soldier = MainConfig() >> "CfgVehicles" >> "SampleSoldier";
  ASSERT_TRUE(soldier.NotNull() && soldier->IsClass());
  soldier->Add("fsmFormation", "SampleFormation");
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(world));
}

TEST_F(SquadFormationFSM, AnEngagingSquadsSoldiersGoDownAndCoverTheFormationAtAGhostAhead) {
  ASSERT_NO_FATAL_FAILURE(StartWithFormationMachine(*world_));
  world_->CreateMainDisplay();
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(squad, nullptr);
  AISubgroup* subgroup = squad->GetMainSubgroup();
  // The followers cover; the subgroup's leader anchors the formation and keeps leading.
  AIUnit* leader = subgroup->GetLeader();
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(leader->GetFormationFSM(), nullptr) << "the leader has no machine from the type's fsmFormation";
  std::vector<AIUnit*> units;
  for (int i = 0; i < subgroup->NUnits(); i++) {
    AIUnit* unit = subgroup->GetUnit(i);
    if (!unit || unit == leader || !dynamic_cast<Man*>(unit->GetPerson())) continue;
    ASSERT_NE(unit->GetFormationFSM(), nullptr) << "slot " << i << ": no machine from the type's fsmFormation";
    units.push_back(unit);
  }
  ASSERT_GE(units.size(), 1u);
  leader->SetCombatMode(AIBrain::kCombatCombat);
  for (AIUnit* unit : units) unit->SetCombatMode(AIBrain::kCombatCombat);
  auto leaderLeads = [&](const char* when) {
    EXPECT_STREQ(leader->GetFormationFSM()->GetStateName(), "in formation") << when;
    EXPECT_EQ(leader->GetFSMDummyTarget(), nullptr) << when;
    EXPECT_EQ(dynamic_cast<Man*>(leader->GetPerson())->unitPosFSM, 3) << when;
  };

  // Each soldier's machine enters its covering state; there he goes down or crouches, watches
  // his ghost, fires suppressively, and his posture comes down to crouching or lying.
  std::vector<bool> covered(units.size(), false), lowered(units.size(), false);
  int frames = 0;
  auto all = [](const std::vector<bool>& v) {
    for (bool b : v)
      if (!b) return false;
    return true;
  };
  for (; frames < 600 && !(all(covered) && all(lowered)); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    for (size_t k = 0; k < units.size(); k++) {
      AIUnit* unit = units[k];
      auto* man = dynamic_cast<Man*>(unit->GetPerson());
      if (std::strcmp(unit->GetFormationFSM()->GetStateName(), "covering") != 0) continue;
      if (!covered[k]) {
        covered[k] = true;
        EXPECT_TRUE(man->unitPosFSM == 1 || man->unitPosFSM == 2) << "unit " << k << ": " << man->unitPosFSM;
        const TargetNormal* ghost = unit->GetFSMDummyTarget();
        ASSERT_NE(ghost, nullptr) << "unit " << k;
        EXPECT_EQ(ghost->GetObject(), nullptr);
        // The centre of his five points lies 15 m ahead of where he started covering.
        const Vector3 ahead = unit->fsmTargets[0] - man->Position();
        EXPECT_NEAR(std::hypot(ahead.x, ahead.z), 15.0f, 1.0f) << "unit " << k;
        if (!unit->GetTargetAssigned()) {
          EXPECT_EQ(unit->GetWatchTarget(), ghost) << "unit " << k;
        }
      }
      if (man->aiPosture <= ManPosCrouch && man->aiPosture >= ManPosLying) lowered[k] = true;
    }
  }
  leaderLeads("while his followers cover");
  for (size_t k = 0; k < units.size(); k++) {
    EXPECT_TRUE(covered[k]) << "unit " << k << " never covered, state "
                            << units[k]->GetFormationFSM()->GetStateName();
    EXPECT_TRUE(lowered[k]) << "unit " << k << " kept his posture "
                            << dynamic_cast<Man*>(units[k]->GetPerson())->aiPosture;
  }
  // Covering on, each soldier's ghost moves among his five points as his delays run out, or he
  // leaves cover to keep up.
  std::vector<Vector3> first;
  for (AIUnit* unit : units) first.push_back(unit->GetFSMDummyTarget() ? unit->GetFSMDummyTarget()->position : Vector3());
  std::vector<bool> moved(units.size(), false);
  for (frames = 0; frames < 300 && !all(moved); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    for (size_t k = 0; k < units.size(); k++) {
      const TargetNormal* ghost = units[k]->GetFSMDummyTarget();
      if (ghost && (ghost->position - first[k]).SquareSize() > 0.01f) moved[k] = true;
      // Or, lagging behind his walking leader, he left cover to catch up: advancing, he has
      // dropped his ghost and his stance is free again.
      if (!moved[k] && std::strcmp(units[k]->GetFormationFSM()->GetStateName(), "advancing") == 0) {
        moved[k] = true;
        EXPECT_EQ(ghost, nullptr) << "unit " << k;
        EXPECT_EQ(dynamic_cast<Man*>(units[k]->GetPerson())->unitPosFSM, 3) << "unit " << k;
      }
    }
  }
  for (size_t k = 0; k < units.size(); k++)
    EXPECT_TRUE(moved[k]) << "unit " << k << "'s ghost never moved, state " << units[k]->GetFormationFSM()->GetStateName()
                          << " lag " << units[k]->FormationLag();
  leaderLeads("while the ghosts move");
  // Calmed down (SAFE), every machine cleans up: back in formation, ghost gone, posture free.
  for (AIUnit* unit : units) unit->SetCombatMode(AIBrain::kCombatSafe);
  squad->SetCombatModeMinor(AIBrain::kCombatSafe);
  for (int f = 0; f < 20; f++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  for (size_t k = 0; k < units.size(); k++) {
    EXPECT_STREQ(units[k]->GetFormationFSM()->GetStateName(), "in formation") << "unit " << k;
    EXPECT_EQ(units[k]->GetFSMDummyTarget(), nullptr) << "unit " << k;
    EXPECT_EQ(dynamic_cast<Man*>(units[k]->GetPerson())->unitPosFSM, 3) << "unit " << k;
  }
}

}  // namespace
}  // namespace world_init_test
