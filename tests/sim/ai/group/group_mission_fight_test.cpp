// The group's fighting waypoints over template groups: DESTROY, SEEK AND DESTROY, HOLD,
// SENTRY, GUARD (by the centre's duties and by triggers), SCRIPTED and GETIN NEAREST.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_center_support.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/group/group_save_text.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

ArcadeWaypointInfo FightWp(int type, const Vector3& at) {
  ArcadeWaypointInfo w;
  w.type = type;
  w.position = at;
  return w;
}

// Only the listed shooters can fire at anything.
class ShootersFire : public CommandFireServices {
public:
  bool CanFireAt(const EntityAI& shooter, const TargetNormal&, float) const override {
    for (const EntityAI* s : shooters) {
      if (s == &shooter) return true;
    }
    return false;
  }
  std::vector<const EntityAI*> shooters;
};

class GroupMissionFightTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ClearMissionTables();
    previousFire_ = SetCommandFireServices(&fire_);
  }
  void TearDown() override {
    SetCommandFireServices(previousFire_);
    ClearMissionTables();
    soldiers_.Clear();
    centers_.Clear();
    AITest::TearDown();
  }

  // West soldiers whose brains are units, at the origin, the first leading.
  AIGroup* NewSoldierGroup(int soldiers = 1, EntityAIType* type = nullptr) {
    Ref<AICenter> center(new AICenter(TWest, 1));
    center->SetFriendship(TEast, 0.0f);
    centers_.Add(center);
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group.GetRef());
    for (int i = 0; i < soldiers; i++) {
      Ref<Person> person(new Person(type ? type : Type("soldier")));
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
  static void Start(AIGroup* group, const std::vector<ArcadeWaypointInfo>& waypoints) {
    ArcadeGroupInfo info;
    for (const ArcadeWaypointInfo& w : waypoints) info.waypoints.Add(w);
    group->CreateWaypointsFromTemplate(info, false, false);
  }
  static Entity* LeaderPerson(AIGroup* group) { return group->GetLeader()->AsUnit()->GetPerson(); }
  // A knowledge of a new soldier of the side at the point, known to the group.
  TargetNormal* Known(AIGroup* group, const Vector3& at, int side) {
    ai_test::TestVehicle* other = Vehicle(Type("soldier"), at, side == TSideUnknown ? TEast : side);
    TargetNormal* target = group->GetTargets().Add(0, new TargetNormal(other));
    target->side = side;
    target->isKnown = true;
    target->delay = now - 1.0f;
    target->position = at;
    target->posAccuracy = 1.0f;
    target->lastSeen = now;
    return target;
  }
  static int State(const AIGroup* group) { return group->GetMissionFSM()->GetState(); }
  // One step in which the main subgroup's mission command counts as done and the radio is heard.
  static void Step(AIGroup* group) {
    group->UpdateMission();
    group->GetMainSubgroup()->DeleteMissionCommand();
    for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
  }
  // Steps until the state, keeping the command the last step gave.
  static bool StepUntilKeeping(AIGroup* group, int state, int steps = 40) {
    for (int i = 0; i < steps && State(group) != state; i++) {
      group->UpdateMission();
      if (State(group) != state) group->GetMainSubgroup()->DeleteMissionCommand();
      for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
    }
    return State(group) == state;
  }
  static bool StepUntil(AIGroup* group, int state, int steps = 40) {
    for (int i = 0; i < steps && State(group) != state; i++) Step(group);
    return State(group) == state;
  }
  // The states the machine passes through in `steps` steps.
  static std::vector<int> Walk(AIGroup* group, int steps) {
    std::vector<int> states;
    for (int i = 0; i < steps; i++) {
      Step(group);
      states.push_back(State(group));
    }
    return states;
  }
  static int Count(const std::vector<int>& states, int state) {
    int n = 0;
    for (size_t i = 0; i < states.size(); i++) n += states[i] == state && (i == 0 || states[i - 1] != state);
    return n;
  }
  // The main subgroup's command at the top after one machine step (nothing deleted).
  static const Command* CommandAfterStep(AIGroup* group) {
    group->UpdateMission();
    for (int k = 0; k < 32 && !group->GetRadio().IsEmpty(); k++) group->GetRadio().Simulate(5.0f, false);
    return group->GetMainSubgroup()->GetTop();
  }

  ShootersFire fire_;

private:
  CommandFireServices* previousFire_ = nullptr;
  RefArray<AICenter> centers_;
  RefArray<Entity> soldiers_;
};

