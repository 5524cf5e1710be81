// The group's mission machine over template groups: the waypoints and synchronisations built
// from the template, the waypoint walk (MOVE, CYCLE, AND, OR, conditions, locks) and the
// changes from outside (switching the current waypoint, waypoints changed).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "mission/mission_world_functions.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_mission.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

ArcadeWaypointInfo Wp(int type, const Vector3& at, std::vector<int> syncs = {}) {
  ArcadeWaypointInfo w;
  w.type = type;
  w.position = at;
  for (int s : syncs) w.synchronizations.Add(s);
  return w;
}

class GroupMissionTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ClearMissionTables();
  }
  void TearDown() override {
    ClearMissionTables();
    soldiers_.Clear();
    centers_.Clear();
    AITest::TearDown();
  }

  // A group of one AI soldier standing at the origin, its leader chosen.
  AIGroup* NewGroup() {
    ai_test::TestVehicle* soldier = Vehicle(Type("soldier"), Vector3(0, 0, 0), TWest);
    AIBrain* unit = UnitOf(soldier, TWest);
    AIGroup* group = unit->GetGroup();
    group->SetLeader(unit);
    return group;
  }
  // A group of soldiers of the program's kind (persons whose brains are units, so that the
  // group's radio reaches them) at the origin, the first leading it.
  AIGroup* NewSoldierGroup(int soldiers = 1) {
    Ref<AICenter> center(new AICenter(TWest, 1));
    centers_.Add(center);
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group.GetRef());
    for (int i = 0; i < soldiers; i++) {
      Ref<Person> person(new Person(Type("soldier")));
      Ref<AIUnit> unit(new AIUnit(person.GetRef()));
      person->SetBrain(unit.GetRef());
      soldiers_.Add(Ref<Entity>(person.GetRef()));
      group->AddUnit(unit.GetRef());
      if (i == 0) {
        group->SetLeader(unit.GetRef());
        group->GetMainSubgroup()->SelectLeader(unit.GetRef());
      }
    }
    return group.GetRef();
  }
  AIGroup* Start(const std::vector<ArcadeWaypointInfo>& waypoints) {
    AIGroup* group = NewGroup();
    ArcadeGroupInfo info;
    for (const ArcadeWaypointInfo& w : waypoints) info.waypoints.Add(w);
    group->CreateWaypointsFromTemplate(info, false, false);
    return group;
  }
  static int State(const AIGroup* group) { return group->GetMissionFSM()->GetState(); }
  // Steps the machine; a MOVE the main subgroup got counts as done at once, and what the step
  // radioed goes out.
  static void Step(AIGroup* group, int steps = 1) {
    for (int i = 0; i < steps; i++) {
      group->UpdateMission();
      group->GetMainSubgroup()->DeleteMissionCommand();
      for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
    }
  }
  // Steps until the machine is in the state (at most 40 steps); false when it never gets there.
  static bool StepUntil(AIGroup* group, int state) {
    for (int i = 0; i < 40 && State(group) != state; i++) Step(group);
    return State(group) == state;
  }
  static bool Arrived(int sync, const AIGroup* group) {
    const AutoArray<SynchronizedGroup>& groups = GAIModuleTables().synchronized[sync].groups;
    for (int i = 0; i < groups.Size(); i++) {
      if (groups[i].group.GetLink() == group) return groups[i].active;
    }
    ADD_FAILURE() << "group not in synchronisation " << sync;
    return false;
  }

private:
  RefArray<AICenter> centers_;
  RefArray<Entity> soldiers_;
};

TEST_F(GroupMissionTest, TemplateWaypointsGetTheStartTheIdsAndTheSynchronisations) {
  GAIModuleTables().synchronized.Resize(3);
  AIGroup* group = NewGroup();
  group->SetNextWaypointIdCounter(1);
  ArcadeGroupInfo info;
  info.waypoints.Add(Wp(ACMOVE, Vector3(10, 0, 0)));
  info.waypoints.Add(Wp(ACMOVE, Vector3(20, 0, 0), {7}));
  info.waypoints.Add(Wp(ACCYCLE, Vector3(30, 0, 0)));
  test_support::RecordingFrameFunctions rec;
  group->CreateWaypointsFromTemplate(info, false, false);
  ASSERT_EQ(group->WaypointCount(), 4);
  EXPECT_EQ(group->GetWaypoint(0).type, ACMOVE);
  EXPECT_EQ(group->GetWaypoint(0).position, Vector3(0, 0, 0));
  for (int i = 0; i < 4; i++) EXPECT_EQ(group->GetWaypoint(i).idWP, i + 1);
  EXPECT_EQ(group->GetNextWaypointIdCounter(), 5);
  EXPECT_EQ(group->GetWaypoint(3).type, ACCYCLE);
  ASSERT_EQ(GAIModuleTables().synchronized.Size(), 8);
  for (int s = 3; s < 7; s++) EXPECT_EQ(GAIModuleTables().synchronized[s].groups.Size(), 0);
  EXPECT_FALSE(Arrived(7, group));
  // The mission has started at the first template waypoint.
  EXPECT_EQ(State(group), GMSInit);
  group->UpdateMission();
  EXPECT_EQ(group->GetCurrentWaypoint(), 1);

  // An id counter at 0 stays there and every waypoint gets 0; a synchronisation past the cap is
  // refused with one line.
  AIGroup* other = NewGroup();
  ArcadeGroupInfo far;
  far.waypoints.Add(Wp(ACMOVE, Vector3(10, 0, 0), {0x7FFFFFFF}));
  other->CreateWaypointsFromTemplate(far, false, false);
  EXPECT_EQ(other->GetWaypoint(1).idWP, 0);
  EXPECT_EQ(other->GetNextWaypointIdCounter(), 0);
  EXPECT_EQ(GAIModuleTables().synchronized.Size(), 8);
  EXPECT_EQ(rec.Logs(), std::vector<std::string>{"Waypoint synchronization 2147483647 out of range"});
}

