#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/step_fsm.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

class UnitThinkTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    person = new Person();
    unit = new AIUnit(person.GetRef());
    person->SetBrain(unit.GetRef());
    group->AddUnit(unit.GetRef());
    // A group thinks only with a leader.
    group->SelectLeader(unit.GetRef());
  }
  void TearDown() override {
    group->RemoveUnit(unit.GetRef());
    AITest::TearDown();
  }

  // A knowledge of the group about a new vehicle of the side at the point.
  TargetNormal* Known(const Vector3& at, int side) {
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

  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<Person> person;
  Ref<AIUnit> unit;
};

TEST_F(UnitThinkTest, ThePassIsDueEachWholeSecondPlusThePhaseAndRunsOnceBetweenDueTimes) {
  EXPECT_EQ(unit->GetExpensiveThinkTime(), now) << "due at creation";
  EXPECT_GE(unit->GetExpensiveThinkFrac(), 0);
  EXPECT_LE(unit->GetExpensiveThinkFrac(), 999);
  unit->SetExpensiveThinkFrac(250);
  unit->SetExpensiveThinkTime(Time(0));
  struct Step {
    int32_t at;
    int32_t due;  // the due time after the step
  };
  const Step steps[] = {
      {1000, 2250},  // first step after creation runs the pass
      {1500, 2250}, {2000, 2250}, {2250, 2250},  // not later than the due time: nothing
      {2251, 3250},                               // runs once, next second plus the phase
      {2999, 3250},
      {7600, 8250},  // a late step runs it once and moves to the next whole second
      {7700, 8250},
  };
  for (const Step& s : steps) {
    now = Time(s.at);
    group->Think(0.007f, s.at);
    EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(s.due)) << "step at " << s.at;
  }
}

TEST_F(UnitThinkTest, RemoteDeadOrUnplacedUnitsDoNothing) {
  unit->SetExpensiveThinkTime(Time(0));
  now = Time(5000);
  person->SetLocal(false);
  EXPECT_FALSE(unit->Think(0));
  EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(0)) << "remote";
  person->SetLocal(true);
  AISubgroup* subgroup = unit->GetSubgroup();
  unit->SetSubgroup(nullptr);
  EXPECT_FALSE(unit->Think(0));
  EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(0)) << "no subgroup";
  unit->SetSubgroup(subgroup);
  EXPECT_FALSE(unit->Think(0));
  EXPECT_EQ(unit->GetExpensiveThinkTime(), Time(6000 + unit->GetExpensiveThinkFrac()));
}

// A leader and a straggler 300 m off his place (further than 1.5 x the 150 m radius of a
// soldier), each with a person; the think runs at each due time of the straggler (phase 0).
class AwayTest : public UnitThinkTest {
protected:
  void SetUp() override {
    UnitThinkTest::SetUp();
    leaderPerson = new Person();
    leaderPerson->GetInfo().rank = 3;
    leader = new AIUnit(leaderPerson.GetRef());
    leaderPerson->SetBrain(leader.GetRef());
    group->AddUnit(leader.GetRef());
    group->SelectLeader(leader.GetRef());
    group->GetMainSubgroup()->SelectLeader(nullptr);
    person->SetPosition(Vector3(300, 0, 0));
    unit->SetExpensiveThinkFrac(0);
    unit->SetExpensiveThinkTime(Time(0));
    start = Time(now.Ms() - now.Ms() % 1000 + 1);
  }
  void TearDown() override {
    group->RemoveUnit(leader.GetRef());
    UnitThinkTest::TearDown();
  }
  // The messages queued on the group's channel, as their types (names the test compares).
  std::string Messages() const {
    std::string text;
    RadioChannel& radio = group->GetRadio();
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      RadioMessage* m = radio.GetQueuedMessage(i);
      if (auto* back = dynamic_cast<RadioMessageReturnToFormation*>(m)) {
        text += back->GetSpeaker() == leader.GetRef() && back->GetReceiver() == unit.GetRef() ? "R" : "r?";
      } else if (auto* where = dynamic_cast<RadioMessageWhereAreYou*>(m)) {
        text += where->GetFrom() == unit.GetRef() && where->GetTo() == group.GetRef() ? "W" : "w?";
      }
    }
    return text;
  }
  // The straggler's think at each whole second from the start to `seconds`.
  void ThinkUntil(int seconds) {
    for (int s = thought; s <= seconds; s++) {
      now = start + static_cast<float>(s);
      unit->Think(0);
    }
    thought = seconds + 1;
  }

  Ref<Person> leaderPerson;
  Ref<AIUnit> leader;
  Time start;
  int thought = 0;
};

TEST_F(AwayTest, AStragglerWaitsFiveSecondsThenIsOrderedBackOnceAMinute) {
  ASSERT_EQ(group->GetMainSubgroup()->GetLeader(), leader.GetRef());
  ThinkUntil(0);
  EXPECT_TRUE(unit->WasAway());
  EXPECT_EQ(unit->GetNextAwayCheck(), start + 5.0f);
  ThinkUntil(5);
  EXPECT_EQ(Messages(), "") << "no radio within the first 5 s";
  ThinkUntil(6);
  EXPECT_EQ(Messages(), "R");
  ThinkUntil(66);
  EXPECT_EQ(Messages(), "R") << "then not for 60 s";
  ThinkUntil(67);
  EXPECT_EQ(Messages(), "RR");
  // Back in place: away again later waits 5 s anew.
  person->SetPosition(Vector3(0, 0, 0));
  ThinkUntil(68);
  EXPECT_FALSE(unit->WasAway());
  person->SetPosition(Vector3(300, 0, 0));
  ThinkUntil(73);
  EXPECT_EQ(Messages(), "RR");
}

