/*
 * Feeds loss and supply answers to a group's subgroups, and lets units send their own, then reads
 * back the membership, leaders, states, experience and queued radio messages that result. The
 * fixture holds one WEST centre with one group, to which a test adds units one at a time, the
 * centre choosing the leader again after each. A subgroup's ReceiveAnswer changes the group at
 * once, while a unit's SendAnswer may first wait in the group's radio.
 */
#include <gtest/gtest.h>

#include "core/containers/ref_array.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

TEST(ExperienceCostFactor, FirstLimitAtLeastTheCostAndTheLastFactorPastTheSecondToLast) {
  ExperienceTable table;
  EXPECT_EQ(table.CostFactor(5.0f), 0.0f) << "no points";
  table.destroyUnit = {{10.0f, 1.0f}, {100.0f, 2.0f}, {1000.0f, 3.0f}};
  // Each pair is a cost and its expected factor: 10 still falls under the limit 10, 50 goes on to
  // the limit 100 and gets 2, and 5000, above all three limits, gets the last factor, 3.
  const float cases[][2] = {{5, 1}, {10, 1}, {50, 2}, {100, 2}, {500, 3}, {1000, 3}, {5000, 3}};
  for (const auto& c : cases) EXPECT_EQ(table.CostFactor(c[0]), c[1]) << c[0];
}

class SubgroupAnswersTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    // The experience table is global, so the whole of it is copied before two entries change, and
    // TearDown puts it back for the tests that follow.
    saved_ = GExperienceTable();
    GExperienceTable().destroyYourUnit = -2.0f;
    GExperienceTable().destroyUnit = {{10.0f, 1.0f}, {100.0f, 5.0f}};
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  void TearDown() override {
    GExperienceTable() = saved_;
    AITest::TearDown();
  }
  AIUnit* Unit(int rank, float cost) {
    EntityAIType* type = Type("soldier");
    type->cost = cost;
    Ref<Person> person(new Person(type));
    person->GetInfo().rank = rank;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    // These references keep person and brain alive after a loss takes the unit out of the group,
    // so the raw pointers the tests hold stay usable. The order is that of the Unit calls:
    // persons[1] is the second one made.
    persons.Add(Ref<Entity>(person.GetRef()));
    brains.Add(Ref<AIBrain>(unit.GetRef()));
    group->AddUnit(unit.GetRef());
    center->SelectLeader(*group);
    return unit.GetRef();
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  RefArray<AIBrain> brains;

private:
  ExperienceTable saved_;
};

TEST_F(SubgroupAnswersTest, StatusAnswersAreKeptAndALostUnitCostsTheLeaderByItsVehicle) {
  AIUnit* leader = Unit(3, 1.0f);
  AIUnit* rifleman = Unit(1, 500.0f);  // past the second-to-last limit: the last factor
  AISubgroup& main = *group->GetMainSubgroup();
  // Marked down first, so that the check after the answer shows that hearing from him clears the
  // mark.
  group->SetDown(rifleman, true);
  main.ReceiveAnswer(rifleman, AIFuelLow);
  EXPECT_FALSE(group->IsDown(rifleman));
  EXPECT_EQ(group->GetFuelState(rifleman), 1);

  // An AI leader keeps at least 0: start above the loss.
  static_cast<Person*>(leader->GetPerson())->GetInfo().experience = 100.0f;
  const float before = 100.0f;
  // The side's record of the lost unit's vehicle goes with him; the leader's stays.
  auto* riflemanPerson = static_cast<Person*>(rifleman->GetPerson());
  center->AddKnownTarget(riflemanPerson, 0.0f);
  center->AddKnownTarget(static_cast<Person*>(leader->GetPerson()), 0.0f);
  main.ReceiveAnswer(rifleman, AIUnitDestroyed);
  EXPECT_EQ(center->FindTargetInfo(riflemanPerson), nullptr);
  EXPECT_NE(center->FindTargetInfo(leader->GetPerson()), nullptr);
  EXPECT_EQ(center->TargetCount(), 1);
  // The cost of 500 gets factor 5, and 5 x -2 takes 10 points, so 100 becomes 90. The leader's own
  // cost of 1 would give factor 1 and a loss of 2, so the number tells whose cost was used.
  EXPECT_FLOAT_EQ(static_cast<Person*>(leader->GetPerson())->GetInfo().experience, before - 10.0f);
  EXPECT_EQ(rifleman->GetGroup(), nullptr);
  EXPECT_EQ(rifleman->GetSubgroup(), nullptr);
  EXPECT_EQ(rifleman->GetId(), 0);
  EXPECT_EQ(static_cast<Person*>(persons[1].GetRef())->GetBrain(), nullptr);
  EXPECT_EQ(group->UnitsCount(), 1);
  EXPECT_EQ(main.GetLeader(), leader);
}