// The first template waypoint's settings hold from the start, on the group and on every unit;
// a second waypoint's only once it is current. Unset ones leave the defaults.
TEST_F(GroupMissionTest, TheFirstWaypointsSettingsHoldFromTheStartAndTheNextOnesGoByRadio) {
  ArcadeGroupInfo info;
  info.waypoints.Add(Wp(ACMOVE, Vector3(10, 0, 0)));
  info.waypoints.Last().combatMode = SemaphoreRed;
  info.waypoints.Last().formation = FormLine;
  info.waypoints.Last().speed = SpeedFull;
  info.waypoints.Last().combat = CMCombat;
  info.waypoints.Add(Wp(ACMOVE, Vector3(20, 0, 0)));
  info.waypoints.Last().combatMode = SemaphoreGreen;
  info.waypoints.Last().combat = CMStealth;
  info.waypoints.Last().formation = FormColumn;
  AIGroup* group = NewSoldierGroup();
  AIBrain* unit = group->GetLeader();
  group->CreateWaypointsFromTemplate(info, false, false);
  EXPECT_EQ(group->GetSemaphore(), SemaphoreRed);
  EXPECT_EQ(unit->GetSemaphore(), SemaphoreRed);
  EXPECT_EQ(unit->GetCombatMode(), CMCombat);
  EXPECT_EQ(group->GetMainSubgroup()->GetFormation(), FormLine);
  EXPECT_EQ(group->GetMainSubgroup()->GetSpeedMode(), SpeedFull);
  ASSERT_TRUE(StepUntil(group, GMSMoveMove));
  ASSERT_EQ(group->GetCurrentWaypoint(), 1);
  EXPECT_EQ(group->GetSemaphore(), SemaphoreRed);
  // The next waypoint's settings: the group's semaphore at once, and so the leader's (he gives
  // it) and the formation of a group of one; the behaviour goes out by radio.
  Step(group);
  ASSERT_TRUE(StepUntil(group, GMSTurn));
  group->UpdateMission();
  ASSERT_EQ(State(group), GMSMoveMove);
  ASSERT_EQ(group->GetCurrentWaypoint(), 2);
  EXPECT_EQ(group->GetSemaphore(), SemaphoreGreen);
  EXPECT_EQ(unit->GetSemaphore(), SemaphoreGreen);
  EXPECT_EQ(unit->GetCombatMode(), CMCombat);
  EXPECT_EQ(group->GetMainSubgroup()->GetFormation(), FormColumn);
  EXPECT_FALSE(group->GetRadio().IsEmpty());
  for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
  EXPECT_EQ(unit->GetSemaphore(), SemaphoreGreen);
  EXPECT_EQ(unit->GetCombatMode(), CMStealth);
  EXPECT_EQ(group->GetMainSubgroup()->GetFormation(), FormColumn);

  AIGroup* plain = Start({Wp(ACMOVE, Vector3(10, 0, 0))});
  EXPECT_EQ(plain->GetSemaphore(), SemaphoreYellow);
  EXPECT_EQ(plain->GetLeader()->GetSemaphore(), SemaphoreYellow);
}

// A DISMISS waypoint lets the five units go at the leader's place in one to five clusters of
// random size (one subgroup each); the state ends once a unit goes above AWARE.
TEST_F(GroupMissionTest, DismissLetsTheUnitsGoInClustersUntilOneFights) {
  const uint32_t savedSeed = GRandGen.GetSeed();
  int fewest = 6, most = 0;
  for (uint32_t seed = 1; seed <= 40; seed++) {
    GRandGen.SetSeed(seed);
    AIGroup* group = NewSoldierGroup(5);
    ArcadeGroupInfo info;
    info.waypoints.Add(Wp(ACDISMISS, Vector3(10, 0, 0)));
    group->CreateWaypointsFromTemplate(info, false, false);
    ASSERT_TRUE(StepUntil(group, GMSDismissDismiss));
    std::vector<const AISubgroup*> clusters;
    for (int i = 0; i < group->UnitSlotCount(); i++) {
      const AIUnit* unit = group->GetUnit(i) ? group->GetUnit(i)->AsUnit() : nullptr;
      ASSERT_NE(unit, nullptr);
      const AISubgroup* subgroup = unit->GetSubgroup();
      ASSERT_NE(subgroup, nullptr);
      ASSERT_NE(subgroup->GetTop(), nullptr) << "seed " << seed << ", slot " << i;
      EXPECT_EQ(subgroup->GetTop()->message, CmdDismiss);
      if (std::find(clusters.begin(), clusters.end(), subgroup) == clusters.end()) clusters.push_back(subgroup);
    }
    fewest = std::min(fewest, static_cast<int>(clusters.size()));
    most = std::max(most, static_cast<int>(clusters.size()));
    Step(group);
    EXPECT_EQ(State(group), GMSDismissDismiss) << "nobody fights yet";
    group->GetUnit(3)->SetCombatMode(CMCombat);
    Step(group);
    EXPECT_EQ(State(group), GMSSync);
  }
  GRandGen.SetSeed(savedSeed);
  EXPECT_GE(fewest, 1);
  EXPECT_LE(most, 5);
  EXPECT_LT(fewest, most) << "the cluster sizes are drawn";
}