// Led by the local player, the straggler asks where the group is, and every unit of the group
// waits 60 to 80 s; the local player's own unit never asks.
TEST_F(AwayTest, UnderAPlayerLeaderTheStragglerAsksWhereTheGroupIs) {
  leader->SetPlayer(true);
  ThinkUntil(6);
  EXPECT_EQ(Messages(), "W");
  for (AIUnit* u : {unit.GetRef(), leader.GetRef()}) {
    EXPECT_GE(u->GetNextAwayCheck(), now + 60.0f);
    EXPECT_LE(u->GetNextAwayCheck(), now + 80.0f);
  }
  ThinkUntil(100);
  EXPECT_EQ(Messages(), "WW");

  // Within 1.5 x the radius an AI leader's straggler asks too.
  leader->SetPlayer(false);
  person->SetPosition(Vector3(200, 0, 0));
  ThinkUntil(200);
  EXPECT_EQ(Messages().substr(0, 3), "WWW");
  unit->SetPlayer(true);
  const std::string before = Messages();
  ThinkUntil(400);
  EXPECT_EQ(Messages(), before) << "the player's unit";
}

// A person with goggles.
// An assigned target the group now knows less well than when it was assigned (its knowledge
// delay runs again) stays only while it is the target the unit may fire at or while the player
// leads; a known one stays until the unit cannot fire.
TEST_F(AwayTest, AnAssignedTargetKnownLessStaysForTheAllowedTargetOrAPlayerLeaderOnly) {
  person->SetPosition(Vector3(0, 0, 0));
  ai_test::TestVehicle* enemy = Vehicle(Type("Enemy"), Vector3(100, 0, 0), TEast);
  TargetNormal* target = group->GetTargets().Add(0, new TargetNormal(enemy));
  target->isKnown = true;
  group->SelectLeader(leader.GetRef());
  ASSERT_EQ(group->GetLeader(), leader.GetRef());
  struct Case {
    bool delayRunning, allowed, playerLeads, cannotFire, kept;
  };
  const Case cases[] = {
      {false, false, false, false, true},  {true, false, false, false, false}, {true, true, false, false, true},
      {true, false, true, false, true},    {false, false, false, true, false}, {false, true, true, true, false},
  };
  for (const Case& c : cases) {
    target->delay = c.delayRunning ? now + 10.0f : now - 1.0f;
    group->SetAssignedTarget(unit.GetRef(), target, 4, now + 100.0f);
    unit->SetTargetAssigned(target);
    unit->SetTargetEnableFire(c.allowed ? target : nullptr);
    leader->SetPlayer(c.playerLeads);
    person->SetUpsideDown(c.cannotFire);
    unit->SetExpensiveThinkTime(Time(0));
    unit->Think(0);
    EXPECT_EQ(unit->GetTargetAssigned() == target, c.kept)
        << c.delayRunning << c.allowed << c.playerLeads << c.cannotFire;
  }
  person->SetUpsideDown(false);
  leader->SetPlayer(false);
}

class GogglePerson : public Person {
public:
  bool CanUseNVGoggles() const override { return true; }
  void SetNVGogglesOn(bool on) override { goggles = on; }
  bool goggles = false;
};

class ScriptedLight : public AIUnitThinkFunctions {
public:
  void MainLight(float& n, float& d, float& a) const override {
    n = night;
    d = diffuse;
    a = ambient;
  }
  float night = 0, diffuse = 0, ambient = 0;
};

