// The steps of the group's think around its targets: the reactions to the first enemy (every
// unit, the cargo of a vehicle that unloads in combat), idle subgroups going back to the main
// one, the idle formation facing the enemy, the destroyed targets the killer's group announces, doubtful records compared with the
// side's knowledge, the list weighed enemies first, and the group's centre for the radio.

#include <gtest/gtest.h>

#include <vector>

#include "script/sequential/script.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::TestVehicle;

class GroupThinkStepsTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    NewGroup();
    Ref<WeaponModeType> mode(new WeaponModeType("this"));
    mode->maxRange = 500.0f;
    Ref<MuzzleType> muzzle(new MuzzleType("this"));
    muzzle->modes.Add(mode);
    rifle = new WeaponType("Rifle");
    rifle->muzzles.Add(muzzle);
    soldier = Type("soldier");
    soldier->_weapons.Add(rifle);
    soldier->_armor = 3.0f;
  }
  // A new west group of a new west centre, for the next case.
  void NewGroup() {
    center = new AICenter(TWest, 1);
    for (int s = TEast; s <= TGuerrila; s++) center->SetFriendship(s, s == TWest ? 1.0f : 0.0f);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  // What the side knows of the object: its side and type, with those accuracies.
  void SideKnows(EntityAI* object, int side, float sideAccuracy, EntityAIType* type, float typeAccuracy) {
    Ref<TargetNormal> seen(new TargetNormal(object));
    seen->side = side;
    seen->sideAccuracy = sideAccuracy;
    seen->type = type;
    seen->accuracy = typeAccuracy;
    seen->isKnown = true;
    seen->position = object->Position();
    seen->lastSeen = now;
    center->UpdateTargetInfo(*seen);
  }
  // A west soldier of the group at the position; the first one leads.
  AIUnit* Soldier(const Vector3& at) {
    Ref<Person> person(new Person(soldier));
    person->SetPosition(at);
    person->SetTrueSide(TWest);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return unit.GetRef();
  }
  // A record of the group for an object of the side at x, known and its delay passed.
  TargetNormal* Record(int side, float x, EntityAIType* type = nullptr) {
    if (!type) type = soldier;
    TestVehicle* object = Vehicle(type, Vector3(x, 0, 0), side);
    TargetNormal* target = group->GetTargets().Add(0, new TargetNormal(object));
    target->type = type;
    target->side = side;
    target->isKnown = true;
    target->delay = now - 1.0f;
    target->position = Vector3(x, 0, 0);
    target->posAccuracy = 1.0f;
    target->accuracy = 4.0f;
    target->sideAccuracy = 4.0f;
    target->lastSeen = now;
    return target;
  }
  int Queued(RadioMessageType type) const {
    int count = 0;
    RadioChannel& radio = group->GetRadio();
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      if (radio.GetQueuedMessage(i) && radio.GetQueuedMessage(i)->GetRadioMessageType() == type) count++;
    }
    if (radio.GetActualMessage() && radio.GetActualMessage()->GetRadioMessageType() == type) count++;
    return count;
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<WeaponType> rifle;
  EntityAIType* soldier = nullptr;
  RefArray<Entity> persons;
};

