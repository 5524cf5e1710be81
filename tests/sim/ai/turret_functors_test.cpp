#include "sim/ai/turret_functors.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace turret_functors_test {

// A turret with child turrets is decided by the gunners flag unless it is the primary observer;
// every other manned turret by the commanders flag; the vehicle's own seat never.
TEST(AddTurretUnits, GunnersAndCommandersAreHandedOnByTheirTurretsFlags) {
  Ref<Transport> tank(new Transport(static_cast<EntityType*>(nullptr)));
  Ref<Person> gunner(new Person()), observer(new Person()), loader(new Person()), cupola(new Person());
  Turret* main = tank->AddTurret(new TurretType(true));
  main->SetGunner(gunner.GetRef());
  Turret* commander = main->AddTurret(new TurretType(false, true));
  commander->SetGunner(observer.GetRef());
  Turret* top = tank->AddTurret(new TurretType(false, true));  // the observer's seat with a child of its own
  top->SetGunner(cupola.GetRef());
  top->AddTurret(new TurretType());  // empty: nobody to hand on
  tank->AddTurret(new TurretType())->SetGunner(loader.GetRef());
  const auto run = [&](bool gunners, bool commanders) {
    std::vector<Person*> added;
    AddTurretUnits func(gunners, commanders, [&](Person* p) { added.push_back(p); });
    EXPECT_FALSE(tank->ForEachTurret(func));
    return added;
  };
  EXPECT_EQ(run(true, false), std::vector<Person*>{gunner.GetRef()});
  EXPECT_EQ(run(false, true), (std::vector<Person*>{observer.GetRef(), cupola.GetRef(), loader.GetRef()}));
  EXPECT_EQ(run(false, false), std::vector<Person*>{});
}

}  // namespace turret_functors_test
