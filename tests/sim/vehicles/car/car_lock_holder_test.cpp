// Who holds the lock a driver stops for, as the car's AI step (TankOrCar::AISteering) drives
// it: behind a crewed car that has just stopped he waits for it to drive on; round a car that
// stays (one whose driver is dead, one that cannot move, or a crewed one standing on long after
// it last moved) he goes once his wait is over. A column follower behind his standing leader stops short of the
// leader's lock and never goes round him, however long the leader stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/sim/vehicles/car/car_pass_fixture.hpp"

namespace car_lock_holder_test {

using car_pass_fixture::Clearance;

// A road north along x = 300 on flat ground. Its point near a target lies on the road beside
// it, but no nearer ahead of the asking vehicle's front than the least distance asked for.
class RoadNorth : public LandscapeSurface {
public:
  int RoadStateAt(const Vector3& position, float tolerance) const override {
    return std::fabs(position.x - 300.0f) < 4.0f + tolerance ? 1 : 0;
  }
  bool FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead, float width,
                         float length, bool onFoot) const override {
    point = Vector3(300.0f, 0.0f, std::max(target.z, front.z + leastAhead));
    return true;
  }
};

class CarLockHolder : public car_pass_fixture::CarColumnTest {
protected:
  void SetUp() override { SetUpCars("lockholdercar.t3d"); }
  void TearDown() override {
    if (roadLaid_) SetLandscapeSurface(savedSurface_);
    ClearColumn();
    ClearCars();
    retired_.clear();
    drivers_.clear();
    group_ = nullptr;
    center_ = nullptr;
    TearDownCars();
  }
  // Takes the cars off the landscape; they live on to the end of the test (a type whose last
  // vehicle goes lets its shape go).
  void ClearCars() {
    for (Car* car : cars_) {
      car->ReleasePositionLock();
      land_.UnregisterEntity(car);
      retired_.push_back(car);
    }
    cars_.clear();
  }
  Car& Add(const Vector3& position, float heading, float speed) {
    cars_.push_back(Place(position, heading, speed));
    return *cars_.back();
  }
  // A driver with a plain brain seated in the car.
  AIBrain* Seat(Car& car) {
    Ref<Person> driver = new Person();
    driver->SetBrain(new AIBrain(driver.GetRef()));
    car.SetDriver(driver.GetRef());
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(&car);
    drivers_.push_back(driver);
    return car.DriverBrain();
  }
  // Moves the car by its AI step's wish over one step: the wanted speed taken at once, the
  // heading turned towards the wanted one (taken in half a second) within what a car can, at
  // most 0.8 rad/s and speed / 5 m.
  static void MoveByWish(Car& car, float dt) {
    const CarSteering wish = car.AISteering(dt);
    const float v = std::max(wish.speed, 0.0f);
    const Vector3 d = car.Transform().Orientation().Direction();
    const float most = std::min(0.8f, v / 5.0f);
    const float yaw = std::atan2(d.x, d.z) + std::clamp(wish.heading / 0.5f, -most, most) * dt;
    Vector3 p = car.Position();
    p.x += std::sin(yaw) * v * dt;
    p.z += std::cos(yaw) * v * dt;
    Set(car, p, yaw, v);
  }

  // Lays the road north for the rest of the test: the surface in use comes back in TearDown,
  // also after a failed assertion.
  void LayRoad() {
    savedSurface_ = SetLandscapeSurface(&road_);
    roadLaid_ = true;
  }

  std::vector<Ref<Car>> cars_, retired_;
  RoadNorth road_;
  const LandscapeSurface* savedSurface_ = nullptr;
  bool roadLaid_ = false;
};

