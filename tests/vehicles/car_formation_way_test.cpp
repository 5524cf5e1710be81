// A car driven by a follower of a subgroup: its driver's think finds the way to his formation
// place blocked by a parked truck and plans a way round it, wide enough for the car, and the
// car's steering follows that way at the subgroup's speed. Without a way of its own, the AI step
// drives it to its place: a tank's speed held while it keeps its heading, the engine off there.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_center.hpp"
#include "ai/ai_enums.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

float SegmentDistance(const Vector3& a, const Vector3& b, const Vector3& c) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float l2 = dx * dx + dz * dz;
  float t = l2 > 0.0f ? ((c.x - a.x) * dx + (c.z - a.z) * dz) / l2 : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  return std::hypot(a.x + dx * t - c.x, a.z + dz * t - c.z);
}

TEST(CarFormationWay, AFollowersCarGoesRoundAParkedTruckToItsPlaceAtTheSubgroupsSpeed) {
  const Time saved = now;
  now = Time(1000000);
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  {
    Ref<AICenter> center(new AICenter(TWest, 1));
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group.GetRef());
    Ref<EntityAIType> soldierType(new EntityAIType("soldier"));
    soldierType->maxSpeed = 18.0f;
    Ref<Person> leaderMan(new Person(soldierType.GetRef()));
    leaderMan->SetPosition(Vector3(200, 0, 200));
    Ref<AIUnit> leader(new AIUnit(leaderMan.GetRef()));
    leaderMan->SetBrain(leader.GetRef());
    group->AddUnit(leader.GetRef());
    group->SetLeader(leader.GetRef());
    group->GetMainSubgroup()->SelectLeader(leader.GetRef());

    Ref<CarType> carType(new CarType("Car"));
    carType->_fuelCapacity = 100.0f;
    carType->maxSpeed = 72.0f;
    Ref<Car> car(new Car(carType.GetRef(), 0, 1));
    car->SetPosition(Vector3(200, 0, 140));
    Ref<Person> driver(new Person(soldierType.GetRef()));
    Ref<AIUnit> unit(new AIUnit(driver.GetRef()));
    driver->SetBrain(unit.GetRef());
    car->SetDriver(driver.GetRef());
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(car.GetRef());
    group->AddUnit(unit.GetRef());
    ASSERT_EQ(unit->GetVehicle(), car.GetRef());
    ASSERT_TRUE(unit->DrivesOwnVehicle());

    const Vector3 place = unit->GetFormationPosition();
    const Vector3 start = car->Position();
    ASSERT_GT(std::hypot(place.x - start.x, place.z - start.z), 30.0f);
    const Vector3 parked = (start + place) * 0.5f;
    Ref<LODShape> model = landscape_test::ModelOf(
        "parked truck", {{landscape_test::BoxGeometry({{{-1.5f, 0, -4}, {1.5f, 3, 4}}}), Resolution::kGeometry}});
    Ref<Object> truck = landscape_test::StaticAt(model, parked, 1);
    land.AddObject(truck);

    unit->SetExpensiveThinkTime(Time(0));
    for (int i = 0; i < 5; i++) {
      now = now + 0.1f;
      unit->Think(TPStrategic);
    }
    EXPECT_EQ(unit->GetPlanningMode(), PMFormationPlanned);
    EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanBusy);
    const Path& way = unit->GetPath();
    ASSERT_EQ(way.Size(), 4);
    // The car keeps its own size off the truck.
    for (int i = 1; i < way.Size(); i++) {
      EXPECT_GT(SegmentDistance(way[i - 1].pos, way[i].pos, parked), truck->GetRadius() + car->GetRadius()) << "leg " << i;
    }

    // Its steering follows the way no faster than the subgroup's speed plus half the gap to
    // the place per second: past the truck, 20 m or so short of the place.
    group->GetMainSubgroup()->UpdateFormationCoef(true);
    const float subgroup = unit->GetSubgroupSpeed();
    ASSERT_GE(subgroup, 0.0f);
    car->SetPosition(way[2].pos);
    const float gap = std::hypot(place.x - way[2].pos.x, place.z - way[2].pos.z);
    unit->SetPlanningMode(PMVehiclePlanned);
    SteeringOutput free;
    car->SteerUnit(free);
    unit->SetPlanningMode(PMFormationPlanned);
    SteeringOutput held;
    car->SteerUnit(held);
    ASSERT_GT(free.speedWanted, subgroup + 0.5f * gap + 1.0f) << "the way's own speed is higher";
    EXPECT_NEAR(held.speedWanted, subgroup + 0.5f * gap, 1e-3f);
    land.RemoveObject(truck);
    group->RemoveUnit(unit.GetRef());
    group->RemoveUnit(leader.GetRef());
  }
  TheLandscape = previous;
  now = saved;
}


