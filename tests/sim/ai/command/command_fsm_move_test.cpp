// The machines of the commands that move or hold a subgroup, run through the subgroup's
// command machine as the subgroup think runs them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// Builds small AI groups, gives one command at a time to the main subgroup and steps its command
// machine by hand, then checks answers, wanted position, speed mode and watch targets. Nothing
// advances by itself: a test moves the clock through now and reports a finished plan by setting
// kPlanOK on the leader. Soldiers must exist before a command is given, since the first one added
// becomes the leader. The dismissal tests draw from a seeded generator, and the watch tests reuse
// this fixture with target knowledge refreshed before each step.
class MovementCommandTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    NewGroup();
    // Installs the fixture's own seeded generator, so drawn walks and watches repeat from run to
    // run. The call returns the previous generator, which TearDown must put back because this one
    // dies with the fixture.
    savedRandom_ = SetDismissRandom(&random);
  }
  // A fresh group of the centre, for each case of a table.
  void NewGroup() {
    // Replacing the reference redirects Soldier, Main and Give to the new group, so each table row
    // starts without the units or commands of the row before.
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  void TearDown() override {
    SetDismissRandom(savedRandom_);
    AITest::TearDown();
  }
  // The unit joins the group before it can be chosen as leader, and only the first soldier of a
  // group is chosen, both for the group and for its main subgroup. Later soldiers are plain
  // members, so the order of calls in a test decides who leads.
  AIUnit* Soldier(const Vector3& at) {
    Ref<Person> person(new Person(Type("soldier")));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    // Holds a reference to the person beyond this function, whose local one ends on return.
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return unit.GetRef();
  }
  // Seats the unit in a vehicle standing where the unit stands.
  void Seat(AIUnit* unit) {
    // The vehicle is created at the unit's own position, so distances in a test read the same from
    // either. Both the seat flag and the link to the vehicle are set.
    ai_test::TestVehicle* vehicle = Vehicle(Type("car"), unit->GetPerson()->Position(), TWest);
    unit->GetPerson()->SetInVehicle(1);
    unit->GetPerson()->SetInVehicleLink(vehicle);
  }
  AISubgroup* Main() { return group->GetMainSubgroup(); }
  void Give(CommandMessage type, const Vector3& to, Time time = Time()) {
    Command c;
    c.message = type;
    c.destination = to;
    c.time = time;
    c.context = CCAuto;
    Main()->ReceiveCommand(c);
  }
  // Runs the machine until it holds no command (true) or the steps are spent.
  bool RunUntilDone(int steps) {
    // The command is checked before each step, so steps is an upper limit: an empty machine
    // returns true without running, and one that finishes on its last permitted step still counts
    // as done.
    for (int i = 0; i < steps && Main()->HasCommand(); i++) Main()->RunCommands();
    return !Main()->HasCommand();
  }
  // Reads the machine of the last command held, at index Size() - 1, so a command must be present.
  std::string StateName() { return Main()->GetFSM(Main()->Size() - 1)->GetStateName(); }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  RandomGenerator random{12345u};

private:
  RandomGenerator* savedRandom_ = nullptr;
};

TEST_F(MovementCommandTest, APlayerLedMoveSucceedsOnTheGroundPlaneWithinTheSeatRadius) {
  // The rows bracket the two radii: on foot 2.4 m succeeds and 3 m does not, seated 9 m succeeds
  // and 11 m does not. The first row's 40 m of height would defeat a distance taken in three
  // dimensions. A lastAnswer of -1 means the command must still be held after four steps.
  struct Case {
    const char* name;
    bool inVehicle;
    Vector3 destination;
    int lastAnswer;
  } cases[] = {
      {"on foot, 2.4 m away and 40 m above", false, Vector3(2.4f, 40.0f, 0.0f), AICommandCompleted},
      {"on foot, 3 m away", false, Vector3(3.0f, 0.0f, 0.0f), -1},
      {"in a vehicle, 9 m away", true, Vector3(0.0f, 0.0f, 9.0f), AICommandCompleted},
      {"in a vehicle, 11 m away", true, Vector3(0.0f, 0.0f, 11.0f), -1},
  };
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    leader->SetPlayer(true);
    if (c.inVehicle) Seat(leader);
    Give(CmdMove, c.destination);
    EXPECT_EQ(RunUntilDone(4), c.lastAnswer == AICommandCompleted) << c.name;
    EXPECT_EQ(Main()->GoPlannedCount(), 0) << c.name << ": a player is given no way";
  }
}