// A TR UNLOAD waypoint: the riders of another group in the group's vehicle are told out and lose
// their seat in it (the group's own rider stays); the state ends once no such rider is aboard.
TEST_F(GroupMissionTest, TransportUnloadSetsDownTheOtherGroupsRiders) {
  AIGroup* group = NewSoldierGroup(2);
  AIGroup* riders = NewSoldierGroup(1);
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  group->AddVehicle(truck.GetRef());
  AIBrain* guest = riders->GetLeader();
  AIBrain* own = group->GetUnit(1);
  auto* guestPerson = static_cast<Person*>(guest->AsUnit()->GetPerson());
  truck->GetInCargo(guestPerson, false, 0);
  truck->GetInCargo(static_cast<Person*>(own->AsUnit()->GetPerson()), false, 1);
  for (AIBrain* unit : {guest, own}) {
    unit->SetVehicleAssigned(truck.GetRef());
    unit->AllowGetIn(true);
    unit->OrderGetIn(true);
  }
  ArcadeGroupInfo info;
  info.waypoints.Add(Wp(ACTRANSPORTUNLOAD, Vector3(10, 0, 0)));
  group->CreateWaypointsFromTemplate(info, false, false);
  ASSERT_TRUE(StepUntil(group, GMSTransportUnloadGetOut));
  EXPECT_FALSE(guest->IsGetInAllowed());
  EXPECT_FALSE(guest->IsGetInOrdered());
  EXPECT_EQ(guest->GetVehicleAssigned(), nullptr);
  EXPECT_TRUE(own->IsGetInAllowed());
  EXPECT_EQ(own->GetVehicleAssigned(), truck.GetRef());
  Step(group, 3);
  EXPECT_EQ(State(group), GMSTransportUnloadGetOut) << "the guest is still aboard";
  truck->DropFromSeats(guestPerson);
  Step(group);
  EXPECT_EQ(State(group), GMSSync);
  truck->DropFromSeats(own->AsUnit()->GetPerson());
  group->RemoveVehicle(truck.GetRef());
}

// A human who leads the group he rides with is not ordered out of a TR UNLOAD vehicle: the
// vehicle stops to let him out. An AI leader or a human who leads no group is not asked.
TEST_F(GroupMissionTest, TransportUnloadAsksAHumanLeaderRidingAlongToGetOut) {
  struct Asked : CommandVehicleServices {
    void WaitForGetOut(Entity&, AIBrain& unit) override { asked.push_back(&unit); }
    std::vector<AIBrain*> asked;
  };
  struct Case {
    const char* name;
    bool human;
    bool leads;
    bool asked;
  };
  const Case cases[] = {
      {"a human leader", true, true, true},
      {"an AI leader", false, true, false},
      {"a human who follows", true, false, false},
  };
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  for (const Case& c : cases) {
    Asked services;
    CommandVehicleServices* const saved = SetCommandVehicleServices(&services);
    AIGroup* group = NewSoldierGroup(1);
    AIGroup* riders = NewSoldierGroup(2);
    Ref<Transport> truck(new Transport(truckType.GetRef()));
    group->AddVehicle(truck.GetRef());
    AIBrain* guest = riders->GetUnit(c.leads ? 0 : 1);
    guest->SetAnyPlayer(c.human);
    auto* guestPerson = static_cast<Person*>(guest->AsUnit()->GetPerson());
    truck->GetInCargo(guestPerson, false, 0);
    guest->SetVehicleAssigned(truck.GetRef());
    ArcadeGroupInfo info;
    info.waypoints.Add(Wp(ACTRANSPORTUNLOAD, Vector3(10, 0, 0)));
    group->CreateWaypointsFromTemplate(info, false, false);
    EXPECT_TRUE(StepUntil(group, GMSTransportUnloadGetOut)) << c.name;
    EXPECT_EQ(services.asked.size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked && !services.asked.empty()) {
      EXPECT_EQ(services.asked[0], guest);
    }
    EXPECT_FALSE(guest->IsGetInAllowed()) << c.name;
    truck->DropFromSeats(guestPerson);
    group->RemoveVehicle(truck.GetRef());
    SetCommandVehicleServices(saved);
  }
}

// A flight to a friendly helper (here a medic's vehicle) follows the surface at the helper's
// place; a flight into the open keeps the height the search gave.
TEST_F(GroupMissionTest, AFlightToAHelperFollowsTheSurfaceThere) {
  struct RaisedGround : MissionWorldFunctions {
    bool SurfaceHeight(float, float, float& y) const override {
      y = 7.0f;
      return true;
    }
  } ground;
  MissionWorldFunctions* const savedWorld = SetMissionWorldFunctions(&ground);
  RandomGenerator fixed(4242u);
  RandomGenerator* const savedRandom = SetFleeRandom(&fixed);
  EntityAIType* medicType = Type("medic");
  medicType->_attendant = true;
  for (const bool helper : {true, false}) {
    AIGroup* group = NewSoldierGroup(1);
    group->AddWaypoint(Vector3(2000, 0, 0));  // home, far away
    Ref<Mission> mission(new Mission(MAArcade));
    group->AssignMission(*mission);
    group->UpdateMission();
    if (helper) {
      ai_test::TestVehicle* medic = Vehicle(medicType, Vector3(40, 0, 0), TWest);
      TargetNormal known(medic);
      known.side = TWest;
      known.position = medic->Position();
      group->GetCenter()->UpdateTargetInfo(known);
    }
    group->StartFlee();
    ASSERT_TRUE(group->IsFleeing()) << helper;
    const Command* run = group->GetMainSubgroup()->GetTop();
    ASSERT_NE(run, nullptr) << helper;
    EXPECT_EQ(run->message, CmdMove);
    if (helper) {
      EXPECT_FLOAT_EQ(run->destination.x, 40.0f);
      EXPECT_FLOAT_EQ(run->destination.y, 7.0f) << "on the surface at the helper";
    } else {
      EXPECT_FLOAT_EQ(run->destination.y, 0.0f);
    }
  }
  SetFleeRandom(savedRandom);
  SetMissionWorldFunctions(savedWorld);
}