TEST_F(GroupThinkStepsTest, TheFirstEnemyMakesEveryUnitReactAndUnloadsTheCargoOfATruckThatUnloadsInCombat) {
  struct Case {
    const char* what;
    bool unloadInCombat;
    bool careless;     // the rider's own behaviour
    bool inCombat;     // the group already fights
    bool orderedOut;
  };
  const Case cases[] = {
      {"unloads in combat", true, false, false, true},
      {"keeps its cargo", false, false, false, false},
      {"careless rider", true, true, false, false},
      {"already fighting", true, false, true, false},
  };
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    AIUnit* rider = Soldier(Vector3(5, 0, 0));
    Ref<TransportType> truckType(new TransportType("truck"));
    truckType->transportSoldier = 2;
    truckType->unloadInCombat = c.unloadInCombat;
    Ref<Transport> truck(new Transport(truckType.GetRef()));
    truck->SetTrueSide(TWest);
    truck->GetInCargo(static_cast<Person*>(rider->GetPerson()), false, 0);
    ASSERT_EQ(rider->GetVehicle(), truck.GetRef()) << c.what;
    if (c.careless) rider->SetCombatMode(AIBrain::kCombatCareless);
    if (c.inCombat) group->SetCombatModeMinor(CMCombat);
    TargetNormal* enemy = Record(TEast, 100);
    const int orders = rider->GetInOrders();
    group->EnemyDetected(enemy);
    EXPECT_EQ(leader->EnemyDetections(), 1) << c.what;
    EXPECT_EQ(rider->EnemyDetections(), 1) << c.what;
    EXPECT_EQ(rider->GetInOrders() - orders, c.orderedOut ? 1 : 0) << c.what;
    if (c.orderedOut) {
      EXPECT_FALSE(rider->IsGetInOrdered()) << c.what;
    }
    EXPECT_EQ(group->GetCombatModeMinor(), CMCombat) << c.what;
    EXPECT_EQ(Queued(RMTContact), c.inCombat ? 0 : 1) << c.what;
    truck->GetOutCargo(static_cast<Person*>(rider->GetPerson()), truck->Transform(), false);
  }
}

// A waypoint script that has not run yet: it counts as running.
Ref<Script>* gRunningScript = nullptr;
Script* StartRunningScript(AIGroup&, const char*, const GameValue&) {
  *gRunningScript = new Script(static_cast<GameDataNamespace*>(nullptr));
  return gRunningScript->GetRef();
}

TEST_F(GroupThinkStepsTest, SubgroupsWithoutACommandGoBackToTheMainOneUnlessAPlayerLeads) {
  struct Case {
    const char* what;
    bool playerLeads;
    bool command;         // the split-off subgroup still has one
    bool leaderSplits;    // the leader himself leads the split-off subgroup
    bool rejoins;
    bool script = false;  // the group's waypoint script runs
  };
  const Case cases[] = {
      {"idle", false, false, false, true},
      {"busy", false, true, false, false},
      {"player leads", true, false, false, false},
      {"the player's own subgroup", true, false, true, true},
      {"a script runs", false, false, false, false, true},
      {"a script runs, the leader's own subgroup", false, false, true, true, true},
  };
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    AIUnit* other = Soldier(Vector3(5, 0, 0));
    leader->SetPlayer(c.playerLeads);
    Ref<Script> running;
    if (c.script) {
      GroupWaypoint scripted(Vector3(0, 0, 0), {});
      scripted.script = "patrol.sqs";
      group->AddWaypoint(scripted);
      group->GoToWaypoint(1);
      gRunningScript = &running;
      const WaypointScriptStarter previous = SetWaypointScriptStarter(StartRunningScript);
      group->StartWaypointScript(0);
      SetWaypointScriptStarter(previous);
      ASSERT_TRUE(group->IsWaypointScriptRunning()) << c.what;
    }
    AISubgroup* split = group->SplitOff(c.leaderSplits ? *leader : *other);
    ASSERT_NE(split, group->GetMainSubgroup()) << c.what;
    if (c.command) {
      Command move;
      move.message = CmdMove;
      move.context = CCMission;
      move.destination = Vector3(200, 0, 0);
      split->ReceiveCommand(move);
    }
    const AIUnit* moved = c.leaderSplits ? leader : other;
    group->Think(0.007f, now.Ms());
    EXPECT_EQ(moved->GetSubgroup() == group->GetMainSubgroup(), c.rejoins) << c.what;
  }
}

