// The AI unit's routines behind a soldier's formation machine, reached as the machine reaches
// them: the soldier type's function tables, the installed unit services, the soldier's unit.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math/random_generator.hpp"
#include "entity/fsm/fsm_entity.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

class UnitFormationFSMTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    services = MakeUnitSoldierServices();
    previous = SetSoldierAIServices(services.get());
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    type = new ManType("FormationMan");
    type->maxSpeed = 18.0f;  // 5 m/s
    tables = type->GetFSMFunctionTables();
  }
  void TearDown() override {
    SetSoldierAIServices(previous);
    for (int i = 0; i < men.Size(); i++) men[i]->SetBrain(nullptr);
    AITest::TearDown();
  }
  // A soldier at the point facing +z, a unit of the group (the first leads it).
  Man* NewSoldier(const Vector3& at, bool withUnit = true) {
    Ref<Soldier> man(new Soldier(type.GetRef(), 0));
    man->SetPosition(at);
    men.Add(Ref<Man>(man.GetRef()));
    if (!withUnit) return man.GetRef();
    Ref<AIUnit> unit(new AIUnit(man.GetRef()));
    man->SetBrain(unit.GetRef());
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return man.GetRef();
  }
  static AIUnit* UnitOf(Man* man) { return dynamic_cast<AIUnit*>(man->GetBrain()); }
  float Condition(Man* man, const char* name, const float* p = nullptr, int n = 0) {
    Ref<FSMConditionFunctor> f(tables.condition(name));
    return f->GetFunction()(man, nullptr, p, n);
  }
  void Action(Man* man, const char* name, const float* p = nullptr, int n = 0) {
    Ref<FSMActionFunctor> f(tables.action(name));
    f->GetFunction()(man, nullptr, p, n);
  }

  std::unique_ptr<SoldierAIServices> services;
  SoldierAIServices* previous = nullptr;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<ManType> type;
  FSMFunctionTables tables;
  RefArray<Man> men;
};

bool Near(const Vector3& a, const Vector3& b) { return (a - b).SquareSize() < 1e-6f; }

// In a cover the soldier peeks out by his fire state: 0 outside COMBAT and STEALTH, where he
// never peeks; 2 in COMBAT, where he peeks as the threat allows; 3 under a suppress order, in
// any mode, where he peeks more.
TEST_F(UnitFormationFSMTest, InACoverHePeeksByHisFireStateAndASuppressOrderReadsAsThree) {
  const Time before = now;
  Man* man = NewSoldier(Vector3(0, 0, 0));
  AIUnit* unit = UnitOf(man);
  ASSERT_NE(unit, nullptr);
  unit->SetCombatMode(AIBrain::kCombatCombat);
  CoverVars corner;
  corner.type = CoverRightCornerHigh;
  corner.freeLeft = corner.freeRight = 2.0f, corner.freeBack = 3.0f;
  corner.entry = Vector3(0.0f, 0.0f, -10.0f);
  // Tired enough for a threat of 0.65: fire state 2 peeks 35 % of the time, 3 78.55 %.
  man->tired = 0.5f;
  // The seconds of one 15 s peek cycle in which he leans out of the corner.
  auto peeks = [&] {
    int n = 0;
    for (int second = 0; second < 15; second++) {
      now = Time(600000 + second * 1000 + 500);
      man->leanZRotWanted = 0.0f;
      man->PeekFromCover(corner, Vector3(0.0f, 0.0f, 1.0f));
      n += man->leanZRotWanted > 0.5f;
    }
    return n;
  };
  SoldierAIServices& installed = GSoldierAI();
  unit->SetCombatMode(AIBrain::kCombatAware);
  EXPECT_EQ(installed.FireState(*unit), 0);
  EXPECT_EQ(peeks(), 0);
  unit->SetCombatMode(AIBrain::kCombatCombat);
  EXPECT_EQ(installed.FireState(*unit), 2);
  EXPECT_EQ(peeks(), 5);
  // The cycle runs from 600 s on: a suppress order up to 660 s, then one that ended at 599 s.
  unit->SetCombatMode(AIBrain::kCombatAware);
  man->suppressUntil = Time(660000);
  EXPECT_EQ(installed.FireState(*unit), 3);
  EXPECT_EQ(peeks(), 12);
  // The order has run out: he holds fire again.
  man->suppressUntil = Time(599000);
  EXPECT_EQ(installed.FireState(*unit), 0);
  EXPECT_EQ(peeks(), 0);
  now = before;
}