// A logic's group does not walk: entering a MOVE waypoint puts its vehicle there at once; a
// soldier stays where he is until he walks.
TEST_F(GroupMissionTest, ALogicIsPutAtItsMoveWaypointAtOnce) {
  for (const int side : {TLogic, TWest}) {
    ai_test::TestVehicle* body = Vehicle(Type("soldier"), Vector3(0, 0, 0), side);
    AIBrain* unit = UnitOf(body, side);
    AIGroup* group = unit->GetGroup();
    group->SetLeader(unit);
    ArcadeGroupInfo info;
    info.waypoints.Add(Wp(ACMOVE, Vector3(80, 5, 30)));
    group->CreateWaypointsFromTemplate(info, false, false);
    ASSERT_TRUE(StepUntil(group, GMSMoveMove)) << side;
    const Vector3 at = body->Position();
    if (side == TLogic) {
      EXPECT_FLOAT_EQ(at.x, 80.0f);
      EXPECT_FLOAT_EQ(at.y, 5.0f);
      EXPECT_FLOAT_EQ(at.z, 30.0f);
    } else {
      EXPECT_FLOAT_EQ(at.x, 0.0f);
    }
  }
}

// The group's think is what steps a LOGIC group's mission, and only on the machine that owns it.
TEST_F(GroupMissionTest, ALogicGroupsThinkStepsItsMissionOnlyWhereItIsLocal) {
  for (const bool local : {true, false}) {
    ai_test::TestVehicle* body = Vehicle(Type("soldier"), Vector3(0, 0, 0), TLogic);
    AIBrain* unit = UnitOf(body, TLogic);
    AIGroup* group = unit->GetGroup();
    group->SetLeader(unit);
    ArcadeGroupInfo info;
    info.waypoints.Add(Wp(ACMOVE, Vector3(80, 5, 30)));
    info.waypoints.Add(Wp(ACMOVE, Vector3(90, 5, 30)));
    group->CreateWaypointsFromTemplate(info, false, false);
    group->SetLocal(local);
    const int start = State(group);
    for (int i = 0; i < 40 && State(group) != GMSMoveMove; i++) group->Think(0.007f, 1000 + i);
    if (local) {
      EXPECT_EQ(State(group), GMSMoveMove);
      EXPECT_EQ(group->GetCurrentWaypoint(), 1);
      EXPECT_FLOAT_EQ(body->Position().x, 80.0f);
    } else {
      EXPECT_EQ(State(group), start) << "another machine steps it";
      EXPECT_FLOAT_EQ(body->Position().x, 0.0f);
    }
  }
}

// A waypoint stands where the side last knew the vehicle it names, or at the static object it
// names (its own place once that is gone); the current one follows the mission's target as the
// side knows it.
class StaticObjectsAt : public MissionStartServices {
public:
  bool StaticObjectPosition(int objectId, Vector3& at) const override {
    if (objectId != 5) return false;
    at = Vector3(200, 0, 300);
    return true;
  }
};

TEST_F(GroupMissionTest, WaypointsStandWhereTheSideKnowsTheirVehicleOrObject) {
  StaticObjectsAt statics;
  MissionStartServices* previous = SetMissionStartServices(&statics);
  AIGroup* group = NewSoldierGroup();
  ai_test::TestVehicle* truck = Vehicle(Type("truck"), Vector3(50, 0, 50), TWest);
  GAIModuleTables().vehiclesMap.Resize(1);
  GAIModuleTables().vehiclesMap[0] = truck;
  group->GetCenter()->AddKnownTarget(truck, 0.0f);
  AITargetInfo* record = group->GetCenter()->FindTargetInfo(truck);
  ASSERT_NE(record, nullptr);
  record->pos = Vector3(60, 0, 70);  // last seen there
  ArcadeGroupInfo info;
  info.waypoints.Add(Wp(ACMOVE, Vector3(10, 0, 0)));
  info.waypoints.Add(Wp(ACMOVE, Vector3(20, 0, 0)));
  info.waypoints.Last().id = 0;
  info.waypoints.Add(Wp(ACMOVE, Vector3(30, 0, 0)));
  info.waypoints.Last().idObject = 5;
  info.waypoints.Add(Wp(ACMOVE, Vector3(40, 0, 0)));
  info.waypoints.Last().idObject = 6;
  group->CreateWaypointsFromTemplate(info, false, false);
  group->UpdateMission();
  ASSERT_EQ(group->GetCurrentWaypoint(), 1);
  EXPECT_EQ(group->GetWaypointPosition(1), Vector3(10, 0, 0));
  EXPECT_EQ(group->GetWaypointPosition(2), Vector3(60, 0, 70));
  EXPECT_EQ(group->GetWaypointPosition(3), Vector3(200, 0, 300));
  EXPECT_EQ(group->GetWaypointPosition(4), Vector3(40, 0, 0));
  SetLinkTarget(group->GetMission()->target, static_cast<Object*>(truck));
  EXPECT_EQ(group->GetWaypointPosition(1), Vector3(60, 0, 70));
  EXPECT_EQ(group->GetWaypointPosition(4), Vector3(40, 0, 0)) << "only the current one";
  SetMissionStartServices(previous);
}