TEST_F(GroupThinkStepsTest, TheKillersGroupAnnouncesADestroyedEnemyOnce) {
  struct Case {
    const char* what;
    bool killerKnown;
    bool killerIsPlayer;
    int announcements;
  };
  const Case cases[] = {
      {"our rifleman", true, false, 1},
      {"the player", true, true, 0},
      {"nobody known", false, false, 0},
  };
  for (const Case& c : cases) {
    NewGroup();
    Soldier(Vector3(0, 0, 0));
    AIUnit* shooter = Soldier(Vector3(5, 0, 0));
    shooter->SetPlayer(c.killerIsPlayer);
    TestVehicle* rifleman = Vehicle(soldier, Vector3(5, 0, 0), TWest);
    rifleman->commander = shooter;
    TargetNormal* enemy = Record(TEast, 100);
    enemy->destroyed = true;
    if (c.killerKnown) enemy->idKiller = rifleman;
    group->UpdateTargets(false, true);
    group->UpdateTargets(false, true);
    EXPECT_EQ(Queued(RMTObjectDestroyed), c.announcements) << c.what;
    if (c.announcements) {
      EXPECT_EQ(enemy->timeReported, now) << c.what;
    }
  }
}

TEST_F(GroupThinkStepsTest, DoubtfulRecordsTakeWhatTheSideKnowsBetterEveryTwentySeconds) {
  Soldier(Vector3(0, 0, 0));
  Soldier(Vector3(5, 0, 0));
  TargetNormal* stranger = Record(TSideUnknown, 300);
  stranger->sideAccuracy = 0.2f;
  stranger->accuracy = 0.3f;
  stranger->sideChecked = false;
  EntityAIType* tank = Type("tank");
  // The side has made him out: an east tank.
  SideKnows(stranger->GetObject(), TEast, 3.0f, tank, 2.0f);
  ASSERT_NE(center->FindTargetInfo(stranger->GetObject()), nullptr);
  // Checked 10 s ago: not yet.
  group->SetCheckCenterDBase(now - 10.0f);
  group->UpdateTargets(false, true);
  EXPECT_EQ(stranger->side, TSideUnknown);
  group->SetCheckCenterDBase(now - 21.0f);
  group->UpdateTargets(false, true);
  EXPECT_EQ(stranger->side, TEast);
  EXPECT_NEAR(stranger->sideAccuracy, 3.0f, 0.01f);
  EXPECT_TRUE(stranger->sideChecked);
  EXPECT_EQ(stranger->type.GetRef(), tank);
  EXPECT_EQ(group->GetCheckCenterDBase(), now);
  // A player leading decides for himself.
  TargetNormal* other = Record(TSideUnknown, 310);
  other->sideAccuracy = 0.2f;
  SideKnows(other->GetObject(), TEast, 3.0f, tank, 2.0f);
  group->GetLeader()->SetPlayer(true);
  group->SetCheckCenterDBase(now - 21.0f);
  group->UpdateTargets(false, true);
  EXPECT_EQ(other->side, TSideUnknown);
}

TEST_F(GroupThinkStepsTest, TheUpdateWeighsAndSortsTheListAndCountsWhatLives) {
  Soldier(Vector3(0, 0, 0));
  Soldier(Vector3(5, 0, 0));
  EntityAIType* jeep = Type("jeep");
  jeep->cost = 10.0f;
  EntityAIType* tank = Type("tank");
  tank->cost = 100.0f;
  // Not yet known to the group: its delay runs.
  TargetNormal* unknown = Record(TSideUnknown, 60);
  unknown->delay = now + 30.0f;
  TargetNormal* friendly = Record(TWest, 50, jeep);
  TargetNormal* enemy = Record(TEast, 400, tank);
  EXPECT_TRUE(group->UpdateTargets(false, true));
  TargetList& list = group->GetTargets();
  EXPECT_EQ(list.Get(0, 0), enemy);
  EXPECT_EQ(list.Get(0, 1), friendly);
  EXPECT_EQ(list.Get(0, 2), unknown);
  EXPECT_EQ(group->GetUnknownsDetected(), 1);
  // The nearest enemy from the nearest vehicle (the rifleman at 5 m).
  EXPECT_NEAR(group->GetNearestEnemyDist2(), 395.0f * 395.0f, 1.0f);
  // Nothing left but friends: nothing counts, and no enemy is near.
  enemy->destroyed = true;
  unknown->vanished = true;
  EXPECT_FALSE(group->UpdateTargets(false, true));
  EXPECT_EQ(group->GetNearestEnemyDist2(), 1e10f);
}

