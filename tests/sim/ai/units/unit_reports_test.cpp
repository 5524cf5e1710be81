// The unit's condition reports: when a critical health is first reported and how often again.

#include <gtest/gtest.h>

#include "core/containers/ref_array.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

class UnitReportsTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  AIUnit* Unit(int rank) {
    Ref<Person> person(new Person(Type("soldier")));
    person->GetInfo().rank = rank;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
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
};

// An unconscious rifleman's health is critical: it goes out over the group's radio 5 s after
// it began, then every 180 s while it lasts.
TEST_F(UnitReportsTest, ACriticalHealthIsReportedAfterFiveSecondsThenEveryThreeMinutes) {
  Unit(3);
  AIUnit* rifleman = Unit(1);
  rifleman->SetLifeState(AIBrain::kLifeUnconscious);
  ASSERT_EQ(rifleman->GetHealthState(), AIGroup::kReportCritical);
  const Time start = now;
  struct Step {
    float at;  // seconds after the health turned critical
    int sent;  // answers sent so far
  };
  const Step steps[] = {{0.0f, 0}, {4.9f, 0}, {5.0f, 1}, {6.0f, 1}, {184.9f, 1}, {185.0f, 2}, {300.0f, 2}, {365.0f, 3}};
  int sent = 0;
  for (const Step& s : steps) {
    now = start + s.at;
    rifleman->CheckReportStates();
    RadioChannel& radio = group->GetRadio();
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      const auto* answer = dynamic_cast<const RadioMessageUnitAnswer*>(radio.GetQueuedMessage(i));
      if (answer && answer->GetFrom() == rifleman && answer->GetAnswer() == AIHealthCritical) sent++;
    }
    radio.Simulate(0.1f, false);
    EXPECT_EQ(sent, s.sent) << s.at;
  }
}

}  // namespace