TEST_F(SubgroupAnswersTest, AnEmptiedSplitLeavesTheGroupAndTheLastUnitDestroysIt) {
  AIUnit* leader = Unit(3, 1.0f);
  AIUnit* scout = Unit(1, 1.0f);
  // The test's own reference keeps the split alive once the group lets it go, so its null group
  // can still be read.
  Ref<AISubgroup> split(new AISubgroup());
  group->AddSubgroup(split.GetRef());
  split->AddUnit(scout);
  split->ReceiveAnswer(scout, AIUnitDestroyed);
  EXPECT_EQ(split->GetGroup(), nullptr);
  EXPECT_EQ(group->SubgroupCount(), 1);
  group->GetMainSubgroup()->ReceiveAnswer(leader, AIUnitDestroyed);
  EXPECT_EQ(group->UnitsCount(), 0);
  EXPECT_EQ(group->GetLeader(), nullptr);
}

// When the group's leader dies, the one the centre chooses after him announces himself.
TEST_F(SubgroupAnswersTest, TheGroupLeadersSuccessorAnnouncesHimself) {
  AIUnit* leader = Unit(3, 1.0f);
  AIUnit* sergeant = Unit(2, 1.0f);
  AIUnit* rifleman = Unit(1, 1.0f);
  ASSERT_EQ(group->GetLeader(), leader);
  group->GetMainSubgroup()->ReceiveAnswer(leader, AIUnitDestroyed);
  ASSERT_EQ(group->GetLeader(), sergeant);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  const auto* message = dynamic_cast<RadioMessageUnitAnswer*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetFrom(), sergeant);
  EXPECT_EQ(message->GetAnswer(), AIIsLeader);
  // A rifleman's loss is announced by nobody.
  group->GetMainSubgroup()->ReceiveAnswer(rifleman, AIUnitDestroyed);
  // The one message counted is still the sergeant's, which stays queued because the radio is not
  // simulated here.
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 1);
}

// A unit's own answer: a group of one takes it at once, a larger group when "UNIT ANS" is
// transmitted on its channel. DESTROYED only marks the unit dead (its comrades report the loss)
// and makes a dead leader's report due 30 s later.
TEST_F(SubgroupAnswersTest, AUnitAnswersItsGroupAloneAtOnceAndOtherwiseByRadio) {
  AIUnit* leader = Unit(3, 1.0f);
  leader->SendAnswer(AIFuelLow);
  EXPECT_EQ(group->GetFuelState(leader), AIGroup::kReportLow);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);

  AIUnit* rifleman = Unit(1, 1.0f);
  rifleman->SendAnswer(AIAmmoLow);
  EXPECT_EQ(group->GetAmmoState(rifleman), AIGroup::kReportNormal);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  const auto* message = dynamic_cast<RadioMessageUnitAnswer*>(group->GetRadio().GetQueuedMessage(0));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetFrom(), rifleman);
  EXPECT_EQ(message->GetTo(), group->GetMainSubgroup());
  group->GetRadio().Simulate(0.1f, false);
  EXPECT_EQ(group->GetAmmoState(rifleman), AIGroup::kReportLow);

  rifleman->SendAnswer(AIUnitDestroyed);
  EXPECT_EQ(rifleman->GetLifeState(), AIBrain::kLifeDead);
  EXPECT_EQ(rifleman->GetGroup(), group.GetRef());
  // Time::kMax means that no report is due: the rifleman does not lead the group, so his death
  // sets no time.
  EXPECT_EQ(group->GetReportTime(rifleman), Time(Time::kMax));
  leader->SendAnswer(AIUnitDestroyed);
  EXPECT_EQ(group->GetReportTime(leader), now + 30.0f);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
  // Both dead units still count as members, because neither loss has been reported through a
  // subgroup's ReceiveAnswer.
  EXPECT_EQ(group->UnitsCount(), 2);

  // A unit of a remote group says nothing here.
  AIUnit* scout = Unit(1, 1.0f);
  group->SetLocal(false);
  // With three units in the group, a local one would queue this answer, so the empty queue and the
  // unchanged fuel state both come from the group being remote.
  scout->SendAnswer(AIFuelLow);
  EXPECT_EQ(group->GetFuelState(scout), AIGroup::kReportNormal);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
  group->SetLocal(true);
}

}  // namespace
