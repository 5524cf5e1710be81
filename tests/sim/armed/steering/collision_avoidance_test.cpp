// Ground vehicle collision avoidance: the side an oncoming or slower vehicle is passed on, a
// dangerous one stopping the vehicle, the held limit, and the candidates skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/armed/steering/collision_avoidance.hpp"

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

TEST(AvoidCollision, OnARoadAnEmptyVehicleIsPassedOnASideAndACrewedOneSteeredFromByTheRoadRule) {
  // Standing 15 m ahead and half a metre right. The road's rule turns the truck away from a
  // crewed one by at most a metre; an empty one is passed to the left by the clearance of both
  // radii, on the road as off it.
  struct Case {
    const char* what;
    bool onRoad;
    bool crewed;
    float least;  // the offset lies in [least, most]
    float most;
  };
  const Case cases[] = {
      {"on the road, empty", true, false, -4.0f, -1.5f},
      {"off the road, empty", false, false, -4.0f, -1.5f},
      {"on the road, crewed", true, true, -1.0f, -0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvoidSelf self = Truck();
    self.onRoad = c.onRoad;
    AvoidOther parked = Vehicle(0.5f, 15.0f, 0.0f, 1.0f);
    parked.hasCommander = c.crewed;
    parked.onRoad = c.crewed;
    AvoidMemory memory;
    float speed = 10.0f;
    EXPECT_EQ(AvoidCollisionStep(self, {parked}, speed, memory, Time(1000)).candidates, 1);
    EXPECT_GE(memory.offset, c.least);
    EXPECT_LE(memory.offset, c.most);
  }
}

TEST(AvoidCollision, ADeadVehicleIsAWreckUnlessItsCommanderStandsBesideItOnTheRoadAhead) {
  // A wreck only limits the speed to half the top speed (10 m/s here) and is not steered from.
  struct Case {
    const char* what;
    bool destroyed;
    bool dead;
    bool onRoad;
    bool hasCommander;
    bool commanderInVehicle;
    bool wreck;
  };
  const Case cases[] = {
      {"destroyed", true, true, true, false, false, true},
      {"dead, off the road", false, true, false, true, false, true},
      {"dead on the road, nobody commands it", false, true, true, false, false, true},
      {"dead on the road, its commander inside", false, true, true, true, true, true},
      {"dead on the road, its commander on foot", false, true, true, true, false, false},
      {"alive", false, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvoidSelf self = Truck();
    self.onRoad = c.onRoad;
    AvoidOther other = Vehicle(0.5f, 12.0f, 0.0f, 1.0f);
    other.destroyed = c.destroyed;
    other.dead = c.dead;
    other.hasCommander = c.hasCommander;
    other.commanderInVehicle = c.commanderInVehicle;
    AvoidMemory memory;
    float speed = 20.0f;
    AvoidCollisionStep(self, {other}, speed, memory, Time(1000));
    if (c.wreck) {
      EXPECT_FLOAT_EQ(speed, 10.0f);
      EXPECT_EQ(memory.offset, 0.0f);
    } else {
      EXPECT_NE(memory.offset, 0.0f);
    }
  }
}

TEST(AvoidCollision, FromADeckTheVehiclesMoreThanTenMetresBelowAreNotInTheWay) {
  struct Case {
    const char* what;
    bool onDeck;
    float otherY;
    float bottom;
    bool avoided;
  };
  const Case cases[] = {
      {"on a deck 15 m above it", true, 0.0f, 0.0f, false},
      {"on a deck 9.8 m above it", true, 5.2f, 0.0f, true},
      {"on a deck 10.3 m above its lowest point", true, 5.2f, -0.5f, false},
      {"on the ground 15 m above it", false, 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvoidSelf self = Truck();
    self.position.y = 15.0f;
    self.onDeck = c.onDeck;
    AvoidOther other = Vehicle(1.0f, 20.0f, 10.0f, -1.0f);
    other.position.y = c.otherY;
    other.bottom = c.bottom;
    AvoidMemory memory;
    float speed = 10.0f;
    AvoidCollisionStep(self, {other}, speed, memory, Time(1000));
    EXPECT_EQ(memory.offset != 0.0f, c.avoided);
  }
}

TEST(AvoidCollision, AVehicleAvoidedStaysACandidateForTwoSecondsAfterTheSearchLastFoundIt) {
  const Time t0(5000);
  int key = 0;
  AvoidOther met = Vehicle(1.0f, 20.0f, 10.0f, -1.0f);
  met.id = &key;
  // Standing 15 m to the side: too far aside for the search.
  AvoidOther aside = Vehicle(15.0f, 20.0f, 0.0f, -1.0f);
  aside.id = &key;
  ASSERT_EQ(FindAvoidCandidates(Truck(), 10.0f, {aside}).size(), 0u);
  const auto candidates = [&](AvoidMemory& memory, const AvoidOther& other, Time at) {
    float speed = 10.0f;
    return AvoidCollisionStep(Truck(), {other}, speed, memory, at).candidates;
  };
  {
    AvoidMemory memory;
    EXPECT_EQ(candidates(memory, met, t0), 1);
    EXPECT_EQ(candidates(memory, aside, t0 + 1.0f), 1);
    // Being remembered does not renew the memory: it ends 2 s after the search found it.
    EXPECT_EQ(candidates(memory, aside, t0 + 1.9f), 1);
    EXPECT_EQ(candidates(memory, aside, t0 + 2.0f), 0);
    EXPECT_TRUE(memory.remembered.empty());
  }
  {
    // Gone from the others in between: forgotten.
    AvoidMemory memory;
    EXPECT_EQ(candidates(memory, met, t0), 1);
    float speed = 10.0f;
    AvoidCollisionStep(Truck(), {}, speed, memory, t0 + 0.5f);
    EXPECT_TRUE(memory.remembered.empty());
    EXPECT_EQ(candidates(memory, aside, t0 + 1.0f), 0);
  }
  {
    // Without a key nothing is remembered.
    AvoidMemory memory;
    met.id = nullptr;
    EXPECT_EQ(candidates(memory, met, t0), 1);
    EXPECT_TRUE(memory.remembered.empty());
  }
}
