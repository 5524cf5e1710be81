// The group's target assignment and its target reports: who is sent against which enemy, the
// "TARGET" orders that carry it, and what the units report of the targets they spotted.

#include <gtest/gtest.h>

#include <vector>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

class GroupTargetsTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    Ref<WeaponModeType> mode(new WeaponModeType("this"));
    mode->maxRange = 500.0f;
    Ref<MuzzleType> muzzle(new MuzzleType("this"));
    muzzle->modes.Add(mode);
    rifle_ = new WeaponType("Rifle");
    rifle_->muzzles.Add(muzzle);
    soldier_ = Type("soldier");
    soldier_->_weapons.Add(rifle_);
    soldier_->_invMaxSpeed = 0.1f;
    soldier_->_armor = 3.0f;
  }

  // West soldiers on foot at the x positions, the first leading (riflemen unless another type
  // is given).
  AIGroup* Squad(const std::vector<float>& xs, EntityAIType* type = nullptr) {
    if (!type) type = soldier_;
    AIBrain* first = UnitOf(Vehicle(type, Vector3(xs[0], 0, 0), TWest), TWest);
    AIGroup* group = first->GetGroup();
    for (size_t i = 1; i < xs.size(); i++) {
      Ref<AIBrain> unit(new AIBrain(Vehicle(type, Vector3(xs[i], 0, 0), TWest)));
      group->AddUnit(unit);
    }
    group->SetLeader(first);
    return group;
  }
  // A known east soldier at x, the group's delay passed.
  TargetNormal* Enemy(AIGroup& group, float x) {
    TargetNormal* target = group.GetTargets().Add(0, new TargetNormal(Vehicle(soldier_, Vector3(x, 0, 0), TEast)));
    target->type = soldier_;
    target->side = TEast;
    target->isKnown = true;
    target->delay = now - 1.0f;
    target->position = Vector3(x, 0, 0);
    target->posAccuracy = 1.0f;
    target->lastSeen = now;
    return target;
  }
  // The "TARGET" orders waiting on the group's channel.
  static std::vector<RadioMessageTarget*> Orders(AIGroup& group) {
    std::vector<RadioMessageTarget*> orders;
    for (int i = 0; i < group.GetRadio().QueuedMessageCount(); i++) {
      if (auto* m = dynamic_cast<RadioMessageTarget*>(group.GetRadio().GetQueuedMessage(i))) orders.push_back(m);
    }
    return orders;
  }
  static int Reports(AIGroup& group, RadioMessageType type) {
    int count = 0;
    for (int i = 0; i < group.GetRadio().QueuedMessageCount(); i++) {
      RadioMessage* m = group.GetRadio().GetQueuedMessage(i);
      if (m && m->GetRadioMessageType() == type) count++;
    }
    return count;
  }

  Ref<WeaponType> rifle_;
  EntityAIType* soldier_ = nullptr;
};