TEST_F(GroupThinkStepsTest, WhatTheGroupKnowsJoinsItsSideInTheOnceASecondUpdate) {
  Soldier(Vector3(0, 0, 0));
  Soldier(Vector3(5, 0, 0));
  AICenter* const centres[] = {center.GetRef()};
  std::vector<GroupThinkEntry> scratch;
  TargetNormal* first = Record(TEast, 300);
  ASSERT_EQ(ThinkGroupsByPriority(centres, 1, now.Ms(), 0.0, scratch), 1);
  EXPECT_NE(center->FindTargetInfo(first->GetObject()), nullptr);
  // Learnt between two updates: the side hears of it with the next one.
  TargetNormal* second = Record(TEast, 320);
  now += 0.2f;
  ThinkGroupsByPriority(centres, 1, now.Ms(), 0.0, scratch);
  EXPECT_EQ(center->FindTargetInfo(second->GetObject()), nullptr);
  // The next update comes within 2 s, at the group's own phase of the second.
  now += 2.0f;
  ThinkGroupsByPriority(centres, 1, now.Ms(), 0.0, scratch);
  const AITargetInfo* info = center->FindTargetInfo(second->GetObject());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->side, TEast);
}

// A group another machine owns leaves the deciding to its owner: no contact report, no combat,
// no target orders and no flight here, but its knowledge is kept up to date once a second.
TEST_F(GroupThinkStepsTest, AGroupOwnedElsewhereOnlyUpdatesItsTargetsAndLetsItsUnitsThink) {
  for (bool local : {true, false}) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    Soldier(Vector3(5, 0, 0));
    group->SetLocal(local);
    group->SetForceCourage(0.0f);
    Record(TEast, 100);
    TargetNormal* stranger = Record(TSideUnknown, 150);
    group->Think(0.007f, now.Ms());
    EXPECT_EQ(group->ExpensiveThinks(), 1) << local;
    EXPECT_EQ(group->GetUnknownsDetected(), 1) << local;
    EXPECT_EQ(group->GetCombatModeMinor() == CMCombat, local) << local;
    EXPECT_EQ(Queued(RMTContact), local ? 1 : 0) << local;
    EXPECT_EQ(leader->EnemyDetections(), local ? 1 : 0) << local;
    EXPECT_EQ(center->FindTargetInfo(stranger->GetObject()) != nullptr, true) << local;
  }
}

TEST_F(GroupThinkStepsTest, AnIdleFormationTurnsTowardTheEnemyAndNotTowardItsFriends) {
  Soldier(Vector3(0, 0, 0));
  EntityAIType* jeep = Type("jeep");
  jeep->cost = 500.0f;
  EntityAIType* tank = Type("tank");
  tank->cost = 100.0f;
  // A friend worth more to the east, an enemy to the west.
  Record(TWest, 100, jeep);
  Record(TEast, -200, tank);
  group->UpdateTargets(false, true);
  ASSERT_GT(group->GetTargets().Get(0, 0)->cost, 0.0f);
  now += 60.0f;
  group->Think(0.007f, now.Ms());
  EXPECT_LT(group->GetMainSubgroup()->GetFormationDirection().x, -0.5f);
}

