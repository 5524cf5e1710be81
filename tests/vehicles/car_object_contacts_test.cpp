// The car's object runs: which runs reach which resolver, in what order, and what breaks.

#include <gtest/gtest.h>

#include <vector>

#include "../entity/damage/damage_test_support.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_type.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "vehicles/vehicle_kinds.hpp"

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
