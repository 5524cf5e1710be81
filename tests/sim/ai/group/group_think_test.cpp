// The group's think: its priority by the entity-list class of its vehicles, flight when its
// strength falls below what its courage bears, the behaviour relaxing after contact, the LOGIC
// group that only steps its mission machine, the once-a-second part on the think clock, and
// that state in the group's save archive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_mission.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/group/group_save_text.hpp"

namespace {

double gGroupThinkTestClock = 0.0;
double GroupThinkTestClock() { return gGroupThinkTestClock; }

class GroupThinkTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    savedClock_ = AIGroup::SetThinkClock(GroupThinkTestClock);
    savedRandom_ = SetFleeRandom(&fleeRandom_);
    gGroupThinkTestClock = 0.0;
  }
  void TearDown() override {
    AIGroup::SetThinkClock(savedClock_);
    SetFleeRandom(savedRandom_);
    AITest::TearDown();
  }

  // A group of `count` soldiers of armor 16 (strength 4 each) on the side, the first one leading.
  AIGroup* Squad(int count, int side = TWest, bool home = true) {
    EntityAIType* type = Type("soldier");
    type->_armor = 16.0f;
    AIBrain* first = UnitOf(Vehicle(type, Vector3(0, 0, 0), side), side);
    AIGroup* group = first->GetGroup();
    for (int i = 1; i < count; i++) {
      Ref<AIBrain> unit(new AIBrain(Vehicle(type, Vector3(static_cast<float>(i), 0, 0), side)));
      group->AddUnit(unit);
    }
    group->SetLeader(first);
    // Home, where a flight runs to, lies 300 m off.
    if (home) group->AddWaypoint(Vector3(-300, 0, 0));
    return group;
  }

  // A squad of `count` soldiers with persons, each unit an AIUnit of the main subgroup, the
  // first leading (ranks equal: the next slot is the best other leader).
  AIGroup* PersonSquad(int count) {
    EntityAIType* type = Type("soldier");
    Ref<AICenter> centre(new AICenter(TWest, 1));
    centres_.Add(centre);
    Ref<AIGroup> group(new AIGroup());
    centre->AddGroup(group.GetRef());
    for (int i = 0; i < count; i++) {
      Ref<Person> person(new Person(type));
      person->SetPosition(Vector3(static_cast<float>(i), 0, 0));
      Ref<AIUnit> unit(new AIUnit(person.GetRef()));
      person->SetBrain(unit.GetRef());
      persons_.Add(Ref<Entity>(person.GetRef()));
      group->AddUnit(unit.GetRef());
    }
    AIUnit* first = group->GetUnit(0)->AsUnit();
    group->SetLeader(first);
    group->GetMainSubgroup()->SelectLeader(first);
    return group.GetRef();
  }

private:
  RefArray<AICenter> centres_;
  RefArray<Entity> persons_;
  AIGroup::ThinkClock savedClock_ = nullptr;
  // The flee search's distances, the same in every run.
  RandomGenerator fleeRandom_{4242u};
  RandomGenerator* savedRandom_ = nullptr;
};

TEST_F(GroupThinkTest, PriorityGrowsWithTheWeightOfTheBestListClass) {
  struct Case {
    std::vector<int> classes;  // of the units' vehicles
    float expected;            // 0.2 s after the last think
  };
  const Case cases[] = {
      {{SimImportanceNear}, 0.4f},
      {{SimImportanceFar}, 0.2f},
      {{SimImportanceInvisNear}, 0.1f},
      {{SimImportanceInvisFar}, 0.05f},
      {{SimImportanceUnset}, 0.05f},
      // The best (lowest) class of the group counts.
      {{SimImportanceInvisFar, SimImportanceFar, SimImportanceInvisNear}, 0.2f},
  };
  for (const Case& c : cases) {
    AIGroup* group = Squad(static_cast<int>(c.classes.size()));
    for (int i = 0; i < static_cast<int>(c.classes.size()); i++) {
      group->GetUnit(i)->GetVehicle()->SetPrecisionLevel(c.classes[i]);
    }
    group->Think(0.007f, 5000);
    EXPECT_NEAR(group->GetThinkPriority(5200), c.expected, 1e-5f) << c.classes[0];
    // A group that has not thought for long rises to 1 and no further.
    EXPECT_FLOAT_EQ(group->GetThinkPriority(60000), 1.0f);
  }
  // Units without vehicles weigh as the lowest class.
  Ref<AIGroup> empty(new AIGroup());
  Ref<AIBrain> walker(new AIBrain());
  empty->AddUnit(walker);
  EXPECT_NEAR(empty->GetThinkPriority(400), 0.1f, 1e-5f);
}

