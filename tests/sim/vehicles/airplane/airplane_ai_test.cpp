// The aeroplane's AI pilot on a fixture world with one airport at the origin whose approach
// axis points out along +z: the approach points, the landing phases placed one after another,
// the landing-position test, taxiing and the route speeds.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/math/math_utils.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/subgroup/unit_pattern.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/transport/transport_cast.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// One airport (or none): ILS position P, direction D, optional taxi paths.
class OneAirport : public EntityServices {
public:
  OneAirport() : previous_(SetEntityServices(this)) {}
  ~OneAirport() override { SetEntityServices(previous_); }
  int ChooseAirport(const Vector3&, const Vector3&, int, bool, int, Vector3& ilsPosition, Vector3& ilsDirection,
                    bool& shortRunway) const override {
    if (!present) return -1;
    ilsPosition = P;
    ilsDirection = D;
    shortRunway = false;
    return 0;
  }
  const AutoArray<Vector3>& AirportTaxiPath(int index, bool taxiIn) const override {
    if (!present || index != 0) return EntityServices::AirportTaxiPath(index, taxiIn);
    return taxiIn ? in : off;
  }
  int64_t SimulationTimeMs() const override { return ms; }
  int64_t ms = 0;
  bool present = true;
  Vector3 P = Vector3(0, 0, 0);
  Vector3 D = Vector3(0, 0, 1);
  AutoArray<Vector3> in, off;

private:
  EntityServices* previous_;
};

// A planned path ending at `end` when `points` is 2 or more.
class PathServices : public SoldierAIServices {
public:
  PathServices() : previous_(SetSoldierAIServices(this)) {}
  ~PathServices() override { SetSoldierAIServices(previous_); }
  AIPathInfo GetPath(const AIBrain&) const override { return path; }
  void OnVehicleStopped(AIBrain&) override { stopped++; }
  void OnVehicleLeftPath(AIBrain&) override { left++; }
  AIPathInfo path;
  int stopped = 0, left = 0;

private:
  SoldierAIServices* previous_;
};

// No ground under the aeroplane: contacts are set by the tests.
class NoGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>&, Object*, const ObjectVisualState&, float, float, int,
                    bool) const override {
    return 0;
  }
  void ObjectCollision(AutoArray<CollisionContact>&, Object*, const ObjectVisualState&, bool,
                       bool* touchedStatic) const override {
    if (touchedStatic) *touchedStatic = false;
  }
};