TEST_F(CarLockHolder, ADriverWaitsBehindACrewedCarThatHasJustStoppedAndGoesRoundOneThatStays) {
  // On the path north along x = 300 (a point every 10 m, 1 s apart) a car stands at z = 335
  // and locks its place every step, as its own step does. A crewed one that had driven until
  // it stopped there drives on by itself: the driver waits behind it for as long as it stands
  // there and does not go round it. A crewed one that has stood since 20 s after it last moved
  // stays, and so does one whose driver is dead or one that cannot move (its tank is dry):
  // once the wait is over he goes round them, clear of their bodies.
  struct Case {
    const char* what;
    bool driverDead;
    bool noFuel;
    float drivesOffAfter;  // once the driver behind has stood this long; below 0: never
    float leastStand, mostStand;
    // How far off the path he may go before he is past it: the avoidance's offset as he comes
    // up, or the way round (which keeps his centre more than the lock's radius aside).
    float mostAside;
  };
  const Case cases[] = {
      {"a crewed car that has just stopped and drives off after 12 s", false, false, 12.0f, 11.75f, 12.5f, 2.5f},
      // Its stop is a short one until 20 s after it last moved; he stood from about 2 s on.
      {"a crewed car that stays", false, false, -1.0f, 15.0f, 20.0f, 15.0f},
      {"a car whose driver is dead", true, false, -1.0f, kLockWait - 0.25f, kLockWait + 0.5f, 15.0f},
      {"a crewed car without fuel", false, true, -1.0f, kLockWait - 0.25f, kLockWait + 0.5f, 15.0f},
  };
  const LockCache* cache = dynamic_cast<const LockCache*>(land_.GetLockCache());
  ASSERT_NE(cache, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now + 60.0f;
    ClearCars();
    Car& own = Add(Vector3(300, 0, 300), 0.0f, 0.0f);
    AIBrain* brain = Seat(own);
    Car& holder = Add(Vector3(300, 0, 335), 0.0f, 0.0f);
    AIBrain* theirs = Seat(holder);
    if (c.driverDead) theirs->SetLifeState(AIBrain::kLifeDead);
    holder.Refuel(c.noFuel ? -holder.GetFuel() : holder.GetFuelCapacity());
    ASSERT_EQ(holder.GetFuel() > 0.0f, !c.noFuel);
    // It drove here and stopped now.
    holder.HoldPositionLock();
    holder.ReleasePositionLock();
    holder.HoldPositionLock();
    ASSERT_TRUE(IsPointLockedAgainst(*cache, nullptr, holder.Position(), false));
    Path& path = brain->GetPath();
    path.Clear();
    for (int i = 0; i <= 12; i++) path.Add(Vector3(300, 0, 300.0f + 10.0f * static_cast<float>(i)), static_cast<float>(i));
    brain->SetPlanningState(AIBrain::kPlanBusy);
    float standing = 0.0f, longest = 0.0f, aside = 0.0f, clearance = 1e9f;
    bool gone = false, reached = false;
    for (int step = 0; step < 240 && !reached; step++) {
      now = now + 0.25f;
      // The path stays fresh: the path-age check leaves it.
      path.SetSearchTime(now);
      if (!gone && c.drivesOffAfter >= 0.0f && standing >= c.drivesOffAfter) {
        gone = true;
        holder.ReleasePositionLock();
        land_.UnregisterEntity(&holder);
        Set(holder, Vector3(500, 0, 500), 0.0f, 0.0f);
        land_.RegisterEntity(&holder);
      }
      if (!gone) holder.HoldPositionLock();
      MoveByWish(own, 0.25f);
      standing = own.Speed().Size() < 0.05f ? standing + 0.25f : 0.0f;
      longest = std::max(longest, standing);
      if (own.Position().z < 335.0f) aside = std::max(aside, std::fabs(own.Position().x - 300.0f));
      if (!gone) clearance = std::min(clearance, Clearance(BodyOf(own), BodyOf(holder)));
      reached = own.Position().z >= 380.0f;
    }
    EXPECT_TRUE(reached) << "stood " << longest << " s, at " << own.Position().x << ", " << own.Position().z;
    EXPECT_GE(longest, c.leastStand);
    EXPECT_LE(longest, c.mostStand);
    EXPECT_LE(aside, c.mostAside);
    EXPECT_GT(clearance, 0.25f);
  }
}

