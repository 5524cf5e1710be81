// The unit's condition reports: when a critical health is first reported and how often again.

#include <gtest/gtest.h>

#include "core/containers/ref_array.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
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

// The driver who commands his truck reports its fuel: LOW once as it falls from NORMAL, not
// while it stays low nor on the way back from CRITICAL; CRITICAL 5 s after it began.
TEST_F(UnitReportsTest, FuelLowIsSentOnceWhenItFallsFromNormal) {
  Unit(3);
  AIUnit* driver = Unit(1);
  Ref<TransportType> type(new TransportType("truck"));
  type->_fuelCapacity = 100.0f;
  type->driverIsCommander = true;
  Ref<Transport> truck(new Transport(type.GetRef()));
  truck->GetInDriver(static_cast<Person*>(driver->GetPerson()), false);
  ASSERT_EQ(driver->GetVehicle(), truck.GetRef());
  auto fuel = [&](float litres) {
    truck->Refuel(-1e6f);
    truck->Refuel(litres);
  };
  struct Step {
    const char* what;
    float litres;
    float later;  // seconds after the step before
    int low, critical;
  };
  const Step steps[] = {
      {"full", 100.0f, 0.0f, 0, 0},         {"a quarter left", 25.0f, 1.0f, 1, 0},
      {"still low", 25.0f, 1.0f, 0, 0},     {"lower, still low", 15.0f, 60.0f, 0, 0},
      {"nearly dry", 5.0f, 1.0f, 0, 0},     {"dry for 5 s", 5.0f, 5.0f, 0, 1},
      {"a little refuelled", 20.0f, 1.0f, 0, 0}, {"full again", 100.0f, 1.0f, 0, 0},
      {"low again", 20.0f, 1.0f, 1, 0},
  };
  for (const Step& s : steps) {
    now = now + s.later;
    fuel(s.litres);
    driver->CheckReportStates();
    RadioChannel& radio = group->GetRadio();
    int low = 0, critical = 0;
    for (int i = 0; i < radio.QueuedMessageCount(); i++) {
      const auto* answer = dynamic_cast<const RadioMessageUnitAnswer*>(radio.GetQueuedMessage(i));
      if (!answer || answer->GetFrom() != driver) continue;
      if (answer->GetAnswer() == AIFuelLow) low++;
      if (answer->GetAnswer() == AIFuelCritical) critical++;
    }
    radio.Simulate(0.1f, false);
    EXPECT_EQ(low, s.low) << s.what;
    EXPECT_EQ(critical, s.critical) << s.what;
  }
}

}  // namespace