// With nothing to look at, seek and destroy searches five times around its waypoint, then goes
// on; a target of side UNKNOWN becomes the one it goes to look at.
TEST_F(GroupMissionFightTest, SeekAndDestroySearchesFiveTimesOrLooksAtWhatItFinds) {
  AIGroup* group = NewSoldierGroup();
  Start(group, {FightWp(ACSEEKANDDESTROY, Vector3(10, 0, 0))});
  ASSERT_TRUE(StepUntil(group, GMSSeekAndDestroyWait));
  const std::vector<int> states = Walk(group, 30);
  EXPECT_EQ(Count(states, GMSSeekAndDestroyBrown), 5);
  EXPECT_NE(std::find(states.begin(), states.end(), GMSDone), states.end()) << "it goes on after the searches";

  AIGroup* seeker = NewSoldierGroup();
  Start(seeker, {FightWp(ACSEEKANDDESTROY, Vector3(10, 0, 0))});
  ASSERT_TRUE(StepUntil(seeker, GMSSeekAndDestroyWait));
  TargetNormal* unknown = Known(seeker, Vector3(40, 0, 30), TSideUnknown);
  const Command* move = CommandAfterStep(seeker);
  EXPECT_EQ(State(seeker), GMSSeekAndDestroyOverlook);
  EXPECT_EQ(seeker->GetOverlookTarget(), unknown->GetObject());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->message, CmdMove);
  EXPECT_EQ(move->destination, Vector3(40, 0, 30));
  // Once there, the target still unknown, another look; told it is an enemy nobody can fire at,
  // the search starts over at the waypoint.
  seeker->GetMainSubgroup()->DeleteMissionCommand();
  unknown->side = TEast;
  Step(seeker);
  EXPECT_EQ(State(seeker), GMSSeekAndDestroyMove);
}

// An enemy only the leader can fire at: the leader attacks it himself; one another unit can
// fire at: the group only checks again.
TEST_F(GroupMissionFightTest, SeekAndDestroySendsTheLeaderOnlyWhenNobodyElseCanFire) {
  for (bool otherCanFire : {false, true}) {
    SCOPED_TRACE(otherCanFire);
    AIGroup* group = NewSoldierGroup(2);
    Start(group, {FightWp(ACSEEKANDDESTROY, Vector3(10, 0, 0))});
    ASSERT_TRUE(StepUntil(group, GMSSeekAndDestroyWait));
    Known(group, Vector3(60, 0, 0), TEast);
    fire_.shooters = {dynamic_cast<const EntityAI*>(LeaderPerson(group))};
    if (otherCanFire) fire_.shooters.push_back(dynamic_cast<const EntityAI*>(group->GetUnit(1)->GetVehicle()));
    group->UpdateMission();
    EXPECT_EQ(State(group), GMSSeekAndDestroyCheck);
    EXPECT_EQ(group->HasPendingCommand(group->GetLeader()->AsUnit(), CmdAttack), !otherCanFire);
  }
}

// A sentry goes on once it knows an enemy it can engage, and walks back when moved away; a hold
// stays until the group is moved away from its waypoint.
TEST_F(GroupMissionFightTest, SentryGoesOnAtAnEnemyAndHoldStaysAtItsPlace) {
  struct Case {
    int type;
    int waiting;
    int moving;
  };
  for (const Case& c : {Case{ACSENTRY, GMSSentryWait, GMSSentryMove}, Case{ACHOLD, GMSHoldWait, GMSHoldMove}}) {
    SCOPED_TRACE(c.type);
    AIGroup* group = NewSoldierGroup();
    Start(group, {FightWp(c.type, Vector3(0, 0, 0))});
    ASSERT_TRUE(StepUntil(group, c.waiting));
    const std::vector<int> states = Walk(group, 6);
    EXPECT_EQ(Count(states, c.waiting), 1) << "nothing to do: it waits";
    EXPECT_EQ(states.back(), c.waiting);
    LeaderPerson(group)->SetPosition(Vector3(100, 0, 0));
    group->UpdateMission();
    EXPECT_EQ(State(group), c.moving);
    LeaderPerson(group)->SetPosition(Vector3(0, 0, 0));
    ASSERT_TRUE(StepUntil(group, c.waiting));
    Known(group, Vector3(200, 0, 0), TEast);
    fire_.shooters = {dynamic_cast<const EntityAI*>(LeaderPerson(group))};
    group->UpdateMission();
    EXPECT_EQ(State(group), c.type == ACSENTRY ? GMSSync : GMSHoldWait);
    fire_.shooters.clear();
  }
}

