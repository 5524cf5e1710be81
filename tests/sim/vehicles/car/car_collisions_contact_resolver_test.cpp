#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/entity/damage/damage_test_support.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// A landscape object that records the impact damage it is asked to compute.
class GroundObject : public Object {
public:
  GroundObject() : Object(new LODShape("", 0.0f), 1, ObjectId(), true) {}
  // Nothing is written to the accumulator: the call leaves only its impulse and position behind,
  // so the size of the list tells how often damage was asked for.
  void ComputeCrashDamage(DamageAccumulator& out, Object* killer, float impulse, const Vector3& modelPosition) override {
    impacts.push_back(impulse);
    impactAt.push_back(modelPosition);
  }
  std::vector<float> impacts;
  std::vector<Vector3> impactAt;
};

// A vehicle that records its impact damage in place of applying it.
class TestVehicle : public Transport {
public:
  // The shape's 1,000 is the vehicle's mass, which keeps the sums easy: an impulse of 2,200 N s
  // changes its speed by 2.2 m/s.
  TestVehicle() : Transport(new EntityType("truck"), new LODShape("", 1000.0f)) {}
  void CrashHit(Object* killer, float impulse, const Vector3& modelPosition) override { impacts.push_back(impulse); }
  float GetRestitution() const override { return restitution; }
  std::vector<float> impacts;
  // Can be set per test before PrepareContacts, which copies the combined value into the contact.
  // The default works out as 0.1 in the impulses expected below.
  float restitution = Entity::kDefaultRestitution;
};

// The direction is the way the vehicle is pushed, away from the object, and need not have unit
// length, since PrepareContacts normalises it.
CollisionContact Record(Object* object, const Vector3& position, const Vector3& direction) {
  CollisionContact c;
  c.object = object;
  c.position = position;
  c.direction = direction;
  return c;
}

struct ContactScene {
  Ref<TestVehicle> vehicle{new TestVehicle()};
  Ref<GroundObject> ground{new GroundObject()};
  AutoArray<CollisionContact> records;
};

TEST(CarCollisionsContactResolver, TwentyRecordsAreSampledNineAtEvenSteps) {
  ContactScene s;
  // Spacing the records 10 apart along x makes a contact's position tell which record it came
  // from.
  for (int i = 0; i < 20; ++i) s.records.Add(Record(s.ground.GetRef(), Vector3(float(i) * 10.0f, 0, 0), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 20);
  // Multiples of 2.25 cut to whole numbers: the fifth is 4 x 2.25 = 9 and the last 8 x 2.25 = 18,
  // so record 19 is left out.
  const int expected[9] = {0, 2, 4, 6, 9, 11, 13, 15, 18};
  ASSERT_EQ(resolver.Contacts().Size(), 9);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(resolver.Contacts()[k].position.x, float(expected[k]) * 10.0f) << k;
  // Nine or fewer are all taken, from the start of the range.
  CarCollisionsContactResolver few;
  // The end index is exclusive: 11 to 20 gives records 11 to 19, exactly nine, so no sampling
  // takes place.
  few.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 11, 20);
  ASSERT_EQ(few.Contacts().Size(), 9);
  EXPECT_EQ(few.Contacts()[0].position.x, 110.0f);
  EXPECT_EQ(few.Contacts()[8].position.x, 190.0f);
  EXPECT_EQ(few.Contacts()[0].mu, 0.4f);
}

// A record is dropped only if it is both near an accepted contact and pointing almost against it.
// Either condition alone keeps it, so duplicates pass too.
TEST(CarCollisionsContactResolver, DropsOnlyNearlyOppositeRecordsCloseToAnAcceptedContact) {
  ContactScene s;
  s.records.Add(Record(s.ground.GetRef(), Vector3(0, 0, 0), Vector3(0, 2, 0)));      // kept, normalised
  s.records.Add(Record(s.ground.GetRef(), Vector3(0.5f, 0, 0), Vector3(0, -1, 0)));  // opposite, near: dropped
  s.records.Add(Record(s.ground.GetRef(), Vector3(3, 0, 0), Vector3(0, -1, 0)));     // opposite, far: kept
  s.records.Add(Record(s.ground.GetRef(), Vector3(0, 0, 0), Vector3(0, 1, 0)));      // same place and way: kept
  // Near the first contact, but the angle is not opposite enough, which pins the limit somewhere
  // between a dot of -0.7 and -1.
  s.records.Add(Record(s.ground.GetRef(), Vector3(0, 0, 0.2f), Vector3(0.71f, -0.7f, 0)));  // dot -0.7: kept
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 5);
  ASSERT_EQ(resolver.Contacts().Size(), 4);
  EXPECT_EQ(resolver.Contacts()[0].dir[0].y, 1.0f);
  EXPECT_EQ(resolver.Contacts()[1].position.x, 3.0f);
  EXPECT_EQ(resolver.Contacts()[2].position.x, 0.0f);
}