TEST_F(GroupThinkTest, ABeatenGroupFleesUnlessFearlessOrLedByAPlayer) {
  struct Case {
    float courage;
    int deadFollowers;  // of three
    bool playerLeads;
    bool flees;
  };
  // Strength of four soldiers of armor 16: 16; each dead one takes 4 off.
  const Case cases[] = {
      {0.5f, 2, false, true},   // 8 <= 0.5 x 16
      {0.5f, 1, false, false},  // 12 > 8
      {0.8f, 1, false, false},  // 12 > 3.2
      {1.0f, 3, false, false},  // courage 1 never flees
      {0.0f, 3, false, true},   // 4 <= 16
      {0.5f, 3, true, false},   // a player leader does not run
  };
  for (const Case& c : cases) {
    AIGroup* group = Squad(4);
    group->SetForceCourage(c.courage);
    group->Think(0.007f, 1000);
    EXPECT_FLOAT_EQ(group->GetMaxStrength(), 16.0f);
    for (int i = 1; i <= c.deadFollowers; i++) group->GetUnit(i)->GetPerson()->SetDamage(1.0f);
    group->GetLeader()->SetPlayer(c.playerLeads);
    group->Think(0.007f, 2000);
    EXPECT_EQ(group->IsFleeing(), c.flees) << c.courage << " " << c.deadFollowers << " " << c.playerLeads;
  }
}

// A flight with a mission runs the main subgroup home at full speed under hold fire, and turns
// back to the waypoints once it is there and nothing is left to run from.
TEST_F(GroupThinkTest, AFleeingMissionRunsHomeAndReturnsToItsWaypointsWhenSafe) {
  AIGroup* group = Squad(4);
  group->AddWaypoint(Vector3(50, 0, 50));
  Ref<Mission> mission(new Mission(MAArcade));
  group->AssignMission(*mission);
  group->UpdateMission();
  group->SetForceCourage(0.5f);
  group->Think(0.007f, 1000);
  for (int i = 1; i <= 2; i++) group->GetUnit(i)->GetPerson()->SetDamage(1.0f);
  group->Think(0.007f, 2000);
  ASSERT_TRUE(group->IsFleeing());
  EXPECT_STREQ(group->GetMissionFSM()->GetStateName(), "Flee");
  EXPECT_EQ(group->GetSemaphore(), SemaphoreGreen);
  EXPECT_EQ(group->GetMainSubgroup()->GetSpeedMode(), SpeedFull);
  // Arrived, with nobody to run from: back to the route.
  for (int i = 0; i < 10 && !group->GetRadio().IsEmpty(); i++) group->GetRadio().Simulate(5.0f, false);
  group->GetMainSubgroup()->ClearAllCommands();
  group->UpdateMission();
  EXPECT_FALSE(group->IsFleeing());
  EXPECT_EQ(group->GetSemaphore(), SemaphoreYellow);
  EXPECT_NE(std::string(group->GetMissionFSM()->GetStateName()), "Flee");
}

TEST_F(GroupThinkTest, APlayerTakingTheLeadStopsTheFlightAtOnce) {
  AIGroup* group = Squad(2);
  group->StartFlee();
  ASSERT_TRUE(group->IsFleeing());
  group->Think(0.007f, 1000);
  EXPECT_TRUE(group->IsFleeing());  // courage 1: nothing ends the flight but its leader
  group->GetLeader()->SetPlayer(true);
  group->Think(0.007f, 1100);
  EXPECT_FALSE(group->IsFleeing());
}