// A destroy waypoint names its vehicle: known to the leader, the group attacks it with fire;
// destroyed, the group goes on. Unknown and near, the group searches five times, then goes on.
TEST_F(GroupMissionFightTest, DestroyAttacksTheNamedVehicleOrSearchesForIt) {
  AIGroup* group = NewSoldierGroup();
  TargetNormal* target = Known(group, Vector3(30, 0, 0), TEast);
  GAIModuleTables().vehiclesMap.Resize(1);
  GAIModuleTables().vehiclesMap[0] = target->GetObject();
  ArcadeWaypointInfo destroy = FightWp(ACDESTROY, Vector3(30, 0, 0));
  destroy.id = 0;
  Start(group, {destroy});
  ASSERT_TRUE(StepUntilKeeping(group, GMSDestroyAttack, 4));
  const Command* attack = group->GetMainSubgroup()->GetTop();
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->message, CmdAttackAndFire);
  EXPECT_EQ(attack->target.GetLink(), target->GetObject());
  EXPECT_EQ(group->GetMission()->target.GetLink(), target->GetObject());
  target->GetObject()->MarkDestroyed();
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSSync);

  AIGroup* searcher = NewSoldierGroup();
  ai_test::TestVehicle* hidden = Vehicle(Type("soldier"), Vector3(20, 0, 0), TEast);
  GAIModuleTables().vehiclesMap[0] = hidden;
  Start(searcher, {destroy});
  ASSERT_TRUE(StepUntil(searcher, GMSDestroyBrown, 4));
  const std::vector<int> states = Walk(searcher, 12);
  EXPECT_EQ(Count(states, GMSDestroyAttack), 0);
  EXPECT_NE(std::find(states.begin(), states.end(), GMSSync), states.end());
  int searches = 0;
  for (size_t i = 0; i < states.size() && states[i] == GMSDestroyBrown; i++) searches++;
  EXPECT_EQ(searches, 4) << "the counter starts at 5 and the search ends below 1";
}

// A destroy target that cannot move (a static object) is looked for right where it stands, and
// the group attacks it once its leader has come within 50 m of it; one that can move is
// searched for 20 s of the leader's speed around the waypoint.
TEST_F(GroupMissionFightTest, DestroySearchesAtAStaticTargetAndAroundAMovingOne) {
  EntityAIType* runner = Type("soldier");
  runner->maxSpeed = 36.0f;  // 10 m/s: a 200 m search
  Ref<Object> house(new Object());
  house->SetPosition(Vector3(80, 0, 0));
  ASSERT_TRUE(house->IsStatic());
  ai_test::TestVehicle* soldier = Vehicle(Type("soldier"), Vector3(30, 0, 0), TEast);
  ASSERT_FALSE(soldier->IsStatic());
  struct Case {
    const char* name;
    Object* target;
    float at;
    bool atTheWaypoint;
  };
  for (const Case& c : {Case{"static", house.GetRef(), 80.0f, true}, Case{"moving", soldier, 30.0f, false}}) {
    SCOPED_TRACE(c.name);
    ClearMissionTables();
    GAIModuleTables().vehiclesMap.Resize(1);
    GAIModuleTables().vehiclesMap[0] = c.target;
    AIGroup* group = NewSoldierGroup(1, runner);
    ArcadeWaypointInfo destroy = FightWp(ACDESTROY, Vector3(c.at, 0, 0));
    destroy.id = 0;
    Start(group, {destroy});
    ASSERT_TRUE(StepUntilKeeping(group, GMSDestroyBrown, 6));
    const Command* search = group->GetMainSubgroup()->GetTop();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->message, CmdMove);
    const float off = std::hypot(search->destination.x - c.at, search->destination.z);
    if (!c.atTheWaypoint) {
      EXPECT_GT(off, 0.0f);
      EXPECT_LE(off, 200.0f * std::sqrt(2.0f));
      continue;
    }
    EXPECT_EQ(off, 0.0f);
    // 51 m short the house is not known yet; 50 m short it is, and the group attacks it.
    LeaderPerson(group)->SetPosition(Vector3(29, 0, 0));
    group->UpdateMission();
    EXPECT_EQ(State(group), GMSDestroyBrown);
    LeaderPerson(group)->SetPosition(Vector3(30, 0, 0));
    group->UpdateMission();
    ASSERT_EQ(State(group), GMSDestroyAttack);
    const Command* attack = group->GetMainSubgroup()->GetTop();
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->message, CmdAttackAndFire);
    EXPECT_EQ(attack->target.GetLink(), house.GetRef());
    EXPECT_EQ(group->GetMission()->target.GetLink(), house.GetRef());
    house->MarkDestroyed();
    group->UpdateMission();
    EXPECT_EQ(State(group), GMSSync);
  }
}