TEST_F(GroupTargetsTest, AnUnfoughtTargetDrawsAPairOfRiflemenWhoAreAssignedWhenTheOrderIsHeard) {
  AIGroup* group = Squad({0, 10, 20, 30});
  TargetNormal* enemy = Enemy(*group, 200);
  ASSERT_EQ(enemy->damagePerMinute, 0.0f);
  group->AssignTargets();
  // Nobody fights it yet: it draws a first rifleman, who brings a second; the leader stays free.
  const std::vector<RadioMessageTarget*> orders = Orders(*group);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]->GetTarget(), enemy);
  EXPECT_FALSE(orders[0]->IsEngage());
  const AutoArray<AIBrain*> units = orders[0]->GetUnits();
  ASSERT_EQ(units.Size(), 2);
  EXPECT_EQ(units[0], group->GetUnit(1));
  EXPECT_EQ(units[1], group->GetUnit(2));
  EXPECT_GT(enemy->damagePerMinute, 0.0f);
  EXPECT_EQ(group->GetAssignedTarget(group->GetUnit(1)), enemy);
  EXPECT_EQ(group->GetAssignedTarget(group->GetLeader()), nullptr);
  EXPECT_EQ(group->GetLastTargetAssignment(), now);
  // The units take the target once the order goes out.
  EXPECT_EQ(group->GetUnit(1)->GetTargetAssigned(), nullptr);
  group->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(group->GetUnit(1)->GetTargetAssigned(), enemy);
  EXPECT_EQ(group->GetUnit(2)->GetTargetAssigned(), enemy);
  EXPECT_EQ(group->GetUnit(3)->GetTargetAssigned(), nullptr);
  // A lapsed assignment frees the unit and no longer counts on the target; the one still
  // valid does.
  const float fought = enemy->damagePerMinute;
  group->SetAssignedTarget(group->GetUnit(1), enemy, 3, now - 1.0f);
  group->SetAssignedTarget(group->GetUnit(2), enemy, 3, now + 100.0f);
  group->AssignTargets();
  EXPECT_EQ(group->GetUnit(1)->GetTargetAssigned(), nullptr);
  EXPECT_EQ(group->GetAssignedTarget(group->GetUnit(2)), enemy);
  EXPECT_GT(enemy->damagePerMinute, 0.0f);
  EXPECT_LT(enemy->damagePerMinute, fought);
}

// A target nobody fights takes 2419200 s (four weeks) to destroy: it draws a unit only while the
// group's threshold (0.6 of its cheapest unit's time value) is below that.
TEST_F(GroupTargetsTest, AnUnfoughtTargetTakesFourWeeksAndDrawsOnlyUnderAThresholdBelowThat) {
  const struct {
    float threshold;
    bool drawn;
  } cases[] = {{2419000.0f, true}, {2419400.0f, false}};
  float x = 0.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    AIGroup* group = Squad({x, x + 10, x + 20});
    for (int i = 0; i < group->UnitSlotCount(); i++) group->GetUnit(i)->SetTimeValue(c.threshold / 0.6f);
    TargetNormal* enemy = Enemy(*group, x + 200);
    group->AssignTargets();
    EXPECT_EQ(group->GetAssignedTarget(group->GetUnit(1)) == enemy, c.drawn);
    x += 5000.0f;
  }
}

TEST_F(GroupTargetsTest, AUnitWhoseTargetWasTakenBackIsGivenOneAgainByTheNextPass) {
  AIGroup* group = Squad({0, 10, 20, 30});
  TargetNormal* enemy = Enemy(*group, 200);
  group->AssignTargets();
  ASSERT_EQ(Orders(*group).size(), 1u);
  AIBrain* first = group->GetUnit(1);
  AIBrain* second = group->GetUnit(2);
  // While the order is still on the radio the pair keeps it.
  group->AssignTargets();
  ASSERT_EQ(Orders(*group).size(), 1u);
  EXPECT_EQ(group->GetAssignedTarget(first), enemy);
  EXPECT_EQ(group->GetAssignedTarget(second), enemy);
  group->GetRadio().Simulate(0.1f, false);
  ASSERT_EQ(first->GetTargetAssigned(), enemy);
  ASSERT_EQ(second->GetTargetAssigned(), enemy);
  // A command of their subgroup ends and takes their target back; the group's record of the
  // order is still valid.
  first->SetTargetAssigned(nullptr);
  second->SetTargetAssigned(nullptr);
  ASSERT_EQ(group->GetAssignedTarget(first), enemy);
  group->AssignTargets();
  const std::vector<RadioMessageTarget*> orders = Orders(*group);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]->GetTarget(), enemy);
  EXPECT_EQ(orders[0]->GetUnits().Size(), 2);
  group->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(first->GetTargetAssigned(), enemy);
  EXPECT_EQ(second->GetTargetAssigned(), enemy);
}