TEST_F(MovementCommandTest, AnAIMoveFarAwayOrdersEveryUnitInAndArrivesWithItsPlan) {
  // The two distances lie on either side of the limit for boarding: at 250 each unit gets one
  // order to get in, at 150 none.
  struct Case {
    float distance;
    int getInOrders;
  } cases[] = {{250.0f, 1}, {150.0f, 0}};
  for (const Case& c : cases) {
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    AIUnit* other = Soldier(Vector3(5, 0, 0));
    Give(CmdMove, Vector3(0, 80, c.distance));
    Main()->RunCommands();
    Main()->RunCommands();
    EXPECT_EQ(leader->GetInOrders(), c.getInOrders) << c.distance;
    EXPECT_EQ(other->GetInOrders(), c.getInOrders) << c.distance;
    EXPECT_EQ(Main()->GetWantedPosition().z, c.distance);
    EXPECT_TRUE(Main()->HasCommand());
    // Stands in for the path planner reporting success. The units never actually move, so the
    // command can end only because the plan is done, and the state must then be back at kPlanWait.
    leader->SetPlanningState(AIBrain::kPlanOK);
    EXPECT_TRUE(RunUntilDone(2)) << "the plan done is arrival";
    EXPECT_EQ(leader->GetPlanningState(), AIBrain::kPlanWait);
  }
}

TEST_F(MovementCommandTest, WaitEndsAtItsTimeSupportFailsWithoutOneExpectAndStopHold) {
  Soldier(Vector3(0, 0, 0));
  Give(CmdWait, Vector3(), now + 10.0f);
  EXPECT_FALSE(RunUntilDone(5));
  EXPECT_EQ(StateName(), "Wait");
  // The end time is exclusive: with the clock exactly 10 past the start the wait still holds, and
  // a further 0.001 ends it.
  now = now + 10.0f;
  EXPECT_FALSE(RunUntilDone(5)) << "not yet past";
  now = now + 0.001f;
  EXPECT_TRUE(RunUntilDone(2));

  // Time::kMin marks a wait with no end, so even a jump of 1000 leaves it running. It has to be
  // cleared by hand before the next command is given.
  Give(CmdWait, Vector3(), Time(Time::kMin));
  now = now + 1000.0f;
  EXPECT_FALSE(RunUntilDone(5)) << "a WAIT without time never ends";
  Main()->ClearAllCommands();

  // Earlier commands may have answered already, so the count is taken here and the failure must
  // add exactly one.
  const int answers = Main()->AnswerCount();
  Give(CmdSupport, Vector3(), Time(Time::kMin));
  EXPECT_TRUE(RunUntilDone(3));
  EXPECT_EQ(Main()->AnswerCount(), answers + 1);
  EXPECT_EQ(Main()->LastAnswer(), AICommandFailed);

  for (CommandMessage holds : {CmdExpect, CmdStop, CmdHide}) {
    Give(holds, Vector3(0, 0, 30));
    EXPECT_FALSE(RunUntilDone(6)) << holds;
    Main()->ClearAllCommands();
  }
}

TEST_F(MovementCommandTest, DismissIdlesUntilAUnitGoesToCombatAndEndsAtOnceWithARider) {
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  AIUnit* other = Soldier(Vector3(5, 0, 0));
  Give(CmdDismiss, Vector3(500, 0, 500));
  EXPECT_EQ(Main()->GetSpeedMode(), 1) << "dismissed units walk";
  // Thirty rounds of 5 cover 150 units of time. Reporting the plan as done in every round lets one
  // walk finish and another be drawn.
  for (int i = 0; i < 30; i++) {
    Main()->RunCommands();
    leader->SetPlanningState(AIBrain::kPlanOK);
    now = now + 5.0f;
  }
  EXPECT_TRUE(Main()->HasCommand()) << "idling goes on";
  EXPECT_GT(Main()->GoPlannedCount(), 0) << "some walks were drawn";
  // A point drawn up to 150 m away on both x and z lies at most 150 * 1.4142 = 212.1 m off, and
  // the factor is rounded up to leave the corner inside. The commanded destination is about 707 m
  // away, so walking there would fail.
  EXPECT_LT(Main()->GetWantedPosition().DistanceXZ(Vector3(0, 0, 0)), 150.0f * 1.4143f)
      << "walks stay around where the leader stood";
  // The unit that enters combat is not the leader, which shows that any member can end the
  // dismissal.
  other->SetCombatMode(AIBrain::kCombatCombat);
  EXPECT_TRUE(RunUntilDone(3));
  EXPECT_EQ(Main()->GetSpeedMode(), 2);

  // Combat is switched off first, so that only the seat can end the second dismissal.
  other->SetCombatMode(AIBrain::kCombatSafe);
  Seat(other);
  Give(CmdDismiss, Vector3());
  EXPECT_TRUE(RunUntilDone(2)) << "a unit in a vehicle ends it";
}

