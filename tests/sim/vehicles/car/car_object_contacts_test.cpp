// The car's object runs: which runs reach which resolver, in what order, and what breaks.

#include <gtest/gtest.h>

#include <vector>

#include "tests/entity/damage/damage_test_support.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_type.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// A landscape object of the given mass and destruction kind that records the impact damage it
// is asked to compute.
class Obstacle : public Object {
public:
  Obstacle(float mass, int destructionKind) : Object(new LODShape("", mass), 1, ObjectId(), true) {
    SetDestructionKind(destructionKind);
  }
  void ComputeCrashDamage(DamageAccumulator& out, Object* killer, float impulse, const Vector3& modelPosition) override {
    impacts.push_back(impulse);
  }
  std::vector<float> impacts;
};

// Another vehicle: a movable body.
class Body : public Transport {
public:
  Body() : Transport(new EntityType("truck"), new LODShape("", 1000.0f)) {}
  void CrashHit(Object*, float, const Vector3&) override {}
};

class TestCar : public Car {
public:
  explicit TestCar(EntityType* type) : Car(type, 0, 0) {}
  void CrashHit(Object*, float, const Vector3&) override {}
};

struct CarScene {
  damage_test::RecordingServices services;
  // A car type: the car's step runs its wheels and contacts only for one.
  Ref<EntityType> type{new CarType("car")};
  Ref<TestCar> car;
  AutoArray<CollisionContact> records;
  CarScene() {
    type->ShapeLoaded(new LODShape("", 1000.0f));
    car = new TestCar(type.GetRef());
    car->SetSpeed(Vector3(0, -2, 0));
  }
  // A record under the car's centre of mass, its normal up towards the car.
  void Touch(Object* object) {
    CollisionContact c;
    c.object = object;
    c.position = car->WorldCenterOfMass();
    c.direction = Vector3(0, 1, 0);
    c.under = 0.05f;
    records.Add(c);
  }
};

TEST(CarObjectContacts, BreakableStaticObjectCapsTheImpulseAndBreaks) {
  struct Case {
    int destructionKind;
    float impulse;     // summed
    float speedAfter;  // the car's, along the normal
    bool destroyed;
  };
  // Mass 25 and the armour of a model that names none (200): the cap is 1 / (5 / (200 x 25)) =
  // 1000 N s, below the 2200 needed.
  const Case cases[] = {{3, 1000.0f, -1.0f, true}, {5, 1000.0f, -1.0f, true}, {0, 2200.0f, 0.2f, false},
                        {7, 2200.0f, 0.2f, false}};
  for (const Case& c : cases) {
    CarScene s;
    Ref<Obstacle> obstacle(new Obstacle(25.0f, c.destructionKind));
    s.Touch(obstacle.GetRef());
    s.Touch(obstacle.GetRef());
    EXPECT_NEAR(s.car->ResolveObjectCollisions(0.05f, s.records), c.impulse, 0.5f) << c.destructionKind;
    EXPECT_NEAR(s.car->Speed().y, c.speedAfter, 1e-3f) << c.destructionKind;
    EXPECT_EQ(obstacle->IsDead(), c.destroyed) << c.destructionKind;
    // The capped form damages the car alone; the plain one the object too.
    EXPECT_EQ(obstacle->impacts.size(), c.destroyed ? 0u : 1u) << c.destructionKind;
    EXPECT_EQ(s.car->GetObjectContact(), 1);
  }
}

TEST(CarObjectContacts, MovableObjectsAreResolvedBeforeStaticOnes) {
  CarScene s;
  Ref<Obstacle> wall(new Obstacle(5000.0f, 0));
  Ref<Body> other(new Body());
  // The static run comes first in the records, but the other body is resolved first: it takes
  // 1100 N s (both respond), leaving the car at -0.9 m/s for the wall's 0.9 x 1.1 x 1000.
  s.Touch(wall.GetRef());
  s.Touch(other.GetRef());
  EXPECT_NEAR(s.car->ResolveObjectCollisions(0.05f, s.records), 1100.0f + 990.0f, 0.5f);
  EXPECT_NEAR(other->Speed().y, -1.1f, 1e-3f);
  EXPECT_NEAR(s.car->Speed().y, 0.09f, 1e-3f);
}

TEST(CarObjectContacts, NoLightOrOwnRecordsCountAsContact) {
  CarScene s;
  Ref<Obstacle> pebble(new Obstacle(5.0f, 3));
  s.Touch(nullptr);
  s.Touch(pebble.GetRef());
  s.Touch(s.car.GetRef());
  s.car->SetObjectContact(1);
  EXPECT_EQ(s.car->ResolveObjectCollisions(0.05f, s.records), 0.0f);
  EXPECT_EQ(s.car->GetObjectContact(), 0);
  EXPECT_EQ(s.car->Speed().y, -2.0f);
  EXPECT_FALSE(pebble->IsDead());
}

