#include <gtest/gtest.h>

#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

TEST_F(AITest, ThreatFactorOfCloseness2AndTimeRatio) {
  EntityAIType* own = Type("own");
  own->cost = 1.0f;
  EntityAIType* enemy = Type("enemy");
  TestVehicle* vehicle = Vehicle(own, Vector3(0, 0, 0), TEast);
  struct Case {
    const char* what;
    float value, u, distance2, threat;
  };
  const Case cases[] = {
      // b = u v / (armour x 60); a ratio of 20 is compressed to 15; at distance^2 2000, c = 4.
      {"compressed ratio at mid range", 1, 1200, 2000, 4 * 15},
      {"ratio 10 is kept", 1, 600, 5000, 10},
      {"close: c = 7", 1, 300, 100, 7 * 5},
      {"far: c = 1", 1, 300, 3601, 5},
      {"worthless against us", 0, 300, 100, 0},
  };
  for (const Case& c : cases) {
    enemy->classValue[0] = c.value;
    EXPECT_FLOAT_EQ(vehicle->ThreatFactor(*enemy, c.distance2, c.u), c.threat) << c.what;
  }
  vehicle->armor = 2.0f;
  enemy->classValue[0] = 1;
  EXPECT_FLOAT_EQ(vehicle->ThreatFactor(*enemy, 5000, 600), 5);  // twice the armour, half the ratio
}

// An EAST group of two commanders in vehicles at the origin and 10 m north weighs what it
// knows: a tank that can fire, a soldier, and knowledges that are no valid targets.
class GroupEvaluationTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ownType = Type("own");
    ownType->classValue[1] = 0.5f;  // our value against the tank's class
    first = UnitOf(Vehicle(ownType, Vector3(0, 0, 0), TEast), TEast);
    group = first->GetGroup();
    Ref<AIBrain> unit(new AIBrain(Vehicle(ownType, Vector3(0, 0, 10), TEast)));
    group->AddUnit(unit);
    second = unit;
    tankType = Type("tank");
    tankType->cost = 10.0f;
    tankType->typeClass = 1;
    soldierType = Type("soldier");
    soldierType->cost = 2.0f;
  }

  // A knowledge of a new entity 100 m north, known and past its delay unless told otherwise.
  TargetNormal* Know(Entity* object, EntityAIType* type, int side, bool valid = true, float value = 3.0f) {
    object->SetPosition(Vector3(0, 0, 100));
    objects_.Add(Ref<Entity>(object));
    TargetNormal* t = group->GetTargets().Add(1, new TargetNormal(dynamic_cast<EntityAI*>(object)));
    t->type = type;
    t->side = side;
    t->position = object->Position();
    t->isKnown = valid;
    t->delay = now;
    t->lastSeen = now;
    t->accuracy = t->spotability = value;
    return t;
  }

  EntityAIType* ownType = nullptr;
  EntityAIType* tankType = nullptr;
  EntityAIType* soldierType = nullptr;
  AIBrain* first = nullptr;
  AIBrain* second = nullptr;
  AIGroup* group = nullptr;
  RefArray<Entity> objects_;
};

TEST_F(GroupEvaluationTest, ThreatAndExposure) {
  TargetNormal* tank = Know(new TestVehicle(tankType), tankType, TWest);
  TargetNormal* soldier = Know(new EntityAI(soldierType), soldierType, TWest);
  // Each of our vehicles: b = 60 / 60 = 1 at 100 m (c = 1); the second unit's time value 600
  // makes it 10.
  second->SetTimeValue(600.0f);
  EXPECT_FLOAT_EQ(group->TargetThreat(*tank), 10 + 10);
  EXPECT_FLOAT_EQ(group->TargetThreat(*soldier), 2);  // cannot fire back: its cost alone
  // The second unit climbs into a vehicle there that someone else commands: it counts no more.
  TestVehicle* ride = Vehicle(ownType, Vector3(0, 0, 10), TEast);
  second->GetPerson()->SetInVehicle(1);
  second->GetPerson()->SetInVehicleLink(ride);
  EXPECT_FLOAT_EQ(group->TargetThreat(*tank), 10 + 1);

  EXPECT_EQ(group->TargetExposure(*tank), 0.0f);  // nobody is assigned to it
  first->SetTargetAssigned(tank);
  second->SetTargetAssigned(tank);
  EXPECT_FLOAT_EQ(group->TargetExposure(*tank), 0.5f);  // the commander only
  ride->commander = second;
  EXPECT_FLOAT_EQ(group->TargetExposure(*tank), 1.0f);
  second->GetPerson()->SetInVehicle(0);
  second->GetPerson()->SetInVehicleLink(nullptr);
}

