// A car driven by a follower of a subgroup: its driver's think finds the way to his formation
// place blocked by a parked truck and plans a way round it, wide enough for the car, and the
// car's steering follows that way at the subgroup's speed. Without a way of its own, the AI step
// drives it to its place: a tank's speed held while it keeps its heading, the engine off there
// once the car rests. In column, a vehicle's trail is spaced with the vehicle behind it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/sim/vehicles/car/car_pass_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

float SegmentDistance(const Vector3& a, const Vector3& b, const Vector3& c) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float l2 = dx * dx + dz * dz;
  float t = l2 > 0.0f ? ((c.x - a.x) * dx + (c.z - a.z) * dz) / l2 : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  return std::hypot(a.x + dx * t - c.x, a.z + dz * t - c.z);
}

// A group on the landscape whose leader stands on foot at (200, 200), and the units of it that
// a test seats as drivers.
class CarFormationWay : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = now;
    now = Time(1000000);
    land_.InitTerrainGrid(16, 50.0f);
    // The path planning's caches as the program installs them at its start.
    previousFactory_ = SetLandscapeAICacheFactory(nullptr);
    InstallLandscapeAICaches();
    land_.RecreateAICaches();
    previous_ = TheLandscape;
    TheLandscape = &land_;
    center_ = new AICenter(TWest, 1);
    group_ = new AIGroup();
    center_->AddGroup(group_.GetRef());
    soldierType_ = new EntityAIType("soldier");
    soldierType_->maxSpeed = 18.0f;
    leaderMan_ = new Person(soldierType_.GetRef());
    leaderMan_->SetPosition(Vector3(200, 0, 200));
    leader_ = new AIUnit(leaderMan_.GetRef());
    leaderMan_->SetBrain(leader_.GetRef());
    group_->AddUnit(leader_.GetRef());
    group_->SetLeader(leader_.GetRef());
    group_->GetMainSubgroup()->SelectLeader(leader_.GetRef());
  }
  void TearDown() override {
    for (const Ref<AIUnit>& unit : units_) group_->RemoveUnit(unit.GetRef());
    group_->RemoveUnit(leader_.GetRef());
    units_.clear();
    drivers_.clear();
    leader_ = nullptr;
    leaderMan_ = nullptr;
    group_ = nullptr;
    center_ = nullptr;
    TheLandscape = previous_;
    SetLandscapeAICacheFactory(previousFactory_);
    now = saved_;
  }
  // A new unit of the group in the vehicle's driver seat.
  AIUnit* SeatDriver(Entity& vehicle) {
    return car_pass_fixture::SeatUnitDriver(vehicle, soldierType_.GetRef(), *group_, drivers_, units_);
  }
  Ref<CarType> MakeCarType(const char* name) {
    Ref<CarType> type(new CarType(name));
    type->_fuelCapacity = 100.0f;
    type->maxSpeed = 72.0f;
    return type;
  }

  Landscape land_{nullptr, nullptr};
  Landscape* previous_ = nullptr;
  const LandscapeAICacheFactory* previousFactory_ = nullptr;
  Time saved_;
  Ref<AICenter> center_;
  Ref<AIGroup> group_;
  Ref<EntityAIType> soldierType_;
  Ref<Person> leaderMan_;
  Ref<AIUnit> leader_;
  std::vector<Ref<Person>> drivers_;
  std::vector<Ref<AIUnit>> units_;
};

TEST_F(CarFormationWay, AFollowersCarGoesRoundAParkedTruckToItsPlaceAtTheSubgroupsSpeed) {
  Ref<CarType> carType = MakeCarType("Car");
  Ref<Car> car(new Car(carType.GetRef(), 0, 1));
  car->SetPosition(Vector3(200, 0, 140));
  AIUnit* unit = SeatDriver(*car);
  ASSERT_EQ(unit->GetVehicle(), car.GetRef());
  ASSERT_TRUE(unit->DrivesOwnVehicle());

  const Vector3 place = unit->GetFormationPosition();
  const Vector3 start = car->Position();
  ASSERT_GT(std::hypot(place.x - start.x, place.z - start.z), 30.0f);
  const Vector3 parked = (start + place) * 0.5f;
  Ref<LODShape> model = landscape_test::ModelOf(
      "parked truck", {{landscape_test::BoxGeometry({{{-1.5f, 0, -4}, {1.5f, 3, 4}}}), Resolution::kGeometry}});
  Ref<Object> truck = landscape_test::StaticAt(model, parked, 1);
  land_.AddObject(truck);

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
  group_->GetMainSubgroup()->UpdateFormationCoef(true);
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
  land_.RemoveObject(truck);
}

