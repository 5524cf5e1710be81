// The car's avoidance of other vehicles as its AI steering runs it: the landscape's search for
// the vehicles filed near it and the avoidance rules on what it finds.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class CarAvoidCollision : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(1000);
    previousLand_ = TheLandscape;
    // The path planning's caches, as the program installs them at its start: standing
    // vehicles lock their places in the landscape's lock cache.
    previousFactory_ = SetLandscapeAICacheFactory(nullptr);
    InstallLandscapeAICaches();
    land_.InitTerrainGrid(16, 50.0f);
    land_.RecreateAICaches();
    TheLandscape = &land_;
    // A 3 x 6 m body of 1500 kg.
    Ref<LODShape> shape = landscape_test::ModelOf(
        "avoidcar.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -3}, {1.5f, 2, 3}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new CarType("AvoidCar");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->_fuelCapacity = 100.0f;
    type_->maxSpeed = 90.0f;
    own_ = Place(Vector3(300, 0, 300), Vector3(0, 0, 1), 10.0f);
    driver_ = new Person();
    driver_->SetBrain(new AIBrain(driver_.GetRef()));
    own_->SetDriver(driver_.GetRef());
    // Seated: his brain's vehicle is the car.
    driver_->SetInVehicle(1);
    driver_->SetInVehicleLink(own_.GetRef());
    own_->DriverBrain()->SetPlanningState(AIBrain::kPlanOK);
  }
  void TearDown() override {
    for (Car* car : {own_.GetRef(), other_.GetRef()}) {
      if (car) land_.UnregisterEntity(car);
    }
    TheLandscape = previousLand_;
    SetLandscapeAICacheFactory(previousFactory_);
    now = savedNow_;
  }
  // A car of the type filed in the landscape, facing and driving along `direction`.
  Ref<Car> Place(const Vector3& position, const Vector3& direction, float speed) {
    Ref<Car> car = new Car(type_.GetRef(), 0, 1);
    Matrix3 m;
    m.SetDirectionAndUp(direction, Vector3(0, 1, 0));
    car->SetOrientation(m);
    car->SetPosition(position);
    car->SetSpeed(direction * speed);
    land_.RegisterEntity(car.GetRef());
    return car;
  }

  Landscape land_{nullptr, nullptr};
  Landscape* previousLand_ = nullptr;
  const LandscapeAICacheFactory* previousFactory_ = nullptr;
  Time savedNow_;
  Ref<CarType> type_;
  Ref<Person> driver_;
  Ref<Car> own_;
  Ref<Car> other_;
};