TEST_F(CarLockHolder, AColumnFollowerStopsBehindHisStandingLeaderAndNeverGoesRoundHim) {
  // On the road north along x = 300 the leader stands at his waypoint (z = 400) and holds his
  // lock for 40 s: longer than the lock wait, and longer than his stop counts as a short one.
  // His follower comes up from 39 m behind at 7.5 m/s; his planner's way runs from where he
  // stands to the point he is sent to, planned anew every half a second. Close behind the
  // leader the road's point ahead of the follower lies in the leader's lock, and then past
  // him. He stops behind the leader, clear of his body and short of his lock, and stays there.
  LayRoad();
  Car& leader = Add(Vector3(300, 0, 400), 0.0f, 0.0f);
  Car& follower = Add(Vector3(300, 0, 361), 0.0f, 7.5f);
  AIUnit* follow = FormColumn(leader, follower);
  ASSERT_TRUE(follower.DrivesInColumn());
  // He drove here and stopped now.
  leader.HoldPositionLock();
  leader.ReleasePositionLock();
  leader.HoldPositionLock();
  float aside = 0.0f, clearance = 1e9f, farthest = 0.0f, upAfter = -1.0f;
  int aimedIntoTheLock = 0;
  Time planned = now - 1.0f;
  for (int step = 0; step < 600; step++) {
    now = now + 1.0f / 15.0f;
    leader.HoldPositionLock();
    Path& path = follow->GetPath();
    if (follow->WantedPositionSets() > 0 && now - planned >= 0.5f) {
      path.Clear();
      const Vector3 from = follower.Position();
      const Vector3 to = follow->GetWantedPosition();
      path.Add(from, 0.0f);
      path.Add(to, from.Distance(to) / 7.5f);
      path.SetSearchTime(now);
      follow->SetPlanningState(AIBrain::kPlanBusy);
      planned = now;
    }
    MoveByWish(follower, 1.0f / 15.0f);
    aimedIntoTheLock += leader.GetLocker()->TakesPoint(follow->GetWantedPosition(), false);
    if (upAfter < 0.0f && leader.Position().z - follower.Position().z < 12.0f) upAfter = static_cast<float>(step + 1) / 15.0f;
    aside = std::max(aside, std::fabs(follower.Position().x - 300.0f));
    farthest = std::max(farthest, follower.Position().z);
    clearance = std::min(clearance, Clearance(BodyOf(follower), BodyOf(leader)));
  }
  const Vector3 at = follower.Position();
  // He is never sent into the leader's lock (nor past him), so he comes up behind him at
  // once rather than stand back for the lock and then drive at him.
  EXPECT_EQ(aimedIntoTheLock, 0);
  EXPECT_GT(upAfter, 0.0f);
  EXPECT_LT(upAfter, 15.0f);
  EXPECT_LT(aside, 2.5f) << "went round him, at " << at.x << ", " << at.z;
  EXPECT_GT(clearance, 0.25f);
  EXPECT_LT(farthest, leader.Position().z - 6.0f);
  // Stopped behind him, not far back, and out of his lock.
  EXPECT_LT(follower.Speed().Size(), 0.05f);
  EXPECT_GT(at.z, leader.Position().z - 20.0f);
  EXPECT_FALSE(leader.GetLocker()->TakesPoint(at, false));
}

}  // namespace car_lock_holder_test

namespace car_lock_holder_test {

TEST_F(CarLockHolder, AColumnFollowerWithoutAPathStopsShortOfALockOnHisLineToHisPlace) {
  // On the road north along x = 300 the leader stands at z = 440, and an empty car is parked
  // on the road between him and his follower, at z = 395, locking its place every step. The
  // follower comes up from z = 361 at 7.5 m/s towards his place behind the leader (past the
  // parked car) and gets no path of his own: he heads straight for it. He brakes to stand
  // short of the parked car's lock, clear of its body, and stays there.
  LayRoad();
  Car& leader = Add(Vector3(300, 0, 440), 0.0f, 0.0f);
  Car& follower = Add(Vector3(300, 0, 361), 0.0f, 7.5f);
  Car& parked = Add(Vector3(300, 0, 395), 0.0f, 0.0f);
  AIUnit* follow = FormColumn(leader, follower);
  ASSERT_TRUE(follower.DrivesInColumn());
  parked.HoldPositionLock();
  const LockCache* cache = dynamic_cast<const LockCache*>(land_.GetLockCache());
  ASSERT_NE(cache, nullptr);
  ASSERT_TRUE(IsPointLockedAgainst(*cache, nullptr, parked.Position(), false));
  float clearance = 1e9f, farthest = 0.0f;
  for (int step = 0; step < 150; step++) {
    now = now + 1.0f / 15.0f;
    parked.HoldPositionLock();
    follow->GetPath().Clear();
    MoveByWish(follower, 1.0f / 15.0f);
    farthest = std::max(farthest, follower.Position().z);
    clearance = std::min(clearance, Clearance(BodyOf(follower), BodyOf(parked)));
  }
  const Vector3 at = follower.Position();
  EXPECT_GT(clearance, 0.25f);
  EXPECT_LT(farthest, parked.Position().z - parked.PositionLockRadius()) << at.x << ", " << at.z;
  EXPECT_LT(follower.Speed().Size(), 0.05f);
  EXPECT_GT(at.z, parked.Position().z - 25.0f);
}

}  // namespace car_lock_holder_test