// A refresh asked for between two target updates re-sorts the list's first part at the end of
// the next think; without one a record learnt since the update waits for the next.
TEST_F(GroupThinkStepsTest, ARequestedRefreshResortsTheFirstPartAtTheEndOfTheThink) {
  for (bool requested : {false, true}) {
    SCOPED_TRACE(requested);
    NewGroup();
    Soldier(Vector3(0, 0, 0));
    Soldier(Vector3(5, 0, 0));
    EntityAIType* jeep = Type("jeep");
    jeep->cost = 10.0f;
    EntityAIType* tank = Type("tank");
    tank->cost = 100.0f;
    TargetNormal* friendly = Record(TWest, 50, jeep);
    group->Think(0.007f, now.Ms());
    ASSERT_EQ(group->ExpensiveThinks(), 1);
    EXPECT_EQ(group->GetTargetRefreshTime(), Time(Time::kMax));
    TargetNormal* enemy = Record(TEast, 400, tank);
    if (requested) group->RequestTargetRefresh(now);
    now += 0.1f;
    group->Think(0.007f, now.Ms());
    ASSERT_EQ(group->ExpensiveThinks(), 1) << "no target update in between";
    EXPECT_EQ(group->GetTargets().Get(0, 0), requested ? enemy : friendly);
    EXPECT_EQ(group->GetTargetRefreshTime(), Time(Time::kMax));
  }
}

TEST_F(GroupThinkStepsTest, TheCentreIsTheMeanOfTheNearestSevenTenthsAndClosenessFallsWithTheSpread) {
  struct Case {
    std::vector<float> xs;  // the units' positions, the leader first
    float centerX, spread, closeness;
  };
  const Case cases[] = {
      {{0}, 0, 0, 1},
      // n = 3: the nearest 3 (floor 2.1 + 1) are averaged.
      {{0, 20, 40}, 20, 20, 1},
      // n = 4: the nearest 3; the straggler at 1000 m does not count.
      {{0, 60, 120, 1000}, 60, 60, 0.9f},
      {{0, 100, 200, 210}, 100, 100, 0.5f},
      // A tie at the edge of the nearest three: the earlier slot counts (+300, not -300).
      {{0, 300, 100, -300}, 133.33f, 166.67f, 0},
      {{0, 200, 400}, 200, 200, 0},
  };
  for (const Case& c : cases) {
    NewGroup();
    for (float x : c.xs) Soldier(Vector3(x, 0, 0));
    group->UpdateCenter(true);
    EXPECT_NEAR(group->GetGroupCenter().x, c.centerX, 0.01f) << c.xs.size();
    EXPECT_NEAR(group->GetGroupSpread(), c.spread, 0.01f) << c.xs.size();
    EXPECT_NEAR(group->GetGroupCloseness(), c.closeness, 0.001f) << c.xs.size();
  }
  // Not forced and unchanged: kept.
  group->GetLeader()->GetPerson()->SetPosition(Vector3(-500, 0, 0));
  group->UpdateCenter(false);
  EXPECT_NEAR(group->GetGroupCenter().x, 200.0f, 0.01f);
  group->MarkCenterChanged();
  group->UpdateCenter(false);
  EXPECT_LT(group->GetGroupCenter().x, 200.0f);
}

}  // namespace

namespace {

// A vehicle with a driver's seat the test fills.
class SeatedVehicle : public ai_test::TestVehicle {
public:
  using TestVehicle::TestVehicle;
  Entity* DriverPerson() const override { return driver; }
  Entity* driver = nullptr;
};

}  // namespace