// A landscape whose only object collision is one record against the obstacle.
class OneObstacleLandscape : public LandscapeSurface {
public:
  explicit OneObstacleLandscape(Object* obstacle) : obstacle_(obstacle) {}
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    CollisionContact c;
    c.object = obstacle_;
    c.position = state.Position();
    c.direction = Vector3(0, 1, 0);
    c.under = 0.05f;
    contacts.Add(c);
    asked++;
  }
  mutable int asked = 0;

private:
  Object* obstacle_;
};

TEST(CarObjectContacts, TheCarStepResolvesWhatTheLandscapeReports) {
  CarScene s;
  Ref<Obstacle> wall(new Obstacle(5000.0f, 0));
  OneObstacleLandscape land(wall.GetRef());
  const LandscapeSurface* previous = SetLandscapeSurface(&land);
  s.car->Simulate(0.05f, 0);
  SetLandscapeSurface(previous);
  EXPECT_EQ(land.asked, 1);
  EXPECT_EQ(s.car->GetObjectContact(), 1);
  // Falling on, the car would leave the step faster than the 2 m/s it came in with.
  EXPECT_GT(s.car->Speed().y, -2.0f) << "the wall stopped the car's fall";
}

// A landscape whose object collisions are `count` records 0.1 m deep against the obstacle,
// under the car's centre of mass.
class PressedLandscape : public LandscapeSurface {
public:
  PressedLandscape(Object* obstacle, int count) : obstacle_(obstacle), count_(count) {}
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool*) const override {
    for (int i = 0; i < count_; i++) {
      CollisionContact c;
      c.object = obstacle_;
      c.position = state.Position();
      c.direction = Vector3(0, 1, 0);
      c.under = 0.1f;
      contacts.Add(c);
    }
  }

private:
  Object* obstacle_;
  int count_;
};

TEST(CarObjectContacts, BeyondTenPressedPointsTheSpringsShareTheirForce) {
  // A car at rest pressed 0.1 m into a wall by n points: each spring pushes with 25 m x 0.1
  // (m/s^2 per point), shared as 10 / n of it beyond ten points, against gravity.
  const auto lift = [](int n) {
    CarScene s;
    s.car->SetSpeed(Vector3(0, 0, 0));
    // Standing still but awake (a new car starts asleep).
    s.car->WakeUp();
    Ref<Obstacle> wall(new Obstacle(5000.0f, 0));
    PressedLandscape land(wall.GetRef(), n);
    const LandscapeSurface* previous = SetLandscapeSurface(&land);
    s.car->Simulate(0.05f, 0);
    SetLandscapeSurface(previous);
    return s.car->Speed().y / 0.05f + 9.8066f;
  };
  EXPECT_NEAR(lift(5), 12.5f, 0.5f);
  EXPECT_NEAR(lift(10), 25.0f, 0.5f);
  EXPECT_NEAR(lift(20), 25.0f, 0.5f);
  EXPECT_NEAR(lift(40), 25.0f, 0.5f);
}

}  // namespace

#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"

namespace {

// A soldier who records the damage he is dealt and who deals it.
class HitSoldier : public Person {
public:
  explicit HitSoldier(EntityType* type = nullptr) : Person(type) {}
  void ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override {
    dealt += damage.total;
    by = killer;
  }
  float dealt = 0.0f;
  Object* by = nullptr;
};

// A landscape that reports one record against `soldier`, ahead of the car (its push-out
// direction back towards the car).
class SoldierAhead : public LandscapeSurface {
public:
  explicit SoldierAhead(Object* soldier) : soldier_(soldier) {}
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool*) const override {
    CollisionContact c;
    c.object = soldier_;
    c.position = state.Position() + Vector3(0, 0, 2);
    c.direction = Vector3(0, 0, -1);
    c.under = 0.05f;
    contacts.Add(c);
  }

private:
  Object* soldier_;
};

