// The "GetIn" and "GetOut" events of a transport's crew changes, with the position names, and
// the vehicle's commander after each change.

#include <gtest/gtest.h>

#include <string>

#include "event_log_fixture.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// Seats and unseats five soldiers in one tank and, after each step, compares the script log and
// the effective commander with a row of a table. The handlers append the position name to the
// mission's log, which TakeLog reads and empties, so a row sees its own events alone. Rows build
// on each other: each starts from the crew the row before it left, so their order matters.
class GetInEvents : public world_test::EventLogTest {
protected:
  // The brain is what the test compares, since the vehicle reports its commander as an AIBrain and
  // not as a person.
  static Ref<Person> Soldier() {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    return person;
  }
};

TEST_F(GetInEvents, EachEntryAndExitRaisesItsEventWithThePositionName) {
  Ref<TransportType> type(new TransportType("tank"));
  // List order matters below: GetInGunner is expected to fill turret 0, GetInCommander turret 1,
  // and the plain turret 2 is entered by pointer through GetInTurret.
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
  cupola->commanding = 1.0f;
  type->turretTypes = {gun, cupola, new TurretType()};
  type->driverIsCommander = false;
  type->transportSoldier = 2;
  Ref<Transport> tank(new Transport(type.GetRef()));
  tank->SetPosition(Vector3(100, 0, 100));
  tank->AddEventHandler(EEGetIn, RStringCT("log = log + \"in \" + (_this select 1) + \";\""));
  tank->AddEventHandler(EEGetOut, RStringCT("log = log + \"out \" + (_this select 1) + \";\""));
  Ref<Person> driver = Soldier(), gunner = Soldier(), commander = Soldier(), loader = Soldier(), rider = Soldier();
  Turret* main = tank->Turrets()[0].get();
  Turret* top = tank->Turrets()[1].get();
  Turret* side = tank->Turrets()[2].get();
  // Command passes from rider to driver to commander as they board, then back to driver, gunner
  // and loader as seats empty. A turret's exit is logged as "gunner" even for the man who entered
  // as "commander".
  const struct {
    const char* what;
    void (*step)(Transport&, Person**);
    const char* log;
    int commander;  // index into the soldiers: driver, gunner, commander, loader, rider; -1 none
  } cases[] = {
      {"cargo first", [](Transport& v, Person** s) { v.GetInCargo(s[4], true, -1); }, "in cargo;", 4},
      {"driver", [](Transport& v, Person** s) { v.GetInDriver(s[0], true); }, "in driver;", 0},
      {"gunner", [](Transport& v, Person** s) { v.GetInGunner(s[1], true); }, "in gunner;", 0},
      {"a turret", [](Transport& v, Person** s) { v.GetInTurret(v.Turrets()[2].get(), s[3], true); }, "in gunner;", 0},
      {"commander", [](Transport& v, Person** s) { v.GetInCommander(s[2], true); }, "in commander;", 2},
      {"no event", [](Transport& v, Person** s) { v.GetInCargo(s[4], false, 1); }, "", 2},
      {"commander out", [](Transport& v, Person**) { v.GetOutTurret(v.Turrets()[1].get(), Matrix4P(), true); },
       "out gunner;", 0},
      {"driver out", [](Transport& v, Person**) { v.GetOutDriver(Matrix4P(), false, true); }, "out driver;", 1},
      {"gunner out", [](Transport& v, Person**) { v.GetOutTurret(v.Turrets()[0].get(), Matrix4P(), true); },
       "out gunner;", 3},
      {"cargo out", [](Transport& v, Person** s) { v.GetOutCargo(s[4], Matrix4P(), true); }, "out cargo;", 3},
  };
  Person* soldiers[] = {driver.GetRef(), gunner.GetRef(), commander.GetRef(), loader.GetRef(), rider.GetRef()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.step(*tank, soldiers);
    EXPECT_EQ(TakeLog(), c.log);
    const AIBrain* expected = c.commander >= 0 ? soldiers[c.commander]->PersonBrain() : nullptr;
    EXPECT_EQ(tank->EffectiveCommanderBrain(), expected);
  }
  EXPECT_EQ(main->GetGunner(), nullptr);
  EXPECT_EQ(top->GetGunner(), nullptr);
  // No row takes the loader out, so he still holds his turret and the command.
  EXPECT_EQ(side->GetGunner(), loader.GetRef());
}

}  // namespace
