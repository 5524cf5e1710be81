// Ground vehicle collision avoidance: the side an oncoming or slower vehicle is passed on, a
// dangerous one stopping the vehicle, the held limit, and the candidates skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "armed/collision_avoidance.hpp"

namespace {

// A truck driving north at 10 m/s (top speed 20 m/s).
AvoidSelf Truck() {
  AvoidSelf self;
  self.velocity = Vector3(0.0f, 0.0f, 10.0f);
  self.forwardSpeed = 10.0f;
  self.maxSpeed = 72.0f;
  self.radius = 3.0f;
  self.length = 6.0f;
  self.mass = 3000.0f;
  return self;
}

AvoidOther Vehicle(float x, float z, float speed, float heading) {
  AvoidOther o;
  o.position = Vector3(x, 0.0f, z);
  o.direction = Vector3(0.0f, 0.0f, heading);
  o.velocity = o.direction * speed;
  o.radius = 3.0f;
  return o;
}

// A soldier walking towards the truck along its way: no vehicle, so a collision is assumed.
AvoidOther Walker() {
  AvoidOther o = Vehicle(0.0f, 15.0f, 3.0f, -1.0f);
  o.radius = 0.5f;
  o.commanderInVehicle = false;
  o.kindTest = false;
  return o;
}

}  // namespace

TEST(AvoidCollision, LookAheadAndHorizonAtStandstill) {
  const AvoidSelf self = Truck();
  EXPECT_FLOAT_EQ(AvoidLookAhead(self, 0.0f), 1.5f);  // half the radius
  EXPECT_FLOAT_EQ(AvoidHorizon(0.0f), 1.5f);
  EXPECT_FLOAT_EQ(AvoidLookAhead(self, 20.0f), 3.0f);
  EXPECT_FLOAT_EQ(AvoidLookAhead(self, 15.0f), 2.25f);
}

TEST(AvoidCollision, PassesOnTheChosenSide) {
  struct Case {
    const char* what;
    AvoidOther other;
    int side;  // +1 right, -1 left
  };
  const Case cases[] = {
      {"oncoming a little right", Vehicle(1.0f, 20.0f, 10.0f, -1.0f), +1},
      {"oncoming a little left", Vehicle(-1.0f, 20.0f, 10.0f, -1.0f), +1},
      {"slower ahead and right", Vehicle(1.0f, 15.0f, 3.0f, 1.0f), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvoidMemory memory;
    float speed = 10.0f;
    const AvoidResult r = AvoidCollisionStep(Truck(), {c.other}, speed, memory, Time(1000));
    EXPECT_EQ(r.candidates, 1);
    EXPECT_GT(memory.offset * c.side, 0.5f);
    EXPECT_LE(std::fabs(memory.offset), 3.0f);  // K = clamp(max(0.5 length, radius), 1, 4)
  }
  // Beyond the search (speed x horizon = 21.5 m plus both radii) it is not yet met.
  {
    AvoidMemory memory;
    float speed = 10.0f;
    EXPECT_EQ(AvoidCollisionStep(Truck(), {Vehicle(1.0f, 30.0f, 10.0f, -1.0f)}, speed, memory, Time(1000)).candidates, 0);
  }
  // Nothing near: no offset, no limit.
  AvoidMemory memory;
  float speed = 10.0f;
  EXPECT_EQ(AvoidCollisionStep(Truck(), {Vehicle(40.0f, 30.0f, 10.0f, -1.0f)}, speed, memory, Time(1000)).candidates, 0);
  EXPECT_EQ(memory.offset, 0.0f);
  EXPECT_EQ(speed, 10.0f);
}

TEST(AvoidCollision, ADangerousOneStopsTheVehicleAndTheLimitHoldsTwoSeconds) {
  AvoidMemory memory;
  float speed = 10.0f;
  const Time t0(10000);
  const AvoidResult r = AvoidCollisionStep(Truck(), {Walker()}, speed, memory, t0);
  EXPECT_EQ(speed, 0.0f);
  EXPECT_TRUE(r.stuck);
  // Gone from the way: the limit still holds for 2 s, then the truck drives on.
  speed = 10.0f;
  AvoidCollisionStep(Truck(), {}, speed, memory, t0 + 1.9f);
  EXPECT_EQ(speed, 0.0f);
  // Within the 2 s a higher limit does not replace the held one.
  speed = 10.0f;
  AvoidCollisionStep(Truck(), {Vehicle(1.0f, 15.0f, 3.0f, 1.0f)}, speed, memory, t0 + 1.0f);
  EXPECT_EQ(speed, 0.0f);
  speed = 10.0f;
  AvoidCollisionStep(Truck(), {}, speed, memory, t0 + 3.5f);
  EXPECT_EQ(speed, 10.0f);
}

TEST(AvoidCollision, TheOthersAvoidanceSizeWidensItsCandidateRoom) {
  // The truck searches 21.5 m ahead (10 m/s over 2.15 s) plus its 3 m radius and the other's
  // room; a vehicle coming head-on at 20 m/s meets it within the horizon from 46 m.
  struct Case {
    float distance;
    float room;
    bool candidate;
  };
  const Case cases[] = {
      {46.0f, 20.0f, false},  // beyond 21.5 + 3 + 20
      {46.0f, 25.0f, true},   // a tank's room reaches it
      {40.0f, 20.0f, true},
      {46.0f, 0.0f, false},   // no room asked: the radius still counts
      {26.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " m, room " << c.room);
    AvoidOther oncoming = Vehicle(0.0f, c.distance, 20.0f, -1.0f);
    oncoming.room = c.room;
    EXPECT_EQ(FindAvoidCandidates(Truck(), 10.0f, {oncoming}).size(), c.candidate ? 1u : 0u);
  }
}

TEST(AvoidCollision, SkipsWhatItNeedNotAvoid) {
  // A heavy vehicle does not slow down for those its group's relation test excludes.
  AvoidSelf heavy = Truck();
  heavy.mass = 6000.0f;
  AvoidOther excluded = Walker();
  excluded.relationSkips = true;
  AvoidMemory memory;
  float speed = 10.0f;
  AvoidCollisionStep(heavy, {excluded}, speed, memory, Time(0));
  EXPECT_EQ(speed, 10.0f);
  // A light one does.
  AvoidCollisionStep(Truck(), {excluded}, speed, memory, Time(0));
  EXPECT_EQ(speed, 0.0f);
  // A wreck limits to half the top speed at most.
  AvoidOther wreck = Vehicle(0.0f, 12.0f, 0.0f, 1.0f);
  wreck.destroyed = true;
  AvoidMemory fresh;
  speed = 20.0f;
  AvoidCollisionStep(Truck(), {wreck}, speed, fresh, Time(0));
  EXPECT_FLOAT_EQ(speed, 10.0f);
  // A standing vehicle does nothing.
  speed = 0.0f;
  AvoidCollisionStep(Truck(), {Walker()}, speed, fresh, Time(0));
  EXPECT_EQ(fresh.offset, 0.0f);
}