// The object a DESTROY waypoint attacks: the vehicle its "id" names, else the landscape object
// its "idObject" names, else, with a warning each time, the nearest object the group knows
// within 100 m of the destination that is not its own.
class DestroyStatics : public MissionStartServices {
public:
  Object* StaticObject(int objectId) const override { return objectId == 7 ? house.GetRef() : nullptr; }
  Ref<Object> house{new Object()};
};

TEST_F(GroupMissionFightTest, TheDestroyTargetIsTheNamedVehicleTheNamedObjectOrTheNearestKnown) {
  DestroyStatics statics;
  MissionStartServices* previous = SetMissionStartServices(&statics);
  AIGroup* group = NewSoldierGroup();
  TargetNormal* near = Known(group, Vector3(60, 0, 0), TEast);
  Known(group, Vector3(90, 0, 0), TEast);
  Known(group, Vector3(150, 0, 0), TEast)->GetObject();
  ai_test::TestVehicle* named = Vehicle(Type("tank"), Vector3(500, 0, 0), TEast);
  GAIModuleTables().vehiclesMap.Resize(2);
  GAIModuleTables().vehiclesMap[0] = named;
  const char* warning =
      "Destroy waypoint not linked to a target: Near target acquisition is slow and may even select friendly unit.";
  struct Case {
    const char* name;
    int id;
    int idObject;
    Vector3 destination;
    Object* expected;
    bool warns;
  };
  const Case cases[] = {
      {"the named vehicle", 0, 7, Vector3(0, 0, 0), named, false},
      {"the named object", -1, 7, Vector3(0, 0, 0), statics.house.GetRef(), false},
      {"an empty vehicle entry: the object", 1, 7, Vector3(0, 0, 0), statics.house.GetRef(), false},
      {"an unknown object: the nearest known", -1, 8, Vector3(0, 0, 0), near->GetObject(), true},
      {"nothing named", -1, 0, Vector3(0, 0, 0), near->GetObject(), true},
      {"nothing within 100 m", -1, 0, Vector3(300, 0, 300), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArcadeWaypointInfo destroy = FightWp(ACDESTROY, c.destination);
    destroy.id = c.id;
    destroy.idObject = c.idObject;
    Start(group, {destroy});
    test_support::RecordingFrameFunctions rec;
    EXPECT_EQ(group->DestroyTarget(1, c.destination), c.expected);
    EXPECT_EQ(rec.Logs(), c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{});
  }
  SetMissionStartServices(previous);
}

// While it waits for its synchronisation (here a false condition) the group keeps to its
// waypoint: strayed beyond 1.1 x max(10 m, completion radius) it is sent back, nearer it waits
// for 600 s; nothing while a MOVE is pending or for a player's group.
TEST_F(GroupMissionFightTest, AGroupWaitingForItsSynchronisationHoldsAtItsWaypoint) {
  struct Case {
    const char* name;
    float completion;
    float away;
    bool movePending;
    bool player;
    int expect;  // the main subgroup's command after a step: CmdMove (back), CmdWait or none
  };
  const Case cases[] = {
      {"at the waypoint it waits", 0.0f, 0.0f, false, false, CmdWait},
      {"within 11 m it waits", 0.0f, 10.5f, false, false, CmdWait},
      {"beyond 11 m it walks back", 0.0f, 12.0f, false, false, CmdMove},
      {"a large completion radius widens the place", 30.0f, 32.0f, false, false, CmdWait},
      {"beyond 1.1 x the completion radius it walks back", 30.0f, 34.0f, false, false, CmdMove},
      {"a pending MOVE is left alone", 0.0f, 50.0f, true, false, CmdMove},
      {"a player's group is left alone", 0.0f, 50.0f, false, true, CmdNoCommand},
  };
  const Vector3 waypointAt(100, 0, 0);
  const Vector3 elsewhere(-500, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIGroup* group = NewSoldierGroup();
    ArcadeWaypointInfo w = FightWp(ACMOVE, waypointAt);
    w.completitionRadius = c.completion;
    w.expCond = "false";
    Start(group, {w});
    ASSERT_TRUE(StepUntil(group, GMSSync));
    EXPECT_EQ(group->GetMissionFSM()->IntVarRef(4), 1) << "the sync flag";
    AISubgroup* main = group->GetMainSubgroup();
    main->DeleteMissionCommand();
    LeaderPerson(group)->SetPosition(waypointAt + Vector3(0, 0, c.away));
    if (c.movePending) group->MoveSubgroup(main, elsewhere, nullptr, 0.0f);
    if (c.player) group->GetLeader()->SetPlayer(true);
    group->UpdateMission();
    EXPECT_EQ(State(group), GMSSync) << "still waiting";
    const Command* top = main->GetTop();
    if (c.expect == CmdNoCommand) {
      EXPECT_EQ(top, nullptr);
      continue;
    }
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->message, c.expect);
    if (c.expect == CmdMove) {
      EXPECT_EQ(top->destination, c.movePending ? elsewhere : waypointAt);
    } else {
      EXPECT_FLOAT_EQ(top->time - now, 600.0f);
      // A WAIT already given is not given again.
      group->UpdateMission();
      EXPECT_EQ(main->Size(), 1);
    }
  }
}