// HIDE sends an AI subgroup 5 m back against the command's direction from where its leader
// stands, at a precision of at least 50 m.
TEST_F(MovementCommandTest, HideGoesFiveMetresBackWithAPrecisionOfAtLeastFifty) {
  struct Case {
    float precision;
    float planned;
  };
  // The planned precision is the larger of the command's own and 50: 0 is raised to 50, 50 stays,
  // and 80 is kept.
  for (const Case& c : {Case{0.0f, 50.0f}, Case{50.0f, 50.0f}, Case{80.0f, 80.0f}}) {
    SCOPED_TRACE(c.precision);
    NewGroup();
    Soldier(Vector3(100, 0, 40));
    // Built by hand because Give sets neither a direction nor a precision.
    Command hide;
    hide.message = CmdHide;
    hide.direction = Vector3(0, 0, 1);
    hide.precision = c.precision;
    hide.context = CCAuto;
    Main()->ReceiveCommand(hide);
    for (int i = 0; i < 3 && Main()->GoPlannedCount() == 0; i++) Main()->RunCommands();
    ASSERT_GT(Main()->GoPlannedCount(), 0);
    // The leader stands at z = 40 and the direction is +z, so 5 m back gives z = 35 with x
    // unchanged.
    EXPECT_EQ(Main()->GetWantedPosition(), Vector3(100, 0, 35));
    EXPECT_FLOAT_EQ(Main()->GetWantedPrecision(), c.planned);
  }
}

// JOIN brings a subgroup's units into the subgroup it names, the main one when it names none;
// given to the main subgroup it does nothing.
TEST_F(MovementCommandTest, JoinBringsTheSubgroupIntoTheNamedOneOrTheMainOne) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "the main subgroup");
    NewGroup();
    AIUnit* leader = Soldier(Vector3(0, 0, 0));
    AIUnit* first = Soldier(Vector3(10, 0, 0));
    AIUnit* second = Soldier(Vector3(20, 0, 0));
    // The local references keep both subgroups alive through the checks, even after joining takes
    // the last unit out of one. Each is added to the group before it receives its unit and its
    // leader.
    Ref<AISubgroup> away(new AISubgroup());
    group->AddSubgroup(away.GetRef());
    away->AddUnit(first);
    away->SelectLeader(first);
    Ref<AISubgroup> target(new AISubgroup());
    group->AddSubgroup(target.GetRef());
    target->AddUnit(second);
    target->SelectLeader(second);
    Command join;
    join.message = CmdJoin;
    join.context = CCAuto;
    if (named) join.join = target.GetRef();
    away->ReceiveCommand(join);
    // Stops as soon as the unit has changed subgroup, so an emptied subgroup is not stepped
    // further.
    for (int i = 0; i < 8 && first->GetSubgroup() == away.GetRef(); i++) away->RunCommands();
    AISubgroup* into = named ? target.GetRef() : Main();
    EXPECT_EQ(first->GetSubgroup(), into);
    EXPECT_EQ(leader->GetSubgroup(), Main());
    EXPECT_EQ(second->GetSubgroup(), target.GetRef());

    // The same command goes to the main subgroup. In the named round it still carries the target,
    // yet the leader must stay where he is.
    Main()->ReceiveCommand(join);
    for (int i = 0; i < 4 && Main()->HasCommand(); i++) Main()->RunCommands();
    EXPECT_EQ(leader->GetSubgroup(), Main()) << "the main subgroup joins no one";
  }
}

// A dismissed AI subgroup's walks go to a place its leader's vehicle can stand on: every drawn
// point is handed to the free-place search, and the walk goes where that search put it.
class FixedPlace : public CommandVehicleServices {
public:
  // Records the point it was asked about and answers with one fixed place, whatever the input, so
  // a walk to (7, 3, 9) can only come from this answer. The method is const, hence the mutable
  // list.
  Vector3 PlaceFor(const AIBrain&, const Vector3& point) const override {
    asked.push_back(point);
    return Vector3(7, 3, 9);
  }
  mutable std::vector<Vector3> asked;
};