TEST(CarFormationWay, ACarStandingAtItsFormationPlaceSwitchesItsEngineOffInTheAIStep) {
  // The AI step as the simulation runs it (TankOrCar::AISteering): a follower's car with no
  // way of its own drives to its place in formation; standing there, its engine goes off.
  const Time saved = now;
  now = Time(1000000);
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  {
    Ref<AICenter> center(new AICenter(TWest, 1));
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group.GetRef());
    Ref<EntityAIType> soldierType(new EntityAIType("soldier"));
    soldierType->maxSpeed = 18.0f;
    Ref<Person> leaderMan(new Person(soldierType.GetRef()));
    leaderMan->SetPosition(Vector3(200, 0, 200));
    Ref<AIUnit> leader(new AIUnit(leaderMan.GetRef()));
    leaderMan->SetBrain(leader.GetRef());
    group->AddUnit(leader.GetRef());
    group->SetLeader(leader.GetRef());
    group->GetMainSubgroup()->SelectLeader(leader.GetRef());

    Ref<CarType> carType(new CarType("Car"));
    carType->_fuelCapacity = 100.0f;
    carType->maxSpeed = 72.0f;
    Ref<Car> car(new Car(carType.GetRef(), 0, 1));
    car->SetPosition(Vector3(200, 0, 140));
    Ref<Person> driver(new Person(soldierType.GetRef()));
    Ref<AIUnit> unit(new AIUnit(driver.GetRef()));
    driver->SetBrain(unit.GetRef());
    car->SetDriver(driver.GetRef());
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(car.GetRef());
    group->AddUnit(unit.GetRef());
    unit->SetCombatMode(AIBrain::kCombatAware);
    ASSERT_EQ(unit->GetPath().Size(), 0);

    const Vector3 place = unit->GetFormationPosition();
    car->SetPosition(Vector3(place.x, 0, place.z));
    car->SetSpeed(Vector3(0, 0, 0));
    car->EngineOn();
    ASSERT_TRUE(car->IsEngineOn());
    now = now + 0.1f;
    const CarSteering wish = car->AISteering(0.1f);
    EXPECT_EQ(wish.speed, 0.0f);
    EXPECT_FALSE(car->IsEngineOn());
    // Away from its place it drives there with the engine on.
    car->SetPosition(Vector3(place.x, 0, place.z - 30.0f));
    car->EngineOn();
    now = now + 0.1f;
    const CarSteering toPlace = car->AISteering(0.1f);
    EXPECT_GT(toPlace.speed, 1.0f);
    EXPECT_TRUE(car->IsEngineOn());
    group->RemoveUnit(unit.GetRef());
    group->RemoveUnit(leader.GetRef());
  }
  TheLandscape = previous;
  now = saved;
}


TEST(CarFormationWay, ATanksAIStepHoldsItsSpeedWhileItsPlaceLiesBehindItsHeading) {
  // A tank keeps its heading in formation: with its place 30 m to its right and 20 m behind
  // (36 m away), its speed is held to max(1, 36 m / its 2 s lead time - 20 m) = 1 m/s; without
  // that hold it would drive at least 1.5 m/s.
  const Time saved = now;
  now = Time(1000000);
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  {
    Ref<AICenter> center(new AICenter(TWest, 1));
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group.GetRef());
    Ref<EntityAIType> soldierType(new EntityAIType("soldier"));
    soldierType->maxSpeed = 18.0f;
    Ref<Person> leaderMan(new Person(soldierType.GetRef()));
    leaderMan->SetPosition(Vector3(200, 0, 200));
    Ref<AIUnit> leader(new AIUnit(leaderMan.GetRef()));
    leaderMan->SetBrain(leader.GetRef());
    group->AddUnit(leader.GetRef());
    group->SetLeader(leader.GetRef());
    group->GetMainSubgroup()->SelectLeader(leader.GetRef());

    Ref<TankType> tankType(new TankType("Tank"));
    tankType->_fuelCapacity = 100.0f;
    tankType->maxSpeed = 200.0f;
    Ref<TankWithAI> tank(new TankWithAI(tankType.GetRef(), 0, 1));
    tank->SetPosition(Vector3(200, 0, 140));
    Ref<Person> driver(new Person(soldierType.GetRef()));
    Ref<AIUnit> unit(new AIUnit(driver.GetRef()));
    driver->SetBrain(unit.GetRef());
    tank->SetDriver(driver.GetRef());
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(tank.GetRef());
    group->AddUnit(unit.GetRef());
    unit->SetCombatMode(AIBrain::kCombatAware);
    ASSERT_EQ(unit->GetPath().Size(), 0);

    const Vector3 place = unit->GetFormationPosition();
    tank->SetPosition(Vector3(place.x - 30.0f, 0, place.z + 20.0f));
    tank->SetSpeed(Vector3(0, 0, 0));
    now = now + 0.1f;
    const CarSteering wish = tank->AISteering(0.1f);
    EXPECT_FLOAT_EQ(wish.speed, 1.0f);
    group->RemoveUnit(unit.GetRef());
    group->RemoveUnit(leader.GetRef());
  }
  TheLandscape = previous;
  now = saved;
}

}  // namespace