// A guard waypoint without triggers takes the centre's duties: a point to guard sends the group
// there; an enemy to guard against is attacked.
TEST_F(GroupMissionFightTest, GuardWithoutTriggersTakesTheCentresDuty) {
  AIGroup* group = NewSoldierGroup();
  Start(group, {FightWp(ACGUARD, Vector3(0, 0, 0))});
  ASSERT_TRUE(StepUntil(group, GMSGravonWait));
  EXPECT_GE(group->GetMissionFSM()->TimeVarRef(0), now + 300.0f);
  EXPECT_LE(group->GetMissionFSM()->TimeVarRef(0), now + 600.0f);
  const std::vector<int> idle = Walk(group, 3);
  EXPECT_EQ(idle.back(), GMSGravonWait) << "no duty";

  group->GetCenter()->AddGuardingPoint(Vector3(300, 0, 0));
  group->GetCenter()->UpdateGuarding();
  const Command* move = CommandAfterStep(group);
  EXPECT_EQ(State(group), GMSGravonMove);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->destination, Vector3(300, 0, 0));
  EXPECT_EQ(group->GetGuardPosition(), Vector3(300, 0, 0));
  group->GetMainSubgroup()->DeleteMissionCommand();
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSGravonWait) << "ready: the duty is asked again";
}

// GUARD synchronised with a trigger: a target inside it of identified side is attacked.
const Object* gTrigger = nullptr;
bool InsideTrigger(const Object& trigger, const Vector3& point) { return &trigger == gTrigger && point.x > 100.0f; }

TEST_F(GroupMissionFightTest, GuardWithATriggerAttacksWhatComesInside) {
  ai_test::TestVehicle* trigger = Vehicle(Type("trigger"), Vector3(150, 0, 0), TWest);
  gTrigger = trigger;
  const TriggerAreaTest previous = SetTriggerAreaTest(InsideTrigger);
  GAIModuleTables().synchronized.Resize(1);
  SynchronizedSensor sensor;
  sensor.sensor = trigger;
  sensor.active = false;
  GAIModuleTables().synchronized[0].sensors.Add(sensor);
  AIGroup* group = NewSoldierGroup();
  ArcadeWaypointInfo guard = FightWp(ACGUARD, Vector3(0, 0, 0));
  guard.synchronizations.Add(0);
  Start(group, {guard});
  ASSERT_TRUE(StepUntil(group, GMSGuardWait));
  Known(group, Vector3(50, 0, 0), TEast);  // outside
  Step(group);
  EXPECT_EQ(State(group), GMSGuardWait);
  TargetNormal* inside = Known(group, Vector3(120, 0, 0), TEast);
  group->GetCenter()->UpdateTargetInfo(*inside);
  ASSERT_NE(group->GetCenter()->FindTargetInfo(inside->GetObject()), nullptr);
  group->GetCenter()->FindTargetInfo(inside->GetObject())->side = TEast;
  const Command* attack = CommandAfterStep(group);
  EXPECT_EQ(State(group), GMSGuardAttack);
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->message, CmdAttackAndFire);
  EXPECT_EQ(attack->target.GetLink(), inside->GetObject());
  SetTriggerAreaTest(previous);
  gTrigger = nullptr;
}