TEST_F(MovementCommandTest, DismissedWalksGoWhereTheLeadersVehicleCanStand) {
  FixedPlace places;
  // The installed object is a local of this test, so the previous services are put back at the
  // end.
  CommandVehicleServices* previous = SetCommandVehicleServices(&places);
  AIUnit* leader = Soldier(Vector3(0, 0, 0));
  Soldier(Vector3(5, 0, 0));
  Give(CmdDismiss, Vector3(500, 0, 500));
  int walks = 0;
  for (int i = 0; i < 30; i++) {
    const size_t asked = places.asked.size();
    const int planned = Main()->GoPlannedCount();
    Main()->RunCommands();
    leader->SetPlanningState(AIBrain::kPlanOK);
    now = now + 5.0f;
    // Only a round in which both counts grew is checked: a place was asked for and a walk was
    // planned from it. Other rounds are idle steps.
    if (places.asked.size() == asked || Main()->GoPlannedCount() == planned) continue;
    walks++;
    EXPECT_EQ(Main()->GetWantedPosition(), Vector3(7, 3, 9));
    EXPECT_LT(places.asked.back().DistanceXZ(Vector3(0, 0, 0)), 150.0f * 1.4143f) << "around where the leader stood";
  }
  EXPECT_GT(walks, 0) << "some walks were drawn";
  SetCommandVehicleServices(previous);
}

}  // namespace

namespace {

// Resting, a dismissed unit now and then keeps his eyes on another unit of the subgroup whom
// the group knows, never on himself; when the rest ends every watch is dropped. A unit alone
// has nobody to watch.
class DismissWatchTest : public MovementCommandTest {
protected:
  // Looks for an existing entry first, so repeated calls refresh it rather than add a second. The
  // delay is set in the past and the sighting to the present, which keeps the knowledge current as
  // the clock moves.
  void KnowEveryone() {
    for (int i = 0; i < Main()->UnitSlotCount(); i++) {
      AIUnit* unit = Main()->GetUnit(i);
      auto* person = dynamic_cast<EntityAI*>(unit->GetPerson());
      TargetNormal* known = group->GetTargets().Find(person);
      if (!known) known = group->GetTargets().Add(0, new TargetNormal(person));
      known->isKnown = true;
      known->delay = now - 1.0f;
      known->lastSeen = now;
    }
  }
  // Knowledge is refreshed before the machine runs, because the run is where a unit to watch is
  // picked. The clock moves last, so the run sees sightings made at its own time.
  void Step(AIUnit* leader) {
    KnowEveryone();
    Main()->RunCommands();
    leader->SetPlanningState(AIBrain::kPlanOK);
    now = now + 5.0f;
  }
};

TEST_F(DismissWatchTest, RestingUnitsWatchEachOtherUntilTheRestEnds) {
  for (const int count : {3, 1}) {
    NewGroup();
    std::vector<AIUnit*> units;
    for (int i = 0; i < count; i++) units.push_back(Soldier(Vector3(3.0f * i, 0, 0)));
    Give(CmdDismiss, Vector3(0, 0, 0));
    // watches adds up watching units over all resting steps, and watched remembers that the
    // present rest had any. With one and then two watchers, watches is 3; the first step outside
    // the rest counts one reset and clears the flag, so later steps are not counted again.
    int watches = 0;
    int resets = 0;
    bool watched = false;
    for (int step = 0; step < 400 && Main()->HasCommand(); step++) {
      Step(units[0]);
      const bool resting = StateName() == "Relax";
      int now_watching = 0;
      for (AIUnit* unit : units) {
        if (unit->GetWatchMode() != WMTgt) continue;
        now_watching++;
        ASSERT_NE(unit->GetWatchTarget(), nullptr);
        EXPECT_NE(unit->GetWatchTarget()->GetObject(), unit->GetPerson()) << "nobody watches himself";
      }
      if (resting) {
        watches += now_watching;
        watched = watched || now_watching > 0;
      } else if (watched) {
        EXPECT_EQ(now_watching, 0) << "the rest ended: " << StateName();
        for (AIUnit* unit : units) EXPECT_EQ(unit->GetWatchTarget(), nullptr);
        resets++;
        watched = false;
      }
    }
    if (count == 1) {
      EXPECT_EQ(watches, 0) << "alone, nobody to watch";
    } else {
      // Without these two checks the loop could pass with no watch ever having begun or been
      // dropped.
      EXPECT_GT(watches, 0);
      EXPECT_GT(resets, 0);
    }
    Main()->ClearAllCommands();
  }
}

}  // namespace