TEST_F(GroupTargetsTest, ATargetWhoseAssignmentsLapsedDrawsTheUnitsAgain) {
  AIGroup* group = Squad({0, 10, 20, 30});
  TargetNormal* enemy = Enemy(*group, 200);
  group->AssignTargets();
  group->GetRadio().Simulate(0.1f, false);
  AIBrain* first = group->GetUnit(1);
  AIBrain* second = group->GetUnit(2);
  ASSERT_EQ(first->GetTargetAssigned(), enemy);
  const float fought = enemy->damagePerMinute;
  ASSERT_GT(fought, 0.0f);
  // The pair's orders run out with the enemy unharmed: both are taken off it, and the pass
  // sends them (or others) again, since nobody fights it any more.
  group->SetAssignedTarget(first, enemy, 3, now - 1.0f);
  group->SetAssignedTarget(second, enemy, 3, now - 1.0f);
  group->AssignTargets();
  const std::vector<RadioMessageTarget*> orders = Orders(*group);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]->GetTarget(), enemy);
  EXPECT_EQ(orders[0]->GetUnits().Size(), 2);
  // Only the new pair's damage counts.
  EXPECT_FLOAT_EQ(enemy->damagePerMinute, fought);
  group->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(first->GetTargetAssigned(), enemy);
  EXPECT_EQ(second->GetTargetAssigned(), enemy);
}

TEST_F(GroupTargetsTest, AWinnerWhoMustMoveIsRefusedBesideOneWhoNeedNotAndThePassEnds) {
  // Leader, two riflemen by the first enemy, one by the second, one far off.
  AIGroup* group = Squad({0, 10, 20, 1000, 3000});
  TargetNormal* first = Enemy(*group, 100);
  TargetNormal* second = Enemy(*group, 1200);
  TargetNormal* third = Enemy(*group, 1300);
  group->AssignTargets();
  const std::vector<RadioMessageTarget*> orders = Orders(*group);
  ASSERT_EQ(orders.size(), 2u);
  // The first enemy's order stands.
  EXPECT_EQ(orders[0]->GetTarget(), first);
  EXPECT_EQ(orders[0]->GetUnits().Size(), 2);
  // The far rifleman would have to move to the second: refused, the order goes to the near one
  // alone.
  EXPECT_EQ(orders[1]->GetTarget(), second);
  ASSERT_EQ(orders[1]->GetUnits().Size(), 1);
  EXPECT_EQ(orders[1]->GetUnits()[0], group->GetUnit(3));
  EXPECT_EQ(group->GetAssignedTarget(group->GetUnit(4)), nullptr);
  // No further target in that pass.
  EXPECT_EQ(group->GetAssignedTarget(group->GetLeader()), nullptr);
  for (int i = 0; i < group->UnitSlotCount(); i++) EXPECT_NE(group->GetAssignedTarget(group->GetUnit(i)), third);
}

TEST_F(GroupTargetsTest, AssignmentWaitsForAnAILeaderAndPassesOverFriendsAndMarkers) {
  struct Case {
    const char* what;
    int side;
    bool playerLeads;
    bool artillery;
    size_t orders;
  };
  const Case cases[] = {
      {"enemy", TEast, false, false, 1},
      {"player leads", TEast, true, false, 0},
      {"friend first", TWest, false, false, 1},
      {"artillery marker", TEast, false, true, 0},
  };
  for (const Case& c : cases) {
    AIGroup* group = Squad({0, 10, 20});
    group->GetLeader()->SetPlayer(c.playerLeads);
    TargetNormal* first = Enemy(*group, 100);
    first->side = c.side;
    if (c.artillery) {
      EntityAIType* marker = Type("marker");
      marker->artilleryTarget = true;
      first->type = marker;
    }
    // An enemy behind a friend is handled all the same.
    if (c.side != TEast) Enemy(*group, 150);
    group->AssignTargets();
    EXPECT_EQ(Orders(*group).size(), c.orders) << c.what;
  }
}