// SCRIPTED: the waypoint's script gets the position, the target and the evaluated arguments; the
// group goes on once it has finished.
struct StartedScript {
  std::string file;
  GameValue arguments;
  Ref<Script> script;
};
StartedScript* gStarted = nullptr;
Script* RecordScript(AIGroup&, const char* file, const GameValue& arguments) {
  gStarted->file = file;
  gStarted->arguments = arguments;
  gStarted->script = new Script(static_cast<GameDataNamespace*>(nullptr));  // not loaded yet: running
  return gStarted->script.GetRef();
}

TEST_F(GroupMissionFightTest, ScriptedWaitsForItsScript) {
  StartedScript started;
  gStarted = &started;
  const WaypointScriptStarter previous = SetWaypointScriptStarter(RecordScript);
  AIGroup* group = NewSoldierGroup();
  ArcadeWaypointInfo scripted = FightWp(ACSCRIPTED, Vector3(10, 2, 20));
  scripted.script = "patrol.sqs [5, 6]";
  Start(group, {scripted});
  ASSERT_TRUE(StepUntil(group, GMSScripted));
  EXPECT_EQ(started.file, "patrol.sqs");
  const GameArrayType& args = started.arguments.GetArrayConst();
  ASSERT_EQ(args.Size(), 4);
  const GameArrayType& at = args[0].GetArrayConst();
  ASSERT_EQ(at.Size(), 3);
  EXPECT_EQ(at[0].GetScalar(), 10.0f);
  EXPECT_EQ(at[1].GetScalar(), 20.0f);
  EXPECT_EQ(at[2].GetScalar(), 2.0f);
  EXPECT_EQ(args[2].GetScalar(), 5.0f);
  EXPECT_EQ(args[3].GetScalar(), 6.0f);
  Step(group);
  EXPECT_EQ(State(group), GMSScripted) << "the script has not run yet";
  QIStrStream empty("", 0);
  started.script->LoadFromStream(GGameState(), empty);
  ASSERT_TRUE(started.script->IsFinished());
  Step(group);
  EXPECT_EQ(State(group), GMSSync);
  SetWaypointScriptStarter(previous);
  gStarted = nullptr;
}

// GETIN NEAREST boards the nearest vehicle within 50 m that no other group owns.
TEST_F(GroupMissionFightTest, GetInNearestFindsTheNearestFreeVehicle) {
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  AIGroup* owner = NewSoldierGroup();
  AIGroup* group = NewSoldierGroup();
  struct Placed {
    Vector3 at;
    AIGroup* owner;
  };
  RefArray<Transport> trucks;
  for (const Placed& p : {Placed{Vector3(12, 0, 0), owner}, Placed{Vector3(40, 0, 0), nullptr},
                          Placed{Vector3(-30, 0, 0), nullptr}, Placed{Vector3(5, 0, 0), group}}) {
    Ref<Transport> truck(new Transport(truckType.GetRef()));
    truck->SetPosition(p.at);
    if (p.owner) p.owner->AddVehicle(truck.GetRef());
    trucks.Add(truck);
    GAIModuleTables().vehiclesMap.Add(SoftLink<Object>(truck.GetRef()));
  }
  EXPECT_EQ(group->NearestFreeVehicle(Vector3(10, 0, 0)), trucks[3].GetRef()) << "its own one";
  EXPECT_EQ(group->NearestFreeVehicle(Vector3(30, 0, 0)), trucks[1].GetRef()) << "not the other group's";
  EXPECT_EQ(group->NearestFreeVehicle(Vector3(-75, 0, 0)), trucks[2].GetRef());
  EXPECT_EQ(group->NearestFreeVehicle(Vector3(-85, 0, 0)), nullptr) << "none within 50 m";

  Start(group, {FightWp(ACGETINNEAREST, Vector3(-70, 0, 0))});
  ASSERT_TRUE(StepUntil(group, GMSGetInNearestGetIn));
  EXPECT_EQ(group->GetLeader()->GetVehicleAssigned(), trucks[2].GetRef());
  EXPECT_EQ(trucks[2]->GetGroup(), group) << "a vehicle nobody owned joins the group";
  for (int i = 0; i < trucks.Size(); i++) {
    if (AIGroup* g = trucks[i]->GetGroup()) g->RemoveVehicle(trucks[i].GetRef());
  }
}