TEST_F(GroupEvaluationTest, SubListIsEvaluatedAndOrderedByCost) {
  AICenter* center = group->GetCenter();
  ASSERT_TRUE(center->IsFriendly(TEast));
  TargetNormal* friendly = Know(new EntityAI(soldierType), soldierType, TEast, false);
  TargetNormal* wreck = Know(new EntityAI(soldierType), soldierType, TWest);
  wreck->destroyed = true;
  TargetNormal* unknown = Know(new EntityAI(soldierType), soldierType, TSideUnknown, false);
  TargetNormal* soldier = Know(new EntityAI(soldierType), soldierType, TWest);
  TargetNormal* tank = Know(new TestVehicle(tankType), tankType, TWest);
  TargetNormal* pending = Know(new TestVehicle(tankType), tankType, TWest);
  pending->delay = now + 1.0f;  // known, but not long enough to act on
  first->SetTargetAssigned(tank);

  group->GetTargets().EvaluateSubList(1, *group);
  EXPECT_FLOAT_EQ(tank->cost, 10 + 1);
  EXPECT_FLOAT_EQ(tank->exposure, 0.5f);
  EXPECT_FLOAT_EQ(soldier->cost, 2);
  EXPECT_FLOAT_EQ(unknown->cost, 0.03f);
  EXPECT_FLOAT_EQ(wreck->cost, 3 - 1000000.0f);
  EXPECT_FLOAT_EQ(pending->cost, 3 - 1000000.0f);
  EXPECT_FLOAT_EQ(friendly->cost, 3 - 10000000.0f);
  EXPECT_EQ(wreck->exposure, 0.0f);

  const TargetNormal* expected[] = {tank, soldier, unknown, wreck, pending, friendly};
  ASSERT_EQ(group->GetTargets().Count(1), 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(group->GetTargets().Get(1, i), expected[i]) << i;
}

TEST_F(GroupEvaluationTest, ReactionFactorWhileBusyWithAnotherTarget) {
  TargetNormal* tank = Know(new TestVehicle(tankType), tankType, TWest);
  TargetNormal* soldier = Know(new EntityAI(soldierType), soldierType, TWest);
  EXPECT_EQ(TargetReactionFactor(*tank, first, 0.5f), 1.0f);  // not busy
  first->SetCurrentTarget(soldier);
  EXPECT_EQ(TargetReactionFactor(*soldier, first, 0.5f), 1.0f);  // busy with this one
  struct Case {
    float d, factor;
  };
  for (const Case& c : {Case{0.5f, 3}, Case{0.75f, 3}, Case{2.375f, 2}, Case{4, 1}, Case{5, 1}}) {
    EXPECT_NEAR(TargetReactionFactor(*tank, first, c.d), c.factor, 1e-5f) << c.d;
  }
  soldier->destroyed = true;  // no valid target keeps it busy
  EXPECT_EQ(TargetReactionFactor(*tank, first, 0.5f), 1.0f);
}

TEST_F(GroupEvaluationTest, CountsAliveUnits) {
  EXPECT_EQ(group->CountAliveUnits(), 2);
  second->SetLifeState(AIBrain::kLifeDead);
  EXPECT_EQ(group->CountAliveUnits(), 1);
  group->AddUnit(nullptr);
  EXPECT_EQ(group->CountAliveUnits(), 1);
}

TEST_F(GroupEvaluationTest, AnAIGroupReactsToFire) {
  AutoArray<AIBrain*> none;
  group->SetLeader(first);
  group->SetSecondState(2);
  // A woman riding as a passenger, and a passenger who is none.
  EntityAIType* womanType = Type("woman");
  womanType->woman = true;
  Ref<AIBrain> woman(new AIBrain(Vehicle(womanType, Vector3(0, 0, 5), TEast)));
  Ref<AIBrain> man(new AIBrain(Vehicle(ownType, Vector3(0, 0, 6), TEast)));
  group->AddUnit(woman);
  group->AddUnit(man);
  woman->SetPlanningState(AIBrain::kPlanCargo);
  man->SetPlanningState(AIBrain::kPlanCargo);

  group->ReactToThreat(3, second, none);  // not fire: no report, but combat and the transition
  EXPECT_EQ(group->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(group->UnderFireReports(), 0);
  EXPECT_EQ(woman->GetInOrders(), 1);
  EXPECT_EQ(man->GetInOrders(), 0);
  EXPECT_EQ(group->Transitions(), 1);
  EXPECT_EQ(group->UnitTransitions(), 1);
  EXPECT_EQ(group->GetLastReactionTime(), now);

  group->SetCombatModeMinor(CMSafe);
  group->ReactToThreat(7, nullptr, none);  // the leader answers for a missing unit
  EXPECT_EQ(group->UnderFireReports(), 1);
  EXPECT_EQ(group->LastUnderFireUnit(), first);
  // Already fighting: no new report; a leader in its special mode 1 gives none either.
  group->ReactToThreat(1, second, none);
  EXPECT_EQ(group->UnderFireReports(), 1);
  group->SetCombatModeMinor(CMSafe);
  first->SetSpecialMode(1);
  group->ReactToThreat(1, second, none);
  EXPECT_EQ(group->UnderFireReports(), 1);
  EXPECT_EQ(group->GetCombatModeMinor(), CMCombat);
  // A flagged group or a dead unit: nothing at all.
  group->SetCombatModeMinor(CMSafe);
  group->SetFlagged(true);
  group->ReactToThreat(1, second, none);
  EXPECT_EQ(group->GetCombatModeMinor(), CMSafe);
  EXPECT_EQ(group->Transitions(), 4);
}

TEST_F(GroupEvaluationTest, APlayersGroupReportsThroughItsAIUnits) {
  group->SetLeader(first);
  first->SetPlayer(true);
  AutoArray<AIBrain*> units;
  units.Add(first);
  units.Add(second);
  // The player reports: the first unit of the list that is no player speaks.
  group->ReactToThreat(2, first, units);
  EXPECT_EQ(group->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(group->LastUnderFireUnit(), second);
  // Fighting already: nothing.
  group->ReactToThreat(2, second, units);
  EXPECT_EQ(group->UnderFireReports(), 1);
  // No unit that could speak: nothing; kind 7 is no fire for a player's group.
  group->SetCombatModeMinor(CMSafe);
  second->SetLifeState(AIBrain::kLifeDead);
  group->ReactToThreat(1, first, units);
  second->SetLifeState(AIBrain::kLifeAlive);
  group->ReactToThreat(7, second, units);
  EXPECT_EQ(group->UnderFireReports(), 1);
  EXPECT_EQ(group->GetCombatModeMinor(), CMSafe);
}

// Sub-lists outside the three hold nothing and take nothing; indices past a list give no
// knowledge.
TEST_F(GroupEvaluationTest, SubListIndicesOutsideTheListsAreRefused) {
  TargetList& targets = group->GetTargets();
  TargetNormal* known = Know(new EntityAI(soldierType), soldierType, TWest);
  Ref<TargetNormal> stray(new TargetNormal(dynamic_cast<EntityAI*>(objects_[0].GetRef())));
  for (int sub : {-1, TargetList::kSubListCount}) {
    EXPECT_EQ(targets.Count(sub), 0) << sub;
    EXPECT_EQ(targets.Get(sub, 0), nullptr) << sub;
    EXPECT_EQ(targets.Add(sub, stray.GetRef()), nullptr) << sub;
    targets.SortSubList(sub);
    targets.EvaluateSubList(sub, *group);
  }
  EXPECT_EQ(targets.Get(1, 0), known);
  EXPECT_EQ(targets.Get(1, 1), nullptr);
  EXPECT_EQ(targets.Get(1, -1), nullptr);
}

}  // namespace