class PlaneAI : public ::testing::Test {
protected:
  void SetUp() override {
    previousSurface_ = SetLandscapeSurface(&ground_);
    savedNow_ = now;
    now = Time(0);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "aiplane.t3d", {{landscape_test::BoxGeometry({{{-5, 0, -4.5f}, {5, 2.4f, 4.7f}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(2500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new AirplaneType("AIPlane");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 720.0f;  // V = 200 m/s
    type_->_fuelCapacity = 1000.0f;
    type_->landingSpeed = 60.0f;
    type_->stallSpeed = 40.0f;
    plane_ = new AirplaneAuto(type_.GetRef(), nullptr, 1);
    plane_->PlaneState()->fuel = 1000.0f;
  }
  void TearDown() override {
    SetLandscapeSurface(previousSurface_);
    now = savedNow_;
  }
  // Places the aeroplane `out` metres out on the approach axis at `height`, flying along
  // `direction` at `speed`.
  void Place(float out, float height, const Vector3& direction = Vector3(0, 0, -1), float speed = 60.0f) {
    Matrix3 m;
    m.SetDirectionAndUp(direction, Vector3(0, 1, 0));
    plane_->SetOrientation(m);
    plane_->SetPosition(Vector3(0, height, out));
    plane_->SetSpeed(direction * speed);
  }
  int Step(int state) {
    plane_->planeState = state;
    float et = 0.0f, en = 0.0f, pitch = 0.0f;
    plane_->LandingController(et, 3.1415927f, en, type_->landingSpeed, pitch);
    return plane_->planeState;
  }
  OneAirport airport_;
  NoGround ground_;
  const LandscapeSurface* previousSurface_ = nullptr;
  Time savedNow_;
  Ref<AirplaneType> type_;
  Ref<AirplaneAuto> plane_;
};

TEST_F(PlaneAI, TheApproachTurnsAtTheEntryPointAndLeavesTheTurnPointForTheGlidePath) {
  // landingSpeed 60: entry point 2780 m out (reached within 417 m), turn point 1900 m out
  // (within 190 m).
  struct Case {
    int state;
    float out;
    int next;
  } cases[] = {
      {3, 2780.0f + 410.0f, 4},
      {3, 2780.0f + 430.0f, 3},
      {4, 1900.0f + 180.0f, 5}, {4, 1900.0f + 200.0f, 4},
  };
  for (const Case& c : cases) {
    Place(c.out, 100.0f);
    EXPECT_EQ(Step(c.state), c.next) << c.state << " at " << c.out;
  }
  // Far above the glide path at the turn point: back to the entry point.
  Place(1950.0f, 400.0f);
  EXPECT_EQ(Step(4), 3);
}

TEST_F(PlaneAI, APlacedLandingRunsFromTheApproachToParkingAndAnOffsetFinalGoesAround) {
  plane_->landAtAirport = 0;
  plane_->SetLandContact(0);
  Place(2880.0f, 100.0f);
  EXPECT_EQ(Step(3), 4);
  Place(1950.0f, 100.0f);
  EXPECT_EQ(Step(4), 5);
  Place(1100.0f, 60.0f);  // within 200 m of the point 1000 m out, facing the runway
  EXPECT_EQ(Step(5), 6);
  Place(150.0f, 5.0f);  // low and lined up
  EXPECT_EQ(Step(6), 7);
  Place(20.0f, 1.0f);
  plane_->SetLandContact(1);
  EXPECT_EQ(Step(7), 8);
  EXPECT_EQ(plane_->landAtAirport, -1);
  Place(-300.0f, 0.0f, Vector3(0, 0, -1), 5.0f);
  plane_->SetLandContact(1);
  EXPECT_EQ(Step(8), 11);
  // No taxi paths: the taxi to parking ends at once with the engine off.
  EXPECT_EQ(Step(11), 0);
  EXPECT_FALSE(plane_->IsEngineOn());
  EXPECT_EQ(Step(0), 1);

  // 30 m off the axis close in: go around, and once past the point 700 m beyond the
  // runway start, back to the entry point.
  plane_->SetLandContact(0);
  Place(150.0f, 5.0f);
  plane_->SetPosition(Vector3(30.0f, 5.0f, 150.0f));
  EXPECT_EQ(Step(6), 9);
  Place(-800.0f, 100.0f);
  EXPECT_EQ(Step(9), 3);
}

TEST_F(PlaneAI, TheLandingPositionTestsHoldTheirDistances) {
  struct Case {
    bool strict;
    float out, height;
    Vector3 direction;
    bool expected;
  } cases[] = {
      {true, 150.0f, 5.0f, Vector3(0, 0, -1), false},     // too close
      {true, 2500.0f, 100.0f, Vector3(0, 0, -1), true},   // on the axis, toward the runway
      {true, 2500.0f, 100.0f, Vector3(1, 0, 0), false},   // flying across the axis
      {true, 3100.0f, 100.0f, Vector3(0, 0, -1), false},  // too far
      {false, 80.0f, 5.0f, Vector3(0, 0, 1), true},       // close: any heading
      {false, 4400.0f, 100.0f, Vector3(0, 0, -1), true},
      {false, 4600.0f, 100.0f, Vector3(0, 0, -1), false},
  };
  for (const Case& c : cases) {
    Place(c.out, c.height, c.direction);
    EXPECT_EQ(plane_->IsInLandingPosition(c.strict), c.expected) << c.strict << " at " << c.out;
  }
  // The landing order: the player's aeroplane in the corridor is flown straight in (10), an AI
  // one or one outside it starts the approach (3); both keep the airport chosen.
  Place(2500.0f, 100.0f);
  for (const bool player : {true, false}) {
    plane_->planeState = 2;
    plane_->driverIsPlayer = player;
    plane_->LandAtNearest();
    EXPECT_EQ(plane_->planeState, player ? 10 : 3);
    EXPECT_EQ(plane_->landAtAirport, 0);
  }
  Place(150.0f, 5.0f);  // inside the non-strict corridor, too close for the strict test
  plane_->planeState = 2;
  plane_->driverIsPlayer = true;
  plane_->LandAtNearest();
  EXPECT_EQ(plane_->planeState, 3);
  airport_.present = false;
  Place(2500.0f, 100.0f);
  EXPECT_FALSE(plane_->IsInLandingPosition(true));
}

TEST_F(PlaneAI, TaxiingFollowsThePathToItsEndAndAnIslandWithoutTaxiPathsFinishesAtOnce) {
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 0, -200), Vector3(100, 0, -200)}) airport_.in.Add(p);
  Place(0.0f, 0.0f, Vector3(0, 0, -1), 0.0f);
  EXPECT_EQ(plane_->FollowTaxiPath(airport_.in), 2);
  EXPECT_GE(plane_->pilotSpeed, 2.1f);
  EXPECT_LE(plane_->pilotSpeed, 0.5f * type_->landingSpeed);
  EXPECT_NEAR(plane_->pilotHeading, 3.1415927f, 0.01f);  // toward the next point, straight on
  plane_->SetPosition(Vector3(95, 0, -200));
  EXPECT_EQ(plane_->FollowTaxiPath(airport_.in), 0);
  EXPECT_EQ(plane_->pilotSpeed, 0.0f);
  airport_.present = false;
  EXPECT_TRUE(plane_->TaxiIn());
  EXPECT_TRUE(plane_->TaxiOff());
}

TEST_F(PlaneAI, AStandingVehicleAheadBlocksTheTaxiPathAndARunningOneHoldsTheAeroplane) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(64, 50.0f);
  Landscape* saved = TheLandscape;
  TheLandscape = &land;
  for (const Vector3& p : {Vector3(1000, 0, 1000), Vector3(1000, 0, 1400)}) airport_.off.Add(p);
  Matrix3 north;
  north.SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  plane_->SetOrientation(north);
  plane_->SetPosition(Vector3(1000, 0, 1000));
  Ref<AirplaneAuto> other = new AirplaneAuto(type_.GetRef(), nullptr, 1);
  other->SetOrientation(north);
  other->SetPosition(Vector3(1000, 0, 1015));
  land.RegisterEntity(plane_.GetRef());
  land.RegisterEntity(other.GetRef());
  now = Time(1000);
  EXPECT_EQ(plane_->FollowTaxiPath(airport_.off), 1);
  EXPECT_EQ(plane_->pilotSpeed, 0.0f);
  EXPECT_EQ(plane_->pilotBrake, 1.0f);
  // Blocked counts as done for the taxi to parking: the engine goes off where it stands.
  plane_->EngineOn();
  plane_->SetLandContact(1);
  plane_->planeState = 11;
  float et = 0.0f, en = 0.0f, pitch = 0.0f;
  plane_->LandingController(et, 0.0f, en, type_->landingSpeed, pitch);
  EXPECT_EQ(plane_->planeState, 0);
  EXPECT_FALSE(plane_->IsEngineOn());
  // A vehicle with its engine running holds the aeroplane for a second, then it moves on.
  other->PlaneState()->fuel = 1000.0f;
  other->EngineOn();
  ASSERT_TRUE(other->IsEngineOn());
  now = Time(10000);
  EXPECT_EQ(plane_->FollowTaxiPath(airport_.off), 2);
  EXPECT_EQ(plane_->pilotSpeed, 0.0f);
  other->SetPosition(Vector3(1000, 0, 1300));
  now = Time(11500);
  EXPECT_EQ(plane_->FollowTaxiPath(airport_.off), 2);
  EXPECT_GT(plane_->pilotSpeed, 2.0f);
  land.UnregisterEntity(plane_.GetRef());
  land.UnregisterEntity(other.GetRef());
  TheLandscape = saved;
}

TEST_F(PlaneAI, RouteFlyingKeepsItsSpeedBetweenTheLandingSpeedAndOneAndAHalfTopSpeeds) {
  PathServices paths;
  AIBrain unit;
  Place(5000.0f, 300.0f);
  plane_->planeState = 2;
  const float L = type_->landingSpeed, V = type_->maxSpeed / 3.6f;
  for (const Vector3& end : {Vector3(0, 300, 0), Vector3(2000, 300, 5000), Vector3(0, 300, 9000)}) {
    paths.path.points = 2;
    paths.path.end = end;
    plane_->AIPilot(unit, 0.05f);
    EXPECT_GE(plane_->pilotSpeed, 0.87f * L);
    EXPECT_LE(plane_->pilotSpeed, 1.5f * V + 0.01f);
  }
  // Straight ahead: full speed; abeam: slowed to 1.5 landingSpeed.
  paths.path.end = Vector3(0, 300, 0);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotSpeed, 1.5f * V, 0.01f);
  paths.path.end = Vector3(2000, 300, 5000);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotSpeed, 1.5f * L, 0.01f);
  EXPECT_FALSE(plane_->pilotGear);
  // The engine starts only once the path is older than 2 s.
  EXPECT_FALSE(plane_->IsEngineOn());
  paths.path.age = 2.5f;
  plane_->AIPilot(unit, 0.05f);
  EXPECT_TRUE(plane_->IsEngineOn());
  // The speed starts from the vehicle's speed limit, still kept above 0.87 landingSpeed.
  paths.path.end = Vector3(0, 300, 0);
  for (const auto& [limit, speed] : {std::pair{100.0f, 100.0f}, std::pair{20.0f, 0.87f * L}, std::pair{0.0f, 1.5f * V}}) {
    plane_->limitSpeed = limit;
    plane_->AIPilot(unit, 0.05f);
    EXPECT_NEAR(plane_->pilotSpeed, speed, 0.01f) << limit;
  }
}