// A TALK waypoint: the group moves to where its leader, else its side, knows the partner, follows him when he has
// gone on by more than a tenth of the way left, walks up to 3 m in front of him once within
// 25 m, and is done within 5 m of him.
TEST_F(GroupMissionTest, TalkGoesWhereTheSideKnowsThePartnerAndWalksUpToHim) {
  AIGroup* group = NewSoldierGroup();
  Entity* leader = group->GetLeader()->AsUnit()->GetPerson();
  ai_test::TestVehicle* partner = Vehicle(Type("soldier"), Vector3(100, 0, 0), TEast);
  GAIModuleTables().vehiclesMap.Resize(1);
  GAIModuleTables().vehiclesMap[0] = partner;
  group->GetCenter()->AddKnownTarget(partner, 0.0f);
  AITargetInfo* record = group->GetCenter()->FindTargetInfo(partner);
  ASSERT_NE(record, nullptr);
  record->pos = Vector3(100, 0, 0);
  ArcadeGroupInfo info;
  info.waypoints.Add(Wp(ACTALK, Vector3(10, 0, 0)));
  info.waypoints.Last().id = 0;
  group->CreateWaypointsFromTemplate(info, false, false);
  for (int i = 0; i < 4 && State(group) != GMSTalkMove; i++) group->UpdateMission();
  ASSERT_EQ(State(group), GMSTalkMove);
  ASSERT_NE(group->GetMainSubgroup()->GetTop(), nullptr);
  EXPECT_EQ(group->GetMainSubgroup()->GetTop()->destination, Vector3(100, 0, 0));
  // Known 10 m on (less than a tenth of the way left): the order stands; 12 m: it follows.
  record->pos = Vector3(110, 0, 0);
  group->UpdateMission();
  EXPECT_EQ(group->GetMainSubgroup()->GetTop()->destination, Vector3(100, 0, 0));
  record->pos = Vector3(112, 0, 0);
  group->UpdateMission();
  EXPECT_EQ(group->GetMainSubgroup()->GetTop()->destination, Vector3(112, 0, 0));
  EXPECT_EQ(State(group), GMSTalkMove);
  leader->SetPosition(Vector3(90, 0, 0));
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSTalkGetOut) << "within 25 m of where he is known";
  group->UpdateMission();  // on foot already
  ASSERT_EQ(State(group), GMSTalkWalk);
  const Vector3 inFront = partner->Position() + partner->Orientation().Direction() * 3.0f;
  EXPECT_EQ(group->GetMainSubgroup()->GetTop()->destination, inFront);
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSTalkWalk) << "still 10 m away";
  leader->SetPosition(Vector3(97, 0, 0));
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSSync);
  // Where the leader himself knows the partner comes before the side's record.
  AIGroup* knowing = NewSoldierGroup();
  TargetNormal* own = knowing->GetTargets().Add(0, new TargetNormal(partner));
  own->isKnown = true;
  own->delay = now - 1.0f;
  own->position = Vector3(130, 0, 0);
  own->posAccuracy = 1.0f;
  own->lastSeen = now;
  knowing->CreateWaypointsFromTemplate(info, false, false);
  for (int i = 0; i < 4 && State(knowing) != GMSTalkMove; i++) knowing->UpdateMission();
  ASSERT_EQ(State(knowing), GMSTalkMove);
  ASSERT_NE(knowing->GetMainSubgroup()->GetTop(), nullptr);
  EXPECT_EQ(knowing->GetMainSubgroup()->GetTop()->destination, own->GetEstimatedPosition());
  EXPECT_NEAR(own->GetEstimatedPosition().x, 130.0f, 1.0f);
  // Without a record of the partner the waypoint passes.
  GAIModuleTables().vehiclesMap[0] = nullptr;
  AIGroup* other = NewSoldierGroup();
  other->CreateWaypointsFromTemplate(info, false, false);
  for (int i = 0; i < 3; i++) other->UpdateMission();
  EXPECT_GE(State(other), GMSSync);
}

// A template waypoint with a placement radius lands somewhere within it (drawn, not the
// template's point); one without stays where the template put it.
TEST_F(GroupMissionTest, TemplateWaypointsWithAPlacementAreDrawnWithinTheirRadius) {
  ArcadeGroupInfo info;
  info.waypoints.Add(Wp(ACMOVE, Vector3(500, 0, 500)));
  info.waypoints.Last().placement = 40.0f;
  info.waypoints.Add(Wp(ACMOVE, Vector3(700, 3, 700)));
  AIGroup* group = NewGroup();
  group->CreateWaypointsFromTemplate(info, false, false);
  const Vector3 placed = group->GetWaypoint(1).position;
  EXPECT_LE(std::hypot(placed.x - 500.0f, placed.z - 500.0f), 40.0f + 1e-3f);
  EXPECT_FALSE(placed.x == 500.0f && placed.z == 500.0f);
  EXPECT_EQ(group->GetWaypoint(2).position, Vector3(700, 3, 700));
}

TEST_F(GroupMissionTest, MoveWaypointsAreWalkedToSucceed) {
  AIGroup* group = Start({Wp(ACMOVE, Vector3(10, 0, 0)), Wp(ACMOVE, Vector3(20, 0, 5))});
  group->UpdateMission();  // Init -> Turn
  group->UpdateMission();  // Turn -> MoveMove: the main subgroup is sent there
  EXPECT_EQ(State(group), GMSMoveMove);
  const AISubgroup* main = group->GetMainSubgroup();
  ASSERT_EQ(main->Size(), 1);
  EXPECT_EQ(main->GetTask(0)->message, CmdMove);
  EXPECT_EQ(main->GetTask(0)->context, CCMission);
  EXPECT_EQ(main->GetTask(0)->destination, Vector3(10, 0, 0));
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSMoveMove) << "not ready while the subgroup still moves";
  ASSERT_TRUE(StepUntil(group, GMSTurn));
  EXPECT_EQ(group->GetCurrentWaypoint(), 2);
  ASSERT_TRUE(StepUntil(group, GMSDone));
  EXPECT_EQ(group->GetCurrentWaypoint(), 3);
}

TEST_F(GroupMissionTest, CycleWaypoints) {
  {
    test_support::RecordingFrameFunctions rec;
    AIGroup* group = Start({Wp(ACCYCLE, Vector3(10, 0, 0))});
    Step(group, 2);
    EXPECT_EQ(State(group), GMSDone);
    ASSERT_EQ(rec.Logs().size(), 1u);
    EXPECT_NE(rec.Logs()[0].find(": Cycle as first waypoint has no sense"), std::string::npos);
  }
  // A CYCLE at 5 whose nearest earlier waypoint (0 .. 3) is 2 re-arms 2 to 4 and goes on at 2.
  AIGroup* group = Start({Wp(ACMOVE, Vector3(100, 0, 0), {1}), Wp(ACMOVE, Vector3(50, 0, 0), {2}),
                          Wp(ACMOVE, Vector3(200, 0, 0), {3}), Wp(ACMOVE, Vector3(300, 0, 0), {4}),
                          Wp(ACCYCLE, Vector3(49, 0, 300))});
  for (int s = 1; s <= 4; s++) GAIModuleTables().synchronized[s].groups[0].active = true;
  group->UpdateMission();
  group->SetCurrentWaypoint(5, false);
  EXPECT_EQ(group->GetCurrentWaypoint(), 2);
  EXPECT_EQ(State(group), GMSTurn);
  EXPECT_TRUE(Arrived(1, group));
  EXPECT_FALSE(Arrived(2, group));
  EXPECT_FALSE(Arrived(3, group));
  EXPECT_FALSE(Arrived(4, group));
}

