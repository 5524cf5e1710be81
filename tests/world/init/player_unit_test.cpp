// The player's unit of the sample mission answers as the player's, the other units as the AI's,
// and the answers follow the world's player link when it moves to another person.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class PlayerUnit : public InitTest {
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

// The squad's leader is the player of the single-player start, the second playable slot stays
// playable.
bool TheLeaderIsThePlayer(std::string& mission) {
  const std::string slot = "player=\"PLAY CDG\";";
  const size_t at = mission.find(slot);
  if (at == std::string::npos) return false;
  mission.replace(at, slot.size(), "player=\"PLAYER COMMANDER\";");
  return true;
}

AIBrain* BrainOf(Entity* entity) {
  auto* person = dynamic_cast<Person*>(entity);
  return person ? person->GetBrain() : nullptr;
}

TEST_F(PlayerUnit, OnlyThePlayersUnitAnswersAsThePlayerAndTheAnswerFollowsThePlayerLink) {
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(*world_, "mpmissions/sample.SampleIsland", TheLeaderIsThePlayer));
  AIBrain* player = BrainOf(world_->GetPlayerPerson());
  ASSERT_NE(player, nullptr);
  AIGroup* squad = player->GetGroup();
  ASSERT_NE(squad, nullptr);
  AIBrain* other = nullptr;
  for (int i = 0; i < squad->UnitSlotCount() && !other; i++) {
    AIBrain* unit = squad->GetUnit(i);
    if (unit && unit != player && unit->GetPerson()) other = unit;
  }
  ASSERT_NE(other, nullptr);

  EXPECT_TRUE(player->IsPlayer());
  EXPECT_TRUE(player->IsAnyPlayer());
  EXPECT_FALSE(other->IsPlayer());
  EXPECT_FALSE(other->IsAnyPlayer());
  // No unit of the other side is the player's.
  AICenter* east = world_->GetCenter(World::kSideEast);
  ASSERT_TRUE(east && east->GroupCount() > 0);
  AIBrain* enemy = east->GetGroup(0)->GetLeader();
  ASSERT_NE(enemy, nullptr);
  EXPECT_FALSE(enemy->IsPlayer());
  EXPECT_FALSE(enemy->IsAnyPlayer());

  // The player takes the other unit: the flags move with him, the unit he left is the AI's.
  world_->SetPlayerPerson(other->GetPerson());
  EXPECT_TRUE(other->IsPlayer());
  EXPECT_TRUE(other->IsAnyPlayer());
  EXPECT_FALSE(player->IsPlayer());
  EXPECT_FALSE(player->IsAnyPlayer());

  // And back again.
  world_->SetPlayerPerson(player->GetPerson());
  EXPECT_TRUE(player->IsPlayer());
  EXPECT_FALSE(other->IsPlayer());
  EXPECT_FALSE(other->IsAnyPlayer());
}

}  // namespace
}  // namespace world_init_test