// The once-a-second pass puts goggles on once it is darker than the unit's threshold: the
// night factor, or a brighter moon's 1.02 - 3 x (diffuse + ambient) when that is smaller.
TEST_F(UnitThinkTest, GogglesGoOnWhenItIsDarkerThanTheUnitsThreshold) {
  Ref<GogglePerson> wearer(new GogglePerson());
  Ref<AIUnit> u(new AIUnit(wearer.GetRef()));
  wearer->SetBrain(u.GetRef());
  group->AddUnit(u.GetRef(), 15);
  ScriptedLight light;
  AIUnitThinkFunctions* previous = SetAIUnitThinkFunctions(&light);
  struct Case {
    float night, diffuse, ambient;
    int id;
    bool on;
  };
  // Threshold 0.5 + 0.02 id - 0.2 (general 1): 0.32 for id 1, 0.6 for id 15.
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 15, false},   // day
      {1.0f, 0.0f, 0.0f, 15, true},    // dark night
      {1.0f, 0.1f, 0.04f, 15, false},  // bright moon: 1.02 - 0.42 = 0.6, not above 0.6
      {1.0f, 0.1f, 0.04f, 1, true},    // the same moon: above 0.32
      {0.3f, 0.0f, 0.0f, 1, false},    // dusk
  };
  for (const Case& c : cases) {
    light.night = c.night, light.diffuse = c.diffuse, light.ambient = c.ambient;
    u->SetId(c.id);
    u->SetExpensiveThinkTime(Time(0));
    wearer->goggles = !c.on;
    u->Think(0);
    EXPECT_EQ(wearer->goggles, c.on) << "night " << c.night << " id " << c.id;
  }

  // At the pilot's seat of an aeroplane, on a dark night: its landing light keeps goggles off.
  Ref<AirplaneType> planeType(new AirplaneType("Plane"));
  planeType->retractableGear = true;
  Ref<AirplaneAuto> plane(new AirplaneAuto(planeType.GetRef(), nullptr, 1));
  plane->GetInDriver(wearer.GetRef(), false);
  ASSERT_EQ(u->GetVehicle(), plane.GetRef());
  light.night = 1.0f, light.diffuse = 0.0f, light.ambient = 0.0f;
  struct PlaneCase {
    const char* what;
    bool pilotLight, lightOnGear;
    float gearUp;
    bool on;
  };
  const PlaneCase planeCases[] = {
      {"the light off", false, false, 0.0f, true},
      {"the light on", true, false, 0.0f, false},
      {"the light on, the gear up, the light on the gear", true, true, 1.0f, true},
      {"the light on, the gear down, the light on the gear", true, true, 0.0f, false},
      {"the light on, the gear up, the light not on the gear", true, false, 1.0f, false},
  };
  for (const PlaneCase& c : planeCases) {
    plane->SetPilotLight(c.pilotLight);
    planeType->lightOnGear = c.lightOnGear;
    plane->PlaneState()->gearsUp = c.gearUp;
    u->SetExpensiveThinkTime(Time(0));
    wearer->goggles = !c.on;
    u->Think(0);
    EXPECT_EQ(wearer->goggles, c.on) << c.what;
  }
  plane->DropFromSeats(wearer.GetRef());
  SetAIUnitThinkFunctions(previous);
  u->SetId(15);
  group->RemoveUnit(u.GetRef());
}

// A unit that hears its partner's "withdrawn" message once the partner is more than 10 m away.
class TalkingUnit : public AIUnit {
public:
  using AIUnit::AIUnit;
  Ref<KBMessage> CreateKBMessage(const char* topic, const char* type) const override {
    Ref<KBMessage> m(new KBMessage());
    m->topic = topic;
    m->type = type;
    return m;
  }
  void KBReact(AIBrain* speaker, KBMessage* message) override {
    heard = std::string(message->topic.CStr()) + "/" + message->type.CStr();
    from = speaker;
  }
  std::string heard;
  AIBrain* from = nullptr;
};

TEST_F(UnitThinkTest, APartnerBeyondTenMetresEndsTheConversation) {
  Ref<Person> partnerPerson(new Person());
  Ref<TalkingUnit> partner(new TalkingUnit(partnerPerson.GetRef()));
  partnerPerson->SetBrain(partner.GetRef());
  Ref<Person> talkerPerson(new Person());
  Ref<TalkingUnit> talker(new TalkingUnit(talkerPerson.GetRef()));
  talkerPerson->SetBrain(talker.GetRef());
  group->AddUnit(talker.GetRef());
  talker->SetConversingWith(partner.GetRef());
  for (float distance : {10.0f, 10.5f}) {
    partnerPerson->SetPosition(Vector3(distance, 0, 0));
    talker->SetExpensiveThinkTime(Time(0));
    talker->Think(0);
    EXPECT_EQ(talker->GetConversingWith(), distance > 10.0f ? nullptr : partner.GetRef()) << distance;
  }
  EXPECT_EQ(talker->heard, "core/withdrawn");
  EXPECT_EQ(talker->from, partner.GetRef());
  group->RemoveUnit(talker.GetRef());
}

