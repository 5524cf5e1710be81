// What the units make of a hit their vehicle takes: fire from an enemy is reported to the crew
// with the shooter's position; friendly fire makes the group call the shooter to cease fire, on
// the group's channel within one group and on the side's between groups, once while it waits.

#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

class HitReactionTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    type = Type("vehicle");
    victim = Vehicle(type, Vector3(10, 0, 20), TEast);
    victimUnit = UnitOf(victim, TEast);
    victim->commander = victimUnit;
  }
  TestVehicle* Shooter(int side, AIGroup* joining = nullptr) {
    TestVehicle* shooter = Vehicle(type, Vector3(0, 0, 300), side);
    if (joining) {
      Ref<AIBrain> unit(new AIBrain(shooter));
      joining->AddUnit(unit);
      shooter->commander = unit.GetRef();
    } else {
      shooter->commander = UnitOf(shooter, side);
    }
    return shooter;
  }
  void Hit(float damage, Object* shooter) {
    DamageAccumulator hit;
    hit.total = damage;
    RunApplyDoDamage(*victim, hit, shooter, RStringCT("B_556"));
  }
  static const RadioMessageCeaseFire* CeaseFireAt(const RadioChannel& channel, int i) {
    return dynamic_cast<const RadioMessageCeaseFire*>(channel.GetQueuedMessage(i));
  }
  AIGroup* Group() const { return victimUnit->GetGroup(); }
  RadioChannel& SideChannel() const { return Group()->GetCenter()->GetSideChannel(); }

  EntityAIType* type = nullptr;
  TestVehicle* victim = nullptr;
  AIBrain* victimUnit = nullptr;
};

TEST_F(HitReactionTest, AnEnemysFireIsReportedWithWhereItCameFrom) {
  TestVehicle* enemy = Shooter(TWest);
  // Even a hit too slight for the "Hit" event is an attack.
  Hit(0.01f, enemy);
  EXPECT_EQ(victimUnit->AttackReports(), 1) << "the crew's brains are one here: told once";
  EXPECT_EQ(victimUnit->LastAttackPosition(), enemy->Position());
  EXPECT_EQ(victimUnit->LastAttackTime(), now);
  EXPECT_EQ(SideChannel().QueuedMessageCount(), 0);
  EXPECT_EQ(Group()->GetRadio().QueuedMessageCount(), 0);
}

TEST_F(HitReactionTest, FriendlyFireFromAnotherGroupIsCalledOffOnTheSidesChannelOnce) {
  TestVehicle* friendOther = Shooter(TEast);
  Hit(0.04f, friendOther);
  EXPECT_EQ(SideChannel().QueuedMessageCount(), 0) << "below 0.05 nobody calls";
  Hit(0.05f, friendOther);
  ASSERT_EQ(SideChannel().QueuedMessageCount(), 1);
  const RadioMessageCeaseFire* call = CeaseFireAt(SideChannel(), 0);
  ASSERT_NE(call, nullptr);
  // Without a leader the vehicle's own commander calls.
  EXPECT_EQ(call->GetFrom(), victimUnit);
  EXPECT_EQ(call->GetTo(), friendOther->commander);
  EXPECT_FALSE(call->IsInsideGroup());
  // A second hit while the call waits adds none.
  Hit(0.2f, friendOther);
  EXPECT_EQ(SideChannel().QueuedMessageCount(), 1);
  EXPECT_EQ(victimUnit->AttackReports(), 0) << "a friend's fire is no attack";
}

