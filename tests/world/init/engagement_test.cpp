// Engagements on the sample island: the east soldier of the sample mission, moved close to
// the west squad, sees the squad, his group goes to combat and sends him against one of its
// soldiers, and he turns to that soldier and fires; the squad makes out his east uniform. The
// player's squad of the harbour mission makes out the east patrol by its uniform too and fires.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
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

// The east patrol's leader stands 80 m north-east of the west squad, in the open, facing it,
// without the rest of his patrol.
bool MoveTheEastSoldierNear(std::string& mission) {
  const std::string from = "position[]={1900,15,2600};\n\t\t\t\t\tid=2;";
  const size_t at = mission.find(from);
  if (at == std::string::npos) return false;
  mission.replace(at, from.size(), "position[]={1570,12,2270};\n\t\t\t\t\tazimut=220;\n\t\t\t\t\tid=2;");
  // The rest of the patrol stays out of the mission: he is alone.
  for (const char* other : {"id=14;", "id=15;"}) {
    const size_t o = mission.find(other);
    if (o == std::string::npos) return false;
    mission.insert(o + std::string(other).size(), "\n\t\t\t\t\tpresenceCondition=\"false\";");
  }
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

TEST_F(Engagement, APatrolThatSeesTheSquadSendsItsRiflemanAgainstOneOfThemAndHeTurnsAndFires) {
  // The soldiers' size and sight come from their models: the sample models' bank, as the
  // program mounts it.
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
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
  // The squad would make out his east uniform and shoot him before his own group's orders are
  // watched: here the west takes the east for friends (the next test shows the squad's answer).
  west->SetFriendship(World::kSideEast, 1.0f);
  world_->CreateMainDisplay();
  // The soldier of the squad the rifleman was sent against, once he is.
  auto assignedSoldier = [&]() -> Entity* {
    const AIBrain* brain = rifleman->GetBrain();
    const TargetNormal* target = brain ? brain->GetTargetAssigned() : nullptr;
    Entity* object = target ? target->GetObject() : nullptr;
    for (int i = 0; object && i < squad->UnitSlotCount(); i++) {
      const AIBrain* unit = squad->GetUnit(i);
      if (unit && unit->GetPerson() == object) return object;
    }
    return nullptr;
  };
  auto facing = [&](const Entity* target) {
    Vector3 to = target->Position() - rifleman->Position();
    to.y = 0.0f;
    to.Normalize();
    return rifleman->Orientation().Direction().DotProduct(to) > 0.95f;
  };
  // Wait for the state (at most 3 minutes of game), as it comes: he is sent against one of
  // them, turns to him and fires.
  const Time before = rifleman->GetWeapons().lastShotTime;
  bool combat = false, sent = false, shot = false;
  int frames = 0;
  for (; frames < 1800 && !(sent && shot) && !rifleman->IsDead(); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    Entity* target = assignedSoldier();
    if (target && rifleman->GetFireTarget() == target && facing(target)) {
      sent = true;
      combat = combat || patrol->GetCombatModeMinor() >= CMCombat;
    }
    shot = shot || rifleman->GetWeapons().lastShotTime != before;
  }
  EXPECT_TRUE(sent) << "after " << frames << " frames";
  EXPECT_TRUE(combat);
  EXPECT_TRUE(shot) << "no shot after " << frames << " frames";
}

// The squad makes him out by his east uniform as the enemy and fires at him.
TEST_F(Engagement, TheSquadMakesOutASoldierInTheEnemyUniformAndFiresAtHim) {
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", MoveTheEastSoldierNear));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  AIGroup* patrol = world_->GetCenter(World::kSideEast)->GetGroup(0);
  ASSERT_TRUE(squad && patrol && patrol->GetLeader());
  auto* soldier = dynamic_cast<Man*>(patrol->GetLeader()->GetPerson());
  ASSERT_NE(soldier, nullptr);
  world_->CreateMainDisplay();
  std::vector<std::pair<Man*, Time>> squadShots;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    if (auto* man = squad->GetUnit(i) ? dynamic_cast<Man*>(squad->GetUnit(i)->GetPerson()) : nullptr) {
      squadShots.emplace_back(man, man->GetWeapons().lastShotTime);
    }
  }
  ASSERT_FALSE(squadShots.empty());
  bool identified = false, firedAt = false;
  int frames = 0;
  for (; frames < 1800 && !(identified && firedAt); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    const TargetNormal* record = squad->GetTargets().Find(soldier);
    identified = identified || (record && record->side == TEast);
    for (const auto& [man, before] : squadShots) {
      firedAt = firedAt || (man->GetFireTarget() == soldier && man->GetWeapons().lastShotTime != before);
    }
  }
  EXPECT_TRUE(identified) << "after " << frames << " frames";
  EXPECT_TRUE(firedAt) << "after " << frames << " frames";
}