// The end of a flight gives the group and its units the current waypoint's rules of
// engagement (YELLOW when it sets none) and the main subgroup the waypoint's speed (NORMAL
// without waypoints).
TEST_F(GroupThinkTest, TheEndOfAFlightRestoresTheWaypointsRulesAndSpeed) {
  struct Case {
    bool hasWaypoint;
    int combatMode;
    int speed;
    int semaphore;  // expected
    int speedMode;  // expected
  };
  const Case cases[] = {
      {true, SemaphoreRed, SpeedFull, SemaphoreRed, SpeedFull},
      {true, SemaphoreNoChange, SpeedLimited, SemaphoreYellow, SpeedLimited},
      {false, 0, 0, SemaphoreYellow, SpeedNormal},
  };
  for (const Case& c : cases) {
    AIGroup* group = Squad(2, TWest, false);
    if (c.hasWaypoint) {
      // Waypoint 0 is where the group starts; the route begins at 1.
      group->AddWaypoint(Vector3(0, 0, 0));
      GroupWaypoint waypoint(Vector3(50, 0, 50), {});
      waypoint.combatMode = c.combatMode;
      waypoint.speed = c.speed;
      group->AddWaypoint(waypoint);
    }
    Ref<Mission> mission(new Mission(MAArcade));
    group->AssignMission(*mission);
    group->UpdateMission();
    if (c.hasWaypoint) {
      ASSERT_EQ(group->GetCurrentWaypoint(), 1);
    }
    group->StartFlee();
    group->SetSemaphore(SemaphoreBlue);
    for (int i = 0; i < 2; i++) group->GetUnit(i)->SetSemaphore(SemaphoreBlue);
    group->GetMainSubgroup()->SetSpeedMode(SpeedFull + 1);
    group->StopFlee();
    EXPECT_FALSE(group->IsFleeing());
    EXPECT_EQ(group->GetSemaphore(), c.semaphore) << c.combatMode;
    for (int i = 0; i < 2; i++) EXPECT_EQ(group->GetUnit(i)->GetSemaphore(), c.semaphore) << c.combatMode;
    EXPECT_EQ(group->GetMainSubgroup()->GetSpeedMode(), c.speedMode) << c.combatMode;
  }
}

TEST_F(GroupThinkTest, AFallenLeaderHandsOverToTheBestAbleUnit) {
  AIGroup* group = Squad(3);
  AIBrain* fallen = group->GetLeader();
  group->GetUnit(1)->SetLifeState(AIBrain::kLifeDead);
  fallen->SetLifeState(AIBrain::kLifeDead);
  group->Think(0.007f, 1000);
  EXPECT_EQ(group->GetLeader(), group->GetUnit(2));
  // With nobody able left the dead leader stays.
  group->GetUnit(2)->SetLifeState(AIBrain::kLifeDead);
  group->Think(0.007f, 2000);
  EXPECT_EQ(group->GetLeader(), group->GetUnit(2));
}

int LeaderAnswers(AIGroup& group) {
  int count = 0;
  for (int i = 0; i < group.GetRadio().QueuedMessageCount(); i++) {
    const auto* m = dynamic_cast<const RadioMessageUnitAnswer*>(group.GetRadio().GetQueuedMessage(i));
    if (m && m->GetAnswer() == AIIsLeader) count++;
  }
  return count;
}