// Which crew senses with the vehicle: the unit that commands it (not as cargo), or one riding a
// vehicle of another group, while the vehicle lives; the others refresh only the vehicle's own
// record, unless its driver is of the group, who keeps it. A unit on foot senses as ever, a
// dead one not; behaviour plays no part.
TEST_F(GroupThinkStepsTest, OnlyTheCommanderSensesWithHisVehicleAndTheOtherCrewKeepItsRecord) {
  using Duty = AIGroup::VehicleSensing;
  struct Case {
    const char* what;
    bool onFoot, commands, cargo, otherGroups, dead, wreck, driverOurs;
    Duty duty;
  };
  const Case cases[] = {
      {"commander", false, true, false, false, false, false, false, Duty::kScan},
      {"commander of a wreck", false, true, false, false, false, true, false, Duty::kOwnRecord},
      {"commander riding as cargo", false, true, true, false, false, false, false, Duty::kOwnRecord},
      {"gunner", false, false, false, false, false, false, false, Duty::kOwnRecord},
      {"gunner, our driver", false, false, false, false, false, false, true, Duty::kNone},
      {"commander, our driver", false, true, false, false, false, false, true, Duty::kScan},
      {"cargo of another group", false, false, true, true, false, false, false, Duty::kScan},
      {"cargo of another group's wreck", false, false, true, true, false, true, false, Duty::kOwnRecord},
      {"on foot", true, false, false, false, false, false, false, Duty::kScan},
      {"dead", false, true, false, false, true, false, false, Duty::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewGroup();
    AIUnit* unit = Soldier(Vector3(0, 0, 0));
    AIUnit* other = Soldier(Vector3(5, 0, 0));
    Ref<SeatedVehicle> vehicle(new SeatedVehicle(Type("tank")));
    vehicle->SetPosition(Vector3(0, 0, 0));
    vehicle->SetTrueSide(TWest);
    if (!c.otherGroups) group->AddVehicle(vehicle.GetRef());
    if (c.driverOurs) vehicle->driver = other->GetPerson();
    if (c.wreck) vehicle->SetDamage(1.0f);
    if (!c.onFoot) {
      unit->GetPerson()->SetInVehicle(1);
      unit->GetPerson()->SetInVehicleLink(vehicle.GetRef());
    }
    vehicle->commander = c.commands ? unit : other;
    if (c.cargo) unit->SetPlanningState(AIBrain::kPlanCargo);
    if (c.dead) unit->SetLifeState(AIBrain::kLifeDead);
    EXPECT_EQ(group->VehicleSensingOf(*unit), c.duty);
    if (!c.onFoot) {
      unit->GetPerson()->SetInVehicle(0);
      unit->GetPerson()->SetInVehicleLink(nullptr);
    }
  }
}

// The sensing pass follows that choice: the gunner of a tank learns nothing of the enemy in
// front of it and only keeps the tank's own record; once he commands it he sees the enemy.
TEST_F(GroupThinkStepsTest, OnlyTheTanksCommanderSeesForIt) {
  ScriptLineOfSight(1.0f, 1.0f, 1.0f);
  AIUnit* unit = Soldier(Vector3(0, 0, 0));
  EntityAIType* tankType = Type("tank");
  TestVehicle* tank = Vehicle(tankType, Vector3(0, 0, 0), TWest);
  group->AddVehicle(tank);
  unit->GetPerson()->SetInVehicle(1);
  unit->GetPerson()->SetInVehicleLink(tank);
  TestVehicle* enemy = Vehicle(soldier, Vector3(0, 0, 150), TEast);
  AutoArray<EntityAI*> candidates;
  candidates.Add(tank);
  candidates.Add(enemy);
  group->SenseTargets(candidates, 0.0f);
  ASSERT_NE(group->GetTargets().Find(enemy), nullptr);
  EXPECT_FALSE(group->GetTargets().Find(enemy)->isKnown);
  ASSERT_NE(group->GetTargets().Find(tank), nullptr);
  EXPECT_EQ(group->GetTargets().Find(tank)->accuracy, 4.0f);  // its own record, exactly

  tank->commander = unit;
  group->SenseTargets(candidates, 0.0f);
  EXPECT_TRUE(group->GetTargets().Find(enemy)->isKnown);
  unit->GetPerson()->SetInVehicle(0);
  unit->GetPerson()->SetInVehicleLink(nullptr);
}