// Walking up to a standing subgroup leader on foot who faces the unit, within 5 m and 45
// degrees ahead, starts the "core"/"approached" conversation; each case breaks one condition.
TEST_F(UnitThinkTest, StandingBeforeAFacingLeaderStartsTheApproachedConversation) {
  Ref<Person> talkerPerson(new Person());
  Ref<TalkingUnit> talker(new TalkingUnit(talkerPerson.GetRef()));
  talkerPerson->SetBrain(talker.GetRef());
  group->AddUnit(talker.GetRef());
  // The other leader (whose knowledge base makes the message) leads his group's main subgroup.
  Ref<AIGroup> otherGroup(new AIGroup());
  center->AddGroup(otherGroup.GetRef());
  Ref<Person> leaderPerson(new Person());
  Ref<TalkingUnit> otherLeader(new TalkingUnit(leaderPerson.GetRef()));
  leaderPerson->SetBrain(otherLeader.GetRef());
  otherGroup->AddUnit(otherLeader.GetRef());
  otherGroup->SelectLeader(otherLeader.GetRef());
  Ref<Person> followerPerson(new Person());
  Ref<AIUnit> follower(new AIUnit(followerPerson.GetRef()));
  followerPerson->SetBrain(follower.GetRef());
  otherGroup->AddUnit(follower.GetRef());
  ASSERT_EQ(otherLeader->GetSubgroup()->GetLeader(), otherLeader.GetRef());

  Matrix3 facingBack;
  facingBack.SetRotationY(3.14159265f);
  Matrix3 facingAway;
  facingAway.SetRotationY(0.0f);
  struct Case {
    const char* what;
    Vector3 at;
    bool facing;
    Vector3 speed;
    bool byLeader;
    bool approached;
  };
  const Case cases[] = {
      {"facing leader 3 m ahead", Vector3(1, 0, 3), true, Vector3(0, 0, 0), true, true},
      {"5 m away", Vector3(0, 0, 5), true, Vector3(0, 0, 0), true, false},
      {"60 degrees to the side", Vector3(3, 0, 1.7f), true, Vector3(0, 0, 0), true, false},
      {"turned away", Vector3(1, 0, 3), false, Vector3(0, 0, 0), true, false},
      {"walking", Vector3(1, 0, 3), true, Vector3(0, 0, 0.3f), true, false},
      {"not a leader", Vector3(1, 0, 3), true, Vector3(0, 0, 0), false, false},
  };
  TargetNormal* seen = nullptr;
  for (const Case& c : cases) {
    Person* other = c.byLeader ? leaderPerson.GetRef() : followerPerson.GetRef();
    other->SetPosition(c.at);
    other->SetOrientation(c.facing ? facingBack : facingAway);
    // Each case sees the other person anew; the last sighting is gone.
    if (seen) seen->vanished = true;
    seen = group->GetTargets().Add(2, new TargetNormal(other));
    seen->isKnown = true;
    seen->delay = now - 1.0f;
    seen->position = c.at;
    seen->speed = c.speed;
    seen->posAccuracy = 1.0f;
    seen->lastSeen = now;
    talker->heard.clear();
    talker->from = nullptr;
    talker->SetExpensiveThinkTime(Time(0));
    talker->Think(0);
    EXPECT_EQ(talker->heard, c.approached ? "core/approached" : "") << c.what;
    EXPECT_EQ(talker->from, c.approached ? otherLeader.GetRef() : nullptr) << c.what;
  }
  otherGroup->RemoveUnit(follower.GetRef());
  otherGroup->RemoveUnit(otherLeader.GetRef());
  group->RemoveUnit(talker.GetRef());
}

// A type whose weapons reach 1000 m.
class RangedType : public EntityAIType {
public:
  using EntityAIType::EntityAIType;
  float GetMaxWeaponRange() const override { return 1000.0f; }
};

// The once-a-second pass finds the widest sector free of the threats that reach the unit.
TEST_F(UnitThinkTest, TheThreatGapIsTheWidestSectorBetweenThreatsThatReachTheUnit) {
  Ref<RangedType> ranged(new RangedType("ranged"));
  ranged->cost = 100.0f;
  Ref<RangedType> worthless(new RangedType("worthless"));
  worthless->cost = 0.0f;
  auto threat = [&](const Vector3& at, EntityAIType* type) { Known(at, TEast)->type = type; };
  auto think = [&]() {
    unit->SetExpensiveThinkTime(Time(0));
    unit->Think(0);
  };
  auto near = [](const Vector3& a, const Vector3& b) { return (a - b).Size() < 1e-4f; };
  think();
  EXPECT_TRUE(near(unit->GetThreatGapStart(), Vector3(0, 0, 0))) << "no threats";
  // Ahead, to the right and behind: the widest gap runs from behind round the left to ahead.
  threat(Vector3(0, 0, 100), ranged.GetRef());
  threat(Vector3(100, 0, 0), ranged.GetRef());
  threat(Vector3(0, 0, -100), ranged.GetRef());
  // Out of reach, and without a cost: neither counts.
  threat(Vector3(-1500, 0, 0), ranged.GetRef());
  threat(Vector3(-100, 0, 0), worthless.GetRef());
  think();
  EXPECT_TRUE(near(unit->GetThreatGapStart(), Vector3(0, 0, -1)));
  EXPECT_TRUE(near(unit->GetThreatGapEnd(), Vector3(0, 0, 1)));
}

// A machine that counts its updates, finishes or holds the unit exclusively as told.
class CountingFSM : public test_support::StepFSM {
public:
  CountingFSM(int& updates, bool finish, bool exclusive)
      : StepFSM([&updates, finish] {
          updates++;
          return finish;
        }),
        exclusive_(exclusive) {}
  bool IsExclusive(int) const override { return exclusive_; }

private:
  bool exclusive_;
};