TEST_F(GroupTargetsTest, TheExpensiveThinkAssignsByTheLeadersCommandingAbility) {
  struct Case {
    float commanding;
    bool assigns;
  };
  // 5 s / ability after the last order; an ability of 0 never assigns.
  const Case cases[] = {{1.0f, true}, {0.0f, false}};
  for (const Case& c : cases) {
    AIGroup* group = Squad({0, 10, 20});
    group->GetLeader()->SetAbility(8, c.commanding);
    group->SetLastTargetAssignment(now - 6.0f);
    TargetNormal* enemy = Enemy(*group, 100);
    group->Think(0.007f, now.Ms());
    EXPECT_EQ(group->GetAssignedTarget(group->GetUnit(1)) == enemy, c.assigns) << c.commanding;
  }
  // Within the interval nothing is assigned again.
  AIGroup* group = Squad({0, 10, 20});
  group->SetLastTargetAssignment(now - 4.0f);
  Enemy(*group, 100);
  group->Think(0.007f, now.Ms());
  EXPECT_EQ(group->GetAssignedTarget(group->GetUnit(1)), nullptr);
}

TEST_F(GroupTargetsTest, SpottedEnemiesAreReportedOnlyInAGroupOfMoreThanOne) {
  for (int size : {1, 2}) {
    std::vector<float> xs;
    for (int i = 0; i < size; i++) xs.push_back(10.0f * static_cast<float>(i));
    AIGroup* group = Squad(xs);
    TargetNormal* enemy = Enemy(*group, 300);
    enemy->idSensor = group->GetUnit(size - 1);
    enemy->timeReported = now - 300.0f;
    group->UpdateTargetReports(false);
    EXPECT_EQ(Reports(*group, RMTReportTarget), size > 1 ? 1 : 0) << size;
    // Reported now: silent until the allowed time has passed.
    EXPECT_EQ(enemy->timeReported, now);
    group->UpdateTargetReports(false);
    EXPECT_EQ(Reports(*group, RMTReportTarget), size > 1 ? 1 : 0) << size;
  }
}

TEST_F(GroupTargetsTest, FirstContactIsReportedAndTheAllClearFollowsWhenTheEnemyIsGone) {
  AIGroup* group = Squad({0, 10});
  Enemy(*group, 100);
  group->Think(0.007f, now.Ms());
  EXPECT_EQ(group->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(Reports(*group, RMTContact) + (group->GetRadio().GetActualMessage() &&
                                           group->GetRadio().GetActualMessage()->GetRadioMessageType() == RMTContact),
            1);
  // No enemy for a moment: AWARE, and "CLEAR".
  group->GetTargets().Get(0, 0)->destroyed = true;
  group->SetLastEnemyDetected(now - 1.0f);
  group->Think(0.007f, now.Ms() + 10);
  EXPECT_EQ(group->GetCombatModeMinor(), CMAware);
  EXPECT_EQ(Reports(*group, RMTClear), 1);
}

}  // namespace

namespace {

TEST_F(GroupTargetsTest, AGroupRunsFromAnEnemyThatFoundItOnlyWhenNobodyCanFightIt) {
  struct Case {
    const char* what;
    bool armed;
    bool disclosed;
    float damagePerMinute;
    float courage;
    bool flees;
  };
  const Case cases[] = {
      {"unarmed, found", false, true, 0.0f, 0.5f, true},
      {"armed, found", true, true, 0.0f, 0.5f, false},
      {"unarmed, not found", false, false, 0.0f, 0.5f, false},
      {"unarmed, hurting it", false, true, 5.0f, 0.5f, false},
      {"unarmed, fearless", false, true, 0.0f, 1.0f, false},
  };
  EntityAIType* civilian = Type("civilian");
  for (const Case& c : cases) {
    AIGroup* group = Squad({0, 10}, c.armed ? nullptr : civilian);
    group->SetForceCourage(c.courage);
    TargetNormal* enemy = Enemy(*group, 100);
    enemy->hasDisclosedUs = c.disclosed;
    enemy->damagePerMinute = c.damagePerMinute;
    EXPECT_EQ(group->ShouldFlee(), c.flees) << c.what;
  }
}

}  // namespace