// Behind a low edge his posture follows his fire state as well: holding fire he lies behind it,
// under a suppress order he crouches over it to fire.
TEST_F(UnitFormationFSMTest, BehindALowEdgeHeLiesHoldingFireAndCrouchesUnderASuppressOrder) {
  NewSoldier(Vector3(0, 0, 10));
  Man* man = NewSoldier(Vector3(0, 0, 0));
  AIUnit* unit = UnitOf(man);
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(group->GetMainSubgroup()->GetLeader(), unit) << "a follower: his formation place keeps him in cover";
  unit->SetCombatMode(AIBrain::kCombatAware);
  man->cover.type = CoverEdgeLow;
  man->cover.freeLeft = man->cover.freeRight = 2.0f, man->cover.freeBack = 3.0f;
  man->coverState = CoverStateInCover;
  Action(man, "formationHideInCover");
  man->AIControl(0.1f, 0);
  ASSERT_EQ(man->coverState, CoverStateInCover);
  // Unarmed, his lying posture is the one without a weapon.
  EXPECT_EQ(man->aiPosture, ManPosLyingNoWeapon);
  man->suppressUntil = now + 60.0f;
  man->AIControl(0.1f, 0);
  EXPECT_EQ(man->aiPosture, ManPosCrouch);
}

// Covering fire: the unit goes down (or to Middle), aims its ghost at the centre of five points
// 15 m ahead along the formation, watches it and fires suppressively; "randomDelay" holds until
// the drawn delay has passed; the clean-up drops the ghost and gives the posture back.
TEST_F(UnitFormationFSMTest, ProvidingCoverAimsAGhostAtFivePointsAheadAndTheCleanUpDropsIt) {
  Man* man = NewSoldier(Vector3(100, 0, 100));
  AIUnit* unit = UnitOf(man);
  ASSERT_NE(unit, nullptr);
  man->SetUnitPosFSM(2);  // down: the low pattern for certain
  Action(man, "formationProvideCover");
  EXPECT_EQ(man->unitPosFSM, 2);
  const Vector3 d = group->GetMainSubgroup()->GetFormationDirection();
  const Vector3 c = Vector3(100, 0.5f, 100) + d * 15.0f;
  const Vector3 s = Vector3(-d.z, 0, d.x) * 4.0f, h(0, 0.5f, 0);
  const Vector3 expected[5] = {c, c - s + h, c + s + h, c - s - h, c + s - h};
  for (int i = 0; i < 5; i++) EXPECT_TRUE(Near(unit->fsmTargets[i], expected[i])) << i;
  const TargetNormal* ghost = unit->GetFSMDummyTarget();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->GetObject(), nullptr);
  EXPECT_TRUE(Near(ghost->position, c));
  EXPECT_EQ(unit->GetWatchTarget(), ghost);
  EXPECT_EQ(man->useSuppressiveFire, EntityAIFull::kSuppressYes);
  EXPECT_GE(unit->fsmTimeMin, 3.0f);
  EXPECT_LT(unit->fsmTimeMin, 8.0f);
  EXPECT_GE(unit->fsmTimeMax, unit->fsmTimeMin + 5.0f);
  // The group has not been disclosed: courage 0.5, a delay of 0.75 .. 2.75 s.
  EXPECT_GE(unit->fsmDelay, 0.75f);
  EXPECT_LE(unit->fsmDelay, 2.75f);

  EXPECT_EQ(Condition(man, "randomDelay"), 0.0f);
  now = now + (unit->fsmDelay - 0.05f);
  EXPECT_EQ(Condition(man, "randomDelay"), 0.0f);
  now = now + 0.1f;
  EXPECT_EQ(Condition(man, "randomDelay"), 1.0f);
  // The next target restarts the delay.
  Action(man, "formationNextTarget");
  EXPECT_EQ(Condition(man, "randomDelay"), 0.0f);

  Action(man, "formationHideInCover");
  EXPECT_EQ(man->useSuppressiveFire, EntityAIFull::kSuppressNo);
  Action(man, "formationCleanUp");
  EXPECT_EQ(unit->GetFSMDummyTarget(), nullptr);
  EXPECT_EQ(unit->GetWatchTarget(), nullptr);
  EXPECT_EQ(man->unitPosFSM, 3);
  EXPECT_EQ(man->useSuppressiveFire, EntityAIFull::kSuppressAuto);
  Action(man, "setUnitPosToDown");
  EXPECT_EQ(man->unitPosFSM, 2);
}

// The next target is one of the five drawn as round(5r), a 5 counted as 4.
TEST_F(UnitFormationFSMTest, TheNextTargetIsDrawnWithTheWeightsOfRoundingFiveR) {
  Man* man = NewSoldier(Vector3(100, 0, 100));
  AIUnit* unit = UnitOf(man);
  man->SetUnitPosFSM(2);
  Action(man, "formationProvideCover");
  int seen[5] = {};
  const int n = 20000;
  for (int k = 0; k < n; k++) {
    Action(man, "formationNextTarget");
    const Vector3 at = unit->GetFSMDummyTarget()->position;
    for (int i = 0; i < 5; i++) seen[i] += Near(at, unit->fsmTargets[i]);
  }
  const double share[5] = {0.1, 0.2, 0.2, 0.2, 0.3};
  int total = 0;
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(seen[i] / double(n), share[i], 0.015) << i;
    total += seen[i];
  }
  EXPECT_EQ(total, n);
}