// The harbour mission's east patrol, as shipped, moved 120 m up the quay behind the player's
// squad, in the open. The player is the squad's rider, so that its sergeant leads it: in a group
// the player leads, he gives the targets himself.
bool MoveOnlyTheHarbourPatrolNear(std::string& mission);
bool MoveTheHarbourPatrolNear(std::string& mission) {
  const std::string player = "\n\t\t\t\t\tplayer=\"PLAYER COMMANDER\";";
  const size_t leader = mission.find(player);
  const size_t rider = mission.find("special=\"CARGO\";");
  if (leader == std::string::npos || rider == std::string::npos || rider < leader) return false;
  mission.insert(rider, "player=\"PLAYER COMMANDER\";\n\t\t\t\t\t");
  mission.erase(leader, player.size());
  // The sergeant, who gives the targets, turns from the shore to the quay, where the patrol comes.
  const std::string shore = "azimut=200;";
  const size_t turn = mission.rfind(shore, leader);
  if (turn == std::string::npos) return false;
  mission.replace(turn, shore.size(), "azimut=0;");
  return MoveOnlyTheHarbourPatrolNear(mission);
}

// The patrol alone moves; the player leads his squad as shipped.
bool MoveOnlyTheHarbourPatrolNear(std::string& mission) {
  const size_t east = mission.find("side=\"EAST\";");
  if (east == std::string::npos) return false;
  for (const auto& [from, to] : {std::pair{"position[]={1480,20,1750};", "position[]={1215,10,990};"},
                                 std::pair{"position[]={1486,20,1756};", "position[]={1223,10,990};"}}) {
    const size_t at = mission.find(from, east);
    if (at == std::string::npos) return false;
    mission.replace(at, std::string(from).size(), to);
  }
  return true;
}

// The patrol holds its fire: the squad learns who they are by looking at them, not from their
// shots. An AI soldier of the player's squad takes them for the enemy (the squad's record of one
// of them has side EAST) and fires at him. Dressed in the west's uniform, they would be left
// alone: a look tells no more than that they are no friends.
void SquadMakesOutTheHarbourPatrolAndFires(World& world, bool playerLeads) {
  const FixedRandomSeed seed;
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(world, "missions/harbour.SampleIsland",
                                                   playerLeads ? MoveOnlyTheHarbourPatrolNear : MoveTheHarbourPatrolNear));
  AIGroup* squad = world.GetCenter(World::kSideWest)->GetGroup(0);
  AIGroup* patrol = world.GetCenter(World::kSideEast)->GetGroup(0);
  ASSERT_TRUE(squad && patrol);
  ASSERT_EQ(squad->IsPlayerLed(), playerLeads);
  std::vector<Man*> patrolMen;
  patrol->SetSemaphore(0);
  for (int i = 0; i < patrol->UnitSlotCount(); i++) {
    if (AIBrain* unit = patrol->GetUnit(i)) {
      unit->SetSemaphore(0);
      if (auto* man = dynamic_cast<Man*>(unit->GetPerson())) patrolMen.push_back(man);
    }
  }
  ASSERT_EQ(patrolMen.size(), 2u);
  world.CreateMainDisplay();
  // The squad's AI soldiers and their last shot so far.
  const Entity* player = world.GetPlayerPerson();
  ASSERT_NE(player, nullptr);
  std::vector<std::pair<Man*, Time>> squadShots;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    auto* man = squad->GetUnit(i) ? dynamic_cast<Man*>(squad->GetUnit(i)->GetPerson()) : nullptr;
    if (man && man != player) squadShots.emplace_back(man, man->GetWeapons().lastShotTime);
  }
  ASSERT_FALSE(squadShots.empty());
  const auto isPatrol = [&](const Entity* e) { return std::find(patrolMen.begin(), patrolMen.end(), e) != patrolMen.end(); };
  bool identified = false, firedAt = false;
  int lastSide = -1;
  int frames = 0;
  for (; frames < 1200 && !(identified && firedAt); frames++) {
    bool draw = false, uiDraw = false;
    world.Simulate(0.1f, draw, uiDraw);
    for (Man* man : patrolMen) {
      if (const TargetNormal* record = squad->GetTargets().Find(man)) {
        lastSide = record->side;
        identified = identified || record->side == TEast;
      }
    }
    for (const auto& [man, before] : squadShots) {
      firedAt = firedAt || (isPatrol(man->GetFireTarget()) && man->GetWeapons().lastShotTime != before);
    }
  }
  EXPECT_TRUE(identified) << "after " << frames << " frames, the squad's record has side " << lastSide;
  EXPECT_TRUE(firedAt) << "after " << frames << " frames";
}

TEST_F(Engagement, ThePlayersSquadOfTheHarbourMissionMakesOutTheEastPatrolAndFiresAtIt) {
  SquadMakesOutTheHarbourPatrolAndFires(*world_, false);
}

// As shipped, the player leads the squad and the group gives its soldiers no targets: under open
// fire they pick the known enemy themselves and fire at him without his order.
TEST_F(Engagement, TheAISoldiersOfAPlayerLedSquadFireAtTheEastPatrolOnTheirOwn) {
  SquadMakesOutTheHarbourPatrolAndFires(*world_, true);
}

}  // namespace
}  // namespace world_init_test