TEST(CarObjectContacts, ACarRunningIntoASoldierPushesAndHurtsHimAndIsPushedBack) {
  // Closing speeds: the car driving into him, standing, backing away, and backing away from
  // a soldier who runs into it faster than it retreats.
  struct Case {
    float carSpeed, soldierSpeed;
    bool hit;
  };
  const Case cases[] = {{10, 0, true}, {0, 0, false}, {-3, 0, false}, {-1.5f, -3, false}, {4, -2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carSpeed);
    CarScene s;
    Ref<HitSoldier> soldier(new HitSoldier());
    soldier->SetSpeed(Vector3(0, 0, c.soldierSpeed));
    s.car->SetSpeed(Vector3(0, 0, c.carSpeed));
    CollisionContact contact;
    contact.object = soldier.GetRef();
    contact.position = s.car->Position() + Vector3(0, 0, 2);
    contact.direction = Vector3(0, 0, -1);
    s.records.Add(contact);
    const float j = HitByVehicle(*soldier, *s.car, s.records, 0, s.records.Size());
    if (!c.hit) {
      EXPECT_EQ(j, 0.0f);
      EXPECT_EQ(soldier->PendingImpulse().SquareSize(), 0.0f);
      EXPECT_EQ(soldier->dealt, 0.0f);
      continue;
    }
    const float closing = c.carSpeed - c.soldierSpeed;
    const float expected = ((Entity::kDefaultRestitution + 0.25f) * 0.5f + 1.0f) * closing /
                           (soldier->GetInvMass() + s.car->GetInvMass());
    EXPECT_NEAR(j, expected, 1e-3f * expected);
    EXPECT_NEAR(soldier->PendingImpulse().z, expected, 1e-3f * expected);
    EXPECT_NEAR(s.car->PendingImpulse().z, -expected, 1e-3f * expected);
    // Inverse armour and mass 1 without a model: ten times the impulse, charged to the car
    // without a driver.
    EXPECT_NEAR(soldier->dealt, 10.0f * expected, 1e-2f * expected);
    EXPECT_EQ(soldier->by, s.car.GetRef());
  }

  // The car's step hands the landscape's soldier record over (a soldier of 80 kg: a light
  // object is passed by).
  CarScene s;
  Ref<EntityType> soldierType(new EntityType("soldier"));
  soldierType->ShapeLoaded(new LODShape("", 80.0f));
  Ref<HitSoldier> soldier(new HitSoldier(soldierType.GetRef()));
  SoldierAhead land(soldier.GetRef());
  const LandscapeSurface* previous = SetLandscapeSurface(&land);
  s.car->SetSpeed(Vector3(0, 0, 8));
  s.car->WakeUp();
  s.car->Simulate(0.05f, 0);
  SetLandscapeSurface(previous);
  EXPECT_GT(soldier->PendingImpulse().z, 0.0f);
  EXPECT_GT(soldier->dealt, 0.0f);
}

TEST(CarObjectContacts, PressingIntoAHeavySoldierDentsTheCarAndBackingAwayDoesNot) {
  // 1 t against 50 t with inverse armour 1: the closing speed x 50 x 0.02 per record (8 at
  // 8 m/s); a car backing away from him takes nothing.
  for (const float speed : {8.0f, -3.0f}) {
    SCOPED_TRACE(speed);
    CarScene s;
    static_cast<CarType*>(s.type.GetRef())->_invArmor = 1.0f;
    s.car->SetDestructionKind(DestructEngine);
    Ref<EntityType> soldierType(new EntityType("soldier"));
    soldierType->ShapeLoaded(new LODShape("", 50000.0f));
    Ref<HitSoldier> soldier(new HitSoldier(soldierType.GetRef()));
    ASSERT_FLOAT_EQ(soldier->GetMass(), 50000.0f);
    SoldierAhead land(soldier.GetRef());
    const LandscapeSurface* previous = SetLandscapeSurface(&land);
    s.car->SetSpeed(Vector3(0, 0, speed));
    s.car->WakeUp();
    s.car->Simulate(0.05f, 0);
    SetLandscapeSurface(previous);
    EXPECT_EQ(s.car->GetTotalDamage() > 0.0f, speed > 0.0f) << s.car->GetTotalDamage();
  }
}

}  // namespace

namespace {

TEST(CarObjectContacts, APushFromOutsideDamagesTheCarByItsSize) {
  // 1 t with inverse armour 1: ten times the impulse per tonne; below 0.01 nothing.
  struct Case {
    float impulse;
    bool damaged;
  };
  for (const Case c : {Case{0.5f, false}, Case{50.0f, true}}) {
    SCOPED_TRACE(c.impulse);
    CarScene s;
    static_cast<CarType*>(s.type.GetRef())->_invArmor = 1.0f;
    s.car->SetDestructionKind(DestructEngine);
    EXPECT_FLOAT_EQ(s.car->ImpactDamageAmount(c.impulse), c.impulse * 0.01f);
    s.car->AddImpulse(Vector3(c.impulse, 0, 0), Vector3(0, 0, 0));
    s.car->Simulate(0.05f, 0);
    EXPECT_EQ(s.car->GetTotalDamage() > 0.0f, c.damaged);
  }
}

}  // namespace
