// The position locks of armed entities on a landscape: a standing vehicle locks the lock cells
// around it in the landscape's lock cache from its per-frame step; a path through them gives
// another vehicle's steering segment speed 0 there, while the holder's own lock does not stop
// it; driving on or going away leaves no lock behind.

#include <gtest/gtest.h>

#include <memory>

#include "core/math/time_values.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "terrain/landscape.hpp"

namespace position_lock_test {
namespace {

// A landscape of 16 squares of 50 m made with the path planning's caches, installed for a test.
class LockLandscape {
public:
  LockLandscape() : factory_(SetLandscapeAICacheFactory(nullptr)), saved_(TheLandscape) {
    InstallLandscapeAICaches();
    land_ = std::make_unique<Landscape>(nullptr, nullptr);
    land_->InitTerrainGrid(16, 50.0f);
    TheLandscape = land_.get();
  }
  ~LockLandscape() {
    TheLandscape = saved_;
    land_.reset();
    SetLandscapeAICacheFactory(factory_);
  }
  LockCache& Cache() { return *dynamic_cast<LockCache*>(land_->GetLockCache()); }

private:
  const LandscapeAICacheFactory* factory_;
  Landscape* saved_;
  std::unique_ptr<Landscape> land_;
};

// A driver whose brain is given.
class Driver : public EntityAIFull {
public:
  Driver(EntityAIType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  AIBrain* PersonBrain() const override { return brain; }
  AIBrain* brain = nullptr;
};

// A vehicle with a driver sitting in it: the driver's brain steers it.
class CrewedTruck : public EntityAIFull {
public:
  CrewedTruck(EntityAIType* type, LODShape* shape) : EntityAIFull(type, shape), driver(new Driver(type, shape)) {
    brain = new AIBrain(driver);
    driver->brain = brain.GetRef();
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(this);
  }
  Entity* DriverPerson() const override { return driver.GetRef(); }
  AIBrain* EffectiveCommanderBrain() const override { return brain.GetRef(); }
  Ref<Driver> driver;
  Ref<AIBrain> brain;
};

class PositionLockTest : public ::testing::Test {
protected:
  PositionLockTest() : type_(new EntityAIType("LockTruck")), model_(new LODShape) {
    type_->maxSpeed = 72.0f;
    model_->SetBoundingSphere(2.0f);  // lock size 1.5 x 2 + 2.5 = 5.5 m
  }
  Ref<EntityAIFull> Parked(float x, float z) {
    Ref<EntityAIFull> e = new EntityAIFull(type_, model_);
    e->SetPosition(Vector3(x, 0.0f, z));
    e->Simulate(0.01f, 0);
    return e;
  }
  // A path north along x = 100 from z = 100, a point every 10 m, 1 s apart.
  static Path North() {
    Path p;
    for (int i = 0; i < 6; i++) p.Add(Vector3(100.0f, 0.0f, 100.0f + 10.0f * i), static_cast<float>(i));
    return p;
  }
  float SpeedAt(CrewedTruck& truck, float z) {
    truck.SetPosition(Vector3(100.0f, 0.0f, z));
    SteeringOutput out;
    truck.SteerUnit(out);
    return out.speedWanted;
  }
  LockLandscape land_;
  Ref<EntityAIType> type_;
  Ref<LODShape> model_;
};

}  // namespace

TEST_F(PositionLockTest, AStandingVehicleLocksItsPlaceAndStopsAPathThroughIt) {
  Ref<CrewedTruck> truck = new CrewedTruck(type_, model_);
  truck->brain->GetPath() = North();
  EXPECT_GT(SpeedAt(*truck, 121.0f), 5.0f);  // nothing stands there yet
  Ref<EntityAIFull> parked = Parked(100.0f, 130.0f);
  ASSERT_TRUE(parked->HoldsPositionLock());
  ASSERT_NE(parked->GetLocker(), nullptr);
  EXPECT_TRUE(parked->GetLocker()->IsLocked());
  EXPECT_FLOAT_EQ(parked->GetLocker()->GetSize(), 5.5f);
  EXPECT_FALSE(land_.Cache().IsEmpty());
  // Next point z = 130, under the parked truck: the segment speed is 0; the point before it
  // (z = 110, 20 m off) is free.
  EXPECT_EQ(SpeedAt(*truck, 121.0f), 0.0f);
  EXPECT_GT(SpeedAt(*truck, 101.0f), 5.0f);
  // A truck standing on its own path keeps going through its own lock.
  Ref<CrewedTruck> other = new CrewedTruck(type_, model_);
  other->brain->GetPath() = North();
  other->SetPosition(Vector3(100.0f, 0.0f, 108.0f));
  other->Simulate(0.01f, 0);
  ASSERT_TRUE(other->GetLocker() && other->GetLocker()->IsLocked());
  EXPECT_FALSE(other->GetLocker()->IsSoldier());
  EXPECT_GT(SpeedAt(*other, 108.0f), 5.0f);  // next point z = 110, 2 m into its own lock
  // ... but the first one is held there by the other's lock.
  EXPECT_EQ(SpeedAt(*truck, 101.0f), 0.0f);
  // The parked truck drives on: its lock goes, and the path is free again.
  parked->SetSpeed(Vector3(0.0f, 0.0f, 3.0f));
  parked->Simulate(0.01f, 0);
  EXPECT_FALSE(parked->GetLocker()->IsLocked());
  other->SetSpeed(Vector3(0.0f, 0.0f, 3.0f));
  other->Simulate(0.01f, 0);
  EXPECT_TRUE(land_.Cache().IsEmpty());
  EXPECT_GT(SpeedAt(*truck, 121.0f), 5.0f);
}

TEST_F(PositionLockTest, AVehicleThatGoesAwayLeavesNoLockBehind) {
  Ref<EntityAIFull> parked = Parked(310.0f, 310.0f);
  Ref<EntityAIFull> wreck = Parked(410.0f, 310.0f);
  wreck->SetIsDead(true);
  wreck->Simulate(0.01f, 0);  // a wreck still stands in the way
  EXPECT_TRUE(wreck->GetLocker()->IsLocked());
  EXPECT_EQ(land_.Cache().GetFieldCount(), 2);
  parked.Free();
  EXPECT_EQ(land_.Cache().GetFieldCount(), 1);
  wreck.Free();
  EXPECT_TRUE(land_.Cache().IsEmpty());
  // Releasing by hand (a soldier getting in) unlocks too.
  Ref<EntityAIFull> again = Parked(310.0f, 310.0f);
  again->ReleasePositionLock();
  EXPECT_TRUE(land_.Cache().IsEmpty());
  EXPECT_FALSE(again->HoldsPositionLock());
}

}  // namespace position_lock_test