// An unconscious leader hands over to the best able unit, who says so, and takes the lead back
// when he is up again; an unconscious best unit is not taken.
TEST_F(GroupThinkTest, AnUnconsciousLeaderHandsOverAndTakesTheLeadBackWhenUp) {
  AIGroup* group = PersonSquad(2);
  AIBrain* first = group->GetUnit(0);
  AIBrain* best = group->GetUnit(1);
  // The best other unit is unconscious too: nobody takes over.
  first->SetLifeState(AIBrain::kLifeUnconscious);
  best->SetLifeState(AIBrain::kLifeUnconscious);
  group->Think(0.007f, 1000);
  EXPECT_EQ(group->GetLeader(), first);
  EXPECT_EQ(group->GetUnconsciousLeader(), nullptr);
  EXPECT_EQ(LeaderAnswers(*group), 0);

  best->SetLifeState(AIBrain::kLifeAlive);
  group->Think(0.007f, 2000);
  EXPECT_EQ(group->GetLeader(), best);
  EXPECT_EQ(group->GetUnconsciousLeader(), first);
  EXPECT_EQ(LeaderAnswers(*group), 1);

  // Still out: the lead stays where it is.
  group->Think(0.007f, 3000);
  EXPECT_EQ(group->GetLeader(), best);
  first->SetLifeState(AIBrain::kLifeAlive);
  // What was said before is out on the air.
  for (int i = 0; i < 100 && group->GetRadio().QueuedMessageCount() > 0; i++) group->GetRadio().Simulate(1.0f, false);
  ASSERT_EQ(LeaderAnswers(*group), 0);
  group->Think(0.007f, 4000);
  EXPECT_EQ(group->GetLeader(), first);
  EXPECT_EQ(group->GetUnconsciousLeader(), nullptr);
  EXPECT_EQ(LeaderAnswers(*group), 1);

  // The record and the think's time come back with a save.
  first->SetLifeState(AIBrain::kLifeUnconscious);
  group->Think(0.007f, 5000);
  ASSERT_EQ(group->GetUnconsciousLeader(), first);
  const std::string text = GroupSaveText(*group);
  EXPECT_NE(text.find("class UnconsciousLeader"), std::string::npos) << text;
  Ref<AIGroup> loaded(new AIGroup());
  LoadGroupSaveText(*loaded, text);
  EXPECT_EQ(loaded->GetLastThinkTime(), 5000);
}