TEST_F(GroupMissionTest, SynchronisationsAndConditionsHoldTheGroup) {
  struct Case {
    const char* name;
    int type;
    const char* condition;
    std::vector<bool> othersArrived;  // the other group at synchronisations 1 and 2
    bool waits;
  };
  const Case cases[] = {
      {"OR passes once one is free", ACOR, "", {true, false}, false},
      {"OR waits while all block", ACOR, "", {false, false}, true},
      {"AND waits while one blocks", ACAND, "", {true, false}, true},
      {"AND passes once all are free", ACAND, "", {true, true}, false},
      {"MOVE waits like AND", ACMOVE, "", {false, true}, true},
      {"a false condition holds without blocking", ACAND, "false", {true, true}, true},
      {"a true condition lets it pass", ACAND, "1 == 1", {true, true}, false},
  };
  for (const Case& c : cases) {
    ClearMissionTables();
    ArcadeWaypointInfo w = Wp(c.type, Vector3(0, 0, 0), {1, 2});
    w.expCond = c.condition;
    AIGroup* group = Start({w});
    AIGroup* other = Start({Wp(ACMOVE, Vector3(0, 0, 0), {1, 2})});
    for (int s = 0; s < 2; s++) {
      AutoArray<SynchronizedGroup>& groups = GAIModuleTables().synchronized[s + 1].groups;
      for (int g = 0; g < groups.Size(); g++) {
        if (groups[g].group.GetLink() == other) groups[g].active = c.othersArrived[s];
      }
    }
    const int sync = c.type == ACMOVE ? GMSSync : GMSLogic;
    ASSERT_TRUE(StepUntil(group, sync)) << c.name;
    Step(group, 3);
    EXPECT_EQ(State(group) == sync, c.waits) << c.name;
    EXPECT_TRUE(Arrived(1, group)) << c.name << ": the group's own flag is cleared on arrival";
  }
}

TEST_F(GroupMissionTest, JoinAndLeaderWaypointsMergeTheGroupsOfTheirSynchronisation) {
  for (int type : {ACJOIN, ACLEADER}) {
    ClearMissionTables();
    GAIModuleTables().synchronized.Resize(1);
    AIGroup* group = Start({Wp(type, Vector3(0, 0, 0), {0})});
    Ref<AIGroup> other(Start({Wp(ACMOVE, Vector3(0, 0, 0), {0})}));
    Ref<AIGroup> hold(group);
    for (int i = 0; i < 40 && group->UnitsCount() == 1 && other->UnitsCount() == 1; i++) {
      Step(group);
      Step(other.GetRef());
    }
    AIGroup* gone = type == ACJOIN ? group : other.GetRef();
    AIGroup* kept = type == ACJOIN ? other.GetRef() : group;
    EXPECT_EQ(kept->UnitsCount(), 2) << type;
    EXPECT_EQ(gone->UnitsCount(), 0) << type;
    EXPECT_EQ(gone->GetCenter(), nullptr) << type << ": the emptied group left its centre";
  }
}

// The think in whose mission step the group joins another ends there: the emptied group,
// out of its centre and without a leader, runs nothing after that step.
TEST_F(GroupMissionTest, AThinkWhoseMissionStepEndsTheGroupStopsThere) {
  GAIModuleTables().synchronized.Resize(1);
  Ref<AIGroup> gone(Start({Wp(ACJOIN, Vector3(0, 0, 0), {0})}));
  Ref<AIGroup> kept(Start({Wp(ACMOVE, Vector3(0, 0, 0), {0})}));
  int32_t now = 10000;
  bool merged = false;
  for (int i = 0; i < 40 && !merged; i++, now += 2000) {
    // Every think is due for the once-a-second part.
    const int before = gone->ExpensiveThinks();
    gone->Think(0.007f, now);
    merged = gone->GetCenter() == nullptr;
    if (merged) {
      EXPECT_EQ(gone->ExpensiveThinks(), before) << "the think went on past the mission step";
    } else {
      EXPECT_EQ(gone->ExpensiveThinks(), before + 1);
    }
    gone->GetMainSubgroup()->DeleteMissionCommand();
    Step(kept.GetRef());
  }
  ASSERT_TRUE(merged);
  EXPECT_EQ(gone->GetLeader(), nullptr);
  EXPECT_EQ(kept->UnitsCount(), 2);
}

// What the mission machine tells the other machines: each change of the group's flag in a
// synchronisation (arrived at its waypoint, armed again by a CYCLE), and a JOIN into a group
// another machine owns, which is asked of that machine instead of merged here.
class RecordingSession : public INetworkManager {
public:
  void GroupSynchronization(AIGroup* group, int synchronization, bool waiting) override {
    calls.push_back("sync " + std::to_string(synchronization) + (waiting ? " waiting" : " arrived"));
  }
  void AskForJoinGroup(AIGroup* into, AIGroup* from, bool silent) override {
    calls.push_back(std::string("join") + (silent ? " silent" : ""));
    asked = into;
    joining = from;
  }
  std::vector<std::string> calls;
  AIGroup* asked = nullptr;
  AIGroup* joining = nullptr;
};