TEST_F(CarAvoidCollision, AnOncomingCarIsPassedOnTheRightAndAFarOneIsLeftAlone) {
  struct Case {
    const char* what;
    Vector3 position;
    bool avoided;
  };
  const Case cases[] = {
      {"oncoming a little right, 20 m ahead", Vector3(301, 0, 320), true},
      {"oncoming a little left, 20 m ahead", Vector3(299, 0, 320), true},
      {"oncoming 200 m ahead", Vector3(301, 0, 500), false},
      {"oncoming on a lane 40 m to the side", Vector3(340, 0, 320), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (other_) land_.UnregisterEntity(other_.GetRef());
    other_ = Place(c.position, Vector3(0, 0, -1), 10.0f);
    // Past the 2 s that a limit of the case before holds.
    now = now + 3.0f;
    float speed = 10.0f;
    own_->AvoidCollision(0.1f, speed);
    if (c.avoided) {
      EXPECT_GT(own_->AvoidanceHeading(), 0.05f);
    } else {
      EXPECT_EQ(own_->AvoidanceHeading(), 0.0f);
      EXPECT_EQ(speed, 10.0f);
    }
  }
}

TEST_F(CarAvoidCollision, ACarStandingAcrossTheWayCloseAheadStopsItAndTheLimitHolds) {
  other_ = Place(Vector3(300, 0, 306), Vector3(1, 0, 0), 0.0f);
  float speed = 10.0f;
  own_->AvoidCollision(0.1f, speed);
  EXPECT_LT(speed, 10.0f);
  const float limited = speed;
  // Gone from the way: the limit still holds within 2 s.
  land_.UnregisterEntity(other_.GetRef());
  other_ = nullptr;
  now = now + 1.0f;
  speed = 10.0f;
  own_->AvoidCollision(0.1f, speed);
  EXPECT_LE(speed, limited);
  now = now + 2.5f;
  speed = 10.0f;
  own_->AvoidCollision(0.1f, speed);
  EXPECT_EQ(speed, 10.0f);
}

// Every place lies on a road.
class AllRoadSurface : public LandscapeSurface {
public:
  int RoadStateAt(const Vector3& position, float tolerance) const override { return 1; }
};

TEST_F(CarAvoidCollision, OnARoadAParkedCarIsDrivenAroundAndACrewedOneSteeredFromByTheRoadRule) {
  // The car drives north on a road at 10 m/s. A crewed car coming down the road is steered
  // away from, a little; an empty one parked on the road is driven round to the left (the side
  // that a slower one ahead and right is passed on), by the clearance of both bodies.
  struct Case {
    const char* what;
    Vector3 position;
    Vector3 direction;
    float speed;
    bool crewed;
    float least;  // the avoidance heading lies in [least, most]
    float most;
  };
  const Case cases[] = {
      {"parked empty, half a metre right", Vector3(300.5f, 0, 315), Vector3(0, 0, 1), 0.0f, false, -1.0f, -0.12f},
      {"crewed oncoming, a little right", Vector3(301, 0, 320), Vector3(0, 0, -1), 10.0f, true, -0.1f, -0.02f},
      {"crewed oncoming, a little left", Vector3(299, 0, 320), Vector3(0, 0, -1), 10.0f, true, 0.02f, 0.1f},
  };
  AllRoadSurface road;
  const LandscapeSurface* saved = SetLandscapeSurface(&road);
  Ref<Person> theirDriver = new Person();
  theirDriver->SetBrain(new AIBrain(theirDriver.GetRef()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (other_) land_.UnregisterEntity(other_.GetRef());
    other_ = Place(c.position, c.direction, c.speed);
    if (c.crewed) other_->SetDriver(theirDriver.GetRef());
    now = now + 3.0f;
    float speed = 10.0f;
    own_->AvoidCollision(0.1f, speed);
    EXPECT_GE(own_->AvoidanceHeading(), c.least);
    EXPECT_LE(own_->AvoidanceHeading(), c.most);
  }
  SetLandscapeSurface(saved);
}

TEST_F(CarAvoidCollision, AHeavyVehicleDoesNotGiveWayToItsEnemiesVehicles) {
  // A car standing across the way close ahead, driven by a friend or by an enemy of this
  // car's driver; a 6000 kg truck gives way (slows or steers) only to the friend, the 1500 kg
  // car to both.
  Ref<LODShape> heavyShape = landscape_test::ModelOf(
      "avoidtruck.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -3}, {1.5f, 2, 3}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  const int n = heavyShape->GeometryLevel()->NVertices();
  for (int i = 0; i < n; i++) masses.Add(6000.0f / static_cast<float>(n));
  heavyShape->SetMassPoints(masses);
  heavyShape->CalculateMass();
  Ref<CarType> heavyType = new CarType("AvoidTruck");
  static_cast<EntityType*>(heavyType.GetRef())->ShapeLoaded(heavyShape.GetRef());
  heavyType->_fuelCapacity = 100.0f;
  heavyType->maxSpeed = 90.0f;
  Ref<Car> truck = new Car(heavyType.GetRef(), 0, 1);
  ASSERT_GT(truck->GetMass(), 5000.0f);
  ASSERT_LT(own_->GetMass(), 5000.0f);

  Ref<AICenter> west = new AICenter(TWest, 1);
  Ref<AICenter> east = new AICenter(TEast, 1);
  west->SetFriendship(TEast, 0.0f);
  Ref<AIGroup> ours = new AIGroup();
  Ref<AIGroup> friends = new AIGroup();
  Ref<AIGroup> theirs = new AIGroup();
  west->AddGroup(ours.GetRef());
  west->AddGroup(friends.GetRef());
  east->AddGroup(theirs.GetRef());
  std::vector<std::pair<Ref<Person>, AIGroup*>> crews;
  const auto crew = [&crews](Car& car, AIGroup& group) {
    Ref<Person> man = new Person();
    Ref<AIUnit> unit = new AIUnit(man.GetRef());
    man->SetBrain(unit.GetRef());
    car.SetDriver(man.GetRef());
    group.AddUnit(unit.GetRef());
    crews.emplace_back(man, &group);
  };
  crew(*truck, *ours);
  truck->DriverBrain()->SetPlanningState(AIBrain::kPlanOK);
  land_.UnregisterEntity(own_.GetRef());
  own_->SetDriver(nullptr);
  crew(*own_, *ours);
  own_->DriverBrain()->SetPlanningState(AIBrain::kPlanOK);
  Ref<Car> friendCar = Place(Vector3(300, 0, 306), Vector3(1, 0, 0), 0.0f);
  land_.UnregisterEntity(friendCar.GetRef());
  crew(*friendCar, *friends);
  Ref<Car> enemyCar = Place(Vector3(300, 0, 306), Vector3(1, 0, 0), 0.0f);
  land_.UnregisterEntity(enemyCar.GetRef());
  crew(*enemyCar, *theirs);
  struct Case {
    const char* what;
    bool heavy;
    bool enemy;
    bool givesWay;
  };
  const Case cases[] = {
      {"heavy, a friend ahead", true, false, true},
      {"heavy, an enemy ahead", true, true, false},
      {"light, an enemy ahead", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Car& self = c.heavy ? *truck : *own_;
    Car& ahead = c.enemy ? *enemyCar : *friendCar;
    self.SetPosition(Vector3(300, 0, 300));
    self.SetSpeed(Vector3(0, 0, 10));
    land_.RegisterEntity(&self);
    land_.RegisterEntity(&ahead);
    now = now + 3.0f;
    float speed = 10.0f;
    self.AvoidCollision(0.1f, speed);
    EXPECT_EQ(speed < 10.0f || self.AvoidanceHeading() != 0.0f, c.givesWay) << speed << " " << self.AvoidanceHeading();
    land_.UnregisterEntity(&self);
    land_.UnregisterEntity(&ahead);
  }
  land_.RegisterEntity(own_.GetRef());
  for (auto& [man, group] : crews) group->RemoveUnit(man->GetBrain());
}

TEST_F(CarAvoidCollision, AStopForAVehicleInTheWayLetsAStoppingDriverStopWhenHisPathIsFresh) {
  struct Case {
    const char* what;
    int state;
    float pathAge;
    int points;
    int expected;
    float pointSpacing = 50.0f;
  };
  const Case cases[] = {
      {"stopping, path found 1 s ago", AIBrain::kPlanStopping, 1.0f, 2, AIBrain::kPlanStopped},
      {"stopping, path found 5 s ago", AIBrain::kPlanStopping, 5.0f, 2, AIBrain::kPlanStopped},
      {"stopping, path found 6 s ago", AIBrain::kPlanStopping, 6.0f, 2, AIBrain::kPlanStopping},
      {"stopping, a path of one point", AIBrain::kPlanStopping, 1.0f, 1, AIBrain::kPlanStopping},
      // A driver on his way is BUSY: his brain hears of the stop too, and settles a path that
      // he stands at the end of; mid-way he keeps it.
      {"busy on a fresh path", AIBrain::kPlanBusy, 1.0f, 2, AIBrain::kPlanBusy},
      {"busy at the end of a fresh path", AIBrain::kPlanBusy, 1.0f, 2, AIBrain::kPlanReplan, 1.0f},
      {"busy at the end of an old path", AIBrain::kPlanBusy, 6.0f, 2, AIBrain::kPlanBusy, 1.0f},
  };
  // A crewed helicopter taxiing towards the car close ahead: the car stops for it.
  Ref<HelicopterType> heliType = new HelicopterType("AvoidHeli");
  static_cast<EntityType*>(heliType.GetRef())->ShapeLoaded(type_->GetShape());
  Ref<Helicopter> heli = new Helicopter(heliType.GetRef());
  heli->SetPosition(Vector3(300, 0, 306));
  heli->SetSpeed(Vector3(0, 0, -3));
  Ref<Person> pilot = new Person();
  pilot->SetBrain(new AIBrain(pilot.GetRef()));
  heli->SetDriver(pilot.GetRef());
  land_.RegisterEntity(heli.GetRef());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now + 3.0f;
    AIBrain* brain = own_->DriverBrain();
    Path& path = brain->GetPath();
    path.Clear();
    for (int i = 0; i < c.points; i++) path.Add(Vector3(300, 0, 300.0f + c.pointSpacing * static_cast<float>(i)), 0.0f);
    path.SetSearchTime(now - c.pathAge);
    brain->SetPlanningState(c.state);
    float speed = 10.0f;
    EXPECT_TRUE(own_->AvoidCollision(0.1f, speed)) << speed;
    EXPECT_EQ(brain->GetPlanningState(), c.expected);
  }
  land_.UnregisterEntity(heli.GetRef());
}

}  // namespace

namespace {

// The car's AI step as the simulation runs it (TankOrCar::AISteering), standing where it is.
using CarAISteering = CarAvoidCollision;

TEST_F(CarAISteering, AStandingAIDriverSwitchesTheEngineOffAfterTheWaitDrawnWhenHeStopped) {
  own_->SetSpeed(Vector3(0, 0, 0));
  own_->EngineOn();
  ASSERT_TRUE(own_->IsEngineOn());
  own_->WakeUp();
  // Standing without having come to rest (his stop flag is the rest the physics gives a car
  // braked still): no wait starts, however long he stands.
  for (int step = 1; step <= 180; step++) {
    now = now + 0.25f;
    own_->AISteering(0.25f);
  }
  EXPECT_TRUE(own_->IsEngineOn());
  // Braked still for the rest delay, as the car's step does it.
  own_->UpdateStop(EntityAI::kRestDelay);
  ASSERT_TRUE(own_->IsStopped());
  const uint32_t savedSeed = GRandGen.GetSeed();
  GRandGen.SetSeed(4242);
  // The wait is the first draw of the general stream once he stands: 20 s + 20 s x the draw.
  RandomGenerator copy(GRandGen.GetSeed());
  const float wait = 20.0f + 20.0f * copy.RandomValue();
  const Time start = now;
  float offAfter = -1.0f;
  for (int step = 0; step <= 200 && offAfter < 0.0f; step++) {
    now = start + 0.25f * static_cast<float>(step);
    const CarSteering wish = own_->AISteering(0.25f);
    EXPECT_EQ(wish.speed, 0.0f);
    if (!own_->IsEngineOn()) offAfter = now - start;
  }
  GRandGen.SetSeed(savedSeed);
  // Off at the first step at or past the wait, not before.
  EXPECT_GE(offAfter, wait);
  EXPECT_LT(offAfter, wait + 0.25f);
  EXPECT_GT(wait, 20.0f);
  EXPECT_LT(wait, 40.0f);
}

TEST_F(CarAISteering, ADriverHeldOnHisWayPlansItAgainOnceHeHasStoodForOver2s) {
  // On his way north along a fresh path (BUSY), a crewed car standing across his lane close
  // ahead: he wants to go on, but stands. Once he has stood for more than 2 s (his vehicle is
  // stuck) and his plan is over 2 s old, his brain plans the way again, once; rolling, he
  // keeps his plan.
  other_ = Place(Vector3(300, 0, 306), Vector3(1, 0, 0), 0.0f);
  Ref<Person> theirDriver = new Person();
  theirDriver->SetBrain(new AIBrain(theirDriver.GetRef()));
  other_->SetDriver(theirDriver.GetRef());
  struct Case {
    const char* what;
    float speed;
    bool replans;
  };
  const Case cases[] = {
      {"standing", 0.0f, true},
      {"rolling at 3 m/s", 3.0f, false},
      // Slower than the stuck test's speed, but moving: not stuck.
      {"creeping at 1 m/s", 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now + 10.0f;
    own_->SetPosition(Vector3(300, 0, 300));
    own_->SetSpeed(Vector3(0, 0, c.speed));
    AIBrain* brain = own_->DriverBrain();
    Path& path = brain->GetPath();
    path.Clear();
    path.Add(Vector3(300, 0, 300), 0.0f);
    path.Add(Vector3(300, 0, 400), 10.0f);
    path.SetSearchTime(now);
    brain->SetPlanningState(AIBrain::kPlanBusy);
    const int before = brain->ReplanRequests();
    const Time start = now;
    float replannedAfter = -1.0f;
    // He stands (or rolls) from the first step on.
    for (int step = 0; step <= 16 && replannedAfter < 0.0f; step++) {
      now = start + 0.25f * static_cast<float>(step);
      own_->AISteering(0.25f);
      if (brain->ReplanRequests() > before) replannedAfter = now - start;
    }
    if (c.replans) {
      EXPECT_GT(replannedAfter, 2.0f);
      EXPECT_LE(replannedAfter, 2.25f);
      EXPECT_EQ(brain->ReplanRequests(), before + 1);
      EXPECT_EQ(brain->GetPlanningState(), AIBrain::kPlanWait);
    } else {
      EXPECT_LT(replannedAfter, 0.0f);
      EXPECT_EQ(brain->GetPlanningState(), AIBrain::kPlanBusy);
    }
  }
  other_->SetDriver(nullptr);
}

}  // namespace

namespace {

using CarLockSteering = CarAvoidCollision;

// Drives the own car by its AI step's wish in steps of 0.25 s: it takes the wanted speed at
// once and turns towards the wanted heading change (taken in half a second) within what a car
// can, at most 0.8 rad/s and speed / 5 m (a turning circle of 5 m), then moves along its new
// heading. `during(standing)` runs before each step with the time it has stood. The time it
// first reaches z = goalZ (below 0: not within the steps), the longest run of steps it stood
// for, how close its centre came to `holder` (and was when it first stood), and its least and
// most x on the way.
struct LockDrive {
  float reachedAfter = -1.0f;
  float longestStand = 0.0f;
  float closest = 1e10f;
  float firstStoodAt = -1.0f;
  float leastX = 1e10f, mostX = -1e10f;
};
template <class During>
LockDrive DriveByWish(Car& car, const Vector3& holder, float goalZ, int steps, During during) {
  constexpr float kStep = 0.25f;
  LockDrive d;
  const Time start = now;
  float standing = 0.0f;
  Vector3 heading = car.Transform().Orientation().Direction();
  float yaw = std::atan2(heading.x, heading.z);
  for (int step = 0; step < steps; step++) {
    now = start + kStep * static_cast<float>(step);
    during(standing);
    const CarSteering wish = car.AISteering(kStep);
    const float v = std::max(wish.speed, 0.0f);
    standing = v < 0.05f ? standing + kStep : 0.0f;
    if (standing > 0.0f && d.firstStoodAt < 0.0f) d.firstStoodAt = (car.Position() - holder).SizeXZ();
    d.longestStand = std::max(d.longestStand, standing);
    const float most = std::min(0.8f, v / 5.0f);
    yaw += std::clamp(wish.heading / 0.5f, -most, most) * kStep;
    heading = Vector3(std::sin(yaw), 0.0f, std::cos(yaw));
    Matrix3 m;
    m.SetDirectionAndUp(heading, Vector3(0, 1, 0));
    car.SetOrientation(m);
    const Vector3 p = car.Position() + heading * (v * kStep);
    car.SetPosition(p);
    car.SetSpeed(heading * v);
    d.closest = std::min(d.closest, (p - holder).SizeXZ());
    d.leastX = std::min(d.leastX, p.x);
    d.mostX = std::max(d.mostX, p.x);
    if (p.z >= goalZ) {
      d.reachedAfter = now - start;
      break;
    }
  }
  return d;
}

TEST_F(CarLockSteering, ALockOnThePathAheadHoldsTheDriverAWhileAndThenHeDrivesOnPastItsHolder) {
  // A path north along x = 300, a point every 10 m, 1 s apart; beside the point at z = 330,
  // 5 m off the way, a vehicle stands and locks its place (its lock disc covers the point).
  // The driver stops before the point while the lock is there: for a holder that leaves
  // within the wait he stands until it has gone; a parked car or a wreck that never goes holds
  // him for the wait (kLockWait) and then he drives on past it.
  struct Case {
    const char* what;
    bool wreck;
    float leavesAfter;  // once the driver has stood this long; below 0: never
    float leastStand, mostStand;
  };
  const Case cases[] = {
      {"an empty parked car", false, -1.0f, kLockWait - 0.25f, kLockWait + 0.5f},
      {"a wreck", true, -1.0f, kLockWait - 0.25f, kLockWait + 0.5f},
      {"a car that stands briefly", false, 2.0f, 2.0f, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now + 30.0f;
    if (other_) {
      other_->ReleasePositionLock();
      land_.UnregisterEntity(other_.GetRef());
    }
    other_ = Place(Vector3(305, 0, 330), Vector3(0, 0, 1), 0.0f);
    if (c.wreck) other_->SetDamage(1.0f);
    other_->HoldPositionLock();
    own_->DriveState() = DriveMemory();
    own_->SetPosition(Vector3(300, 0, 300));
    own_->SetSpeed(Vector3(0, 0, 0));
    AIBrain* brain = own_->DriverBrain();
    Path& path = brain->GetPath();
    path.Clear();
    for (int i = 0; i <= 10; i++) path.Add(Vector3(300, 0, 300.0f + 10.0f * static_cast<float>(i)), static_cast<float>(i));
    path.SetSearchTime(now);
    brain->SetPlanningState(AIBrain::kPlanBusy);
    const LockCache* cache = dynamic_cast<const LockCache*>(land_.GetLockCache());
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(IsPointLockedAgainst(*cache, nullptr, Vector3(300, 0, 330), false));
    bool left = false;
    const LockDrive d = DriveByWish(*own_, other_->Position(), 345.0f, 120, [&](float standing) {
      if (c.leavesAfter >= 0.0f && standing >= c.leavesAfter && !left) {
        left = true;
        other_->ReleasePositionLock();
        land_.UnregisterEntity(other_.GetRef());
        other_->SetPosition(Vector3(500, 0, 500));
        land_.RegisterEntity(other_.GetRef());
      }
      // The path stays fresh: the path-age check leaves it.
      path.SetSearchTime(now);
    });
    EXPECT_GT(d.reachedAfter, 0.0f) << "stood " << d.longestStand << " s, at z = " << own_->Position().z;
    EXPECT_GE(d.longestStand, c.leastStand);
    EXPECT_LE(d.longestStand, c.mostStand);
    // A holder that stays is passed clear of its body.
    if (c.leavesAfter < 0.0f) {
      EXPECT_GT(d.closest, own_->GetRadius() + other_->GetRadius());
    }
  }
  other_->ReleasePositionLock();
}

TEST_F(CarLockSteering, AWreckOrAnEmptyCarStandingOnThePathIsDrivenRoundClearOfItsBody) {
  // On the path itself, north along x = 300 with a point every 10 m, 1 s apart, stands a
  // wreck or an empty car that never leaves its lock: between two points, or on one, which the
  // driver comes to at the path's 10 m/s. Once he has waited for it, he drives round it beside
  // the path, his centre never within both radii of the holder's, and takes up the path again
  // past it. A car just left of the path he would pass on the right, the freer side; with deep
  // water there (in the square east of x = 300), which his car cannot cross, he goes round on
  // the left.
  struct Case {
    const char* what;
    Vector3 position;
    Vector3 direction;
    bool wreck;
    bool waterRight = false;
    bool waterLeft = false;
  };
  const Case cases[] = {
      {"an empty car along the path", Vector3(300, 0, 335), Vector3(0, 0, 1), false},
      {"an empty car across the path", Vector3(300, 0, 335), Vector3(1, 0, 0), false},
      {"a wreck", Vector3(300, 0, 335), Vector3(0, 0, 1), true},
      {"an empty car on a path point", Vector3(300, 0, 340), Vector3(0, 0, 1), false},
      {"an empty car just left of the path, water on the right", Vector3(298, 0, 335), Vector3(0, 0, 1), false, true},
      // The avoidance would take him left of a car standing on his path; the way round, kept
      // off the water, goes right, and he must not cross in front of the car to take it.
      {"an empty car on the path, water on the left", Vector3(300, 0, 335), Vector3(0, 0, 1), false, false, true},
  };
  // The landscape's squares of 50 m: the path runs along the west edge of column 6.
  const auto setWater = [this](bool right, bool left) {
    for (int z = 0; z < 16; z++) {
      land_.SetGeography(6, z, right ? 3 : 0);
      land_.SetGeography(5, z, left ? 3 : 0);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setWater(c.waterRight, c.waterLeft);
    now = now + 30.0f;
    if (other_) {
      other_->ReleasePositionLock();
      land_.UnregisterEntity(other_.GetRef());
    }
    other_ = Place(c.position, c.direction, 0.0f);
    if (c.wreck) other_->SetDamage(1.0f);
    other_->HoldPositionLock();
    own_->DriveState() = DriveMemory();
    Matrix3 north;
    north.SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
    own_->SetOrientation(north);
    own_->SetPosition(Vector3(300, 0, 300));
    own_->SetSpeed(Vector3(0, 0, 0));
    AIBrain* brain = own_->DriverBrain();
    Path& path = brain->GetPath();
    path.Clear();
    for (int i = 0; i <= 12; i++) path.Add(Vector3(300, 0, 300.0f + 10.0f * static_cast<float>(i)), static_cast<float>(i));
    path.SetSearchTime(now);
    brain->SetPlanningState(AIBrain::kPlanBusy);
    const LockCache* cache = dynamic_cast<const LockCache*>(land_.GetLockCache());
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(IsPointLockedAgainst(*cache, nullptr, c.position, false));
    // The path stays fresh: the path-age check leaves it.
    const LockDrive d = DriveByWish(*own_, c.position, 380.0f, 200, [&](float) { path.SetSearchTime(now); });
    const Vector3 at = own_->Position();
    EXPECT_GT(d.reachedAfter, 0.0f) << "stood " << d.longestStand << " s, at " << at.x << ", " << at.z;
    EXPECT_GE(d.longestStand, kLockWait - 0.25f);
    // He waits with his body outside the holder's lock, then passes clear of the holder's body.
    EXPECT_GT(d.firstStoodAt, other_->PositionLockRadius() + own_->GetRadius());
    EXPECT_GT(d.closest, own_->GetRadius() + other_->GetRadius());
    EXPECT_NEAR(at.x, 300.0f, 1.5f);
    if (c.waterRight) {
      EXPECT_LT(d.leastX, 290.0f);
      EXPECT_LT(d.mostX, 301.5f);
    }
    if (c.waterLeft) {
      // No more than a couple of metres to the left, before the lock comes within his braking.
      EXPECT_GT(d.leastX, 297.5f);
      EXPECT_GT(d.mostX, 310.0f);
    }
  }
  setWater(false, false);
  other_->ReleasePositionLock();
}

}  // namespace
