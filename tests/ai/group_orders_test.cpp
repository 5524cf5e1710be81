// The group's orders to its subgroups and units, directly and by radio, and the merging of
// standing settings with the pending ones.

#include <gtest/gtest.h>

#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_group_orders.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "ai_fixture.hpp"
#include "soldier/person.hpp"

namespace {

// Every test starts with a west centre that owns one empty group, so there is no leader until the
// test adds soldiers. The Ref members own the objects; leader and other are bare pointers into
// them and stay null unless TwoSoldiers has run.
class GroupOrdersTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  // The local Refs end with this function. The person stays referenced through persons, and the
  // caller gets a bare pointer to the unit that it does not own.
  AIUnit* Soldier(const Vector3& at) {
    Ref<Person> person(new Person(Type("soldier")));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    return unit.GetRef();
  }
  // A leader at the origin and a second soldier, both in the main subgroup.
  void TwoSoldiers() {
    leader = Soldier(Vector3(0, 0, 0));
    other = Soldier(Vector3(20, 0, 0));
    group->SetLeader(leader);
    group->GetMainSubgroup()->SelectLeader(leader);
  }
  // Orders are mission orders by default; a test that needs another context overwrites the field
  // on the returned copy.
  static Command Order(CommandMessage type, const Vector3& to) {
    Command c;
    c.message = type;
    c.destination = to;
    c.context = CCMission;
    return c;
  }
  static AutoArray<AIUnit*> List(std::initializer_list<AIUnit*> units) {
    AutoArray<AIUnit*> list;
    for (AIUnit* u : units) list.Add(u);
    return list;
  }
  // The cast gives null for a message that is not a setting. Callers use the result unchecked, so
  // the index must name a queued setting message.
  RadioMessageUnitSetting* Queued(int i) {
    return dynamic_cast<RadioMessageUnitSetting*>(group->GetRadio().GetQueuedMessage(i));
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  AIUnit* leader = nullptr;
  AIUnit* other = nullptr;
};

TEST_F(GroupOrdersTest, MainSubgroupMoveIsRadioedOnlyBeyondSixMetresOfItsLeader) {
  TwoSoldiers();
  struct Case {
    float distance;
    int queued;
  } cases[] = {{5.0f, 0}, {6.5f, 1}, {30.0f, 1}};
  for (const Case& c : cases) {
    // Both the tasks and the radio queue are emptied, so that each case counts just the message
    // its own order causes.
    group->GetMainSubgroup()->ClearAllCommands();
    while (group->GetRadio().QueuedMessageCount() > 0) group->GetRadio().CancelMessage(group->GetRadio().GetQueuedMessage(0));
    group->IssueCommand(Order(CmdMove, Vector3(0, c.distance, 0)));
    // The subgroup holds the command in all three cases, so distance decides only whether the
    // order is also announced by radio.
    EXPECT_TRUE(group->GetMainSubgroup()->HasCommand()) << c.distance;
    EXPECT_EQ(group->GetRadio().QueuedMessageCount(), c.queued) << c.distance;
  }
  // The order already took effect: its transmission hands nothing over a second time.
  const int tasks = group->GetMainSubgroup()->Size();
  group->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(group->GetMainSubgroup()->Size(), tasks);
  // Three cases issued one command each, which leaves the counter at 3; transmitting the last
  // message used up no further id.
  EXPECT_EQ(group->GetNextCommandId(), 3);
}

TEST_F(GroupOrdersTest, MainSubgroupOrderWithTheLeaderOutsideWaitsForTheRadio) {
  TwoSoldiers();
  AutoArray<AIUnit*> self = List({leader});
  // A stop given to the leader alone takes him out of the main subgroup, which is the precondition
  // this test needs.
  group->ApplyCommand(Order(CmdStop, Vector3(0, 0, 0)), self);
  ASSERT_NE(leader->GetSubgroup(), group->GetMainSubgroup());
  group->IssueCommand(Order(CmdMove, Vector3(100, 0, 0)), true);
  EXPECT_FALSE(group->GetMainSubgroup()->HasCommand());
  ASSERT_EQ(center->GetCommandChannel().QueuedMessageCount(), 1) << "high-level traffic goes via the centre";
  EXPECT_TRUE(group->HasPendingCommand(CmdMove));
  // Here the transmission itself hands the order over: the main subgroup had no command before
  // this step and has one after it.
  center->GetCommandChannel().Simulate(0.1f, false);
  EXPECT_TRUE(group->GetMainSubgroup()->HasCommand());
}

TEST_F(GroupOrdersTest, AnOrderToAListWithTheLeaderActsAtOnceExceptGetInAndGetOut) {
  TwoSoldiers();
  // The null entry checks that a list with a gap is accepted and the remaining units still get the
  // order.
  group->SendCommand(Order(CmdMove, Vector3(50, 0, 0)), List({leader, other, nullptr}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
  ASSERT_NE(leader->GetSubgroup(), nullptr);
  EXPECT_EQ(leader->GetSubgroup(), other->GetSubgroup()) << "one subgroup for the listed units";
  EXPECT_NE(leader->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_TRUE(leader->GetSubgroup()->HasCommand());

  group->SendCommand(Order(CmdGetOut, Vector3(0, 0, 0)), List({leader, other}));
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1) << "the others' part is radioed";
  auto* radioed = dynamic_cast<RadioMessageCommand*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(radioed, nullptr);
  // The message names only the other soldier; the leader is left out of its addressees although he
  // was in the list.
  EXPECT_FALSE(radioed->Addresses(leader));
  EXPECT_TRUE(radioed->Addresses(other));
  // A new GET IN withdraws the pending GET OUT of the same unit.
  group->SendCommand(Order(CmdGetIn, Vector3(0, 0, 0)), List({other}));
  // The GET OUT was addressed to this one unit, so losing him removes the whole message: 1 - 1 + 1
  // leaves one queued.
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  auto* replaced = dynamic_cast<RadioMessageCommand*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetCommand().message, CmdGetIn);
}

TEST_F(GroupOrdersTest, IndividualOrdersGiveEachUnitItsOwnSubgroupAndADeadLeaderOnlyAutoOnes) {
  TwoSoldiers();
  // Unlike a move, which puts the listed units into one shared subgroup, a heal order splits them
  // into subgroups of one, each led by its own unit.
  group->ApplyCommand(Order(CmdHeal, Vector3(0, 0, 0)), List({leader, other}));
  EXPECT_NE(leader->GetSubgroup(), other->GetSubgroup());
  EXPECT_EQ(leader->GetSubgroup()->NUnits(), 1);
  EXPECT_EQ(other->GetSubgroup()->GetLeader(), other);

  leader->SetLifeState(AIBrain::kLifeDead);
  AISubgroup* alone = other->GetSubgroup();
  // The heal task is cleared first, as otherwise HasCommand would be true whether or not the move
  // was refused.
  alone->ClearAllCommands();
  group->ApplyCommand(Order(CmdMove, Vector3(9, 0, 0)), List({other}));
  EXPECT_FALSE(alone->HasCommand()) << "a dead leader gives no mission orders";
  Command automatic = Order(CmdMove, Vector3(9, 0, 0));
  // The move is the same as the refused one; only the context differs, so the context alone
  // decides here.
  automatic.context = CCAuto;
  group->ApplyCommand(automatic, List({other}));
  // The subgroup is looked up again instead of using alone, so the check holds even if the order
  // placed the unit in another one.
  EXPECT_TRUE(other->GetSubgroup()->HasCommand());
}

TEST_F(GroupOrdersTest, SettingsMergeWithThePendingOnes) {
  TwoSoldiers();
  group->SendBehaviour(CMAware, List({leader, other}));
  group->SendBehaviour(CMCombat, List({other}));
  // The queue now holds CMAware for the leader and CMCombat for the other soldier: a newer value
  // takes its unit out of the older message.
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 2);
  EXPECT_FALSE(Queued(0)->Addresses(other)) << "the older value lost the unit";
  EXPECT_TRUE(Queued(0)->Addresses(leader));
  group->SendBehaviour(CMCombat, List({other}));
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 2) << "the same value queues nothing";
  group->SendBehaviour(CMCombat, List({leader}));
  // Taking the leader out of the CMAware message empties it, and a new CMCombat message is queued
  // for him: 2 - 1 + 1 = 2. The other soldier's message moves up to index 0.
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 2) << "the emptied message was withdrawn";
  EXPECT_EQ(Queued(0)->GetValue(), CMCombat);
  // Settings of another kind do not merge.
  group->SendSemaphore(SemaphoreRed, List({other}));
  // One semaphore order queues two settings, loose formation and open fire, after the two
  // behaviour messages: 2 + 2 = 4.
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 4);
  EXPECT_EQ(Queued(2)->GetType(), RMTLooseFormation);
  EXPECT_EQ(Queued(2)->GetValue(), 1);
  EXPECT_EQ(Queued(3)->GetType(), RMTOpenFire);
  EXPECT_EQ(Queued(3)->GetValue(), OFSOpenFire);
  // The settings take effect through the radio, so the channel is run before the units' combat
  // modes are read.
  for (int i = 0; i < 6; i++) group->GetRadio().Simulate(1.0f, false);
  EXPECT_EQ(other->GetCombatMode(), CMCombat);
  EXPECT_EQ(leader->GetCombatMode(), CMCombat);
}

}  // namespace