TEST_F(GroupMissionTest, SynchronisationFlagsAndRemoteJoinsGoToTheSession) {
  RecordingSession session;
  INetworkManager* previous = SetNetworkManager(&session);
  AIGroup* group = Start({Wp(ACMOVE, Vector3(100, 0, 0), {1}), Wp(ACCYCLE, Vector3(0, 0, 0))});
  ASSERT_TRUE(StepUntil(group, GMSCountdown));
  EXPECT_EQ(session.calls, std::vector<std::string>{"sync 1 arrived"});
  session.calls.clear();
  // The CYCLE goes back to the start, arming waypoint 1's synchronisation again.
  ASSERT_TRUE(StepUntil(group, GMSTurn));
  EXPECT_EQ(group->GetCurrentWaypoint(), 0);
  EXPECT_EQ(session.calls, std::vector<std::string>{"sync 1 waiting"});

  ClearMissionTables();
  GAIModuleTables().synchronized.Resize(1);
  Ref<AIGroup> joiner(Start({Wp(ACJOIN, Vector3(0, 0, 0), {0})}));
  Ref<AIGroup> remote(Start({Wp(ACMOVE, Vector3(0, 0, 0), {0})}));
  remote->SetLocal(false);
  GAIModuleTables().synchronized[0].groups[1].active = true;
  session.calls.clear();
  ASSERT_TRUE(StepUntil(joiner.GetRef(), GMSCountdown));
  ASSERT_FALSE(session.calls.empty());
  EXPECT_EQ(session.calls.back(), "join");
  EXPECT_EQ(session.asked, remote.GetRef());
  EXPECT_EQ(session.joining, joiner.GetRef());
  EXPECT_EQ(joiner->UnitsCount(), 1) << "the owner merges it";
  EXPECT_EQ(remote->UnitsCount(), 1);
  SetNetworkManager(previous);
}

TEST_F(GroupMissionTest, ALockHoldsTheGroupAfterCountdownAndActivation) {
  ArcadeWaypointInfo w = Wp(ACMOVE, Vector3(0, 0, 0));
  w.timeoutMin = w.timeoutMid = w.timeoutMax = 10.0f;
  w.expActiv = "_passed = true";
  AIGroup* group = Start({w, Wp(ACMOVE, Vector3(50, 0, 0))});
  group->SetLocksWP(1);
  ASSERT_TRUE(StepUntil(group, GMSCountdown));
  Step(group, 3);
  EXPECT_EQ(State(group), GMSCountdown) << "the countdown has 10 s to run";
  now = now + 10.0f;
  ASSERT_TRUE(StepUntil(group, GMSUnlock));
  Step(group, 5);
  EXPECT_EQ(State(group), GMSUnlock);
  EXPECT_EQ(group->GetCurrentWaypoint(), 1);
  group->SetLocksWP(0);
  Step(group);
  EXPECT_EQ(group->GetCurrentWaypoint(), 2);
  EXPECT_EQ(State(group), GMSTurn);
}

// A waypoint inserted at or before the current one leaves the group going to the same waypoint:
// the current index moves up with it and the machine is not restarted.
TEST_F(GroupMissionTest, InsertedWaypointsKeepTheCurrentOne) {
  AIGroup* group = Start({Wp(ACMOVE, Vector3(10, 0, 0)), Wp(ACMOVE, Vector3(20, 0, 0))});
  ASSERT_TRUE(StepUntil(group, GMSMoveMove));
  ASSERT_EQ(group->GetCurrentWaypoint(), 1);
  const struct {
    int at;
    int current;
  } inserts[] = {{2, 1}, {1, 2}, {0, 3}};
  for (const auto& c : inserts) {
    const int at = group->InsertWaypoint(c.at, GroupWaypoint(Vector3(50, 0, 0), AutoArray<int>()));
    group->OnWaypointChanged(at);
    EXPECT_EQ(group->GetCurrentWaypoint(), c.current) << c.at;
    EXPECT_FLOAT_EQ(group->GetWaypoint(c.current).position.x, 10.0f) << c.at;
    EXPECT_EQ(State(group), GMSMoveMove) << c.at;
  }
}