// A player leading men sets his own behaviour to the highest of theirs, and is told when his
// effective behaviour changes as the group relaxes.
TEST_F(GroupThinkTest, APlayerLeaderTakesTheHighestBehaviourOfHisMenAndIsToldOfChanges) {
  AIGroup* group = Squad(3);
  AIBrain* leader = group->GetLeader();
  leader->SetPlayer(true);
  leader->SetCombatMode(AIBrain::kCombatSafe);
  group->GetUnit(1)->SetCombatMode(AIBrain::kCombatStealth);
  group->GetUnit(2)->SetCombatMode(AIBrain::kCombatAware);
  group->SetCombatModeMinor(CMCombat);
  group->SetLastEnemyDetected(Time(100000));
  // The enemy is still fresh: the group stays in combat, the leader takes STEALTH, and as his
  // effective behaviour rose from COMBAT he is told.
  const int told = leader->CombatModeChanges();
  group->Think(0.007f, 99000);
  EXPECT_EQ(group->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(leader->GetCombatMode(), AIBrain::kCombatStealth);
  EXPECT_EQ(leader->CombatModeChanges(), told + 1);
  // No change, no word.
  group->Think(0.007f, 99500);
  EXPECT_EQ(leader->CombatModeChanges(), told + 1);
  // The men calm down: the group relaxes and the leader follows his men to SAFE.
  group->GetUnit(1)->SetCombatMode(AIBrain::kCombatSafe);
  group->GetUnit(2)->SetCombatMode(AIBrain::kCombatSafe);
  group->Think(0.007f, 140000);
  EXPECT_EQ(group->GetCombatModeMinor(), CMSafe);
  EXPECT_EQ(leader->GetCombatMode(), AIBrain::kCombatSafe);
  EXPECT_EQ(leader->CombatModeChanges(), told + 2);
}

TEST_F(GroupThinkTest, BehaviourRelaxesAfterTheLastEnemy) {
  struct Case {
    bool playerLeads;
    int secondsSinceEnemy;
    int expected;
  };
  const Case cases[] = {
      {true, 31, CMSafe},   {true, 29, CMAware},  {false, 31, CMAware},
      {false, 301, CMSafe}, {false, 299, CMAware}, {false, -5, CMCombat},  // the enemy is still fresh
  };
  const int32_t t0 = 100000;
  for (const Case& c : cases) {
    AIGroup* group = Squad(2);
    group->GetLeader()->SetPlayer(c.playerLeads);
    group->SetCombatModeMinor(CMCombat);
    group->SetLastEnemyDetected(Time(t0));
    group->Think(0.007f, t0 + c.secondsSinceEnemy * 1000);
    EXPECT_EQ(group->GetCombatModeMinor(), c.expected) << c.playerLeads << " " << c.secondsSinceEnemy;
  }
  // Being disclosed keeps the group alert for 15 s past it.
  AIGroup* group = Squad(2);
  group->GetLeader()->SetPlayer(true);
  group->SetCombatModeMinor(CMCombat);
  group->SetLastEnemyDetected(Time(t0));
  group->SetDisclosed(Time(t0 + 30000));
  group->Think(0.007f, t0 + 40000);
  EXPECT_EQ(group->GetCombatModeMinor(), CMAware);
}

TEST_F(GroupThinkTest, ALogicGroupOnlyStepsItsMissionMachine) {
  AIGroup* logic = Squad(1, TLogic);
  AIGroup* west = Squad(1, TWest);
  for (AIGroup* group : {logic, west}) group->AddWaypoint(Vector3(50, 0, 0));
  logic->GetLeader()->SetPlayer(true);
  logic->StartFlee();
  logic->Think(0.007f, 1000);
  west->Think(0.007f, 1000);
  // Neither the waypoint walk nor the flight check nor the expensive part run for it.
  EXPECT_TRUE(logic->GetMainSubgroup()->IsEmpty());
  EXPECT_TRUE(logic->IsFleeing());
  EXPECT_EQ(logic->ExpensiveThinks(), 0);
  EXPECT_FALSE(west->GetMainSubgroup()->IsEmpty());
  EXPECT_EQ(west->ExpensiveThinks(), 1);
}

// The expensive part counts the live targets: UNKNOWN ones, and enemies whose weapons reach
// 200 m; the first such enemy puts an AI-led group in COMBAT and keeps it there 25-35 s.
TEST_F(GroupThinkTest, TheFirstArmedEnemyPutsTheGroupInCombat) {
  Ref<WeaponModeType> mode(new WeaponModeType("this"));
  mode->maxRange = 500.0f;
  Ref<MuzzleType> muzzle(new MuzzleType("this"));
  muzzle->modes.Add(mode);
  Ref<WeaponType> rifle(new WeaponType("Rifle"));
  rifle->muzzles.Add(muzzle);
  EntityAIType* armed = Type("armed");
  armed->_weapons.Add(rifle);
  EntityAIType* unarmed = Type("unarmed");
  struct Record {
    EntityAIType* type;
    int side;
    bool destroyed;
  };
  struct Case {
    std::vector<Record> records;
    bool playerLeads;
    int enemies, unknowns, mode;
  };
  const Case cases[] = {
      {{{armed, TEast, false}}, false, 1, 0, CMCombat},
      {{{armed, TEast, false}}, true, 1, 0, CMSafe},          // a player decides for himself
      {{{unarmed, TEast, false}}, false, 0, 0, CMSafe},       // no threat at 200 m
      {{{armed, TEast, true}}, false, 0, 0, CMSafe},          // destroyed
      {{{armed, TCivilian, false}}, false, 0, 0, CMSafe},     // not an enemy
      {{{armed, TSideUnknown, false}, {armed, TSideUnknown, false}}, false, 0, 2, CMSafe},
  };
  for (const Case& c : cases) {
    AIGroup* group = Squad(2);
    group->GetLeader()->SetPlayer(c.playerLeads);
    for (const Record& r : c.records) {
      TargetNormal* target = group->GetTargets().Add(0, new TargetNormal(Vehicle(r.type, Vector3(100, 0, 0), r.side)));
      target->type = r.type;
      target->side = r.side;
      target->isKnown = true;
      target->destroyed = r.destroyed;
    }
    const int changes = group->GetLeader()->CombatModeChanges();
    group->Think(0.007f, now.Ms());
    ASSERT_EQ(group->ExpensiveThinks(), 1);
    EXPECT_EQ(group->GetEnemiesDetected(), c.enemies) << c.records[0].side;
    EXPECT_EQ(group->GetUnknownsDetected(), c.unknowns) << c.records[0].side;
    EXPECT_EQ(group->GetCombatModeMinor(), c.mode) << c.records[0].side;
    if (c.mode == CMCombat) {
      EXPECT_EQ(group->GetLeader()->CombatModeChanges(), changes + 1);
      const float ahead = (group->GetLastEnemyDetected().Ms() - now.Ms()) / 1000.0f;
      EXPECT_GE(ahead, 25.0f);
      EXPECT_LE(ahead, 35.0f);
    }
  }
}

// The expensive part runs about once a second; a group whose think used its budget up waits
// until it is due by more.
// Without a leader nobody thinks for the group: its think only notes the time (its priority
// falls again); no waypoint is walked and the once-a-second part does not run, LOGIC or not.
TEST_F(GroupThinkTest, AGroupWithoutALeaderOnlyNotesTheTime) {
  for (int side : {TWest, TLogic}) {
    AIGroup* group = Squad(2, side);
    group->AddWaypoint(Vector3(50, 0, 0));
    group->SetLeader(nullptr);
    ASSERT_EQ(group->GetLeader(), nullptr);
    group->Think(0.007f, 60000);
    EXPECT_FLOAT_EQ(group->GetThinkPriority(60000), 0.0f) << side;
    EXPECT_TRUE(group->GetMainSubgroup()->IsEmpty()) << side;
    EXPECT_EQ(group->ExpensiveThinks(), 0) << side;
  }
}

TEST_F(GroupThinkTest, TheExpensivePartRunsOnceASecondWithinTheBudget) {
  AIGroup* group = Squad(1);
  group->Think(0.007f, 10000);
  EXPECT_EQ(group->ExpensiveThinks(), 1);
  const int32_t first = group->GetExpensiveThinkTime().Ms();
  // A group with no past starts at a phase of its own within the second after next.
  EXPECT_GT(first, 11000);
  EXPECT_LE(first, 12000);
  // Not due yet.
  group->Think(0.007f, first - 1);
  EXPECT_EQ(group->ExpensiveThinks(), 1);
  // Due by 0.1 s: runs with budget left (2 x 0.1 + 200 x 0.007 > 1), not without.
  group->Think(0.0f, first + 100);
  EXPECT_EQ(group->ExpensiveThinks(), 1);
  group->Think(0.007f, first + 100);
  EXPECT_EQ(group->ExpensiveThinks(), 2);
  EXPECT_EQ(group->GetExpensiveThinkTime().Ms(), first + 1000);
}

}  // namespace