TEST_F(HitReactionTest, FriendlyFireWithinTheGroupIsCalledOffByTheLeaderOnTheGroupsChannel) {
  TestVehicle* leaderVehicle = Vehicle(type, Vector3(50, 0, 0), TEast);
  Ref<AIBrain> leader(new AIBrain(leaderVehicle));
  Group()->AddUnit(leader);
  Group()->SelectLeader(leader.GetRef());
  TestVehicle* mate = Shooter(TEast, Group());
  Hit(0.3f, mate);
  ASSERT_EQ(Group()->GetRadio().QueuedMessageCount(), 1);
  const RadioMessageCeaseFire* call = CeaseFireAt(Group()->GetRadio(), 0);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->GetFrom(), leader.GetRef());
  EXPECT_EQ(call->GetTo(), mate->commander);
  EXPECT_TRUE(call->IsInsideGroup());
  EXPECT_EQ(SideChannel().QueuedMessageCount(), 0);
}

TEST_F(HitReactionTest, NoCallForOnesOwnFireNorWithoutSomeoneToSpeak) {
  Hit(0.2f, victim);
  EXPECT_EQ(Group()->GetRadio().QueuedMessageCount(), 0);
  EXPECT_EQ(SideChannel().QueuedMessageCount(), 0);
  // A player commanding the vehicle hit, without a leader, does not speak for himself.
  victimUnit->SetPlayer(true);
  Hit(0.2f, Shooter(TEast));
  EXPECT_EQ(SideChannel().QueuedMessageCount(), 0);
}

// An enemy's hit puts a unit in SAFE or AWARE in danger for 4 to 6 s, which the soldier's
// danger test reads; a unit already in COMBAT, or careless, a player's unit and a friend's fire
// raise none; heard shots alone never do.
TEST_F(HitReactionTest, AnEnemysHitPutsTheUnitInDangerForFourToSixSeconds) {
  const std::unique_ptr<SoldierAIServices> services = MakeUnitSoldierServices();
  ASSERT_FALSE(victimUnit->IsInDanger()) << "a new unit";
  EXPECT_FALSE(services->InDanger(*victimUnit));
  TestVehicle* enemy = Shooter(TWest);
  Hit(0.01f, enemy);
  ASSERT_TRUE(victimUnit->IsInDanger());
  EXPECT_TRUE(services->InDanger(*victimUnit));
  const float lasts = victimUnit->GetDangerUntil() - now;
  EXPECT_GE(lasts, 4.0f);
  EXPECT_LT(lasts, 6.0f);
  const Time start = now;
  now = start + 6.01f;
  EXPECT_FALSE(victimUnit->IsInDanger());
  EXPECT_FALSE(services->InDanger(*victimUnit));

  const struct {
    const char* what;
    int mode;
    bool player;
    bool enemy;
    bool danger;
  } cases[] = {
      {"AWARE", AIBrain::kCombatAware, false, true, true},
      {"COMBAT", AIBrain::kCombatCombat, false, true, false},
      {"STEALTH", AIBrain::kCombatStealth, false, true, false},
      {"CARELESS", AIBrain::kCombatCareless, false, true, false},
      {"a player's unit", AIBrain::kCombatSafe, true, true, false},
      {"a friend's fire", AIBrain::kCombatSafe, false, false, false},
  };
  for (const auto& c : cases) {
    victimUnit->SetDangerUntil(now - 60.0f);
    victimUnit->SetCombatMode(c.mode);
    victimUnit->SetAnyPlayer(c.player);
    Hit(0.3f, c.enemy ? enemy : Shooter(TEast));
    EXPECT_EQ(victimUnit->IsInDanger(), c.danger) << c.what;
  }
  victimUnit->SetAnyPlayer(false);
  victimUnit->SetCombatMode(AIBrain::kCombatSafe);
  victimUnit->SetDangerUntil(now - 60.0f);
  victimUnit->OnDanger(AIBrain::kDangerShotsOtherGroup, enemy->Position(), -1.0f);
  victimUnit->OnDanger(AIBrain::kDangerShotsOwnGroup, enemy->Position(), -1.0f);
  EXPECT_FALSE(victimUnit->IsInDanger()) << "heard shots";
  victimUnit->OnDanger(AIBrain::kDangerTurretTarget, enemy->Position(), 1.5f);
  EXPECT_EQ(victimUnit->GetDangerUntil(), now + 1.5f);
}

}  // namespace
