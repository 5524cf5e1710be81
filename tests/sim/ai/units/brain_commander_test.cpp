// Who of a vehicle's crew commands it: the answer AIBrain::IsVehicleCommander reads from the seats.

#include <gtest/gtest.h>

#include <string>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

// A tank with a driver's seat, a commander's turret (commanding 2), a gunner's turret
// (commanding 1) and two cargo seats, and a car with a driver's seat and two cargo seats.
class BrainCommanderTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    tankType = new TransportType("tank");
    tankType->transportSoldier = 2;
    Ref<TurretType> commanderType(new TurretType(false, true));
    commanderType->commanding = 2.0f;
    Ref<TurretType> gunnerType(new TurretType(true, false));
    gunnerType->commanding = 1.0f;
    tankType->turretTypes.push_back(commanderType);
    tankType->turretTypes.push_back(gunnerType);
    tankType->driverIsCommander = false;  // as a configured type with commanding turrets has it
    tank = new Transport(tankType.GetRef());
    carType = new TransportType("car");
    carType->transportSoldier = 2;
    car = new Transport(carType.GetRef());
  }
  AIUnit* Soldier() {
    Ref<Person> person(new Person(Type("soldier")));
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    units.Add(Ref<AIBrain>(unit.GetRef()));
    return unit.GetRef();
  }
  static Person* PersonOf(AIUnit* unit) { return static_cast<Person*>(unit->GetPerson()); }

  Ref<TransportType> tankType;
  Ref<TransportType> carType;
  Ref<Transport> tank;
  Ref<Transport> car;
  RefArray<Entity> persons;
  RefArray<AIBrain> units;
};

TEST_F(BrainCommanderTest, OnFootOrTheEffectiveCommanderOfTheVehicle) {
  AIUnit* walker = Soldier();
  AIUnit* driver = Soldier();
  AIUnit* chief = Soldier();
  AIUnit* aimer = Soldier();
  AIUnit* rider = Soldier();
  AIUnit* carDriver = Soldier();
  AIUnit* passenger = Soldier();
  tank->GetInDriver(PersonOf(driver), false);
  tank->GetInTurret(tank->CommanderTurret(), PersonOf(chief), false);
  tank->GetInTurret(tank->PrimaryGunnerTurret(), PersonOf(aimer), false);
  tank->GetInCargo(PersonOf(rider), false, 0);
  car->GetInDriver(PersonOf(carDriver), false);
  car->GetInCargo(PersonOf(passenger), false, 0);
  ASSERT_EQ(chief->GetVehicle(), tank.GetRef());
  ASSERT_EQ(passenger->GetVehicle(), car.GetRef());

  struct Case {
    const char* what;
    AIUnit* unit;
    bool commands;
  };
  const Case cases[] = {
      {"on foot", walker, true},
      {"the tank's commander", chief, true},
      {"the driver of a tank with a commander", driver, false},
      {"the tank's gunner", aimer, false},
      {"cargo of the tank", rider, false},
      {"the driver of a car without a commander", carDriver, true},
      {"cargo of the car", passenger, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.unit->IsVehicleCommander(), c.commands) << c.what;
}

// The answer follows the seats as they change: without the commander the gunner commands, then
// the driver; the one left aboard in cargo commands an empty vehicle.
TEST_F(BrainCommanderTest, TheCommandPassesDownTheSeatsAsTheCrewLeaves) {
  AIUnit* driver = Soldier();
  AIUnit* chief = Soldier();
  AIUnit* aimer = Soldier();
  AIUnit* rider = Soldier();
  tank->GetInDriver(PersonOf(driver), false);
  tank->GetInTurret(tank->CommanderTurret(), PersonOf(chief), false);
  tank->GetInTurret(tank->PrimaryGunnerTurret(), PersonOf(aimer), false);
  tank->GetInCargo(PersonOf(rider), false, 0);
  auto commanders = [&] {
    std::string text;
    for (AIUnit* u : {driver, chief, aimer, rider}) text += u->IsVehicleCommander() ? '1' : '0';
    return text;
  };
  EXPECT_EQ(commanders(), "0100");
  tank->GetOutTurret(tank->CommanderTurret(), M4Identity, false);
  EXPECT_EQ(commanders(), "0110") << "the commander, now on foot, commands himself; the gunner the tank";
  tank->GetOutTurret(tank->PrimaryGunnerTurret(), M4Identity, false);
  EXPECT_EQ(commanders(), "1110");
  tank->GetOutDriver(M4Identity, false, false);
  EXPECT_EQ(commanders(), "1111") << "alone aboard, the rider commands the tank";
}

}  // namespace