TEST_F(CarFormationWay, ACarAtRestAtItsFormationPlaceSwitchesItsEngineOffInTheAIStep) {
  // The AI step as the simulation runs it (TankOrCar::AISteering): a follower's car with no
  // way of its own drives to its place in formation. There its engine goes off once the car
  // has come to rest, not while it merely rolls slowly or stands for a moment; and once off it
  // stays off while the car rests at its place.
  Ref<CarType> carType = MakeCarType("Car");
  Ref<Car> car(new Car(carType.GetRef(), 0, 1));
  car->SetPosition(Vector3(200, 0, 140));
  AIUnit* unit = SeatDriver(*car);
  unit->SetCombatMode(AIBrain::kCombatAware);
  ASSERT_EQ(unit->GetPath().Size(), 0);

  const Vector3 place = unit->GetFormationPosition();
  car->SetPosition(Vector3(place.x, 0, place.z));
  car->EngineOn();
  ASSERT_TRUE(car->IsEngineOn());
  car->WakeUp();  // a new car stands at rest: this one has just arrived
  for (const float rolling : {0.05f, 0.0f}) {
    SCOPED_TRACE(rolling);
    car->SetSpeed(Vector3(0, 0, rolling));
    now = now + 0.1f;
    const CarSteering wish = car->AISteering(0.1f);
    EXPECT_LT(std::fabs(wish.speed), 0.1f);
    EXPECT_TRUE(car->IsEngineOn());
  }
  // Braked still for the rest delay, as the car's step does it.
  car->UpdateStop(EntityAI::kRestDelay);
  ASSERT_TRUE(car->IsStopped());
  for (int step = 0; step < 10; step++) {
    now = now + 0.1f;
    const CarSteering wish = car->AISteering(0.1f);
    EXPECT_EQ(wish.speed, 0.0f);
    EXPECT_FALSE(car->IsEngineOn()) << "step " << step;
  }
  // Away from its place it drives there with the engine on.
  car->WakeUp();
  car->SetPosition(Vector3(place.x, 0, place.z - 30.0f));
  car->EngineOn();
  now = now + 0.1f;
  const CarSteering toPlace = car->AISteering(0.1f);
  EXPECT_GT(toPlace.speed, 1.0f);
  EXPECT_TRUE(car->IsEngineOn());
}

TEST_F(CarFormationWay, ATanksAIStepHoldsItsSpeedWhileItsPlaceLiesBehindItsHeading) {
  // A tank keeps its heading in formation: with its place 30 m to its right and 20 m behind
  // (36 m away), its speed is held to max(1, 36 m / its 2 s lead time - 20 m) = 1 m/s; without
  // that hold it would drive at least 1.5 m/s.
  Ref<TankType> tankType(new TankType("Tank"));
  tankType->_fuelCapacity = 100.0f;
  tankType->maxSpeed = 200.0f;
  Ref<TankWithAI> tank(new TankWithAI(tankType.GetRef(), 0, 1));
  tank->SetPosition(Vector3(200, 0, 140));
  AIUnit* unit = SeatDriver(*tank);
  unit->SetCombatMode(AIBrain::kCombatAware);
  ASSERT_EQ(unit->GetPath().Size(), 0);

  const Vector3 place = unit->GetFormationPosition();
  tank->SetPosition(Vector3(place.x - 30.0f, 0, place.z + 20.0f));
  tank->SetSpeed(Vector3(0, 0, 0));
  now = now + 0.1f;
  const CarSteering wish = tank->AISteering(0.1f);
  EXPECT_FLOAT_EQ(wish.speed, 1.0f);
}

TEST_F(CarFormationWay, ATrailIsSpacedByTheMeanFormationDistanceWithTheVehicleBehindInTheColumn) {
  // Two cars in column behind the leader on foot (not in combat): the first one's trail, laid
  // out behind it as it is placed, has its points 0.1 x the mean of both types' formationZ
  // apart; the last one's by its own type's.
  Ref<CarType> near = MakeCarType("NearCar");
  near->formationZ = 20.0f;
  Ref<CarType> far = MakeCarType("FarCar");
  far->formationZ = 40.0f;
  Ref<Car> first(new Car(near.GetRef(), 0, 1));
  first->SetPosition(Vector3(200, 0, 170));
  Ref<Car> last(new Car(far.GetRef(), 0, 1));
  last->SetPosition(Vector3(200, 0, 140));
  SeatDriver(*first);
  SeatDriver(*last);
  ASSERT_TRUE(first->DrivesInColumn());
  ASSERT_TRUE(last->DrivesInColumn());
  EXPECT_FLOAT_EQ(first->TrackSpacing(), 30.0f);
  EXPECT_FLOAT_EQ(last->TrackSpacing(), 40.0f);
  first->ResetTrail(first->Transform());
  const int newest = EntityAIFull::kTrackSize - 1;
  EXPECT_NEAR(first->TrackPosition(newest).Distance(first->TrackPosition(newest - 1)), 3.0f, 1e-4f);
  EXPECT_NEAR(first->TrackPosition(newest).Distance(first->Position()), 0.0f, 1e-4f);
}

}  // namespace