TEST(AirPath, TheSteeringPointLiesAheadOfThePathPointNearestThePrediction) {
  AutoArray<Vector3> path;
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 100), Vector3(100, 0, 100)}) path.Add(p);
  const struct {
    const char* what;
    Vector3 predicted;
    float ahead;
    Vector3 point;
  } cases[] = {
      {"beside the first leg, high above it", Vector3(5, 300, 50), 6.0f, Vector3(0, 0, 56)},
      {"round the corner", Vector3(-5, 0, 98), 6.0f, Vector3(4, 0, 100)},
      {"before the start (a repeated first point)", Vector3(0, 0, -50), 6.0f, Vector3(0, 0, 6)},
      {"past the end", Vector3(200, 0, 120), 6.0f, Vector3(100, 0, 100)},
      {"running off the end", Vector3(97, 0, 90), 6.0f, Vector3(100, 0, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Vector3 point = AirPathSteerPoint(path, c.predicted, c.ahead);
    EXPECT_NEAR(point.x, c.point.x, 1e-3f);
    EXPECT_NEAR(point.y, c.point.y, 1e-3f);
    EXPECT_NEAR(point.z, c.point.z, 1e-3f);
  }
  AutoArray<Vector3> one;
  one.Add(Vector3(10, 0, 10));
  const Vector3 held = AirPathSteerPoint(one, Vector3(1, 2, 3), 6.0f);
  EXPECT_EQ(held.x, 1.0f);
  EXPECT_EQ(held.z, 3.0f);
}

// The leader steers 6 m past the path point nearest its position 4 s ahead; without a path it
// makes for its group's last waypoint, and with neither holds its heading.
TEST_F(PlaneAI, TheLeaderSteersAlongItsPathOrMakesForItsGroupsLastWaypoint) {
  PathServices paths;
  AIBrain unit;
  plane_->planeState = 2;
  paths.path.points = 3;
  paths.path.end = Vector3(2000, 0, 1000);
  for (const Vector3& p : {Vector3(0, 0, -1000), Vector3(0, 0, 1000), Vector3(2000, 0, 1000)}) {
    paths.path.positions.Add(p);
  }
  const struct {
    const char* what;
    float x, z;
    float heading;
  } cases[] = {
      // 4 s ahead at 100 m/s: (500, 400); nearest (0, 400); 6 m on: (0, 406).
      {"beside the path", 500.0f, 0.0f, std::atan2(-500.0f, 406.0f)},
      // 4 s ahead: (500, 1100); nearest (500, 1000); 6 m on: (506, 1000).
      {"by its second leg", 500.0f, 700.0f, std::atan2(6.0f, 300.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Place(c.z, 300.0f, Vector3(0, 0, 1), 100.0f);
    plane_->SetPosition(Vector3(c.x, 300.0f, c.z));
    plane_->AIPilot(unit, 0.05f);
    EXPECT_NEAR(plane_->pilotHeading, c.heading, 1e-3f);
  }
  // No path: the group's last waypoint.
  paths.path = AIPathInfo{};
  Ref<AIGroup> group(new AIGroup());
  unit.SetGroup(group.GetRef());
  Place(0.0f, 300.0f, Vector3(0, 0, 1), 100.0f);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotHeading, 0.0f, 1e-5f);  // no waypoints: its own heading
  group->AddWaypoint(Vector3(100, 0, 0));
  group->AddWaypoint(Vector3(-3000, 0, 500));
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotHeading, std::atan2(-3000.0f, 500.0f), 1e-3f);
  EXPECT_NEAR(plane_->pilotSpeed, 1.5f * type_->landingSpeed, 0.01f);  // well off the nose
  unit.SetGroup(nullptr);
}

// A leader whose path is older than 2 s reports the stop at the path's end (within the precision,
// horizontally) or past its length, and tells the brain when it is more than 600 m off the path;
// a path it does not end itself reports neither.
TEST_F(PlaneAI, ALeaderReportsTheEndOfItsPathAndLeavingIt) {
  static_cast<EntityAIType*>(type_.GetRef())->_precision = 10.0f;
  PathServices paths;
  AIBrain unit;
  const struct {
    const char* what;
    float end, nearest, age;
    bool pastEnd, direct;
    int stopped, left;
  } cases[] = {
      {"within the precision of the end", 9.0f, 0.0f, 3.0f, false, false, 1, 0},
      {"short of the end", 11.0f, 0.0f, 3.0f, false, false, 0, 0},
      {"past the path's length", 5000.0f, 0.0f, 3.0f, true, false, 1, 0},
      {"more than 600 m off", 5000.0f, 601.0f, 3.0f, false, false, 0, 1},
      {"within 600 m", 5000.0f, 599.0f, 3.0f, false, false, 0, 0},
      {"a path it does not end itself", 9.0f, 700.0f, 3.0f, true, true, 0, 0},
      {"a new path", 9.0f, 700.0f, 1.0f, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    paths.stopped = paths.left = 0;
    paths.path.points = 2;
    paths.path.end = Vector3(0, 0, c.end);  // on the ground, 300 m below
    paths.path.nearestDistance = c.nearest;
    paths.path.age = c.age;
    paths.path.pastEnd = c.pastEnd;
    paths.path.directOrFormation = c.direct;
    plane_->planeState = 2;
    Place(0.0f, 300.0f, Vector3(0, 0, 1), 100.0f);
    plane_->AIPilot(unit, 0.05f);
    EXPECT_EQ(paths.stopped, c.stopped);
    EXPECT_EQ(paths.left, c.left);
  }
}

TEST_F(PlaneAI, AWingmanFliesOnItsLeadersFormationPlaceWithinTheRouteSpeeds) {
  const float L = type_->landingSpeed, V = type_->maxSpeed / 3.6f;
  Ref<AirplaneAuto> lead = new AirplaneAuto(type_.GetRef(), nullptr, 1);
  Ref<Person> leaderPerson = new Person(), wingPerson = new Person();
  lead->SetDriver(leaderPerson.GetRef());
  plane_->SetDriver(wingPerson.GetRef());
  for (auto [person, plane] : {std::pair{leaderPerson, lead}, std::pair{wingPerson, plane_}}) {
    person->SetInVehicle(1);
    person->SetInVehicleLink(plane.GetRef());
  }
  Ref<AIUnit> leader(new AIUnit(leaderPerson.GetRef())), wingman(new AIUnit(wingPerson.GetRef()));
  AISubgroup subgroup;
  subgroup.SetLeader(leader.GetRef());
  leader->SetSubgroup(&subgroup);
  wingman->SetSubgroup(&subgroup);
  // The leader flies north, 300 m up; the wingman's place is 50 m right of it and 50 m behind,
  // taken 0.5 s ahead.
  Matrix3 north;
  north.SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  lead->SetOrientation(north);
  lead->SetPosition(Vector3(0, 300, 0));
  wingman->SetFormationOffset(Vector3(50, 0, -50));
  plane_->planeState = 2;
  const struct {
    float leaderSpeed;
    float behind;     // the wingman's distance behind its place
    float direction;  // the wingman's heading (radians)
    float speed;      // asked for
  } cases[] = {
      {100.0f, 50.0f, 0.0f, 110.0f},       // the leader's speed + a fifth of the distance
      {100.0f, 3000.0f, 0.0f, 1.5f * V},   // at most 1.5 V
      {100.0f, -3000.0f, 0.0f, 90.0f},     // ahead and aligned: at most 10 less
      {100.0f, 200.0f, 0.0f, 140.0f},
      {100.0f, 200.0f, 3.1415927f, 110.0f},  // turned away from its place: k = -1
      {40.0f, 0.0f, 0.0f, 0.87f * L},      // never below 0.87 landingSpeed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behind);
    lead->SetSpeed(Vector3(0, 0, c.leaderSpeed));
    Matrix3 m;
    m.SetDirectionAndUp(Vector3(std::sin(c.direction), 0, std::cos(c.direction)), Vector3(0, 1, 0));
    plane_->SetOrientation(m);
    plane_->SetPosition(Vector3(50, 300, 0.5f * c.leaderSpeed - 50.0f - c.behind));
    plane_->AIPilot(*wingman, 0.05f);
    EXPECT_NEAR(plane_->pilotSpeed, c.speed, 0.01f);
    EXPECT_EQ(plane_->pilotHeight, std::max(300.0f, plane_->defPilotHeight));
  }
  lead->SetSpeed(Vector3(0, 0, 100));
  // On its place it holds the leader's heading.
  plane_->SetOrientation(north);
  plane_->SetPosition(Vector3(50, 300, 0));
  plane_->AIPilot(*wingman, 0.05f);
  EXPECT_NEAR(plane_->pilotHeading, 0.0f, 0.01f);
  leader->SetSubgroup(nullptr);
  wingman->SetSubgroup(nullptr);
}

TEST_F(PlaneAI, ADamagedAeroplaneInCombatFliesHomeToItsAirportWeaving) {
  PathServices paths;
  AIBrain unit;
  type_->ejectDamageLimit = 0.6f;
  Place(5000.0f, 300.0f, Vector3(1, 0, 0));  // 5 km north of the airport at P, flying east
  plane_->planeState = 2;
  plane_->SetTotalDamage(0.7f);
  const float V = type_->maxSpeed / 3.6f;
  // Not in combat: the route, which without a path holds the heading.
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotHeading, 1.5707964f, 1e-4f);
  unit.SetCombatMode(AIBrain::kCombatCombat);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_FLOAT_EQ(plane_->pilotSpeed, 1.5f * V);
  EXPECT_NEAR(std::fabs(AngleDifference(plane_->pilotHeading, 3.1415927f)), 0.0f, 0.1501f) << "toward P, weaving";
  // At the landing speed it flies low: 50 m for an aeroplane of 80 m/s or more.
  EXPECT_NEAR(plane_->pilotHeight, 50.0f, 1e-3f);
  // Less damaged than the limit, it fights on.
  plane_->SetTotalDamage(0.5f);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotHeading, 1.5707964f, 1e-4f);
}

