// Which unit is assigned to which seat of a crewed vehicle: the primary seats, the cargo seats,
// clearing a unit's seats, the assignment functors and finding a turret's seat.

#include "sim/vehicles/crew/transport_assignments.hpp"

#include <gtest/gtest.h>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace transport_assignments_test {

Ref<Person> Crewman() {
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

// A tank with a primary gunner's turret carrying the primary observer's cupola, a loader's
// turret and two cargo seats.
struct Tank {
  Tank() {
    type = new TransportType("tank");
    type->transportSoldier = 2;
    Ref<TurretType> main(new TurretType(true)), cupola(new TurretType(false, true)), loader(new TurretType());
    main->turrets.push_back(cupola);
    type->turretTypes = {main, loader};
    vehicle = new Transport(type.GetRef());
  }
  Turret& Main() const { return *vehicle->Turrets()[0]; }
  Turret& Cupola() const { return *Main().Turrets()[0]; }
  Turret& Loader() const { return *vehicle->Turrets()[1]; }
  Ref<TransportType> type;
  Ref<Transport> vehicle;
};

TEST(TransportAssignments, ThePrimarySeatsTakeTheirUnitsAndRemovingAUnitClearsEachOfItsSeats) {
  const Tank tank;
  const Ref<Person> a = Crewman(), b = Crewman();
  AIBrain* unit = a->GetBrain();
  AIBrain* other = b->GetBrain();
  EXPECT_TRUE(tank.vehicle->AssignGunner(unit));
  EXPECT_EQ(tank.Main().GetAssignedGunner(), unit);
  EXPECT_TRUE(tank.vehicle->AssignCommander(unit));
  EXPECT_EQ(tank.Cupola().GetAssignedGunner(), unit);
  tank.vehicle->SetDriverAssigned(unit);
  tank.vehicle->AssignCargo(unit, 1);
  tank.vehicle->AssignCargo(other, 0);
  tank.Loader().SetAssignedGunner(other);
  tank.vehicle->AssignCargo(other, 2);  // no such seat: nothing
  tank.vehicle->RemoveAssignment(unit);
  EXPECT_EQ(tank.vehicle->GetDriverAssigned(), nullptr);
  EXPECT_EQ(tank.Main().GetAssignedGunner(), nullptr);
  EXPECT_EQ(tank.Cupola().GetAssignedGunner(), nullptr);
  EXPECT_EQ(tank.vehicle->GetCargoAssigned(1), nullptr);
  // The other unit keeps his seats.
  EXPECT_EQ(tank.vehicle->GetCargoAssigned(0), other);
  EXPECT_EQ(tank.Loader().GetAssignedGunner(), other);
  tank.vehicle->RemoveAssignment(nullptr);
  EXPECT_EQ(tank.vehicle->GetCargoAssigned(0), other);

  // A truck has neither primary seat.
  Ref<TransportType> truckType(new TransportType("truck"));
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  EXPECT_FALSE(truck->AssignGunner(unit));
  EXPECT_FALSE(truck->AssignCommander(unit));
}

// Each functor puts the unit in its seat and gives him the vehicle; a cargo seat outside the
// list takes nobody.
TEST(TransportAssignments, TheAssignFunctorsSeatTheUnitAndGiveHimTheVehicle) {
  const Tank tank;
  const struct {
    const char* what;
    int seat;  // -2 driver, -1 the loader's turret, else a cargo seat
    bool taken;
  } cases[] = {{"driver", -2, true}, {"turret", -1, true}, {"cargo 1", 1, true}, {"cargo 2", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ref<Person> person = Crewman();
    AIBrain* unit = person->GetBrain();
    AssignFuncDriver driver(*tank.vehicle);
    AssignFuncTurret turret(*tank.vehicle, tank.Loader());
    AssignFuncCargo cargo(*tank.vehicle, c.seat);
    IAssignFunc& func = c.seat == -2 ? static_cast<IAssignFunc&>(driver)
                        : c.seat == -1 ? static_cast<IAssignFunc&>(turret)
                                       : static_cast<IAssignFunc&>(cargo);
    EXPECT_EQ(func(unit), c.taken);
    EXPECT_EQ(unit->GetVehicleAssigned(), c.taken ? tank.vehicle.GetRef() : nullptr);
    const AIBrain* seated = c.seat == -2   ? tank.vehicle->GetDriverAssigned()
                            : c.seat == -1 ? tank.Loader().GetAssignedGunner()
                                           : tank.vehicle->GetCargoAssigned(c.seat);
    EXPECT_EQ(seated, c.taken ? unit : nullptr);
    EXPECT_FALSE(func(nullptr));
  }
}

// A turret's seat is found by the turret; no turret is the driver's seat with the vehicle's own
// weapons; another vehicle's turret is none of this one's.
TEST(TransportAssignments, ATurretsSeatIsFoundByTheTurret) {
  const Tank tank, other;
  const Ref<Person> gunner = Crewman(), driver = Crewman();
  tank.Cupola().SetGunner(gunner.GetRef());
  tank.vehicle->SetDriver(driver.GetRef());
  TurretContext seat;
  ASSERT_TRUE(tank.vehicle->FindTurretContext(&tank.Cupola(), seat));
  EXPECT_EQ(seat.turret, &tank.Cupola());
  EXPECT_EQ(seat.turretType, tank.Cupola().GetType());
  EXPECT_EQ(seat.gunner, gunner.GetRef());
  EXPECT_EQ(seat.weapons, &tank.Cupola().GetWeapons());
  ASSERT_TRUE(tank.vehicle->FindTurretContext(nullptr, seat));
  EXPECT_EQ(seat.turret, nullptr);
  EXPECT_EQ(seat.gunner, driver.GetRef());
  EXPECT_EQ(seat.weapons, &tank.vehicle->GetWeapons());
  EXPECT_FALSE(tank.vehicle->FindTurretContext(&other.Cupola(), seat));
}

}  // namespace transport_assignments_test
