// The tank against the objects it touches: what a tree, a wall, a heavy body and a low obstacle
// give back, and which ground kind the touched objects make.

#include <gtest/gtest.h>

#include <vector>

#include "tests/entity/damage/damage_test_support.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_type.hpp"
#include "entity/placement/contact_records.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr float kTankMass = 40000.0f;

// A static landscape object that records the damage and impacts it is given.
class Touched : public Object {
public:
  Touched(float mass, int destructionKind) : Object(new LODShape("", mass), 1, ObjectId(), true) {
    SetDestructionKind(destructionKind);
  }
  void ApplyDamage(const DamageAccumulator& damage, Object*, const RStringCT&) override {
    crushed.push_back(damage.total);
  }
  void CrashHit(Object*, float impulse, const Vector3&) override { impacts.push_back(impulse); }
  std::vector<float> crushed, impacts;
};

// A movable body.
class Heavy : public Transport {
public:
  explicit Heavy(float mass) : Transport(new EntityType("truck"), new LODShape("", mass)) {}
};

struct TankScene {
  damage_test::RecordingServices services;
  Ref<TankType> type{new TankType("tank")};
  Ref<Tank> tank;
  AutoArray<CollisionContact> records;
  Vector3 torque, friction, torqueFriction, force;
  float damage = 0.0f;
  int kind = 3;
  explicit TankScene(const Vector3& speed) {
    type->ShapeLoaded(new LODShape("", kTankMass));
    tank = new Tank(type.GetRef());
    tank->SetSpeed(speed);
  }
  ~TankScene() { type->ReleaseShapeRef(); }
  void Touch(Object* object, const Vector3& normal, float under) {
    CollisionContact c;
    c.object = object;
    c.position = tank->Position() + normal * -1.0f;
    c.direction = normal;
    c.under = under;
    records.Add(c);
  }
  void Respond() {
    tank->ObjectCollisionResponse(tank->CurrentState(), records, tank->Position(), 0.05f, torque, friction,
                                  torqueFriction, force, damage, kind);
  }
};

TEST(TankObjectResponse, WhatPushesBackAndWhatGivesWay) {
  struct Case {
    const char* what;
    float speed;       // the tank's, along +z
    int destruction;   // of the static object touched
    float mass;        // of the object
    float under;       // contact depth
    float force;       // expected contact force along the normal
    float crushed;     // expected crush damage (0: none)
    float slowdown;    // expected pending impulse along z
  };
  // The normal points back at the tank (-z). A 2 t tree against a 40 t tank: k2 = 20, inverse
  // armour 1/200, so c = v^2 x 0.02.
  const Case cases[] = {
      // Standing still: c is 0, the tree resists (k = 1) and the 0.15 m contact pushes with u = 0.1.
      {"still next to a tree", 0.0f, DestructTree, 2000.0f, 0.15f, kTankMass * 40.0f * 0.1f, 0.0f, 0.0f},
      // At 5 m/s: c = 0.5 leaves the tree standing, it still resists.
      {"a tree that holds", 5.0f, DestructTree, 2000.0f, 0.05f, kTankMass * 40.0f * 0.05f, 0.5f, 0.0f},
      // At 10 m/s: c = 2 breaks it; k = 0.05 x 10 = 0.5 joins the crush total, the push uses 0.03,
      // and above 3 m/s the tank loses 0.5 x mass x its speed.
      {"a tree that breaks", 10.0f, DestructTree, 2000.0f, 0.05f, kTankMass * 40.0f * 0.05f * 0.03f, 2.0f,
       -0.5f * kTankMass * 10.0f},
      // A fence (kind 5) never resists, even when the damage is small: k = 0.5 clamped to 0.03.
      {"a fence", 1.0f, DestructNoDeformation, 2000.0f, 0.05f, kTankMass * 40.0f * 0.05f * 0.03f, 0.02f,
       -0.5f * (1.0f - 0.5f) * 0.4f * kTankMass * 1.0f},
  };
  for (const Case& c : cases) {
    TankScene s(Vector3(0, 0, c.speed));
    Ref<Touched> object(new Touched(c.mass, c.destruction));
    s.Touch(object.GetRef(), Vector3(0, 0, -1), c.under);
    s.Respond();
    EXPECT_NEAR(-s.force.z, c.force, 1.0f) << c.what;
    if (c.crushed > 0.0f) {
      ASSERT_EQ(object->crushed.size(), 1u) << c.what;
      EXPECT_NEAR(object->crushed[0], c.crushed, 1e-4f) << c.what;
    } else {
      EXPECT_TRUE(object->crushed.empty()) << c.what;
    }
    EXPECT_NEAR(s.tank->PendingImpulse().z, c.slowdown, 1.0f) << c.what;
    EXPECT_TRUE(object->impacts.empty()) << c.what;
    EXPECT_EQ(s.kind, c.destruction == DestructTree ? 4 : 3) << c.what;
  }
}