// The behaviour machines of a step: a reaction runs before the conversation, an exclusive one
// keeps the formation machine still, and the FSM switch stops the reaction and the formation
// machine (neither updated nor deleted) while the conversation runs.
TEST_F(UnitThinkTest, ReactionBeforeConversationAndExclusiveMachinesHoldTheFormation) {
  struct Case {
    const char* name;
    bool reaction, reactionFinishes, reactionExclusive;
    bool conversation, conversationFinishes, conversationExclusive;
    bool fsmOff;
    int reactionUpdates, conversationUpdates, formationUpdates;
    bool reactionKept, conversationKept;
  };
  const Case cases[] = {
      {"reaction holds", true, false, true, true, false, false, false, 1, 0, 0, true, true},
      {"reaction shares", true, false, false, true, false, false, false, 1, 0, 1, true, true},
      {"reaction ends", true, true, true, true, false, true, false, 1, 0, 1, false, true},
      {"conversation holds", false, false, false, true, false, true, false, 0, 1, 0, false, true},
      {"conversation ends", false, false, false, true, true, true, false, 0, 1, 1, false, false},
      {"FSM switched off", true, false, true, true, false, false, true, 0, 1, 0, true, true},
  };
  for (const Case& c : cases) {
    int reaction = 0, conversation = 0, formation = 0;
    unit->SetReactionFSM(c.reaction ? new CountingFSM(reaction, c.reactionFinishes, c.reactionExclusive) : nullptr);
    unit->SetConversationFSM(
        c.conversation ? new CountingFSM(conversation, c.conversationFinishes, c.conversationExclusive) : nullptr);
    unit->SetFormationFSM(new CountingFSM(formation, false, false));
    unit->SetConversationCount(1);
    unit->SetDisabledAI(c.fsmOff ? AIUnit::kDisabledAIFSM : 0);
    unit->Think(0);
    EXPECT_EQ(reaction, c.reactionUpdates) << c.name;
    EXPECT_EQ(conversation, c.conversationUpdates) << c.name;
    EXPECT_EQ(formation, c.formationUpdates) << c.name;
    EXPECT_EQ(unit->GetReactionFSM() != nullptr, c.reactionKept) << c.name;
    EXPECT_EQ(unit->GetConversationFSM() != nullptr, c.conversationKept) << c.name;
    EXPECT_EQ(unit->GetConversationCount(), c.conversationKept || !c.conversation ? 1 : 0) << c.name;
  }
  unit->SetReactionFSM(nullptr);
  unit->SetConversationFSM(nullptr);
  unit->SetFormationFSM(nullptr);
}

// A player's unit runs no machines; a planning mode outside 0 .. 5 is reported.
TEST_F(UnitThinkTest, PlayersRunNoMachinesAndABadPlanningModeIsReported) {
  int formation = 0;
  unit->SetFormationFSM(new CountingFSM(formation, false, false));
  unit->SetAnyPlayer(true);
  unit->Think(0);
  EXPECT_EQ(formation, 0);
  unit->SetAnyPlayer(false);
  test_support::RecordingFrameFunctions log;
  unit->SetPlanningMode(6);
  EXPECT_FALSE(unit->Think(0));
  EXPECT_EQ(formation, 1);
  EXPECT_TRUE(log.AnyContains("Planning mode"));
  unit->SetFormationFSM(nullptr);
}

// An AI driver stopped for boarding units keeps the vehicle waiting until their time is up;
// then the vehicle lets them go, and their get-in orders are withdrawn.
TEST_F(UnitThinkTest, AStoppedDriverEndsTheVehiclesWaitForBoardingUnitsWhenItsTimeIsUp) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  Ref<Transport> truck(new Transport(type.GetRef()));
  truck->GetInDriver(person.GetRef(), false);
  unit->SetPlanningState(AIBrain::kPlanStopped);
  Ref<Person> walker(new Person());
  Ref<AIUnit> boarder(new AIUnit(walker.GetRef()));
  walker->SetBrain(boarder.GetRef());
  group->AddUnit(boarder.GetRef());
  boarder->OrderGetIn(true);
  now = Time(10000);
  truck->UnitStartsGetIn(boarder.GetRef(), now);
  ASSERT_EQ(truck->GettingInCount(), 1);
  const Time deadline = truck->getinTime;
  ASSERT_GT(deadline, now);

  now = deadline;
  group->Think(0.007f, now.Ms());
  EXPECT_EQ(truck->GettingInCount(), 1) << "the wait is not over yet";
  now = deadline + 1.0f;
  group->Think(0.007f, now.Ms());
  EXPECT_EQ(truck->GettingInCount(), 0);
  EXPECT_FALSE(boarder->IsGetInOrdered());
  EXPECT_FALSE(boarder->IsGetInAllowed());
  group->RemoveUnit(boarder.GetRef());
  truck->GetOutDriver(Matrix4P(), false, false);
}

// A stopped soldier on foot waits for nobody: his unit's think lets him go on (WAIT). A stopped
// driver waits while a unit boarding his truck still has time.
TEST_F(UnitThinkTest, AStoppedSoldierOnFootGoesOnAndAStoppedDriverWaitsForWhoBoards) {
  unit->SetPlanningState(AIBrain::kPlanStopped);
  group->Think(0.007f, now.Ms());
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanWait) << "on foot";

  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  Ref<Transport> truck(new Transport(type.GetRef()));
  truck->GetInDriver(person.GetRef(), false);
  unit->SetPlanningState(AIBrain::kPlanStopped);
  Ref<Person> walker(new Person());
  Ref<AIUnit> boarder(new AIUnit(walker.GetRef()));
  walker->SetBrain(boarder.GetRef());
  group->AddUnit(boarder.GetRef());
  boarder->OrderGetIn(true);
  truck->UnitStartsGetIn(boarder.GetRef(), now);
  group->Think(0.007f, now.Ms());
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanStopped) << "driving";
  group->RemoveUnit(boarder.GetRef());
  truck->GetOutDriver(Matrix4P(), false, false);
}