// A GETIN waypoint naming no vehicle, synchronised with exactly one other group, boards that
// group's first vehicle with a free seat; the vehicle is the mission's target while the group
// boards, and once the boarding ends the target is cleared. With a third group in the
// synchronisation there is no such vehicle.
TEST_F(GroupMissionFightTest, GetInWithoutAVehicleTakesTheOtherSynchronisedGroupsVehicle) {
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  AIGroup* carrier = NewSoldierGroup();
  AIGroup* group = NewSoldierGroup();
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  truck->SetPosition(Vector3(50, 0, 0));
  carrier->AddVehicle(truck.GetRef());
  ArcadeWaypointInfo wait = FightWp(ACMOVE, Vector3(50, 0, 0));
  wait.synchronizations.Add(0);
  Start(carrier, {wait});
  ArcadeWaypointInfo board = FightWp(ACGETIN, Vector3(45, 0, 0));
  board.synchronizations.Add(0);
  Start(group, {board});
  EXPECT_EQ(group->WaypointVehicle(1), truck.GetRef());
  AutoArray<SynchronizedGroup>& synced = GAIModuleTables().synchronized[0].groups;
  for (int i = 0; i < synced.Size(); i++) synced[i].active = true;  // the carrier is there
  ASSERT_TRUE(StepUntil(group, GMSGetInGetIn));
  EXPECT_EQ(group->GetMission()->target.GetLink(), truck.GetRef());
  truck->MarkDestroyed();
  group->UpdateMission();
  EXPECT_EQ(State(group), GMSCountdown);
  EXPECT_EQ(group->GetMission()->target.GetLink(), nullptr);

  AIGroup* third = NewSoldierGroup();
  Start(third, {wait});
  EXPECT_EQ(GAIModuleTables().synchronized[0].groups.Size(), 3);
  Ref<Transport> spare(new Transport(truckType.GetRef()));
  carrier->AddVehicle(spare.GetRef());
  EXPECT_EQ(group->WaypointVehicle(1), nullptr);
  for (AIGroup* g : {carrier, group}) {
    while (g->VehicleCount() > 0) g->RemoveVehicle(g->GetVehicle(0));
  }
}


// The guard position, the seek check's end and the threshold go with the group's save; a
// threshold outside [0, 1] from a file is drawn anew.
// The world's objects by their ids, as a save resolves them.
class SavedObjects : public DamageServices {
public:
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    for (Object* o : objects) {
      if (o->GetObjectId() == id) return SoftLink<Object>(o);
    }
    return SoftLink<Object>();
  }
  std::vector<Object*> objects;
};

