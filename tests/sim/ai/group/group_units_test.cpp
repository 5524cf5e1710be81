/*
 * Checks how a group, its subgroups and its centre keep their books on units: slots and ids,
 * leaders, vehicles, reports, formation places and formation speed. A shared fixture builds a
 * centre with one empty group, and a helper makes units linked to persons of a chosen rank and
 * experience. The tests then drive the group through its public calls and read the result back
 * from the group, the subgroup and the unit, since membership is recorded on all three. A second
 * fixture adds persons of a given type, whose size and speed feed the formation calculations.
 * Misuse is checked through recorded log lines together with state that must stay unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

// Units with persons of a rank and experience, in a group of a WEST centre.
class GroupUnitsTest : public AITest {
protected:
  // The base fixture is set up first. The group joins the centre before any test adds units,
  // because leader election, mission results and formation shapes are all reached through the
  // centre.
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }

  // Person and unit point at each other, and both go into the fixture's arrays, so the raw pointer
  // returned here stays valid for the whole test even after the unit has left its group. The unit
  // joins no group yet; the test decides when and with which id.
  AIUnit* Unit(int rank = 0, float experience = 0.0f) {
    Ref<Person> person(new Person());
    person->GetInfo().rank = rank;
    person->GetInfo().experience = experience;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    // The position in this array is the unit's number in Slots(), so units must be appended in the
    // order they are made.
    units_.Add(Ref<AIBrain>(unit.GetRef()));
    return unit.GetRef();
  }

  // The slots as unit numbers in the order the units were made (0 for an empty slot).
  std::string Slots() const {
    std::string text;
    for (int i = 0; i < group->UnitSlotCount(); i++) {
      const AIBrain* u = group->GetUnit(i);
      // Stays 0 for an empty slot and equally for a unit that did not come from Unit(). The text
      // has one digit per slot only while a test makes fewer than ten units.
      int n = 0;
      for (int k = 0; k < units_.Size(); k++) {
        if (units_[k].GetRef() == u) n = k + 1;
      }
      text += std::to_string(n);
    }
    return text;
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;

private:
  RefArray<Entity> persons_;
  RefArray<AIBrain> units_;
};

TEST_F(GroupUnitsTest, SlotsFollowIdsAndRequestedIds) {
  AIUnit* a = Unit();
  AIUnit* b = Unit();
  AIUnit* c = Unit();
  AIUnit* d = Unit();
  // The return value is the slot index, which is one less than the unit's id: the first unit gets
  // id 1 in slot 0.
  EXPECT_EQ(group->AddUnit(a), 0);
  EXPECT_EQ(group->AddUnit(b, 3), 2);  // grows to three; slot 1 stays empty
  EXPECT_EQ(Slots(), "102");
  EXPECT_EQ(group->UnitsCount(), 2);
  EXPECT_EQ(group->GetUnit(1), nullptr);
  // The slots run from 0 to 2 here, so 3 and -1 test both ends of the range; they read as null
  // just like the empty slot 1.
  EXPECT_EQ(group->GetUnit(3), nullptr);
  EXPECT_EQ(group->GetUnit(-1), nullptr);
  EXPECT_EQ(group->AddUnit(c), 1);  // the next unit without id takes the gap
  EXPECT_EQ(Slots(), "132");
  EXPECT_EQ(c->GetId(), 2);

  // Requesting an occupied id moves the occupant, with its reports, to the first empty slot.
  group->ReceiveUnitAnswer(a, AIFuelCritical);
  // All three slots are full at this point ("132"), so the first empty one is a new fourth slot: a
  // moves from id 1 to id 4, d takes slot 0, and the text becomes "4321".
  EXPECT_EQ(group->AddUnit(d, 1), 0);
  EXPECT_EQ(Slots(), "4321");
  EXPECT_EQ(a->GetId(), 4);
  // The report belongs to the unit and not to the slot. If it stayed behind in slot 0, d would
  // inherit a's critical fuel and a would read as normal.
  EXPECT_EQ(group->GetFuelState(a), AIGroup::kReportCritical);
  EXPECT_EQ(group->GetFuelState(d), AIGroup::kReportNormal);

  // Every unit joined the main subgroup.
  EXPECT_EQ(group->GetMainSubgroup()->NUnits(), 4);
  EXPECT_EQ(d->GetSubgroup(), group->GetMainSubgroup());
}

TEST_F(GroupUnitsTest, MembershipErrorsLeaveTheGroupAsItWas) {
  test_support::RecordingFrameFunctions log;
  AIUnit* a = Unit();
  AIUnit* stranger = Unit();
  group->AddUnit(a);
  // An id set beforehand is taken as a claim to a slot. Id 1 means slot 0, which a holds, so the
  // unit is refused with -1 and must not be left pointing at the group.
  stranger->SetId(1);  // names a slot another unit holds
  EXPECT_EQ(group->AddUnit(stranger), -1);
  EXPECT_TRUE(log.AnyContains("Unit ID mismatch"));
  EXPECT_EQ(group->UnitsCount(), 1);
  EXPECT_EQ(stranger->GetGroup(), nullptr);

  // Two different refusals follow: id 7 gives index 6, past the only slot, while id 1 gives a
  // valid index whose slot holds somebody else. In the second case a must keep its place, although
  // the index matches.
  stranger->SetId(7);
  group->RemoveUnit(stranger);
  EXPECT_TRUE(log.AnyContains("Unit index 6 out of range"));
  stranger->SetId(1);
  group->RemoveUnit(stranger);
  EXPECT_TRUE(log.AnyContains("Wrong unit index 0 (unit is not in the slot)"));
  EXPECT_EQ(group->GetUnit(0), a);
}

// Each row isolates one step of the ordering: consciousness outweighs rank, rank outweighs
// experience, and experience must be strictly higher to displace an earlier unit. That is why the
// second of three equal-ranked units wins over the third, which has the same 30.
TEST_F(GroupUnitsTest, BestLeaderIsConsciousThenRankThenExperience) {
  struct Candidate {
    int rank;
    float experience;
    int life;
  };
  struct Case {
    const char* what;
    std::vector<Candidate> units;
    int best;  // index, -1 for none
  };
  const Case cases[] = {
      {"higher rank", {{1, 0, 0}, {3, 0, 0}, {2, 50, 0}}, 1},
      {"equal rank: strictly more experience", {{2, 10, 0}, {2, 30, 0}, {2, 30, 0}}, 1},
      {"conscious before unconscious", {{5, 0, AIBrain::kLifeUnconscious}, {1, 0, 0}}, 1},
      {"unconscious first, then a conscious one", {{1, 0, 0}, {5, 0, AIBrain::kLifeUnconscious}}, 0},
      {"a dead unit does not displace an able one", {{0, 0, 0}, {5, 0, AIBrain::kLifeDead}}, 0},
  };
  for (const Case& c : cases) {
    // A fresh group for each row keeps candidates of earlier rows out of the choice.
    Ref<AIGroup> g(new AIGroup());
    std::vector<AIBrain*> made;
    for (const Candidate& k : c.units) {
      AIUnit* u = Unit(k.rank, k.experience);
      u->SetLifeState(k.life);
      g->AddUnit(u);
      made.push_back(u);
    }
    EXPECT_EQ(g->FindBestLeader(nullptr), c.best < 0 ? nullptr : made[c.best]) << c.what;
    // The argument names a unit to pass over, as is needed when the leader is about to leave. It
    // must not be returned even where it would otherwise win, as in the fourth row.
    EXPECT_NE(g->FindBestLeader(made[0]), made[0]) << c.what;
  }
  // The fixture's own group never received a unit in this test, so there is nobody to choose.
  EXPECT_EQ(group->FindBestLeader(nullptr), nullptr);
}

TEST_F(GroupUnitsTest, RemovingTheLeaderElectsAnotherAndTheLastLeavesNone) {
  AIUnit* sergeant = Unit(2);
  AIUnit* private1 = Unit(0);
  AIUnit* corporal = Unit(1);
  group->AddUnit(sergeant);
  group->AddUnit(private1);
  group->AddUnit(corporal);
  // An ASSERT, because the removals below only say something about re-election if a leader was
  // elected first.
  ASSERT_TRUE(center->SelectLeader(*group));
  EXPECT_EQ(group->GetLeader(), sergeant);
  // The subgroup elects the group leader as its own.
  EXPECT_EQ(group->GetMainSubgroup()->GetLeader(), sergeant);

  // The private joined before the corporal, so the corporal's election shows that rank 1 beats
  // rank 0 and not that the next slot is taken. Group and subgroup must both replace their leader.
  group->RemoveUnit(sergeant);
  EXPECT_EQ(group->GetLeader(), corporal);
  EXPECT_EQ(group->GetMainSubgroup()->GetLeader(), corporal);
  EXPECT_EQ(sergeant->GetSubgroup(), nullptr);
  group->RemoveUnit(corporal);
  group->RemoveUnit(private1);
  EXPECT_EQ(group->GetLeader(), nullptr);
  EXPECT_EQ(group->GetMainSubgroup()->GetLeader(), nullptr);

  // Only then does the group leave its centre.
  ASSERT_EQ(center->GroupCount(), 1);
  group->DestroyObject();
  EXPECT_EQ(center->GroupCount(), 0);
  EXPECT_EQ(group->GetCenter(), nullptr);
}

// Counterpart of the end of the previous test: a single unit is enough to make DestroyObject leave
// the group in its centre.
TEST_F(GroupUnitsTest, AGroupWithUnitsIsNotDestroyed) {
  group->AddUnit(Unit());
  group->DestroyObject();
  EXPECT_EQ(center->GroupCount(), 1);
}

TEST_F(GroupUnitsTest, VehiclesStaySortedByCostEqualCostsFirst) {
  EntityAIType* cheap = Type("cheap");
  cheap->cost = 10;
  EntityAIType* dear = Type("dear");
  dear->cost = 100;
  auto* truck = Vehicle(cheap, Vector3(0, 0, 0), TWest);
  auto* tank = Vehicle(dear, Vector3(0, 0, 0), TWest);
  auto* jeep = Vehicle(cheap, Vector3(0, 0, 0), TWest);
  // A new vehicle goes before the listed ones of equal or lower cost. Truck (10) is alone, tank
  // (100) goes before it, and jeep (10) goes behind the tank but ahead of the truck, giving tank,
  // jeep, truck. Adding the truck again changes neither the count nor its place.
  group->AddVehicle(truck);
  group->AddVehicle(tank);
  group->AddVehicle(jeep);
  group->AddVehicle(truck);  // already listed
  ASSERT_EQ(group->VehicleCount(), 3);
  EXPECT_EQ(group->GetVehicle(0), tank);
  EXPECT_EQ(group->GetVehicle(1), jeep);
  EXPECT_EQ(group->GetVehicle(2), truck);
  group->RemoveVehicle(jeep);
  ASSERT_EQ(group->VehicleCount(), 2);
  EXPECT_EQ(group->GetVehicle(1), truck);
}

// GetProblem gives one number for the most pressing critical state: 1 health, 2 damage, 3
// ammunition, 4 fuel, 0 for none. The reports come in rising urgency, so each new one must hide
// the one before it.
TEST_F(GroupUnitsTest, ReportsAndProblems) {
  AIUnit* u = Unit();
  AIUnit* outsider = Unit();
  group->AddUnit(u);
  group->ReceiveUnitAnswer(u, AIFuelCritical);
  EXPECT_EQ(group->GetProblem(u), 4);
  // A later report replaces the recorded state even when it is milder, and a merely low state is
  // not a problem, so the number drops from 4 to 0.
  group->ReceiveUnitAnswer(u, AIFuelLow);  // lowers the recorded state
  EXPECT_EQ(group->GetFuelState(u), AIGroup::kReportLow);
  EXPECT_EQ(group->GetProblem(u), 0);
  group->ReceiveUnitAnswer(u, AIAmmoCritical);
  EXPECT_EQ(group->GetProblem(u), 3);
  group->ReceiveUnitAnswer(u, AIDammageCritical);
  EXPECT_EQ(group->GetProblem(u), 2);
  group->ReceiveUnitAnswer(u, AIHealthCritical);
  EXPECT_EQ(group->GetProblem(u), 1);
  group->ReceiveUnitAnswer(u, AIReportPosition);  // not a state
  EXPECT_EQ(group->GetProblem(u), 1);

  // The earliest time wins, so a repeated request cannot push a pending report further away.
  group->SetReportTime(u, Time(5000));
  group->SetReportTime(u, Time(9000));  // later: kept
  EXPECT_EQ(group->GetReportTime(u), Time(5000));
  // Clearing drops health and damage but keeps ammunition and fuel: the problem goes from 1 to 3,
  // not to 0. The report time returns to Time::kMax, which stands for no report due.
  group->ClearReports(u);
  EXPECT_EQ(group->GetProblem(u), 3);  // ammunition stays critical
  EXPECT_EQ(group->GetFuelState(u), AIGroup::kReportLow);
  EXPECT_EQ(group->GetReportTime(u), Time(Time::kMax));
  group->SetDown(u, true);
  group->SetReportTime(u, Time(1000));  // a unit down gets no report time
  EXPECT_EQ(group->GetReportTime(u), Time(Time::kMax));

  // A unit outside the group has no slot to record in; its answer is dropped and its problem reads
  // as 0.
  group->ReceiveUnitAnswer(outsider, AIHealthCritical);  // not of this group
  EXPECT_EQ(group->GetProblem(outsider), 0);
}

TEST_F(GroupUnitsTest, MissionResultsGiveTheLeaderExperience) {
  // The table is shared by the whole process, so it is copied here and put back at the end;
  // otherwise later tests would run with these values.
  const ExperienceTable saved = GExperienceTable();
  GExperienceTable().missionCompleted = 200;
  GExperienceTable().missionFailed = -50;
  AIUnit* leader = Unit(1, 100);
  group->AddUnit(leader);
  group->SelectLeader(leader);
  // The rows build on each other, so their order matters: 100 + 200 = 300, + 200 = 500, - 50 =
  // 450, - 50 = 400. The last answer concerns a command and not a mission, so 400 stays.
  const struct {
    int answer;
    float experience;
  } cases[] = {{512, 300}, {514, 500}, {513, 450}, {515, 400}, {AICommandCompleted, 400}};
  for (const auto& c : cases) {
    group->SendAnswer(c.answer);
    EXPECT_FLOAT_EQ(leader->GetExperience(), c.experience) << c.answer;
  }
  Ref<AIGroup> alone(new AIGroup());  // without a centre nothing happens
  AIUnit* other = Unit(0, 0);
  alone->AddUnit(other);
  alone->SelectLeader(other);
  alone->SendAnswer(512);
  EXPECT_FLOAT_EQ(other->GetExperience(), 0);
  GExperienceTable() = saved;
}

// A new leader gives the group his courage; a new subgroup starts in the main subgroup's
// formation, facing and moving its way.
TEST_F(GroupUnitsTest, ANewLeaderSetsTheCourageAndANewSubgroupTakesTheMainOnesFormation) {
  AIUnit* a = Unit();
  AIUnit* b = Unit();
  group->AddUnit(a);
  group->AddUnit(b);
  a->SetAbility(6, 0.3f);
  b->SetAbility(6, 0.8f);
  // Courage is taken from the leader's ability 6 at each selection: 0.3 with a, then 0.8 with b.
  // The abilities therefore have to be set before the leader is selected.
  group->SelectLeader(a);
  EXPECT_FLOAT_EQ(group->GetCourage(), 0.3f);
  group->SelectLeader(b);
  EXPECT_FLOAT_EQ(group->GetCourage(), 0.8f);

  AISubgroup& main = *group->GetMainSubgroup();
  // The values are set on the main subgroup before the new one is added, because AddSubgroup is
  // the moment at which they are taken over.
  main.SetFormation(FormLine);
  main.SetFormationDirection(Vector3(1, 0, 0));
  main.SetMoveDirection(Vector3(0, 0, -1));
  Ref<AISubgroup> split(new AISubgroup());
  group->AddSubgroup(split.GetRef());
  EXPECT_EQ(split->GetFormation(), FormLine);
  EXPECT_FLOAT_EQ(split->GetFormationDirection().x, 1);
  EXPECT_FLOAT_EQ(split->GetMoveDirection().z, -1);
  split->RemoveFromGroup();
}

// AssertValid both checks and repairs: a call that finds something wrong returns false, logs it
// and mends what it can, so the next call can return true. A missing group leader is only reported
// and has to be selected by the caller.
TEST_F(GroupUnitsTest, AssertValidEmptiesWrongIdSlotsOnly) {
  test_support::RecordingFrameFunctions log;
  AIUnit* a = Unit();
  AIUnit* b = Unit();
  group->AddUnit(a);
  group->AddUnit(b);
  group->SetNetworkId(NetworkId{2, 31});
  EXPECT_FALSE(group->AssertValid());
  EXPECT_TRUE(log.AnyContains(" - no leader"));
  EXPECT_TRUE(log.AnyContains(") - network ID 2:31"));
  group->SelectLeader(a);
  EXPECT_TRUE(group->AssertValid());

  // b sits in slot 1 and should therefore have id 2. The wrong id costs b its slot, while a in
  // slot 0 is untouched.
  b->SetId(5);
  EXPECT_FALSE(group->AssertValid());
  EXPECT_TRUE(log.AnyContains(" - wrong unit ID - should be 2"));
  EXPECT_EQ(group->GetUnit(1), nullptr);
  EXPECT_EQ(group->GetUnit(0), a);
  EXPECT_TRUE(group->AssertValid());

  // Every subgroup is checked: one that names another group, and a subgroup that lost its
  // leader, which elects one again.
  Ref<AIGroup> other(new AIGroup());
  Ref<AISubgroup> split(new AISubgroup());
  group->AddSubgroup(split.GetRef());
  split->SetGroup(other.GetRef());
  EXPECT_FALSE(group->AssertValid());
  EXPECT_TRUE(log.AnyContains(" - subgroup from another group"));
  split->SetGroup(group.GetRef());
  split->RemoveFromGroup();
  AISubgroup& main = *group->GetMainSubgroup();
  // Only the subgroup loses its leader; the group still has a. The call returns false because of
  // what it found, although a is already elected again when it returns.
  main.SetLeader(nullptr);
  EXPECT_FALSE(group->AssertValid());
  EXPECT_TRUE(log.AnyContains("Subgroup " + std::string(group->GetDebugName().CStr()) + ":<No leader> (0x"));
  EXPECT_EQ(main.GetLeader(), a);
  EXPECT_TRUE(group->AssertValid());
}

TEST_F(GroupUnitsTest, SubgroupElectsByRankThenStrictlyHigherExperience) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> units;  // rank, experience
    int leader;
  };
  const Case cases[] = {
      {"higher rank", {{0, 90}, {2, 0}, {1, 50}}, 1},
      {"equal rank, more experience", {{1, 10}, {1, 20}}, 1},
      {"a tie keeps the earlier unit", {{1, 20}, {1, 20}}, 0},
      {"rank 0 is taken on experience", {{0, -5}}, 0},
  };
  for (const Case& c : cases) {
    Ref<AIGroup> g(new AIGroup());
    std::vector<AIUnit*> made;
    for (const auto& [rank, experience] : c.units) {
      made.push_back(Unit(rank, experience));
      g->AddUnit(made.back());
    }
    AISubgroup& s = *g->GetMainSubgroup();
    // Null means that no unit is preferred, so the election rests on rank and experience alone.
    // The last row shows that a sole unit is elected even with experience below zero.
    s.SelectLeader(nullptr);
    EXPECT_EQ(s.GetLeader(), made[c.leader]) << c.what;
  }
}

TEST_F(GroupUnitsTest, SubgroupPrefersCommandersAndTheGroupLeader) {
  AIUnit* captain = Unit(3);
  AIUnit* rider = Unit(5);
  AIUnit* private1 = Unit(0);
  group->AddUnit(captain);
  group->AddUnit(rider);
  group->AddUnit(private1);
  // He rides in a vehicle someone else commands: no candidate.
  ai_test::TestVehicle* ride = Vehicle(Type("truck"), Vector3(0, 0, 0), TWest);
  rider->GetPerson()->SetInVehicle(1);
  rider->GetPerson()->SetInVehicleLink(ride);
  AISubgroup& s = *group->GetMainSubgroup();
  // The rider is refused although he is named as the preferred unit and has the highest rank (5
  // against 3), because he does not command the vehicle he sits in.
  s.SelectLeader(rider);
  EXPECT_EQ(s.GetLeader(), captain);
  // The private has the lowest rank of the three, so only his being group leader can explain his
  // election.
  group->SetLeader(private1);  // the group leader on foot leads his subgroup
  s.SelectLeader(nullptr);
  EXPECT_EQ(s.GetLeader(), private1);
  // Takes the rider out of the vehicle again, undoing the link set by hand above.
  rider->GetPerson()->SetInVehicle(0);
  rider->GetPerson()->SetInVehicleLink(nullptr);
}

TEST_F(GroupUnitsTest, SubgroupRefusesUnitsOfAnotherGroup) {
  test_support::RecordingFrameFunctions log;
  Ref<AIGroup> other(new AIGroup());
  center->AddGroup(other.GetRef());
  AIUnit* u = Unit();
  other->AddUnit(u);
  // The refusal must leave both sides alone: the unit stays in its own group's main subgroup and
  // is not counted in the other one as well.
  group->GetMainSubgroup()->AddUnit(u);
  EXPECT_TRUE(log.AnyContains("Adds unit from another group"));
  EXPECT_EQ(u->GetSubgroup(), other->GetMainSubgroup());
  EXPECT_EQ(group->GetMainSubgroup()->NUnits(), 0);
}

// A command that ends (here failed from outside) joins its subgroup to the one it names, once
// the machine has returned; the main subgroup never joins another.
TEST_F(GroupUnitsTest, AnEndedCommandJoinsItsSubgroupToTheOneItNames) {
  AIUnit* a = Unit(1);
  AIUnit* b = Unit(4);
  group->AddUnit(a);
  group->AddUnit(b);
  AISubgroup* main = group->GetMainSubgroup();
  Ref<AISubgroup> split(new AISubgroup());
  group->AddSubgroup(split.GetRef());
  split->AddUnit(b);
  Command toMain;
  toMain.message = CmdMove;
  toMain.context = CCAuto;
  toMain.join = main;
  // A copy that differs only in the subgroup it names, so the different outcomes below come from
  // who joins whom and not from the command.
  Command toSplit = toMain;
  toSplit.join = split.GetRef();

  // The main subgroup's command names the split one and then fails. Nothing may move: the split
  // subgroup still has just b.
  main->ReceiveCommand(toSplit);
  main->FailCommand();
  EXPECT_EQ(split->NUnits(), 1);
  split->ReceiveCommand(toMain);
  // Makes sure the command was queued; without it FailCommand would have nothing to end, and the
  // join below would not be tested.
  ASSERT_EQ(split->Size(), 1);
  split->FailCommand();
  EXPECT_EQ(main->NUnits(), 2);
  EXPECT_EQ(b->GetSubgroup(), main);
  // The joined subgroup ends with no command, no group and no units. The test's own Ref keeps the
  // object alive, so it can still be inspected after the group has let go of it.
  EXPECT_EQ(split->Size(), 0);
  EXPECT_EQ(split->GetGroup(), nullptr);
  EXPECT_EQ(group->SubgroupCount(), 1);
}

TEST_F(GroupUnitsTest, SubgroupsJoinIntoTheMainOneAndDissolveIntoIt) {
  test_support::RecordingFrameFunctions log;
  AIUnit* a = Unit(1);
  AIUnit* b = Unit(4);
  AIUnit* c = Unit(2);
  group->AddUnit(a);
  group->AddUnit(b);
  group->AddUnit(c);
  AISubgroup* main = group->GetMainSubgroup();
  Ref<AISubgroup> split(new AISubgroup());
  group->AddSubgroup(split.GetRef());
  // Adding a unit to another subgroup of the same group moves it: the main one goes from three
  // units to one.
  split->AddUnit(b);
  split->AddUnit(c);
  ASSERT_EQ(group->SubgroupCount(), 2);
  EXPECT_EQ(group->GetSubgroup(1), split.GetRef());
  EXPECT_EQ(group->GetSubgroup(2), nullptr);
  EXPECT_EQ(group->GetSubgroup(-1), nullptr);
  EXPECT_EQ(main->NUnits(), 1);
  EXPECT_EQ(b->GetSubgroup(), split.GetRef());

  // Joins that only log.
  Ref<AIGroup> other(new AIGroup());
  // Another group's subgroup, itself and null are each refused with a message of their own, and
  // the two units stay where they are.
  split->JoinTo(other->GetMainSubgroup());
  split->JoinTo(split.GetRef());
  split->JoinTo(nullptr);
  EXPECT_TRUE(log.AnyContains("Join to another group"));
  EXPECT_TRUE(log.AnyContains("Join with themselves."));
  EXPECT_TRUE(log.AnyContains("Join to empty subgroup."));
  EXPECT_EQ(split->NUnits(), 2);

  // The main subgroup never dissolves; asked to give, it receives instead.
  main->DestroyObject();
  EXPECT_EQ(group->SubgroupCount(), 2);
  EXPECT_EQ(group->GetMainSubgroup(), main);
  EXPECT_EQ(main->GetGroup(), group.GetRef());
  EXPECT_EQ(main->NUnits(), 1);
  EXPECT_EQ(a->GetSubgroup(), main);
  // The main subgroup is passed as the one to give up its units, but the roles are swapped: it
  // ends with 1 + 2 = 3 units, and b, of rank 4, becomes its leader in place of a.
  AISubgroup::JoinSubgroups(main, split.GetRef());
  EXPECT_EQ(main->NUnits(), 3);
  EXPECT_EQ(main->GetLeader(), b);
  EXPECT_EQ(split->NUnits(), 0);
  EXPECT_EQ(split->GetGroup(), nullptr);
  EXPECT_EQ(group->SubgroupCount(), 1);

  // A dissolved subgroup hands its units to the main one.
  Ref<AISubgroup> second(new AISubgroup());
  group->AddSubgroup(second.GetRef());
  second->AddUnit(a);
  second->DestroyObject();
  EXPECT_EQ(a->GetSubgroup(), main);
  EXPECT_EQ(main->NUnits(), 3);
  EXPECT_EQ(group->SubgroupCount(), 1);
}

// Formation keeping: places from the side's formation table and the formation's speed.
class FormationKeepingTest : public GroupUnitsTest {
protected:
  // Unit() makes a person without a type, so he is replaced here by one of the given type, which
  // carries the size and top speed the formation code reads. Both directions of the link must be
  // renewed, and kept_ holds the new person for the length of the test.
  AIUnit* Soldier(EntityAIType* type) {
    AIUnit* u = Unit();
    Ref<Person> person(new Person(type));
    person->SetBrain(u);
    u->SetPerson(person.GetRef());
    kept_.Add(Ref<Entity>(person.GetRef()));
    return u;
  }

private:
  RefArray<Entity> kept_;
};

// A subgroup with one vehicle whose type has a primary gunner points that vehicle ahead (angle
// 0); a vehicle without one does not count and keeps its place's watch angle, though its
// driver's seat carries weapons.
TEST_F(FormationKeepingTest, OnlyAVehicleTypeWithAPrimaryGunnerFacesAhead) {
  // A place names the slot it is measured from (-1 for none), its steps sideways and ahead, and a
  // watch angle. Both places get 0.5 so that an angle of 0 can only come from the rule for the
  // gunner's vehicle.
  FormationShape shape;
  shape.fixed.Add(FormationPlace{-1, 0, 0, 0, 0.5f, true});
  shape.fixed.Add(FormationPlace{0, 1, 0, -1, 0.5f, true});
  center->SetFormation(2, shape);
  RefArray<Entity> vehicles;
  // Builds a vehicle with its driver as the only crew. Type flag and turret agree on whether there
  // is a primary gunner, so the two vehicles differ in nothing else.
  auto crewIn = [&](bool primary) {
    Ref<TransportType> type(new TransportType("tank"));
    type->turretTypes = {Ref<TurretType>(new TurretType(primary))};
    type->hasPrimaryGunner = primary;
    Ref<Transport> vehicle(new Transport(type.GetRef()));
    vehicles.Add(Ref<Entity>(vehicle.GetRef()));
    AIUnit* crew = Soldier(Type("man"));
    crew->GetPerson()->SetInVehicle(1);
    crew->GetPerson()->SetInVehicleLink(vehicle.GetRef());
    vehicle->SetDriver(crew->GetPerson());
    group->AddUnit(crew);
    return crew;
  };
  AIUnit* tank = crewIn(true);
  AIUnit* truck = crewIn(false);
  // If the driver counted as a soldier on foot, the expectation for the truck below would hold
  // without testing the vehicle rule at all.
  ASSERT_FALSE(truck->IsFreeSoldier());
  group->GetMainSubgroup()->UpdateFormationPositions();
  EXPECT_FLOAT_EQ(tank->GetFormationAngle(), 0.0f);
  EXPECT_FLOAT_EQ(truck->GetFormationAngle(), 0.5f);
}

// The formation waits for a living soldier left behind, not for a dead one nor for a crewman
// riding in a vehicle he does not command.
TEST_F(FormationKeepingTest, OnlyUnitsKeepingAPlaceHoldTheFormationBack) {
  EntityAIType* man = Type("man");
  man->maxSpeed = 36;  // 10 m/s
  struct Case {
    const char* what;
    bool dead, riding;
    bool waitedFor;
  };
  const Case cases[] = {
      {"a soldier 50 m behind", false, false, true},
      {"a dead one", true, false, false},
      {"a passenger", false, true, false},
  };
  for (const Case& c : cases) {
    Ref<AIGroup> g(new AIGroup());
    center->AddGroup(g.GetRef());
    AIUnit* leader = Soldier(man);
    AIUnit* behind = Soldier(man);
    g->AddUnit(leader);
    g->AddUnit(behind);
    AISubgroup& s = *g->GetMainSubgroup();
    s.SelectLeader(leader);
    ASSERT_EQ(s.GetLeader(), leader) << c.what;
    // The leader stays at the origin, so this puts the other unit 50 m behind him, where the
    // default facing makes it a straggler.
    behind->GetPerson()->SetPosition(Vector3(0, 0, -50));
    if (c.dead) behind->SetLifeState(AIBrain::kLifeDead);
    Ref<TransportType> carType(new TransportType("car"));
    Ref<Transport> car(new Transport(carType.GetRef()));
    if (c.riding) {
      car->SetPosition(Vector3(0, 0, -50));
      behind->GetPerson()->SetInVehicle(1);
      behind->GetPerson()->SetInVehicleLink(car.GetRef());
    }
    s.UpdateFormationCoef(false);
    if (c.waitedFor) {
      // 0.1 is the lowest value of the coefficient: the formation all but stops for a straggler.
      // When nobody is waited for, it may go above 1.
      EXPECT_FLOAT_EQ(s.GetFormationCoef(), 0.1f) << c.what;
    } else {
      EXPECT_GT(s.GetFormationCoef(), 1.0f) << c.what;
    }
    // The car is destroyed at the end of this pass while the person lives on in the fixture, so
    // the link has to be cleared first. The group is emptied and taken from the centre for the
    // next row.
    behind->GetPerson()->SetInVehicle(0);
    behind->GetPerson()->SetInVehicleLink(nullptr);
    g->RemoveUnit(behind);
    g->RemoveUnit(leader);
    center->RemoveGroup(g.GetRef());
  }
}

// A reference past the slots, also the one just past the last (the slot count), reads as the
// origin with a unit's size, and is reported once.
TEST_F(FormationKeepingTest, PlacesFollowTheirReferencesAndAReferencePastTheSlotsIsTheOrigin) {
  EntityAIType* man = Type("man");
  man->formationX = 4;
  man->formationZ = 6;
  AIUnit* a = Soldier(man);
  AIUnit* b = Soldier(man);
  AIUnit* c = Soldier(man);
  group->AddUnit(a);
  group->AddUnit(b);
  group->AddUnit(c);
  const int slots = group->UnitSlotCount();
  ASSERT_EQ(slots, 3);
  // With three slots the valid references are 0 to 2. The value 3 catches a bound that is off by
  // one, and 9 one that is clearly outside.
  for (const int past : {9, slots}) {
    // Created anew for each pass, so the count at the end covers only this pass's report.
    test_support::RecordingFrameFunctions log;
    FormationShape shape;
    shape.fixed.Add(FormationPlace{-1, 0, 0, 0, 0.5f, true});
    shape.fixed.Add(FormationPlace{0, 1, 0, -1, 1.0f, true});   // 4 m right, 6 m behind place 0
    shape.fixed.Add(FormationPlace{past, 1, 0, 0, 0.0f, true});  // names no slot
    center->SetFormation(2, shape);
    AISubgroup& s = *group->GetMainSubgroup();
    s.UpdateFormationPositions();
    // A step is the mean of the two units' sizes: (4 + 4) / 2 = 4 sideways and (6 + 6) / 2 = 6
    // back. With the replacement size 1 the third unit gets (4 + 1) / 2 = 2.5.
    EXPECT_FLOAT_EQ(b->GetFormationOffset().x, 4) << past;
    EXPECT_FLOAT_EQ(b->GetFormationOffset().z, -6) << past;
    // Watch angles are taken from the place itself and do not add up along the references;
    // otherwise this would be 0.5 + 1.0 = 1.5.
    EXPECT_FLOAT_EQ(b->GetFormationAngle(), 1.0f) << past;
    EXPECT_FLOAT_EQ(a->GetFormationAngle(), 0.5f) << past;
    // Own size 4 with the reference's unit size 1: 2.5 m from the origin.
    EXPECT_FLOAT_EQ(c->GetFormationOffset().x, 2.5f) << past;
    EXPECT_FLOAT_EQ(c->GetFormationOffset().z, 0) << past;
    const std::string report = "Formation reference " + std::to_string(past) + " out of range";
    int lines = 0;
    // Each line containing the report adds one, so a report made twice in one update would fail
    // the check just as a missing one would.
    for (const std::string& line : log.Logs()) lines += line.find(report) != std::string::npos;
    EXPECT_EQ(lines, 1) << past;
  }
}

TEST_F(FormationKeepingTest, SpeedCoefficientMovesAtMostATenthPerSecondWithinItsBounds) {
  EntityAIType* slow = Type("slow");  // no top speed: 0.1 m/s
  AIUnit* leader = Soldier(slow);
  group->AddUnit(leader);
  AISubgroup& s = *group->GetMainSubgroup();
  s.SelectLeader(nullptr);
  s.UpdateFormationCoef(false);  // long unchanged: jumps, but no further than 1.5
  EXPECT_FLOAT_EQ(s.GetFormationCoef(), 1.5f);
  EXPECT_FLOAT_EQ(s.GetSpeedLimit(), 0.15f);  // NORMAL: vmax x coefficient

  slow->maxSpeed = 360;  // 100 m/s: the wanted coefficient is about 1
  // The coefficient may change by 0.1 for each second since the last update: 1.5 - 0.1 = 1.4 after
  // one second, then 1.4 - 0.2 = 1.2 after two more.
  now = now + 1.0f;
  s.UpdateFormationCoef(false);
  EXPECT_NEAR(s.GetFormationCoef(), 1.4f, 1e-5f);
  now = now + 2.0f;
  s.UpdateFormationCoef(false);
  EXPECT_NEAR(s.GetFormationCoef(), 1.2f, 1e-5f);
  // Sixty seconds would allow a change of 6, so the wanted value is reached and not overshot: (100
  // + 0.5 / 3) / 100, about 1.0017.
  now = now + 60.0f;
  s.UpdateFormationCoef(false);
  EXPECT_NEAR(s.GetFormationCoef(), (100 + 0.5f / 3) / 100, 1e-5f);

  // The limit no longer follows the coefficient, which is about 1 here: FULL gives 100 x 1.5 = 150
  // and LIMITED 100 x 0.2 = 20.
  s.SetSpeedMode(3);  // FULL
  s.UpdateFormationCoef(false);
  EXPECT_FLOAT_EQ(s.GetSpeedLimit(), 150);
  s.SetSpeedMode(1);  // LIMITED
  slow->_limitedSpeedCoef = 0.2f;
  s.UpdateFormationCoef(false);
  EXPECT_NEAR(s.GetSpeedLimit(), 20, 1e-3f);
}

TEST_F(FormationKeepingTest, WithoutMovementOrCommandTheFormationTurnsSlowlyTowardCostlyTargets) {
  AIUnit* leader = Soldier(Type("man"));
  group->AddUnit(leader);
  AISubgroup& s = *group->GetMainSubgroup();
  s.SelectLeader(nullptr);
  EntityAIType* tank = Type("tank");
  struct Known {
    Vector3 at;
    float cost;
  };
  // East weighs 3, west 1, a worthless one north: the sum points east.
  for (const Known& k : {Known{{100, 0, 0}, 3}, Known{{-100, 0, 0}, 1}, Known{{0, 0, 100}, 0}}) {
    // Position and cost are written into the group's target record by hand, so the weights are
    // exactly those of the table.
    TargetNormal* t = group->GetTargets().Add(0, new TargetNormal(Vehicle(tank, k.at, TEast)));
    t->position = k.at;
    t->cost = k.cost;
  }
  s.SetFormationDirection(Vector3(0, 0, 1));
  now = now + 2.0f;
  s.UpdateDirection();
  // The angle is measured from north toward east. Two seconds turn it by 0.1 rad, a rate of 0.05
  // rad per second.
  EXPECT_NEAR(std::atan2(s.GetFormationDirection().x, s.GetFormationDirection().z), 0.1f, 1e-5f);
  // A hundred seconds would allow 5 rad, far more than the roughly 1.47 still missing to the east,
  // so this shows that the turn stops at the target direction instead of running past it.
  now = now + 100.0f;  // long enough to face east, and no further
  s.UpdateDirection();
  EXPECT_NEAR(s.GetFormationDirection().x, 1.0f, 1e-5f);
  EXPECT_NEAR(s.GetFormationDirection().z, 0.0f, 1e-5f);
}

}  // namespace