namespace {

// Which unit a target draws first: a unit whose TARGET switch is off is never drawn; a target
// only night vision (or a laser scanner, on a laser-marked target) finds weighs every unit's
// plan alike, so the leader, first in slot order, is drawn like any other; otherwise the leader
// comes last.
TEST_F(GroupTargetsTest, TheTargetSwitchAndTheSensorOnlyTargetsDecideWhoIsDrawnFirst) {
  struct Case {
    const char* what;
    bool firstSwitchedOff;  // the TARGET switch of the unit in slot 1
    bool nvTarget, laserTarget, scanner;
    int firstDrawn;  // the slot of the first unit of the order
  };
  const Case cases[] = {
      {"plain", false, false, false, false, 1},
      {"TARGET off", true, false, false, false, 2},
      {"night vision target", false, true, false, false, 0},
      {"laser target, scanner", false, false, true, true, 0},
      {"laser target, no scanner", false, false, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    soldier_->laserScanner = c.scanner;
    Ref<AICenter> center(new AICenter(TWest, 1));
    for (int s = TEast; s <= TGuerrila; s++) center->SetFriendship(s, s == TWest ? 1.0f : 0.0f);
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group);
    RefArray<AIUnit> units;
    for (float x : {0.0f, 10.0f, 20.0f}) {
      Ref<AIUnit> unit(new AIUnit(Vehicle(soldier_, Vector3(x, 0, 0), TWest)));
      group->AddUnit(unit.GetRef());
      units.Add(unit);
    }
    group->SetLeader(units[0]);
    group->GetMainSubgroup()->SelectLeader(units[0]);
    if (c.firstSwitchedOff) units[1]->SetDisabledAI(DATarget);
    EntityAIType* kind = Type("target");
    kind->_armor = 3.0f;
    kind->nvTarget = c.nvTarget;
    kind->laserTarget = c.laserTarget;
    TargetNormal* enemy = Enemy(*group, 200);
    enemy->type = kind;
    group->AssignTargets();
    const std::vector<RadioMessageTarget*> orders = Orders(*group);
    ASSERT_EQ(orders.size(), 1u);
    ASSERT_GT(orders[0]->GetUnits().Size(), 0);
    EXPECT_EQ(orders[0]->GetUnits()[0], units[c.firstDrawn].GetRef());
    for (int i = 0; c.firstSwitchedOff && i < orders[0]->GetUnits().Size(); i++) {
      EXPECT_NE(orders[0]->GetUnits()[i], units[1].GetRef());
    }
  }
  soldier_->laserScanner = false;
}

// A human's sighting is reported once, when it was never reported; an AI spotter's again once
// the silence has passed; a unit another machine runs reports nothing here.
TEST_F(GroupTargetsTest, AHumanSpotterReportsATargetOnlyWhenItWasNeverReported) {
  struct Case {
    const char* what;
    bool human, remote, neverReported;
    int reports;
  };
  const Case cases[] = {
      {"AI, reported 300 s ago", false, false, false, 1},
      {"human, never reported", true, false, true, 1},
      {"human, reported 300 s ago", true, false, false, 0},
      {"AI of another machine", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIGroup* group = Squad({0, 10});
    AIBrain* spotter = group->GetUnit(1);
    spotter->SetPlayer(c.human);
    spotter->GetPerson()->SetLocal(!c.remote);
    TargetNormal* enemy = Enemy(*group, 300);
    enemy->idSensor = spotter;
    enemy->timeReported = c.neverReported ? Time(0) : now - 300.0f;
    group->UpdateTargetReports(false);
    EXPECT_EQ(Reports(*group, RMTReportTarget), c.reports);
  }
}

}  // namespace