// The passengers of a vehicle nobody drives, and those whose units another machine thinks for,
// are let out by the vehicle's own step where it is local, not by their units' thinks: each
// think returns false and lets nobody out; the vehicle's step lets one out, the next 2 s on.
TEST_F(UnitThinkTest, ADriverlessTrucksPassengersLeaveByTheTrucksOwnStepAlsoWhenTheirUnitsAreRemote) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  Ref<Transport> truck(new Transport(type.GetRef()));
  std::vector<Ref<Person>> passengers;
  std::vector<Ref<AIUnit>> units;
  for (int seat = 0; seat < 2; seat++) {
    Ref<Person> passenger(new Person());
    Ref<AIUnit> u(new AIUnit(passenger.GetRef()));
    passenger->SetBrain(u.GetRef());
    group->AddUnit(u.GetRef());
    truck->GetInCargo(passenger.GetRef(), false, seat);
    passenger->SetPosition(truck->Position());
    truck->AddGetOutUnit(u.GetRef());
    passengers.push_back(passenger);
    units.push_back(u);
  }
  passengers[1]->SetLocal(false);  // the second one's unit is thought for elsewhere
  ASSERT_TRUE(truck->IsLocal());
  ASSERT_EQ(truck->DriverBrain(), nullptr);
  auto seated = [&](int i) { return truck->FindCargoSeat(passengers[i].GetRef()) >= 0; };
  for (const Ref<AIUnit>& u : units) EXPECT_FALSE(u->Think(0));
  truck->Entity::SimulateAI(0.05f, 0);
  EXPECT_TRUE(seated(0) && seated(1)) << "the thinks let nobody out";
  truck->getoutTime = now;
  truck->SimulateTransport(0.05f, 0, now);
  truck->Entity::SimulateAI(0.05f, 0);
  EXPECT_FALSE(seated(0)) << "the first passenger (local unit) is out";
  EXPECT_TRUE(seated(1));
  now = now + 1.0f;
  truck->SimulateTransport(0.05f, 0, now);
  truck->Entity::SimulateAI(0.05f, 0);
  EXPECT_TRUE(seated(1)) << "not before 2 s";
  now = now + 1.0f;
  truck->SimulateTransport(0.05f, 0, now);
  truck->Entity::SimulateAI(0.05f, 0);
  EXPECT_FALSE(seated(1)) << "the remote unit's passenger is out";
  for (const Ref<AIUnit>& u : units) group->RemoveUnit(u.GetRef());
}

// A player's own condition is reported to his group by the once-a-second pass only while the
// difficulty's "AutoSpot" is on: his critical health 5 s after it began.
TEST_F(UnitThinkTest, APlayersConditionIsReportedOnlyWithAutoSpot) {
  Ref<Person> otherPerson(new Person());
  Ref<AIUnit> other(new AIUnit(otherPerson.GetRef()));
  otherPerson->SetBrain(other.GetRef());
  group->AddUnit(other.GetRef());  // two units: answers go out on the radio
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel;
  GDifficultySettings.levels.assign(1, DifficultyLevel());
  GDifficultySettings.currentLevel = 0;
  unit->SetPlayer(true);
  person->SetDamage(0.6f);
  auto answers = [&]() {
    int count = 0;
    RadioChannel& radio = group->GetRadio();
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      if (dynamic_cast<RadioMessageUnitAnswer*>(radio.GetQueuedMessage(i))) count++;
    }
    return count;
  };
  const Time start = now;
  for (const bool autoSpot : {false, true}) {
    GDifficultySettings.levels[0].flagBytes[DTAutoSpot] = autoSpot;
    for (const float at : {0.0f, 6.0f}) {
      now = start + at;
      unit->SetExpensiveThinkTime(Time(0));
      unit->Think(0);
    }
    EXPECT_EQ(answers(), autoSpot ? 1 : 0) << "AutoSpot " << autoSpot;
  }
  unit->SetPlayer(false);
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
  group->RemoveUnit(other.GetRef());
}

TEST(UnitThinkValues, GoggleThresholdsRiseWithTheUnitNumberWithinTheirBounds) {
  struct Case {
    int id;
    float general;
    float threshold;
  };
  const Case cases[] = {
      {1, 0.5f, 0.42f}, {2, 0.5f, 0.44f}, {10, 0.5f, 0.6f},
      {1, 1.0f, 0.32f}, {0, 1.0f, 0.3f},  {30, 0.0f, 0.7f},
  };
  for (const Case& c : cases) EXPECT_NEAR(NVGogglesThreshold(c.id, c.general), c.threshold, 1e-5f) << c.id;
}