// A GETOUT waypoint is reached once the vehicle is within its stopping distance (the larger of
// its type's braking distance and precision) of it, while its move still runs; then every unit
// is told out, in a player's group too.
TEST_F(GroupMissionTest, AGetOutWaypointIsReachedWithinTheVehiclesStoppingDistance) {
  struct Case {
    const char* name;
    float brake;
    float leaderAt;  // m short of the waypoint at x = 100
    bool player;
    bool reached;
  };
  const Case cases[] = {
      {"within the braking distance", 30.0f, 25.0f, false, true},
      {"beyond it", 30.0f, 35.0f, false, false},
      {"no braking distance", 0.0f, 25.0f, false, false},
      {"a player's group near the waypoint", 0.0f, 5.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIGroup* group = NewGroup();
    AIBrain* leader = group->GetLeader();
    auto* vehicle = static_cast<EntityAI*>(leader->GetVehicle());
    auto* type = const_cast<EntityAIType*>(vehicle->GetAIType());
    type->_brakeDistance = c.brake;
    leader->SetPlayer(c.player);
    leader->AllowGetIn(true);
    ArcadeGroupInfo info;
    info.waypoints.Add(Wp(ACGETOUT, Vector3(100, 0, 0)));
    group->CreateWaypointsFromTemplate(info, false, false);
    for (int i = 0; i < 4 && State(group) != GMSGetOutMove; i++) group->UpdateMission();
    ASSERT_EQ(State(group), GMSGetOutMove);
    ASSERT_EQ(group->GetMainSubgroup()->HasCommand(), !c.player) << "an AI group is on its way";
    vehicle->SetPosition(Vector3(100.0f - c.leaderAt, 0, 0));
    group->UpdateMission();
    EXPECT_EQ(State(group) != GMSGetOutMove, c.reached);
    if (!c.reached) continue;
    // On foot already: the leader is out at once.
    EXPECT_FALSE(leader->IsGetInAllowed());
    EXPECT_EQ(State(group), GMSGetOutGetOut);
    group->UpdateMission();
    EXPECT_EQ(State(group), GMSSync);
    leader->SetPlayer(false);
  }
}

// A house with stored positions 10 m apart along x from (500, 0, 0); -1 past the last.
class TestHouse : public Object, public IPaths {
public:
  explicit TestHouse(int positions) : positions_(positions) {}
  int GetEntrance(int) const override { return -1; }
  int GetPosition(int i) const override { return i >= 0 && i < positions_ ? 100 + i : -1; }
  Vector3 GetNodePosition(int node) const override { return Vector3(500.0f + 10.0f * (node - 100), 0, 0); }
  int FindNearestNode(const Vector3&, Vector3& at) const override {
    at = Vector3(0, 0, 0);
    return -1;
  }
  Vector3 GetLadderEndPosition(int, bool) const override { return Vector3(0, 0, 0); }
  const PathAction* GetNodeAction(int) const override { return nullptr; }
  int FindPosition(const Vector3&, float) const override { return -1; }

private:
  int positions_;
};

class HousesAt : public MissionStartServices {
public:
  Object* StaticObject(int objectId) const override {
    return objectId >= 1 && objectId <= static_cast<int>(objects.size()) ? objects[objectId - 1].GetRef() : nullptr;
  }
  std::vector<Ref<Object>> objects;
};

// A MOVE waypoint naming a house and one of its positions sends the group into that position
// with the house as the order's target; a position past the last is clamped to it, and an
// object that is no house or a house without positions leave the waypoint's own place, each
// with its error line.
TEST_F(GroupMissionTest, BuildingWaypointsGoToTheHousesPositionOrSayWhyNot) {
  HousesAt houses;
  houses.objects = {Ref<Object>(new TestHouse(3)), Ref<Object>(new TestHouse(0)), Ref<Object>(new Object())};
  MissionStartServices* previous = SetMissionStartServices(&houses);
  const std::string house = houses.objects[0]->GetDebugName().CStr();
  const std::string empty = houses.objects[1]->GetDebugName().CStr();
  const std::string plain = houses.objects[2]->GetDebugName().CStr();
  struct Case {
    const char* name;
    int idObject;
    int housePos;
    Vector3 destination;
    bool targetsHouse;
    std::string log;
  };
  const Case cases[] = {
      {"position 1", 1, 1, Vector3(510, 0, 0), true, ""},
      {"position 5 of 3: the last", 1, 5, Vector3(520, 0, 0), true,
       ":1 has got value 5 which is out of bounds in model " + house + ". Maximum value must be smaller than 3"},
      {"no position asked", 1, -1, Vector3(40, 0, 0), false, ""},
      {"a house without positions", 2, 0, Vector3(40, 0, 0), false,
       ":1 points to house " + empty + ". This house contains no positions."},
      {"no house", 3, 0, Vector3(40, 0, 0), false, ":1 points to object " + plain + ". This object is not a house."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArcadeWaypointInfo w = Wp(ACMOVE, Vector3(40, 0, 0));
    w.idObject = c.idObject;
    w.housePos = c.housePos;
    test_support::RecordingFrameFunctions rec;
    AIGroup* group = Start({w});
    group->UpdateMission();
    group->UpdateMission();
    ASSERT_EQ(State(group), GMSMoveMove);
    const Command* move = group->GetMainSubgroup()->GetTop();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->message, CmdMove);
    EXPECT_EQ(move->destination, c.destination);
    EXPECT_EQ(move->target.GetLink(), c.targetsHouse ? houses.objects[0].GetRef() : nullptr);
    if (c.log.empty()) {
      EXPECT_TRUE(rec.Logs().empty());
    } else {
      ASSERT_EQ(rec.Logs().size(), 1u);
      EXPECT_EQ(rec.Logs()[0], "Error: Building waypoint " + group->GetName() + c.log);
    }
  }
  SetMissionStartServices(previous);
}

TEST_F(GroupMissionTest, ChangedWaypointsAndSwitches) {
  AIGroup* group = Start({Wp(ACMOVE, Vector3(10, 0, 0)), Wp(ACMOVE, Vector3(20, 0, 0))});
  ASSERT_TRUE(StepUntil(group, GMSMoveMove));
  // A waypoint that is neither current nor after a success leaves the machine where it is.
  group->Waypoint(2).type = ACGETOUT;
  group->OnWaypointChanged(2);
  EXPECT_EQ(State(group), GMSMoveMove);
  ASSERT_TRUE(StepUntil(group, GMSDone));
  // A waypoint appended after the success sets the group going again.
  group->InsertWaypoint(group->WaypointCount(), GroupWaypoint(Vector3(30, 0, 0), AutoArray<int>()));
  group->OnWaypointChanged(3);
  EXPECT_EQ(State(group), GMSTurn);
  EXPECT_EQ(group->GetCurrentWaypoint(), 3);

  // Switching enters Turn at the waypoint; nested deeper than 8 it does nothing.
  group->SetCurrentWaypoint(1, false);
  EXPECT_EQ(group->GetCurrentWaypoint(), 1);
  group->GetMissionFSM()->IntVarRef(6) = 9;
  group->SetCurrentWaypoint(2, false);
  EXPECT_EQ(group->GetCurrentWaypoint(), 1);
  group->GetMissionFSM()->IntVarRef(6) = 8;
  group->SetCurrentWaypoint(2, false);
  EXPECT_EQ(group->GetCurrentWaypoint(), 2);
  EXPECT_EQ(group->GetMissionFSM()->GetIntVar(6), 8);

  // Without a mission nothing switches.
  AIGroup* idle = NewGroup();
  idle->SetCurrentWaypoint(1, false);
  EXPECT_EQ(idle->GetMission(), nullptr);
}

}  // namespace