TEST_F(GroupMissionFightTest, TheFightingStateIsSavedWithTheGroup) {
  SavedObjects objects;
  DamageServices* previous = SetDamageServices(&objects);
  AIGroup* group = NewSoldierGroup();
  ai_test::TestVehicle* other = Vehicle(Type("soldier"), Vector3(0, 0, 0), TEast);
  ai_test::TestVehicle* watched = Vehicle(Type("soldier"), Vector3(80, 0, 40), TEast);
  other->SetObjectId(ObjectId(41));
  watched->SetObjectId(ObjectId(42));
  objects.objects = {other, watched};
  group->SetOverlookTarget(watched);
  group->SetGuardPosition(Vector3(1, 2, 3));
  group->SetCheckTime(now + 15.0f);
  const float threshold = group->GetThreshold();
  const std::string text = GroupSaveText(*group);
  Ref<AIGroup> loaded(new AIGroup());
  LoadGroupSaveText(*loaded, text);
  EXPECT_EQ(loaded->GetOverlookTarget(), watched) << "the link names the object by its id";
  // A saved link to an object that is no longer there comes back empty.
  objects.objects = {other};
  Ref<AIGroup> orphan(new AIGroup());
  LoadGroupSaveText(*orphan, text);
  EXPECT_EQ(orphan->GetOverlookTarget(), nullptr);
  SetDamageServices(previous);
  EXPECT_EQ(loaded->GetGuardPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(loaded->GetCheckTime(), now + 15.0f);
  EXPECT_EQ(loaded->GetThreshold(), threshold) << "still valid: not drawn anew";

  std::string bad = text;
  const size_t at = bad.find("threshold=");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, bad.find(';', at) - at, "threshold=7");
  Ref<AIGroup> redrawn(new AIGroup());
  LoadGroupSaveText(*redrawn, bad);
  const float drawn = redrawn->GetThreshold();
  EXPECT_GE(drawn, 0.0f);
  EXPECT_LT(drawn, 1.0f);
}

}  // namespace

// A GETIN waypoint's vehicle that no group owns joins the group; its leader is made the driver
// only when the vehicle comes without one, the group has no vehicle yet and he has none.
TEST_F(GroupMissionFightTest, TheLeaderDrivesAnUnownedVehicleOnlyWhenNothingElseCarriesHim) {
  struct Case {
    const char* name;
    bool driverAboard;
    bool groupOwnsOne;
    bool leaderHasOne;
    bool leaderDrives;
  };
  const Case cases[] = {
      {"nothing else", false, false, false, true},
      {"a driver aboard", true, false, false, false},
      {"the group has a vehicle", false, true, false, false},
      {"the leader has a vehicle", false, false, true, false},
  };
  // Transports are what the waypoint names; nothing else of the vehicles' side is needed.
  struct Transports : CommandVehicleServices {
    bool IsTransport(const Object* object) const override { return dynamic_cast<const Transport*>(object); }
  } transports;
  CommandVehicleServices* const saved = SetCommandVehicleServices(&transports);
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  Ref<TransportType> dearType(new TransportType("dear truck"));
  dearType->cost = 1000.0f;
  for (const Case& c : cases) {
    ClearMissionTables();
    AIGroup* group = NewSoldierGroup();
    AIBrain* leader = group->GetLeader();
    Ref<Transport> truck(new Transport(truckType.GetRef()));
    truck->SetPosition(Vector3(20, 0, 0));
    GAIModuleTables().vehiclesMap.Add(SoftLink<Object>(truck.GetRef()));
    // A vehicle elsewhere, driven by a stranger, that the group or the leader may already have.
    Ref<Transport> other(new Transport(truckType.GetRef()));
    other->SetPosition(Vector3(-400, 0, 0));
    Ref<Person> stranger(new Person(Type("soldier")));
    other->GetInDriver(stranger.GetRef(), false);
    Ref<Person> driver(new Person(Type("soldier")));
    if (c.driverAboard) truck->GetInDriver(driver.GetRef(), false);
    // The group's own empty one costs more and is manned first.
    Ref<Transport> own(new Transport(dearType.GetRef()));
    own->SetPosition(Vector3(-300, 0, 0));
    if (c.groupOwnsOne) group->AddVehicle(own.GetRef());
    if (c.leaderHasOne) leader->SetVehicleAssigned(other.GetRef());
    ArcadeWaypointInfo board = FightWp(ACGETIN, Vector3(20, 0, 0));
    board.id = 0;
    Start(group, {board});
    ASSERT_TRUE(StepUntil(group, GMSGetInGetIn)) << c.name;
    EXPECT_EQ(truck->GetGroup(), group) << c.name;
    EXPECT_EQ(truck->GetDriverAssigned() == leader, c.leaderDrives) << c.name;
    if (c.leaderHasOne) {
      EXPECT_EQ(leader->GetVehicleAssigned(), other.GetRef()) << c.name;
    }
    truck->DropFromSeats(driver.GetRef());
    other->DropFromSeats(stranger.GetRef());
    while (group->VehicleCount() > 0) group->RemoveVehicle(group->GetVehicle(0));
  }
  SetCommandVehicleServices(saved);
}
