// Fire taken by a group of the sample mission: a rifle round of the east patrol's leader lands a
// metre beside a soldier of the west squad. The world's hit link makes the squad react to the
// shot it heard: the soldier reports "UNDER FIRE" on the group's channel and the group goes to
// combat.

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "mission/arcade_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_factory.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class GroupUnderFire : public DedicatedFramesWithMoves {};

TEST_F(GroupUnderFire, ARoundLandingBesideASoldierPutsHisGroupInCombatAndHeReportsUnderFire) {
  ASSERT_NO_FATAL_FAILURE(ReadConfig());
  ASSERT_NO_FATAL_FAILURE(StartSampleMission(*world_));
  // The mission runs under the game's main display, as the program starts it.
  world_->CreateMainDisplay();
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  AIGroup* patrol = world_->GetCenter(World::kSideEast)->GetGroup(0);
  ASSERT_TRUE(squad && patrol && patrol->GetLeader());
  auto* shooter = dynamic_cast<EntityAI*>(patrol->GetLeader()->GetPerson());
  ASSERT_NE(shooter, nullptr);
  // A soldier of the squad that no player commands.
  AIBrain* soldier = nullptr;
  for (int i = 0; i < squad->UnitSlotCount() && !soldier; i++) {
    AIBrain* unit = squad->GetUnit(i);
    if (unit && unit->IsAlive() && !unit->IsAnyPlayer() && unit->GetPerson()) soldier = unit;
  }
  ASSERT_NE(soldier, nullptr);
  ASSERT_LT(squad->GetCombatModeMinor(), CMCombat);
  ASSERT_EQ(squad->UnderFireReports(), 0);

  // The round comes down at 45 degrees, 2 m above the ground a metre beside him.
  Ref<EntityType> type = VehicleTypes().New("SampleRifleBullet");
  auto* ammo = dynamic_cast<AmmoType*>(type.GetRef());
  ASSERT_NE(ammo, nullptr);
  Ref<Shot> round(NewShot(shooter, ammo, nullptr, nullptr, true, false));
  ASSERT_TRUE(round.NotNull());
  const Vector3 at = soldier->GetPerson()->Position() + Vector3(1.0f, 0.0f, 0.0f);
  const Vector3 from(at.x - 2.0f, TheLandscape->SurfaceY(at.x, at.z) + 2.0f, at.z);
  const Vector3 velocity = Vector3(1.0f, -1.0f, 0.0f).Normalized() * 800.0f;
  round->SetDirectionAndUp(velocity.Normalized(), Vector3(0.0f, 0.0f, 1.0f));
  round->SetPosition(from);
  round->SetSpeed(velocity);
  GEntityServices().AddShot(round.GetRef());

  int frames = 0;
  for (; frames < 20 && squad->UnderFireReports() == 0; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.05f, draw, uiDraw);
  }
  ASSERT_EQ(squad->UnderFireReports(), 1) << "after " << frames << " frames";
  EXPECT_EQ(squad->LastUnderFireUnit(), soldier);
  EXPECT_EQ(squad->GetCombatModeMinor(), CMCombat);
  EXPECT_GE(soldier->GetCombatMode(), AIBrain::kCombatCombat);
}

}  // namespace
}  // namespace world_init_test