// dir[0] is the normal, and dir[1] and dir[2] span the contact plane for friction. A normal along
// x has a zero cross product with the x axis, so y is used there instead.
TEST(CarCollisionsContactResolver, TangentsComeFromXUnlessTheNormalLiesAlongIt) {
  ContactScene s;
  s.records.Add(Record(s.ground.GetRef(), Vector3(0, 0, 0), Vector3(1, 0, 0)));
  s.records.Add(Record(s.ground.GetRef(), Vector3(0, 0, 10), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 2);
  ASSERT_EQ(resolver.Contacts().Size(), 2);
  const auto& alongX = resolver.Contacts()[0];
  EXPECT_TRUE(alongX.dir[1] == Vector3(0, 0, 1));   // (1, 0, 0) x (0, 1, 0)
  EXPECT_TRUE(alongX.dir[2] == Vector3(0, -1, 0));  // normal x tangent 1
  const auto& up = resolver.Contacts()[1];
  EXPECT_TRUE(up.dir[1] == Vector3(0, 0, -1));  // (0, 1, 0) x (1, 0, 0)
  EXPECT_TRUE(up.dir[2] == Vector3(-1, 0, 0));
}

TEST(CarCollisionsContactResolver, StaticObjectTakesTheDamageAndNoImpulse) {
  ContactScene s;
  s.vehicle->SetSpeed(Vector3(0, -2, 0));
  // A contact at the centre of mass has no lever arm, so the impulse causes no spin and the
  // expected speeds follow from mass alone. The other solving tests place theirs the same way.
  s.records.Add(Record(s.ground.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  EXPECT_EQ(resolver.Contacts()[0].bodyB, nullptr);
  EXPECT_EQ(resolver.Solve(), 1);
  // q = -2 (1 + 0.1), A = 1 in units of the vehicle's mass: 2,200 N s up.
  EXPECT_NEAR(resolver.TotalImpulse(), 2200.0f, 0.1f);
  // -2 + 2,200 / 1,000 = 0.2, a tenth of the approach speed given back.
  EXPECT_NEAR(s.vehicle->Speed().y, 0.2f, 1e-4f);
  ASSERT_EQ(s.ground->impacts.size(), 1u);
  EXPECT_NEAR(s.ground->impacts[0], 2200.0f, 0.1f);
  ASSERT_EQ(s.vehicle->impacts.size(), 1u);
}

TEST(CarCollisionsContactResolver, OtherBodyTakesTheOppositeImpulseAndItsDamage) {
  ContactScene s;
  Ref<TestVehicle> other(new TestVehicle());
  s.vehicle->SetSpeed(Vector3(0, -2, 0));
  s.records.Add(Record(other.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  EXPECT_EQ(resolver.Contacts()[0].bodyB, other.GetRef());
  EXPECT_EQ(resolver.MassScale(), 1000.0f);
  EXPECT_EQ(resolver.Solve(), 1);
  // Both bodies respond: A = 2 in units of the smaller mass, x = 2.2 / 2.
  EXPECT_NEAR(resolver.TotalImpulse(), 1100.0f, 0.1f);
  // The 1,100 N s split leaves -0.9 and -1.1: momentum is still -2,000 and the bodies part at 0.2,
  // a tenth of the approach.
  EXPECT_NEAR(s.vehicle->Speed().y, -0.9f, 1e-4f);
  EXPECT_NEAR(other->Speed().y, -1.1f, 1e-4f);
  EXPECT_EQ(other->impacts.size(), 1u);
}

TEST(CarCollisionsContactResolver, RestitutionIsAskedOfBothBodies) {
  ContactScene s;
  s.vehicle->restitution = 0.3f;
  s.vehicle->SetSpeed(Vector3(0, -2, 0));
  // A plain object gives back nothing of its own: the vehicle's restitution alone.
  s.records.Add(Record(s.ground.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
  CarCollisionsContactResolver plain;
  // Only prepared, never solved, so the vehicle still falls at 2 when the second half reuses it.
  plain.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  EXPECT_FLOAT_EQ(plain.Contacts()[0].restitution, 0.3f);

  // Two bodies: the mean of both, which scales the approach in q.
  Ref<TestVehicle> other(new TestVehicle());
  other->restitution = 0.5f;
  s.records[0].object = other.GetRef();
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  // (0.3 + 0.5) / 2 = 0.4.
  EXPECT_FLOAT_EQ(resolver.Contacts()[0].restitution, 0.4f);
  EXPECT_EQ(resolver.Solve(), 1);
  // x = 2 (1 + 0.4) / 2 in units of the 1,000 kg mass.
  EXPECT_NEAR(resolver.TotalImpulse(), 1400.0f, 0.1f);
}

// A car of another machine: the type carries the model, as a loaded type does.
class RemoteCar : public Car {
public:
  explicit RemoteCar(EntityType* type) : Car(type, 0, 0) { SetLocal(false); }
  void CrashHit(Object* killer, float impulse, const Vector3& modelPosition) override { impacts.push_back(impulse); }
  std::vector<float> impacts;
};

TEST(CarCollisionsContactResolver, RemoteCarIsAskedForAnEighthAndTakesTheWholeImpulseHere) {
  // Declared first and so destroyed last, after the car and the scene.
  damage_test::RecordingServices services;
  ContactScene s;
  Ref<EntityType> carType(new EntityType("car"));
  // The mass comes from the type's shape here, and the check below guards it because the expected
  // speeds rest on 1,000.
  carType->ShapeLoaded(new LODShape("", 1000.0f));
  Ref<RemoteCar> car(new RemoteCar(carType.GetRef()));
  ASSERT_EQ(car->GetMass(), 1000.0f);
  s.vehicle->SetSpeed(Vector3(0, -2, 0));
  s.records.Add(Record(car.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  EXPECT_EQ(resolver.Solve(), 1);
  EXPECT_NEAR(resolver.TotalImpulse(), 1100.0f, 0.1f);
  EXPECT_NEAR(car->Speed().y, -1.1f, 1e-4f) << "the whole impulse, once";
  // Two separate effects: the local copy's speed takes all 1,100 N s, while the pending impulse
  // holds 137.5 downwards, with a single "impulse" call recorded.
  EXPECT_NEAR(car->PendingImpulse().y, -1100.0f / 8.0f, 0.01f);
  EXPECT_EQ(services.calls, std::vector<std::string>{"impulse"});
  EXPECT_TRUE(car->impacts.empty());
}

// The vehicle already moves away at 1 along the normal, so the normal impulse is zero. Friction is
// bounded by 0.4 times that, so the sideways slide stays untouched as well.
TEST(CarCollisionsContactResolver, SeparatingContactsApplyNothing) {
  ContactScene s;
  s.vehicle->SetSpeed(Vector3(1, 1, 0));
  s.records.Add(Record(s.ground.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  EXPECT_EQ(resolver.Solve(), 1);
  EXPECT_EQ(resolver.TotalImpulse(), 0.0f);
  EXPECT_TRUE(s.vehicle->Speed() == Vector3(1, 1, 0));
  EXPECT_TRUE(s.ground->impacts.empty());
  EXPECT_TRUE(s.vehicle->impacts.empty());
}

TEST(CarCollisionsResolverMaxImpulse, ScalesToTheCapAndSumsMagnitudes) {
  // Falling at 2 and sliding at 1 along x: normal and friction impulses both act.
  auto run = [](float cap, float& total, Vector3& speed, size_t& groundHits) {
    // Each run needs its own scene, as Solve changes the vehicle's speed.
    ContactScene s;
    s.vehicle->SetSpeed(Vector3(1, -2, 0));
    s.records.Add(Record(s.ground.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
    CarCollisionsResolverMaxImpulse resolver;
    resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1, cap);
    EXPECT_EQ(resolver.Solve(), 1);
    total = resolver.TotalImpulse();
    speed = s.vehicle->Speed();
    groundHits = s.ground->impacts.size();
  };
  float total = 0.0f;
  Vector3 speed;
  size_t groundHits = 0;
  // Below the cap: normal 2,200 plus friction on the rim 0.4 x 2,200.
  run(1e6f, total, speed, groundHits);
  EXPECT_NEAR(total, 2200.0f * 1.4f, 0.5f);
  EXPECT_NEAR(speed.y, 0.2f, 1e-4f);
  // Stopping the slide would take 1,000 N s, but friction may reach only 0.4 x 2,200 = 880, so
  // 0.12 of the speed remains.
  EXPECT_NEAR(speed.x, 1.0f - 0.88f, 1e-4f);
  EXPECT_EQ(groundHits, 0u) << "no damage goes to the object";
  // Capped at 1,540: every impulse halves.
  run(1540.0f, total, speed, groundHits);
  // 1,540 / 3,080 = 0.5, so the normal part becomes 1,100 and friction 440. Scaling both alike
  // keeps the direction of the push.
  EXPECT_EQ(total, 1540.0f);
  EXPECT_NEAR(speed.y, -2.0f + 1.1f, 1e-4f);
  EXPECT_NEAR(speed.x, 1.0f - 0.44f, 1e-4f);
}

TEST(CarCollisionsContactResolver, PlainResolverReportsTheSizeOfTheSummedImpulse) {
  ContactScene s;
  s.vehicle->SetSpeed(Vector3(1, -2, 0));
  s.records.Add(Record(s.ground.GetRef(), s.vehicle->WorldCenterOfMass(), Vector3(0, 1, 0)));
  CarCollisionsContactResolver resolver;
  resolver.PrepareContacts(0.01f, s.vehicle.GetRef(), s.records, 0, 1);
  EXPECT_EQ(resolver.Solve(), 1);
  // The same hit as in the capped test, but measured as one vector: the root of 2,200² + 880² is
  // about 2,369, where adding magnitudes gives 3,080.
  EXPECT_NEAR(resolver.TotalImpulse(), 2200.0f * std::sqrt(1.0f + 0.16f), 0.5f);
}

}  // namespace