namespace {


// Flight, courage, behaviour and the think's times survive a save; an archive without them
// loads the defaults.
TEST_F(GroupThinkTest, TheThinkStateIsSavedWithTheGroup) {
  AIGroup* group = Squad(2);
  group->SetForceCourage(0.25f);
  group->Think(0.007f, now.Ms());
  group->StartFlee();
  group->SetCombatModeMinor(CMCombat);
  group->SetLastEnemyDetected(now + 20.0f);
  const std::string text = GroupSaveText(*group);

  Ref<AIGroup> loaded(new AIGroup());
  LoadGroupSaveText(*loaded, text);
  EXPECT_TRUE(loaded->IsFleeing());
  EXPECT_FLOAT_EQ(loaded->GetCourage(), 0.25f);
  EXPECT_FLOAT_EQ(loaded->GetMaxStrength(), group->GetMaxStrength());
  EXPECT_EQ(loaded->GetCombatModeMinor(), CMCombat);
  EXPECT_EQ(loaded->GetLastEnemyDetected().Ms(), now.Ms() + 20000);
  EXPECT_EQ(loaded->GetExpensiveThinkTime().Ms(), group->GetExpensiveThinkTime().Ms());

  std::string bare = text;
  for (const char* key : {"combatModeMinor", "maxStrength", "forceCourage", "courage", "flee"}) {
    const size_t at = bare.find(std::string(key) + "=");
    ASSERT_NE(at, std::string::npos) << key;
    bare.erase(at, bare.find(';', at) + 1 - at);
  }
  // The waypoints are kept under "Waypoints".
  EXPECT_NE(text.find("class Waypoints"), std::string::npos) << text;
  EXPECT_EQ(loaded->WaypointCount(), group->WaypointCount());
  ASSERT_GT(group->WaypointCount(), 0);
  Ref<AIGroup> fresh(new AIGroup());
  fresh->SetCombatModeMinor(CMCombat);
  LoadGroupSaveText(*fresh, bare);
  EXPECT_FALSE(fresh->IsFleeing());
  EXPECT_FLOAT_EQ(fresh->GetCourage(), 1.0f);
  EXPECT_EQ(fresh->GetCombatModeMinor(), CMSafe);
}

}  // namespace