TEST(TankObjectResponse, AWallTakesTheImpactAndAHeavyBodyCountsAsTenTimesTheTank) {
  TankScene s(Vector3(0, 0, 3));
  Ref<Touched> wall(new Touched(5000.0f, DestructNo));
  s.Touch(wall.GetRef(), Vector3(0, 0, -1), 0.05f);
  s.Respond();
  // One contact at 3 m/s: the wall takes 40 t x 3 / 3.
  ASSERT_EQ(wall->impacts.size(), 1u);
  EXPECT_NEAR(wall->impacts[0], kTankMass, 1.0f);
  EXPECT_NEAR(-s.force.z, kTankMass * 40.0f * 0.05f, 1.0f);
  EXPECT_EQ(s.tank->GetObjectContact(), 1);

  // A movable body 25 times the tank's mass pushes as one 10 times it.
  TankScene h(Vector3(0, 0, 0));
  Ref<Heavy> body(new Heavy(25.0f * kTankMass));
  h.Touch(body.GetRef(), Vector3(0, 0, -1), 0.05f);
  h.Respond();
  EXPECT_NEAR(-h.force.z, kTankMass * 40.0f * 0.05f * 10.0f, 1.0f);
}

TEST(TankObjectResponse, ClimbingALowObstacleLiftsTheHullAndCostsSpeed) {
  TankScene s(Vector3(0, 0, 3));
  Ref<Touched> kerb(new Touched(5000.0f, DestructBuilding));
  const float y0 = s.tank->Position().y;
  s.Touch(kerb.GetRef(), Vector3(0, 1, 0), 0.4f);
  s.Respond();
  // 0.2 m over the limit lifts by 0.02 m; the climb's work 2.5 x m g x 0.02 leaves 2.83 m/s,
  // cut to 2 with (0.83 x 0.3) damage.
  EXPECT_NEAR(s.tank->Position().y - y0, 0.02f, 1e-5f);
  EXPECT_NEAR(s.tank->Speed().z, 2.0f, 1e-4f);
  EXPECT_NEAR(s.damage, 0.3f * (std::sqrt(2.0f / kTankMass * (0.5f * kTankMass * 9.0f - 2.5f * kTankMass * 9.81f * 0.02f)) - 2.0f),
              1e-4f);
  // The hull ploughs through: the resistance opposes the forward motion.
  EXPECT_GT(s.friction.z, 0.0f);
  EXPECT_TRUE(kerb->impacts.empty());
}

TEST(TankObjectResponse, TheGroundKindFollowsTheMostTouchedKind) {
  struct Case {
    int trees, buildings, engines, expected;
  };
  const Case cases[] = {{2, 0, 0, 4}, {1, 1, 1, 3}, {0, 0, 0, 3}, {2, 0, 2, 6}, {0, 2, 1, 5}, {0, 1, 1, 6},
                        {1, 2, 0, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(Tank::ObjectContactKind(c.trees, c.buildings, c.engines, 3), c.expected)
        << c.trees << " " << c.buildings << " " << c.engines;
  }
}

// A landscape whose only object collision is one record against the object, ahead of the tank.
class TreeAhead : public LandscapeSurface {
public:
  explicit TreeAhead(Object* tree) : tree_(tree) {}
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool*) const override {
    CollisionContact c;
    c.object = tree_;
    c.position = state.Position() + Vector3(0, 0, 2);
    c.direction = Vector3(0, 0, -1);
    c.under = 0.05f;
    contacts.Add(c);
    asked++;
  }
  mutable int asked = 0;

private:
  Object* tree_;
};

TEST(TankObjectResponse, TheTanksStepCrushesTheTreeItRunsInto) {
  TankScene s(Vector3(0, 0, 10));
  s.type->_fuelCapacity = 500.0f;  // a tank without a tank stands still
  Ref<Touched> tree(new Touched(2000.0f, DestructTree));
  TreeAhead land(tree.GetRef());
  const LandscapeSurface* previous = SetLandscapeSurface(&land);
  s.tank->Simulate(1.0f / 15.0f, 0);
  SetLandscapeSurface(previous);
  EXPECT_GE(land.asked, 1);
  ASSERT_FALSE(tree->crushed.empty());
  EXPECT_GT(tree->crushed[0], 1.0f);
  // Crushing at 10 m/s takes half the tank's speed.
  EXPECT_LT(s.tank->Speed().z, 6.0f);
}

}  // namespace