TEST_F(PlaneAI, TheTransportStepFliesAnAIDriversAeroplaneDownTheRunway) {
  Ref<Person> driver = new Person();
  driver->SetBrain(new AIBrain(driver.GetRef()));
  plane_->SetDriver(driver.GetRef());
  Place(-100.0f, 0.0f, Vector3(0, 0, -1), 0.0f);
  plane_->SetLandContact(1);
  plane_->planeState = 1;
  plane_->SimulateAI(0.05f, 0);
  EXPECT_TRUE(plane_->IsEngineOn());
  EXPECT_TRUE(plane_->pilotGear);
  EXPECT_FLOAT_EQ(plane_->pilotSpeed, 2.0f * type_->landingSpeed);
  EXPECT_NEAR(plane_->pilotHeading, 3.1415927f, 1e-3f);  // along -D, the take-off direction
  // Turned across the runway and slow, it creeps round first.
  Place(-100.0f, 0.0f, Vector3(1, 0, 0), 0.0f);
  plane_->SetLandContact(1);
  plane_->SimulateAI(0.05f, 0);
  EXPECT_FLOAT_EQ(plane_->pilotSpeed, 5.0f);
}

// A vertical lander told to land flies to the stop point, slows into a hover over it, sinks
// with its gear down and, on the ground, stops its engine and reports once.
// On the ground a plain aeroplane starts its engine to taxi at once; a vertical lander without a
// leader waits until it has held its path for 2 s.
TEST_F(PlaneAI, AVerticalLanderStartsItsEngineToTaxiOnceItsPathIsOlderThan2s) {
  PathServices paths;
  Ref<Person> driver = new Person();
  driver->SetBrain(new AIBrain(driver.GetRef()));
  plane_->SetDriver(driver.GetRef());
  AIBrain& unit = *plane_->DriverBrain();
  const struct {
    int vtol;
    float age;
    bool engine;
  } cases[] = {{0, 0.0f, true}, {3, 0.0f, false}, {3, 2.0f, false}, {3, 2.5f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vtol " << c.vtol << ", path age " << c.age);
    type_->vtol = c.vtol;
    paths.path.age = c.age;
    plane_->PlaneEngineOff();
    plane_->planeState = 0;
    Place(0.0f, 0.0f, Vector3(0, 0, 1), 0.0f);
    plane_->SetLandContact(1);
    plane_->AIPilot(unit, 0.05f);
    EXPECT_EQ(plane_->IsEngineOn(), c.engine);
  }
}

TEST_F(PlaneAI, AVerticalLanderHoversDownOntoItsStopAndStopsItsEngine) {
  PathServices paths;
  type_->vtol = 3;
  Ref<Person> driver = new Person();
  driver->SetBrain(new AIBrain(driver.GetRef()));
  plane_->SetDriver(driver.GetRef());
  AIBrain& unit = *plane_->DriverBrain();
  unit.SetPlanningState(AIBrain::kPlanStopping);
  plane_->stopPosition = Vector3(0, 0, 0);
  plane_->stopMode = plane_->orderedStopMode = StopMode::Land;
  plane_->PlaneEngineOn();
  plane_->planeState = 2;
  // 600 m south, flying north at 100 m/s: the approach toward the point, gear up.
  Place(-600.0f, 100.0f, Vector3(0, 0, 1), 100.0f);
  plane_->SetLandContact(0);
  plane_->pilotGear = false;
  plane_->AIPilot(unit, 0.05f);
  EXPECT_EQ(plane_->hoverStage, 2) << "within 1000 m";
  EXPECT_FLOAT_EQ(plane_->pilotSpeed, type_->landingSpeed) << "the far rule's least speed";
  plane_->AIPilot(unit, 0.05f);
  EXPECT_NEAR(plane_->pilotHeading, 0.0f, 1e-4f);
  EXPECT_NEAR(plane_->pilotSpeed, Interpolate(600.0f, 50.0f, 1000.0f, 10.0f, 40.0f), 1e-3f);
  EXPECT_FALSE(plane_->vtolMode) << "faster than the landing speed";
  EXPECT_FALSE(plane_->pilotGear);
  // 3 m over the point and still: the hover descent, then the touch-down sinking.
  Place(0.0f, 3.0f, Vector3(0, 0, 1), 0.0f);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_EQ(plane_->hoverStage, 3);
  EXPECT_TRUE(plane_->vtolMode);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_EQ(plane_->hoverStage, 4);
  EXPECT_TRUE(plane_->pilotGear);
  EXPECT_NEAR(plane_->wantedClimbRate, -0.9f, 1e-4f);
  EXPECT_NEAR(plane_->pilotSpeed, 0.0f, 1e-4f);
  EXPECT_EQ(paths.stopped, 0);
  EXPECT_TRUE(plane_->IsEngineOn());
  // Down: engine off, the stop reported, taxi state; a passenger listed to get out is given
  // the half minute a soldier beside the vehicle gets.
  Ref<Person> passenger = new Person();
  passenger->SetBrain(new AIBrain(passenger.GetRef()));
  passenger->SetPosition(plane_->Position());
  plane_->AddGetOutUnit(passenger->GetBrain());
  plane_->SetLandContact(1);
  plane_->AIPilot(unit, 0.05f);
  EXPECT_FALSE(plane_->IsEngineOn());
  EXPECT_EQ(paths.stopped, 1);
  EXPECT_EQ(plane_->planeState, 0);
  EXPECT_EQ(plane_->getoutWaitUntil, now + 30.0f);
}

// An aeroplane of the enemy 250 m ahead flying at it head-on: the attacker evades by its
// unit's pattern, one manoeuvre per index; index 9 flies straight on.
TEST_F(PlaneAI, AFastTargetMetHeadOnWithin600mTriggersTheEvasivePattern) {
  PathServices paths;
  AIBrain unit;
  unit.SetId(7);
  const float V = type_->maxSpeed / 3.6f;
  Place(0.0f, 300.0f, Vector3(0, 0, 1), 100.0f);
  plane_->planeState = 2;
  Ref<AirplaneAuto> enemy = new AirplaneAuto(type_.GetRef(), nullptr, 1);
  Matrix3 south;
  south.SetDirectionAndUp(Vector3(0, 0, -1), Vector3(0, 1, 0));
  enemy->SetOrientation(south);
  enemy->SetPosition(Vector3(0, 300, 250));
  enemy->SetSpeed(Vector3(0, 0, -100));
  TargetNormal target(enemy.GetRef());
  target.isKnown = true;
  target.spotability = 1.0f;
  target.lastSeen = now;
  target.delay = now;
  unit.SetTargetAssigned(&target);
  const int32_t hash = UnitHashValue(&unit);
  bool seen[10] = {};
  for (int step = 0; step < 1200; step++) {
    airport_.ms = static_cast<int64_t>(step) * 5000 + 700;
    float phase = 0.0f;
    const int index = UnitPatternIndex(hash, 10, 10.0f, phase);
    seen[index] = true;
    plane_->attackTarget = nullptr;
    plane_->pitchCommand = 1.0f;
    plane_->AIPilot(unit, 0.05f);
    SCOPED_TRACE(index);
    ASSERT_EQ(plane_->attackTarget.GetLink(), &target);
    EXPECT_FLOAT_EQ(plane_->pilotSpeed, V);
    const float side = (index & 1) != 0 ? 1.0f : -1.0f;
    const float offsets[10] = {-1.3f, 1.3f, -1.5f, 1.5f, -0.5f, 0.5f, phase < 0.6f ? -0.7f : -2.0f,
                               phase < 0.6f ? 0.7f : 2.0f, 0.3f * std::sin(6.0f * 3.1415927f * phase), 0.0f};
    const float heights[10] = {310, 310, 290, 290, 290, 290, 310, 310, 270, 200};
    EXPECT_NEAR(plane_->pilotHeading, offsets[index], 1e-4f) << side;
    EXPECT_NEAR(plane_->pilotHeight, heights[index], 1e-3f);
    EXPECT_FLOAT_EQ(plane_->pitchCommand, index == 6 || index == 7 ? 0.95f : 1.0f);
  }
  for (int i = 0; i < 10; i++) EXPECT_TRUE(seen[i]) << i;
  // Out past 600 m the approach starts instead: no evasion, the run's range flown out.
  enemy->SetPosition(Vector3(0, 300, 700));
  plane_->attackTarget = nullptr;
  plane_->AIPilot(unit, 0.05f);
  EXPECT_EQ(plane_->attackPhase, 2) << "lined up on the nose: the run begins";
  EXPECT_LT(plane_->pilotSpeed, V);
  unit.SetTargetAssigned(nullptr);
}

// A soldier on the ground: the run is flown at it, breaks off within 200 m and the approach
// starts again once the aeroplane has passed it.
TEST_F(PlaneAI, TheRunAtASlowTargetBreaksOffWithin200mAndTheApproachResumesPastIt) {
  PathServices paths;
  AIBrain unit;
  Place(0.0f, 300.0f, Vector3(0, 0, 1), 100.0f);
  plane_->planeState = 2;
  Ref<Person> enemy(new Person());
  enemy->SetPosition(Vector3(0, 0, 1500));
  TargetNormal target(enemy.GetRef());
  target.isKnown = true;
  target.spotability = 1.0f;
  target.lastSeen = now;
  target.delay = now;
  unit.SetTargetAssigned(&target);
  plane_->AIPilot(unit, 0.05f);
  ASSERT_EQ(plane_->attackPhase, 2) << "on the nose";
  EXPECT_GE(plane_->pilotSpeed, 1.2f * type_->landingSpeed);
  EXPECT_FLOAT_EQ(plane_->limitSpeed, 1.5f * type_->maxSpeed / 3.6f);
  plane_->SetPosition(Vector3(0, 150, 1400));
  plane_->AIPilot(unit, 0.05f);
  EXPECT_EQ(plane_->attackPhase, 3) << "within 200 m";
  EXPECT_NEAR((plane_->attackPoint - Vector3(0, 0, 1500)).Size(), 0.0f, 2.0f) << "where the run aimed";
  plane_->SetPosition(Vector3(0, 150, 1700));
  plane_->AIPilot(unit, 0.05f);
  EXPECT_EQ(plane_->attackPhase, 0) << "the target behind";
  unit.SetTargetAssigned(nullptr);
}

}  // namespace