// The cover search's path costs: the speed times the machine's parameters, nothing for a unit
// whose planning mode plans no cover; the threat it hides from lies 36 degrees either side of
// the formation's direction, a = clamp(5.555556 x speed, 20, 500) m away.
TEST_F(UnitFormationFSMTest, SearchingAPathSetsTheCoverCostsAndTheThreatEdges) {
  Man* man = NewSoldier(Vector3(100, 0, 100));
  AIUnit* unit = UnitOf(man);
  const float p[2] = {4.0f, 2.0f};
  unit->SetPlanningMode(PMLeaderPlanned);
  Action(man, "searchPath", p, 2);
  EXPECT_NEAR(unit->coverRange, 5.0f * 4.0f, 1e-4f);
  EXPECT_NEAR(unit->costMargin, 5.0f * 2.0f, 1e-4f);
  const Vector3 d = group->GetMainSubgroup()->GetFormationDirection();
  const float a = std::max(5.0f * 5.555556f, 20.0f);
  for (const Vector3& edge : {unit->fsmHideFromL, unit->fsmHideFromR}) {
    const Vector3 to = edge - Vector3(100, 0, 100);
    EXPECT_NEAR(to.Size(), a, 1e-3f);
    EXPECT_NEAR((to.x * d.x + to.z * d.z) / a, std::cos(0.6283185f), 1e-4f);
  }
  EXPECT_GT((unit->fsmHideFromL - unit->fsmHideFromR).Size(), 1.0f);
  // Only the first parameter given: no margin.
  Action(man, "searchPath", p, 1);
  EXPECT_EQ(unit->costMargin, 0.0f);
  unit->SetPlanningMode(PMLeaderDirect);
  Action(man, "searchPath", p, 2);
  EXPECT_EQ(unit->coverRange, 0.0f);
  EXPECT_EQ(unit->costMargin, 0.0f);
}

// The simple conditions, and a soldier without a unit: every condition 0, actions do nothing.
TEST_F(UnitFormationFSMTest, ConditionsReadTheUnitAndASoldierWithoutOneAnswersNothing) {
  Man* man = NewSoldier(Vector3(100, 0, 100));
  AIUnit* unit = UnitOf(man);
  EXPECT_EQ(Condition(man, "vehicle"), 0.0f);
  EXPECT_EQ(Condition(man, "vehicleAir"), 0.0f);
  unit->SetPlanningMode(PMLeaderDirect);
  EXPECT_EQ(Condition(man, "formationIsLeader"), 1.0f);
  unit->SetPlanningMode(PMFormationPlanned);
  EXPECT_EQ(Condition(man, "formationIsLeader"), 0.0f);
  struct Case {
    int mode;
    float combat;
  } cases[] = {{AIBrain::kCombatSafe, 0.0f}, {AIBrain::kCombatAware, 0.0f}, {AIBrain::kCombatCombat, 1.0f},
               {AIBrain::kCombatStealth, 1.0f}};
  // A follower engages in COMBAT and STEALTH; the leader's place anchors the formation and
  // never acts on its own.
  Man* follower = NewSoldier(Vector3(105, 0, 95));
  for (const Case& c : cases) {
    unit->SetCombatMode(c.mode);
    UnitOf(follower)->SetCombatMode(c.mode);
    EXPECT_EQ(Condition(follower, "behaviourCombat"), c.combat) << c.mode;
    EXPECT_EQ(Condition(man, "behaviourCombat"), 0.0f) << c.mode;
  }
  // Cover reached is told once.
  man->coverEntered = 1;
  EXPECT_EQ(Condition(man, "coverReached"), 1.0f);
  EXPECT_EQ(Condition(man, "coverReached"), 0.0f);
  // The leader himself may always leave once his minimum time has passed.
  unit->fsmTimeStart = now;
  unit->fsmTimeMin = 4.0f;
  EXPECT_EQ(Condition(man, "formationCanLeaveCover"), 0.0f);
  now = now + 4.1f;
  EXPECT_EQ(Condition(man, "formationCanLeaveCover"), 1.0f);

  Man* alone = NewSoldier(Vector3(0, 0, 0), false);
  for (int i = 0; i < FSMCondN; i++) {
    if (i == FSMCondRandomDelay) continue;
    EXPECT_EQ(Condition(alone, SoldierFSMConditionName(i)), 0.0f) << SoldierFSMConditionName(i);
  }
  EXPECT_EQ(Condition(alone, "randomDelay"), 0.0f);
  Action(alone, "formationProvideCover");
  EXPECT_EQ(alone->useSuppressiveFire, EntityAIFull::kSuppressNo);
  EXPECT_EQ(alone->unitPosFSM, 3);
}

}  // namespace
