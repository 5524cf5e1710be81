// The group's notices and reports on its channel: NOTIFY, STATUS, FIRE STATUS and UNDER FIRE,
// what a heard STATUS does, and their saved form.

#include <gtest/gtest.h>

#include <string>

#include "core/math/time_values.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/group_radio/ai_group_radio_reports.hpp"
#include "sim/ai/group_radio/ai_radio_factory.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/group/group_save_text.hpp"

namespace {

class GroupReportsTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = NewGroup();
    leader = Soldier(*group);
    other = Soldier(*group);
    group->SetLeader(leader);
    group->GetMainSubgroup()->SelectLeader(leader);
  }
  AIGroup* NewGroup() {
    Ref<AIGroup> made(new AIGroup());
    center->AddGroup(made.GetRef());
    groups.Add(made);
    return made.GetRef();
  }
  AIUnit* Soldier(AIGroup& into) {
    Ref<Person> person(new Person(Type("soldier")));
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    into.AddUnit(unit.GetRef());
    return unit.GetRef();
  }
  AutoArray<AIUnit*> Both() const {
    AutoArray<AIUnit*> units;
    units.Add(leader);
    units.Add(other);
    return units;
  }
  RadioMessage* Queued(int i) { return group->GetRadio().GetQueuedMessage(i); }

  Ref<AICenter> center;
  RefArray<AIGroup> groups;
  RefArray<Entity> persons;
  AIGroup* group = nullptr;
  AIUnit* leader = nullptr;
  AIUnit* other = nullptr;
};

// Each call queues its message on the group's channel with what it carries; an empty list of
// units queues nothing.
TEST_F(GroupReportsTest, EachReportGoesOutOnTheGroupsChannelWithWhatItCarries) {
  Command attack;
  attack.message = CmdAttack;
  attack.destination = Vector3(10, 0, 20);
  group->NotifyCommand(attack, Both());
  group->ReportStatus(Both());
  group->ReportUnderFire(other);
  group->NotifyCommand(attack, AutoArray<AIUnit*>());
  group->ReportStatus(AutoArray<AIUnit*>());
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 3);

  auto* notify = dynamic_cast<RadioMessageNotifyCommand*>(Queued(0));
  ASSERT_NE(notify, nullptr);
  EXPECT_EQ(notify->GetRadioMessageType(), RMTNotifyCommand);
  EXPECT_EQ(notify->GetFrom(), leader);
  EXPECT_EQ(notify->GetTo(), group);
  EXPECT_EQ(notify->GetCommand().message, CmdAttack);
  EXPECT_EQ(notify->GetUnits().Size(), 2);

  auto* status = dynamic_cast<RadioMessageReportStatus*>(Queued(1));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetRadioMessageType(), RMTReportStatus);
  EXPECT_EQ(status->GetFrom(), group);
  EXPECT_EQ(status->GetUnits().Size(), 2);

  auto* fire = dynamic_cast<RadioMessageUnderFire*>(Queued(2));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->GetRadioMessageType(), RMTUnderFire);
  EXPECT_EQ(fire->GetFrom(), other);
  EXPECT_EQ(fire->GetTo(), group);
  EXPECT_EQ(group->UnderFireReports(), 1);
}

// A fire status withdraws the pending one of the same reporter, artillery or not, and leaves
// another reporter's.
TEST_F(GroupReportsTest, AFireStatusReplacesTheReportersPendingOne) {
  group->ReportArtilleryFireStatus(leader, 1);
  group->ReportFireStatus(other, true);
  group->ReportFireStatus(leader, false);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 2);
  auto* first = dynamic_cast<RadioMessageFireStatus*>(Queued(0));
  auto* second = dynamic_cast<RadioMessageFireStatus*>(Queued(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetFrom(), other);
  EXPECT_FALSE(first->IsArtillery());
  EXPECT_EQ(first->GetStatus(), 1) << "ready";
  EXPECT_EQ(second->GetFrom(), leader);
  EXPECT_FALSE(second->IsArtillery());
  EXPECT_EQ(second->GetStatus(), 0);
}

// A heard STATUS makes a dead receiver due to be reported 5 s on; a living one and a unit that
// left the group are not marked.
TEST_F(GroupReportsTest, AHeardStatusRequestMarksTheDeadReceiversDue) {
  AIUnit* third = Soldier(*group);
  AutoArray<AIUnit*> units = Both();
  units.Add(third);
  const Time before = group->GetReportTime(other);
  const Time thirdBefore = group->GetReportTime(third);
  other->SetLifeState(AIBrain::kLifeDead);
  RadioMessageReportStatus status(group, units);
  AIGroup* elsewhere = NewGroup();
  elsewhere->AddUnit(third);
  status.Transmitted(3);
  EXPECT_LE(group->GetReportTime(other), now + 5.0f);
  EXPECT_GE(group->GetReportTime(other), now + 4.99f);
  EXPECT_NE(group->GetReportTime(other), before);
  EXPECT_EQ(group->GetReportTime(third), thirdBefore) << "no longer of the group";
}

// The group's hit reaction calls its unit's under-fire report over the radio.
TEST_F(GroupReportsTest, TheGroupsReactionToFireCallsUnderFire) {
  group->ReactToThreat(1, other, AutoArray<AIBrain*>());
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 1);
  auto* fire = dynamic_cast<RadioMessageUnderFire*>(Queued(0));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->GetFrom(), other);
}

// NOTIFY, STATUS and UNDER FIRE waiting on the channel are saved with the group by their type
// names and read back as themselves, the notice with its command. (The links to units resolve
// through the whole save's objects, which this group alone does not hold.)
TEST_F(GroupReportsTest, PendingReportsAreSavedWithTheGroup) {
  Command attack;
  attack.message = CmdAttack;
  attack.destination = Vector3(10, 0, 20);
  group->NotifyCommand(attack, Both());
  group->ReportStatus(Both());
  group->ReportUnderFire(other);
  const std::string text = GroupSaveText(*group);
  for (const char* key : {"type=\"NOTIFY\"", "type=\"STATUS\"", "type=\"UNDER FIRE\"", "class List", "class To"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }
  while (group->GetRadio().QueuedMessageCount() > 0) group->GetRadio().CancelMessage(Queued(0));
  LoadGroupSaveText(*group, text);
  ASSERT_EQ(group->GetRadio().QueuedMessageCount(), 3);
  auto* notify = dynamic_cast<RadioMessageNotifyCommand*>(Queued(0));
  ASSERT_NE(notify, nullptr);
  EXPECT_EQ(notify->GetCommand().message, CmdAttack);
  EXPECT_FLOAT_EQ(notify->GetCommand().destination.z, 20.0f);
  EXPECT_NE(dynamic_cast<RadioMessageReportStatus*>(Queued(1)), nullptr);
  EXPECT_NE(dynamic_cast<RadioMessageUnderFire*>(Queued(2)), nullptr);
}

}  // namespace

namespace {

// The factory makes the three of their own class for a saved queue.
TEST(GroupReportsFactory, MakesNotifyStatusAndUnderFireAsThemselves) {
  EXPECT_NE(dynamic_cast<RadioMessageNotifyCommand*>(CreateRadioMessage(RMTNotifyCommand).GetRef()), nullptr);
  EXPECT_NE(dynamic_cast<RadioMessageReportStatus*>(CreateRadioMessage(RMTReportStatus).GetRef()), nullptr);
  EXPECT_NE(dynamic_cast<RadioMessageUnderFire*>(CreateRadioMessage(RMTUnderFire).GetRef()), nullptr);
}

}  // namespace
