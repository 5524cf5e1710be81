// The contact search between a vehicle and another object: the rejections, the pair index of
// each record, and the records found through the proxies of either side.

#include <gtest/gtest.h>

#include "entity/collision_buffer.hpp"
#include "entity/object.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "entity/placement/object_contacts.hpp"

namespace {

using geometry_test::Box;
using geometry_test::BoxModel;

// An object of boxes standing at a position, with an optional rider shown as a proxy.
class Thing : public Object {
public:
  Thing(std::initializer_list<Box> boxes, const Vector3& at) : Object(BoxModel("thing.t3d", boxes), 1, ObjectId(), true) {
    SetTransform(Matrix4P(M3Identity, at));
  }
  void Seat(Object* rider, const Vector3& seat) {
    rider_ = rider;
    if (rider) rider->SetTransform(Matrix4P(M3Identity, seat));
  }
  int GetProxyCount(int level) const override { return rider_ ? 1 : 0; }
  Object* GetProxyObject(int level, int proxy) const override { return rider_; }
  Matrix4P GetProxyTransform(int level, int proxy, const Matrix4P& frame, const Matrix4P& parent) const override {
    return parent * frame;
  }

private:
  Ref<Object> rider_;
};

// A base (component 0) with a tower on its -x end (component 1).
Ref<Thing> Tank(const Vector3& at) { return new Thing({{{-2, 0, -1}, {2, 1, 1}}, {{-2, 1, -1}, {-1, 3, 1}}}, at); }
// Two half-metre cubes 3.5 m apart (components 0 and 1).
Ref<Thing> Pair(const Vector3& at) {
  return new Thing({{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, {{3, -0.5f, -0.5f}, {4, 0.5f, 0.5f}}}, at);
}
Ref<Thing> Cube(float half, const Vector3& at) { return new Thing({{{-half, -half, -half}, {half, half, half}}}, at); }

CollisionBuffer Contacts(Object& vehicle, Object& other) {
  CollisionBuffer buffer;
  FindObjectContacts(buffer, vehicle, other, *vehicle.GetVisualState(), *other.GetVisualState(), 0);
  return buffer;
}

TEST(ObjectContacts, SpheresOverlappingWithTheGeometryApartGiveNone) {
  Ref<Thing> a = Tank(Vector3(10, 0, 10));
  Ref<Thing> b = Tank(Vector3(10, 0, 14.5f));
  ASSERT_LT(4.5f, a->GetCollisionRadius(*a->GetVisualState()) + b->GetCollisionRadius(*b->GetVisualState()));
  EXPECT_EQ(Contacts(*a, *b).Size(), 0);
  // Moved in by 2.5 m the bases overlap.
  b->SetPosition(Vector3(10, 0, 11.9f));
  EXPECT_GT(Contacts(*a, *b).Size(), 0);
}

TEST(ObjectContacts, EachRecordNamesItsPairAndPushesApart) {
  // The pair's first cube reaches 0.3 m into the tower (x -2 .. -1); the second lies clear
  // above the base.
  Ref<Thing> tank = Tank(Vector3(10, 0, 10));
  Ref<Thing> pair = Pair(Vector3(10 - 0.8f, 2.2f, 10));
  const CollisionBuffer buffer = Contacts(*tank, *pair);
  ASSERT_GT(buffer.Size(), 0);
  for (const CollisionHit& hit : buffer) {
    EXPECT_EQ(hit.component, 100000 * 1 + 0);
    EXPECT_EQ(hit.level, -1);
    EXPECT_EQ(hit.object.GetRef(), pair.GetRef());
    EXPECT_EQ(hit.parentObject.GetRef(), nullptr);
    EXPECT_EQ(hit.depth, 0);
    EXPECT_GT(hit.under, 0.0f);
    EXPECT_LE(hit.under, 0.3f + 1e-4f);
    EXPECT_NEAR(hit.direction.Size(), 1.0f, 1e-5f);
    // Within the overlap of the two boxes, in the world.
    EXPECT_GE(hit.position.x, 10 - 1.3f - 1e-3f);
    EXPECT_LE(hit.position.x, 10 - 1.0f + 1e-3f);
    EXPECT_GE(hit.position.y, 1.7f - 1e-3f);
    EXPECT_LE(hit.position.y, 2.7f + 1e-3f);
  }
}

TEST(ObjectContacts, ProxiesOnEitherSideAreSearched) {
  // The vehicle's rider sits above the base at (1.5, 1.6, 0); a cube touches the rider only.
  Ref<Thing> tank = Tank(Vector3(10, 0, 10));
  Ref<Thing> rider = Cube(0.25f, Vector3());
  tank->Seat(rider, Vector3(1.5f, 1.6f, 0));
  Ref<Thing> cube = Cube(0.2f, Vector3(11.5f, 1.95f, 10));
  CollisionBuffer buffer = Contacts(*tank, *cube);
  ASSERT_GT(buffer.Size(), 0);
  for (const CollisionHit& hit : buffer) {
    EXPECT_EQ(hit.object.GetRef(), cube.GetRef());
    EXPECT_EQ(hit.parentObject.GetRef(), tank.GetRef());
    EXPECT_EQ(hit.depth, 1);
    EXPECT_EQ(hit.component, 0);
    // In the world, between the rider's top (1.85) and the cube's bottom (1.75).
    EXPECT_NEAR(hit.position.x, 11.5f, 0.25f);
    EXPECT_GE(hit.position.y, 1.75f - 1e-3f);
    EXPECT_LE(hit.position.y, 1.85f + 1e-3f);
  }
  // The other way round: the cube searched as the vehicle finds the rider on the tank, which
  // it touches as the object.
  buffer = Contacts(*cube, *tank);
  ASSERT_GT(buffer.Size(), 0);
  for (const CollisionHit& hit : buffer) {
    EXPECT_EQ(hit.object.GetRef(), rider.GetRef());
    EXPECT_EQ(hit.parentObject.GetRef(), nullptr);
    EXPECT_EQ(hit.depth, 0);
    EXPECT_GE(hit.position.y, 1.75f - 1e-3f);
    EXPECT_LE(hit.position.y, 1.85f + 1e-3f);
  }
}

// Riders that show each other would nest without end: the search stops at the depth limit.
TEST(ObjectContacts, ProxiesThatShowEachOtherEnd) {
  Ref<Thing> a = Cube(0.5f, Vector3(0, 0, 0));
  Ref<Thing> b = Cube(0.5f, Vector3(0, 0, 0));
  a->Seat(b, Vector3(0, 0, 0));
  b->Seat(a, Vector3(0, 0, 0));
  Ref<Thing> other = Cube(0.5f, Vector3(0.5f, 0, 0));
  const CollisionBuffer buffer = Contacts(*a, *other);
  EXPECT_GT(buffer.Size(), 0);
  a->Seat(nullptr, Vector3());
}

}  // namespace