namespace {

// The AI flies in every state but the flight states 2 to 5 (the player's own approaches); what
// is no aeroplane is never flown by it.
TEST_F(PlaneAI, TheAIFliesButInTheStatesTwoToFiveAndNeverSomethingThatIsNoAeroplane) {
  for (int state = -1; state <= 11; state++) {
    plane_->planeState = state;
    EXPECT_EQ(plane_->IsAIFlying(), state < 2 || state > 5) << state;
    EXPECT_EQ(IsAIFlying(plane_.GetRef()), state < 2 || state > 5) << state;
  }
  EXPECT_FALSE(IsAIFlying(nullptr));
  Ref<Person> man(new Person());
  EXPECT_FALSE(IsAIFlying(man.GetRef()));
  EXPECT_EQ(DynCastTransport(man.GetRef()), nullptr);
  EXPECT_EQ(DynCastTransport(static_cast<Object*>(plane_.GetRef())), plane_.GetRef());
  EXPECT_EQ(DynCastTransport(static_cast<const Object*>(nullptr)), nullptr);
}

}  // namespace

TEST_F(PlaneAI, GroundClearanceAheadIsTheLeastOfFourPointsAlongTheFlight) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(64, 50.0f);
  // A 30 m ridge from z = 1000 to 1100.
  for (int x = 0; x < 64; x++) {
    for (int z = 20; z <= 22; z++) land.SetHeight(x, z, 30.0f);
  }
  Landscape* saved = TheLandscape;
  TheLandscape = &land;
  // Over the ridge, t = 0 samples the ground below four times.
  plane_->SetPosition(Vector3(1000, 100, 1000));
  plane_->SetSpeed(Vector3(0, 0, 100));
  EXPECT_FLOAT_EQ(plane_->GroundClearanceAhead(0.0f), 70.0f);
  // Before the ridge, the last point (2 s ahead) reaches it; the current position is not sampled.
  plane_->SetPosition(Vector3(1000, 100, 800));
  EXPECT_FLOAT_EQ(plane_->GroundClearanceAhead(2.0f), 70.0f);
  EXPECT_FLOAT_EQ(plane_->GroundClearanceAhead(1.0f), 100.0f);
  // Descending over flat ground: 90, 80, 70, 60.
  plane_->SetSpeed(Vector3(0, -20, 0));
  EXPECT_FLOAT_EQ(plane_->GroundClearanceAhead(2.0f), 60.0f);
  TheLandscape = saved;
}