// The think's watch step sweeps an idle unit's head: with seed & 15 = 0 it looks 1.5 to the
// right per unit ahead at 0 s, 1.5 to the left at 10 s and to the right again at 20 s; with
// the AUTOTARGET bit it looks ahead, and while it watches a position the sweep leaves it.
TEST_F(UnitThinkTest, TheIdleHeadSweepsToTheSeedsSidesOverTwentySecondsThroughTheThink) {
  int id = 0;
  for (; id < 16 && ((13 * id + 3 * center->GetSide() + 211 * unit->GetId()) & 15) != 0; id++) {
  }
  group->SetId(id);
  ASSERT_EQ(unit->GetUnitSeed() & 15, 0);
  const float sides[] = {1.5f, -1.5f, 1.5f};
  for (int i = 0; i < 3; i++) {
    now = Time(i * 10000);
    unit->Think(0);
    const Vector3& head = unit->GetWatchDirectionHead();
    EXPECT_NEAR(head.Size(), 1.0f, 1e-4f);
    EXPECT_NEAR(head.x / head.z, sides[i], 1e-3f) << "at " << i * 10 << " s";
  }
  unit->SetDisabledAI(AIUnit::kDisabledAIAutoTarget);
  now = Time(30000);
  unit->Think(0);
  EXPECT_LT((unit->GetWatchDirectionHead() - Vector3(0, 0, 1)).Size(), 1e-4f);
  unit->SetDisabledAI(0);
  unit->SetWatchPosition(Vector3(0, 0, 50), false);
  now = Time(40000);
  unit->Think(0);
  EXPECT_LT((unit->GetWatchDirectionHead() - Vector3(0, 0, 1)).Size(), 1e-4f) << "no sweep while watching";
}

Vector3 UnitVector(const Vector3& v) { return v * (1.0f / v.Size()); }

float AngleBetween(const Vector3& a, const Vector3& b) {
  return std::acos(std::clamp(a.DotProduct(b) / (a.Size() * b.Size()), -1.0f, 1.0f));
}

// Each watch mode turns the body and the head of a unit on foot (at the origin, facing +z)
// its own way through the think's watch step.
TEST_F(UnitThinkTest, EachWatchModeTurnsTheBodyAndTheHeadItsOwnWay) {
  AISubgroup* subgroup = unit->GetSubgroup();
  subgroup->SetFormationDirection(Vector3(1, 0, 0));
  const Vector3 eye = person->EyePosition();
  auto near = [](const Vector3& a, const Vector3& b) { return (a - b).Size() < 1e-4f; };

  // Reset: both along the formation.
  unit->ResetWatchDirection();
  EXPECT_TRUE(near(unit->GetWatchDirectionBody(), Vector3(1, 0, 0)));
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), Vector3(1, 0, 0)));

  // DIR keeps the given direction and drops the assigned target.
  TargetNormal* enemy = Known(Vector3(0, 0, 400), TEast);
  unit->SetTargetAssigned(enemy);
  const Vector3 given = UnitVector(Vector3(-1, 0, 1));
  unit->WatchDirection(given);
  EXPECT_EQ(unit->GetTargetAssigned(), nullptr);
  unit->Think(0);
  EXPECT_EQ(unit->GetWatchMode(), WMDir);
  EXPECT_TRUE(near(unit->GetWatchDirectionBody(), given));
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), given));

  // POS: both from the eye toward the position.
  const Vector3 spot(30, 0, 40);
  const Vector3 toSpot = UnitVector(spot - eye);
  unit->SetWatchPosition(spot, false);
  unit->Think(0);
  EXPECT_TRUE(near(unit->GetWatchDirectionBody(), toSpot));
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), toSpot));
  // POS-GLANCE: the head alone; without a watch target the body keeps to the formation.
  unit->SetWatchPosition(spot, true);
  unit->Think(0);
  EXPECT_TRUE(near(unit->GetWatchDirectionBody(), Vector3(1, 0, 0)));
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), toSpot));
  EXPECT_TRUE(near(unit->GetGlancePosition(), spot));

  // TGT: both toward the target; TGT-GLANCE: the head toward the glance target, the body
  // toward the watch target.
  TargetNormal* friendAhead = Known(Vector3(-10, 0, 40), TWest);
  unit->SetWatchTarget(enemy, false);
  unit->Think(0);
  const Vector3 toEnemy = UnitVector(Vector3(0, 0, 400) - eye);
  EXPECT_TRUE(near(unit->GetWatchDirectionBody(), toEnemy));
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), toEnemy));
  unit->SetWatchTarget(friendAhead, true);
  unit->Think(0);
  EXPECT_TRUE(near(unit->GetWatchDirectionBody(), toEnemy));
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), UnitVector(Vector3(-10, 0, 40) - eye)));

  // A watch target that died is let go: the mode stays TGT, and the unit looks at what it
  // chooses (the living friend: priority 40 at 41 m beats the default 20 at 50 m).
  unit->ResetWatch();
  unit->SetWatchTarget(enemy, false);
  enemy->GetObject()->SetDamage(1.0f);
  unit->Think(0);
  EXPECT_EQ(unit->GetWatchTarget(), nullptr);
  EXPECT_EQ(unit->GetWatchMode(), WMTgt);
  EXPECT_EQ(unit->GetLookTarget(), friendAhead);
  EXPECT_TRUE(near(unit->GetWatchDirectionHead(), UnitVector(Vector3(-10, 0, 40) - eye)));
}

// AROUND turns the head at 0.20943952 rad/s; a soldier on foot turns his body only once the
// head is 60 degrees or more away from it.
TEST_F(UnitThinkTest, LookingAroundTurnsTheHeadAndTheBodyFollowsPastSixtyDegrees) {
  now = Time(100000);
  unit->WatchAround();
  EXPECT_EQ(unit->GetWatchMode(), WMAround);
  const Vector3 start(0, 0, 1);
  struct Step {
    int ms;
    bool bodyFollows;
  };
  for (const Step step : {Step{2000, false}, Step{4000, false}, Step{6000, true}}) {
    now = Time(100000 + step.ms);
    unit->Think(0);
    const Vector3& head = unit->GetWatchDirectionHead();
    EXPECT_NEAR(head.y, 0.0f, 1e-6f);
    EXPECT_NEAR(AngleBetween(head, start), step.ms * 0.001f * 0.20943952f, 1e-3f) << step.ms;
    EXPECT_EQ(AngleBetween(unit->GetWatchDirectionBody(), head) < 1e-3f, step.bodyFollows) << step.ms;
  }
}

// With nothing ordered the unit glances at the known target of the best priority per metre:
// an enemy 200 m ahead before a friend 20 m ahead; nothing known, it sweeps idly.
TEST_F(UnitThinkTest, WithNothingOrderedTheUnitLooksAtTheTargetWorthALook) {
  const Vector3 eye = person->EyePosition();
  center->SetFriendship(TEast, 0.0f);
  EXPECT_EQ(unit->ChooseLookTarget(nullptr), nullptr) << "nothing known";
  TargetNormal* close = Known(Vector3(0, 0, 20), TWest);
  TargetNormal* enemy = Known(Vector3(0, 0, 200), TEast);
  // Friend: 1 x 20 per 20 m; enemy: 51 x 200 per 200 m; the default: 20 per 50 m.
  EXPECT_FLOAT_EQ(unit->LookPriority(*close), 20.0f);
  EXPECT_FLOAT_EQ(unit->LookPriority(*enemy), 51.0f * 200.0f);
  unit->Think(0);
  EXPECT_EQ(unit->GetLookTarget(), enemy);
  EXPECT_LT((unit->GetWatchDirectionHead() - UnitVector(Vector3(0, 0, 200) - eye)).Size(), 1e-4f);
  // With AUTOTARGET nothing is chosen: the head looks along the vehicle.
  unit->SetDisabledAI(AIUnit::kDisabledAIAutoTarget);
  unit->Think(0);
  EXPECT_LT((unit->GetWatchDirectionHead() - Vector3(0, 0, 1)).Size(), 1e-4f);
  unit->SetDisabledAI(0);
  (void)close;
}

// The head direction is saved as "watchDirectionHead" and read back.
TEST_F(UnitThinkTest, TheHeadDirectionIsSavedAndLoaded) {
  unit->WatchDirection(Vector3(0.6f, 0.0f, 0.8f));
  ParamArchiveSave save(6);
  ASSERT_EQ(unit->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("watchDirectionHead[]={0.6"), std::string::npos) << text;
  Ref<Person> other(new Person());
  Ref<AIUnit> loaded(new AIUnit(other.GetRef()));
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(loaded->Serialize(load), LSOK);
  EXPECT_LT((loaded->GetWatchDirectionHead() - Vector3(0.6f, 0.0f, 0.8f)).Size(), 1e-5f);
}

// The soldier's head reads the unit's head direction through the services the world installs;
// a unit out of a subgroup, or a player's, keeps the plain watch direction.
TEST_F(UnitThinkTest, TheSoldiersHeadReadsTheUnitsHeadDirectionThroughItsServices) {
  const std::unique_ptr<SoldierAIServices> services = MakeUnitSoldierServices();
  unit->WatchDirection(Vector3(0.6f, 0.0f, 0.8f));
  EXPECT_LT((services->WatchDirectionHead(*unit) - Vector3(0.6f, 0.0f, 0.8f)).Size(), 1e-6f);
  unit->SetPlayer(true);
  EXPECT_EQ(services->WatchDirectionHead(*unit), services->WatchDirection(*unit));
  unit->SetPlayer(false);
  AISubgroup* subgroup = unit->GetSubgroup();
  unit->SetSubgroup(nullptr);
  EXPECT_EQ(services->WatchDirectionHead(*unit), Vector3(0, 0, 0));
  unit->SetSubgroup(subgroup);
}

TEST(UnitThinkValues, IdleHeadSweepFollowsTheSeedsPhaseOverTwentySeconds) {
  EXPECT_NEAR(IdleHeadSweepSide(0, 0), 1.5f, 1e-4f);
  EXPECT_NEAR(IdleHeadSweepSide(16, 10000), -1.5f, 1e-4f);  // only the low four bits count
  EXPECT_NEAR(IdleHeadSweepSide(0, 19999), 1.5f, 1e-3f);
  EXPECT_NEAR(IdleHeadSweepSide(0, 20000), 1.5f, 1e-4f);
  EXPECT_NEAR(IdleHeadSweepSide(15, 0), 1.5f, 1e-4f);
  EXPECT_NEAR(IdleHeadSweepSide(15, 19999), 7.5f, 1e-3f);
}

}  // namespace
