// The helicopter's AI pilot on a fixture world: leading along a planned path, landing into the
// wind, the hover stop for units getting out, the wingman's engine, the attack run's phases and
// the bounds two helicopters meeting head-on set each other.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace helicopter_ai_test {

class NoGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>&, Object*, const ObjectVisualState&, float, float, int,
                    bool) const override {
    return 0;
  }
};

// A planned path ending at `end` when `points` is 2 or more; the vehicle-stopped reports counted.
class HeliPaths : public SoldierAIServices {
public:
  HeliPaths() : previous_(SetSoldierAIServices(this)) {}
  ~HeliPaths() override { SetSoldierAIServices(previous_); }
  AIPathInfo GetPath(const AIBrain&) const override { return path; }
  void OnVehicleStopped(AIBrain&) override { stopped++; }
  void OnStopPositionNotFound(AIBrain&) override { notFound++; }
  void DropPath(AIBrain&) override { dropped++; }
  AIPathInfo path;
  int stopped = 0, notFound = 0, dropped = 0;

private:
  SoldierAIServices* previous_;
};

class HeliAI : public ::testing::Test {
protected:
  void SetUp() override {
    previousSurface_ = SetLandscapeSurface(&ground_);
    savedNow_ = now;
    seed_ = GRandGen.GetSeed();
    now = Time(1000);
    shape_ = landscape_test::ModelOf(
        "aiheli.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -6}, {1.5f, 3, 6}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape_->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(4000.0f / static_cast<float>(n));
    shape_->SetMassPoints(masses);
    shape_->CalculateMass();
    type_ = new HelicopterType("AIHeli");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape_.GetRef());
    type_->maxSpeed = 252.0f;  // Vm = 70 m/s
    type_->_fuelCapacity = 1000.0f;
    heli_ = NewHeli(Vector3(0, 50, 0));
  }
  void TearDown() override {
    SetLandscapeSurface(previousSurface_);
    now = savedNow_;
    GRandGen.SetSeed(seed_);
  }
  // A fuelled helicopter at the point, facing north, with an AI pilot.
  Ref<HelicopterAuto> NewHeli(const Vector3& at) {
    Ref<HelicopterAuto> heli(new HelicopterAuto(type_.GetRef(), nullptr, 1));
    heli->HeliState()->fuel = 1000.0f;
    heli->SetPosition(at);
    heli->SetLandContact(0);
    Ref<Person> pilot(new Person());
    pilot->SetBrain(new AIBrain(pilot.GetRef()));
    heli->SetDriver(pilot.GetRef());
    pilots_.push_back(pilot);
    return heli;
  }
  AIBrain& Unit(HelicopterAuto& heli) { return *heli.DriverBrain(); }

  NoGround ground_;
  const LandscapeSurface* previousSurface_ = nullptr;
  Time savedNow_;
  decltype(GRandGen.GetSeed()) seed_{};
  Ref<LODShape> shape_;
  Ref<HelicopterType> type_;
  Ref<HelicopterAuto> heli_;
  std::vector<Ref<Person>> pilots_;
  HeliPaths paths_;
};

TEST_F(HeliAI, WithoutATargetALeaderFliesItsPathAtTheSpeedLimitSlowingNearItsEnd) {
  const struct {
    float end;    // m ahead
    float limit;  // the vehicle's speed limit, 0 none
    float speed;
  } cases[] = {
      {3000.0f, 0.0f, 70.0f},   // the top speed
      {3000.0f, 20.0f, 20.0f},  // the limit
      {600.0f, 0.0f, 40.0f},    // distance / 15
      {30.0f, 0.0f, 5.0f},      // never below 5 m/s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    paths_.path.points = 2;
    paths_.path.age = 3.0f;
    paths_.path.end = Vector3(0, 50, c.end);
    heli_->limitSpeed = c.limit;
    heli_->AIPilot(Unit(*heli_), 0.05f);
    EXPECT_NEAR(heli_->pilotSpeed.z, c.speed, 1e-3f);
    EXPECT_NEAR(heli_->pilotHeading, 0.0f, 1e-5f);
    EXPECT_EQ(heli_->pilotHeight, heli_->defPilotHeight);
    EXPECT_TRUE(heli_->IsEngineOnNow());
  }
  // Without a path it holds where it is.
  paths_.path.points = 0;
  heli_->AIPilot(Unit(*heli_), 0.05f);
  EXPECT_EQ(heli_->pilotSpeed.z, 0.0f);
  // The secondary step flies a local AI driver by the pilot.
  paths_.path.points = 2;
  paths_.path.end = Vector3(0, 50, 600);
  heli_->limitSpeed = 0.0f;
  heli_->SimulateAI(0.05f, 0);
  EXPECT_NEAR(heli_->pilotSpeed.z, 40.0f, 1e-3f);
}

// A leader within the precision of its path's end (or past it) reports the stop; one more
// than 3 precisions off its path gives the stop up; a held path starts the engine after 2 s.
TEST_F(HeliAI, ALeaderReportsTheEndOfItsPathAndGivesUpWhenFarOffIt) {
  static_cast<EntityAIType*>(type_.GetRef())->_precision = 10.0f;
  const struct {
    const char* what;
    float end, nearest, age;
    bool pastEnd, direct;
    int stopped, notFound;
    bool engine;
  } cases[] = {
      {"within the precision of the end", 9.0f, 0.0f, 3.0f, false, false, 1, 0, true},
      {"short of the end", 11.0f, 0.0f, 3.0f, false, false, 0, 0, true},
      {"past the path's length", 500.0f, 0.0f, 3.0f, true, false, 1, 0, true},
      {"more than 3 precisions off", 500.0f, 31.0f, 3.0f, false, false, 0, 1, true},
      {"within 3 precisions", 500.0f, 29.0f, 3.0f, false, false, 0, 0, true},
      {"a path it does not end itself", 9.0f, 31.0f, 3.0f, false, true, 0, 0, true},
      {"a new path", 500.0f, 0.0f, 1.0f, false, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<HelicopterAuto> heli = NewHeli(Vector3(0, 50, 0));
    paths_.stopped = paths_.notFound = 0;
    paths_.path.points = 2;
    paths_.path.end = Vector3(0, 50, c.end);
    paths_.path.nearestDistance = c.nearest;
    paths_.path.age = c.age;
    paths_.path.pastEnd = c.pastEnd;
    paths_.path.directOrFormation = c.direct;
    paths_.path.exactEnd = true;
    heli->AIPilot(Unit(*heli), 0.05f);
    EXPECT_EQ(paths_.stopped, c.stopped);
    EXPECT_EQ(paths_.notFound, c.notFound);
    EXPECT_EQ(heli->IsEngineOnNow(), c.engine);
  }
}

// The steering offset aims 4 m past the path point nearest the position 2 s ahead, not at the
// path's end.
TEST_F(HeliAI, TheLeaderSteersJustAheadOfItsPlaceOnThePath) {
  paths_.path.points = 3;
  paths_.path.age = 3.0f;
  paths_.path.end = Vector3(300, 0, 30);
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 0, 30), Vector3(300, 0, 30)}) paths_.path.positions.Add(p);
  const struct {
    const char* what;
    float z, speed;
    float heading;
  } cases[] = {
      {"standing at the start", 0.0f, 0.0f, 0.0f},                           // (0, 4)
      {"standing 2 m short of the corner", 28.0f, 0.0f, 0.7853982f},         // (2, 30) from (0, 28)
      {"2 s from 2 m short of the corner", 0.0f, 14.0f, std::atan2(2.0f, 30.0f)},  // (2, 30) from (0, 0)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<HelicopterAuto> heli = NewHeli(Vector3(0, 50, c.z));
    heli->SetSpeed(Vector3(0, 0, c.speed));
    heli->AIPilot(Unit(*heli), 0.05f);
    EXPECT_NEAR(heli->pilotHeading, c.heading, 1e-3f);
  }
}

// Leading on an operative path, the speed falls toward the end as the length left along its
// nodes up to a node it stops at (kinds 7, 9, 10, 11; a kind-8 node is flown past), / 15, at
// least 5 m/s; at the path's end toward the strategic goal; no slowing where the nodes end in
// a kind-8 node.
TEST_F(HeliAI, TheLeaderSlowsForTheLengthLeftAlongItsNodes) {
  struct Node {
    float z;
    int kind;
  };
  const struct {
    const char* what;
    std::vector<Node> nodes;
    int index;
    float goal;  // z of the strategic goal, 0 none
    float speed;
  } cases[] = {
      {"no node facts: the path's end", {}, -1, 0.0f, 70.0f},
      {"up to the last node", {{150, 0}, {300, 0}, {600, 0}}, 0, 0.0f, 40.0f},
      {"up to a node it stops at", {{150, 0}, {300, 7}, {600, 0}}, 0, 0.0f, 20.0f},
      {"a kind-9 node", {{150, 0}, {300, 9}, {600, 0}}, 0, 0.0f, 20.0f},
      {"past a kind-8 node", {{150, 0}, {300, 8}, {600, 0}}, 0, 0.0f, 40.0f},
      {"from the node made for", {{150, 7}, {600, 0}}, 1, 0.0f, 40.0f},
      {"nodes ending in a kind-8 node", {{150, 0}, {300, 8}}, 0, 450.0f, 70.0f},
      {"at the end: the goal", {{150, 0}, {600, 0}}, 1, 450.0f, 30.0f},
      {"short of the end: the nodes", {{150, 0}, {600, 0}}, 0, 450.0f, 40.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<HelicopterAuto> heli = NewHeli(Vector3(0, 50, 0));
    paths_.path = AIPathInfo{};
    paths_.path.points = 2;
    paths_.path.age = 3.0f;
    paths_.path.end = Vector3(0, 50, 3000);
    for (const Node& n : c.nodes) paths_.path.nodes.Add(AIPathNode{Vector3(0, 0, n.z), n.kind});
    paths_.path.nodeIndex = c.index;
    heli->stratGoToPos = c.goal > 0.0f ? Vector3(0, 50, c.goal) : Vector3(0, 0, 0);
    heli->AIPilot(Unit(*heli), 0.05f);
    EXPECT_NEAR(heli->pilotSpeed.z, c.speed, 1e-3f);
  }
}

// A node it stops at makes the end exact: the precision is not widened by the speed.
TEST_F(HeliAI, ANodeToStopAtKeepsTheEndsPrecision) {
  static_cast<EntityAIType*>(type_.GetRef())->_precision = 10.0f;
  for (const auto& [kind, stopped] : {std::pair{0, 1}, std::pair{7, 0}, std::pair{11, 0}}) {
    SCOPED_TRACE(kind);
    Ref<HelicopterAuto> heli = NewHeli(Vector3(0, 50, 0));
    heli->SetSpeed(Vector3(0, 0, 20));  // widened 10 times to 100 m
    paths_.stopped = 0;
    paths_.path = AIPathInfo{};
    paths_.path.points = 2;
    paths_.path.age = 3.0f;
    paths_.path.end = Vector3(0, 50, 50);
    paths_.path.nodes.Add(AIPathNode{Vector3(0, 0, 50), kind});
    paths_.path.nodes.Add(AIPathNode{Vector3(0, 0, 400), 0});
    paths_.path.nodeIndex = 0;
    heli->AIPilot(Unit(*heli), 0.05f);
    EXPECT_EQ(paths_.stopped, stopped);
  }
}

TEST_F(HeliAI, ADriverOfAnotherMachineLeavesThePitchToTheReceivedControls) {
  heli_->diveLimit = -0.3f;
  pilots_.back()->SetLocal(false);
  heli_->SimulateAI(0.05f, 0);
  EXPECT_EQ(heli_->diveLimit, 1.0f);
  pilots_.back()->SetLocal(true);
}

TEST_F(HeliAI, ASuspendedPlayerHoversWhereAndAsHighAsHeIs) {
  heli_->SetPosition(Vector3(0, 42, 0));
  heli_->pilotSpeed = Vector3(0, 0, 30);
  heli_->pilotHeight = 100.0f;
  heli_->SuspendedPilot();
  EXPECT_EQ(heli_->pilotSpeed, Vector3(0, 0, 0));
  EXPECT_EQ(heli_->pilotHeight, 42.0f);
}

TEST_F(HeliAI, TheCrewBailsOutOfABadlyDamagedHelicopterInCombatOnlyOnceItIsLow) {
  RandomGenerator draws(7);
  heli_->bailOutRandom = &draws;
  Unit(*heli_).SetCombatMode(AIBrain::kCombatCombat);
  heli_->DamageCrew(nullptr, 0.0f, RStringCT());
  EXPECT_EQ(heli_->BailOutTime(), Time(Time::kMax)) << "below 0.7 damage";
  heli_->SetTotalDamage(0.8f);
  RandomGenerator same(7);
  const float delay = same.PlusMinus(2.0f, 1.0f);
  heli_->DamageCrew(nullptr, 0.0f, RStringCT());
  EXPECT_EQ(heli_->BailOutTime(), now + delay);
  EXPECT_GE(delay, 1.0f);
  EXPECT_LE(delay, 3.0f);
  // 50 m up the crew stays in; on the ground it may go.
  EXPECT_FALSE(heli_->CanGetOutHere());
  heli_->SetLandContact(1);
  EXPECT_TRUE(heli_->CanGetOutHere());
}

TEST_F(HeliAI, ALandingFacesIntoAStrongWindAndStopsTheEngineJustAboveTheGround) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(16, 50.0f);
  Landscape* saved = TheLandscape;
  TheLandscape = &land;
  land.SetHeight(0, 0, 0.0f);
  heli_->SetPosition(Vector3(200, land.SurfaceYAboveWater(200, 200) + 2.0f, 200));
  heli_->stopPosition = heli_->Position();
  heli_->stopMode = heli_->orderedStopMode = StopMode::Land;
  heli_->HeliEngineOn();
  heli_->state = HelicopterAutopilotState::REACHED;
  Unit(*heli_).SetPlanningState(AIBrain::kPlanStopping);
  // A light wind leaves the heading; from 2 m/s out of the east it turns the nose toward it.
  land.SetWind(Vector3(-1.0f, 0, 0));
  land.SimulateWeather(10.0f);  // the smooth wind reaches the forced one
  ASSERT_NEAR(land.GetWind(heli_->Position()).x, -1.0f, 1e-4f);
  heli_->AIPilot(Unit(*heli_), 0.05f);
  EXPECT_NEAR(heli_->pilotHeading, 0.0f, 1e-4f);
  EXPECT_FALSE(heli_->IsEngineOnNow()) << "2 m above the ground in REACHED";
  heli_->HeliEngineOn();
  heli_->SetPosition(heli_->Position() + Vector3(0, 2, 0));
  heli_->stopPosition = heli_->Position();
  land.SetWind(Vector3(-2.0f, 0, 0));
  land.SimulateWeather(10.0f);
  ASSERT_NEAR(land.GetWind(heli_->Position()).x, -2.0f, 1e-4f);
  heli_->AIPilot(Unit(*heli_), 0.05f);
  // f = 0.4: the final direction 0.6 north - 0.4 x the wind.
  EXPECT_NEAR(heli_->pilotHeading, std::atan2(0.8f, 0.6f), 1e-3f) << "turned east, into the wind";
  EXPECT_TRUE(heli_->IsEngineOnNow()) << "4 m up";
  TheLandscape = saved;
}

TEST_F(HeliAI, AGetOutStopHoversAMetreAndAHalfAboveTheStopAndReportsOnce) {
  heli_->stopPosition = Vector3(0, 10, 0);
  heli_->stopMode = heli_->orderedStopMode = StopMode::GetOut;
  heli_->state = HelicopterAutopilotState::REACHED;
  Unit(*heli_).SetPlanningState(AIBrain::kPlanStopping);
  heli_->SetPosition(Vector3(0, 13, 0));
  heli_->AIPilot(Unit(*heli_), 0.05f);
  EXPECT_EQ(paths_.stopped, 0) << "3 m above the stop";
  heli_->SetPosition(Vector3(0, 11.9f, 0));
  for (int i = 0; i < 3; i++) heli_->AIPilot(Unit(*heli_), 0.05f);
  EXPECT_EQ(paths_.stopped, 1);
  EXPECT_EQ(heli_->state, HelicopterAutopilotState::REACHED);
}

// The hover for passengers waits until the slowest could be out (30 s + 2 s a metre from the
// vehicle) without holding the first one, who leaves at once; then the helicopter gives up on
// whoever is still aboard and flies on.
TEST_F(HeliAI, AHoverForPassengersLetsTheFirstOutAtOnceAndWaitsForTheRestAsLongAsTheyNeed) {
  type_->transportSoldier = 2;
  Ref<HelicopterAuto> heli = NewHeli(Vector3(0, 11.9f, 0));
  std::vector<Ref<Person>> passengers;
  for (int seat = 0; seat < 2; seat++) {
    Ref<Person> passenger(new Person());
    passenger->SetBrain(new AIBrain(passenger.GetRef()));
    heli->GetInCargo(passenger.GetRef(), false, seat);
    ASSERT_EQ(heli->FindCargoSeat(passenger.GetRef()), seat);
    passengers.push_back(passenger);
  }
  passengers[0]->SetPosition(heli->Position());
  passengers[1]->SetPosition(heli->Position() + Vector3(10, 0, 0));
  AIBrain& unit = Unit(*heli);
  unit.SetPlanningState(AIBrain::kPlanStopping);
  const Time orderedOut = heli->getoutTime;
  ASSERT_LE(orderedOut, now);
  heli->StartGetOutWait(now);
  EXPECT_EQ(heli->getoutWaitUntil, Time(Time::kMax)) << "nobody listed: nothing to wait for";
  for (const Ref<Person>& p : passengers) heli->AddGetOutUnit(p->GetBrain());

  heli->stopPosition = Vector3(0, 10, 0);
  heli->stopMode = heli->orderedStopMode = StopMode::GetOut;
  heli->state = HelicopterAutopilotState::REACHED;
  heli->AIPilot(unit, 0.05f);
  ASSERT_EQ(paths_.stopped, 1);
  EXPECT_EQ(heli->getoutWaitUntil, now + 50.0f) << "the one 10 m off sets the wait";
  EXPECT_EQ(heli->getoutTime, orderedOut) << "the queue's own time is left alone";
  EXPECT_TRUE(heli->ProcessGetOutQueue(now)) << "the first passenger goes at once";
  heli->Entity::SimulateAI(0.05f, 0);  // his get-out activity lets him out
  EXPECT_LT(heli->FindCargoSeat(passengers[0].GetRef()), 0);
  EXPECT_EQ(heli->GettingOutCount(), 1);

  EXPECT_FALSE(heli->ReleaseGettingOutWhenDue(now + 49.9f));
  EXPECT_EQ(heli->GettingOutCount(), 1);
  EXPECT_EQ(unit.GetPlanningState(), AIBrain::kPlanStopping);
  EXPECT_TRUE(heli->ReleaseGettingOutWhenDue(now + 50.0f));
  EXPECT_EQ(heli->GettingOutCount(), 0);
  EXPECT_EQ(heli->getoutWaitUntil, Time(Time::kMax));
  EXPECT_EQ(unit.GetPlanningState(), AIBrain::kPlanWait) << "nobody left to wait for";

  // A wait whose list empties on its own just ends.
  heli->AddGetOutUnit(passengers[1]->GetBrain());
  heli->StartGetOutWait(now);
  heli->UnitFinishedGetOut(passengers[1]->GetBrain());
  unit.SetPlanningState(AIBrain::kPlanStopped);
  EXPECT_FALSE(heli->ReleaseGettingOutWhenDue(now + 100.0f));
  EXPECT_EQ(heli->getoutWaitUntil, Time(Time::kMax));
  EXPECT_EQ(unit.GetPlanningState(), AIBrain::kPlanStopped);
}

// The crewed vehicle's own step lets one passenger out, and once the wait has run out it stops
// waiting for the other, who stays in his seat.
TEST_F(HeliAI, TheVehiclesStepGivesUpOnPassengersStillAboardWhenTheWaitRunsOut) {
  Ref<TransportType> truckType(new TransportType("truck"));
  truckType->transportSoldier = 2;
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  std::vector<Ref<Person>> passengers;
  for (int seat = 0; seat < 2; seat++) {
    Ref<Person> passenger(new Person());
    passenger->SetBrain(new AIBrain(passenger.GetRef()));
    truck->GetInCargo(passenger.GetRef(), false, seat);
    passenger->SetPosition(truck->Position());
    truck->AddGetOutUnit(passenger->GetBrain());
    passengers.push_back(passenger);
  }
  truck->StartGetOutWait(now);
  ASSERT_EQ(truck->getoutWaitUntil, now + 30.0f);
  truck->SimulateTransport(0.05f, 0, now + 30.0f);
  EXPECT_EQ(truck->GettingOutCount(), 0);
  truck->Entity::SimulateAI(0.05f, 0);  // the first one's get-out activity, started by the queue
  EXPECT_LT(truck->FindCargoSeat(passengers[0].GetRef()), 0) << "the first got out";
  EXPECT_EQ(truck->FindCargoSeat(passengers[1].GetRef()), 1) << "the second stays aboard";
}

// A helicopter hanging still 50 m up may not be left normally: its passenger is offered the
// ejection; landed, he is not.
TEST_F(HeliAI, APassengerOfAHoveringHelicopterMayOnlyEject) {
  type_->transportSoldier = 1;
  Ref<HelicopterAuto> heli = NewHeli(Vector3(0, 50, 0));
  Ref<Person> passenger(new Person());
  auto* brain = new AIBrain(passenger.GetRef());
  brain->SetPlayer(true);
  passenger->SetBrain(brain);
  heli->GetInCargo(passenger.GetRef(), false, 0);
  const auto ejectOffered = [&] {
    UIActions actions;
    heli->GetActions(actions, brain, true);
    for (int i = 0; i < actions.Size(); i++) {
      if (actions[i].action->GetType() == ATEject) return true;
    }
    return false;
  };
  EXPECT_FALSE(heli->CanLeaveNormally());
  EXPECT_TRUE(ejectOffered()) << "still, but 50 m up";
  heli->SetPosition(Vector3(0, 4.9f, 0));
  EXPECT_TRUE(heli->CanLeaveNormally()) << "4.9 m up";
  heli->SetPosition(Vector3(0, 50, 0));
  heli->SetLandContact(1);
  EXPECT_TRUE(heli->CanLeaveNormally());
  EXPECT_FALSE(ejectOffered()) << "landed";
}

// Units leave high more than 30 m above the ground; the crew meets a helicopter at its stop, or
// where it will be 2 s on without one.
TEST_F(HeliAI, TheGetOutIsHighAbove30mAndTheHelicopterIsMetAtItsStop) {
  const struct {
    float height;
    bool high;
  } heights[] = {{29.9f, false}, {30.1f, true}, {200.0f, true}};
  for (const auto& h : heights) {
    heli_->SetPosition(Vector3(0, h.height, 0));
    EXPECT_EQ(heli_->GetOutHigh(), h.high) << h.height;
  }
  Ref<TransportType> truckType(new TransportType("truck"));
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  truck->SetPosition(Vector3(0, 200, 0));
  EXPECT_FALSE(truck->GetOutHigh()) << "a vehicle of the ground never";

  CommandVehicleServices* previous = &GCommandVehicleServices();
  InstallTransportCommandServices();
  heli_->SetPosition(Vector3(5, 40, 5));
  heli_->SetSpeed(Vector3(10, 0, -3));
  EXPECT_EQ(heli_->PlannedStopPosition(), Vector3(25, 40, -1));
  heli_->stopPosition = Vector3(100, 0, 50);
  heli_->stopMode = StopMode::GetIn;
  EXPECT_EQ(heli_->PlannedStopPosition(), Vector3(100, 0, 50));
  EXPECT_EQ(GCommandVehicleServices().GetPredictedPosition(*heli_), Vector3(100, 0, 50));
  truck->SetSpeed(Vector3(0, 0, 4));
  EXPECT_EQ(GCommandVehicleServices().GetPredictedPosition(*truck), Vector3(0, 200, 8));
  // Two seconds of its acceleration are added to two seconds of its speed.
  truck->CurrentState().SetAcceleration(Vector3(1, 0, -0.5f));
  EXPECT_EQ(GCommandVehicleServices().GetPredictedPosition(*truck), Vector3(2, 200, 7));
  SetCommandVehicleServices(previous);
}

TEST_F(HeliAI, AWingmanStartsItsEngineForAnAirborneLeaderOrOneFartherThan200m) {
  const struct {
    float distance;
    bool leaderAirborne, starts;
  } cases[] = {{100.0f, false, false}, {100.0f, true, true}, {300.0f, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    Ref<HelicopterAuto> lead = NewHeli(Vector3(0, 0, c.distance)), wing = NewHeli(Vector3(0, 0, 0));
    lead->SetLandContact(c.leaderAirborne ? 0 : 1);
    wing->SetLandContact(1);
    Ref<AIUnit> leader(new AIUnit(lead->GetDriver())), wingman(new AIUnit(wing->GetDriver()));
    for (auto [heli, unit] : {std::pair{lead, leader}, std::pair{wing, wingman}}) {
      heli->GetDriver()->SetInVehicle(1);
      heli->GetDriver()->SetInVehicleLink(heli.GetRef());
    }
    AISubgroup subgroup;
    subgroup.SetLeader(leader.GetRef());
    leader->SetSubgroup(&subgroup);
    wingman->SetSubgroup(&subgroup);
    ASSERT_EQ(wingman->FormationLeader(), leader.GetRef());
    ASSERT_EQ(leader->GetVehicle(), lead.GetRef());
    wing->AIPilot(*wingman, 0.05f);
    EXPECT_EQ(wing->IsEngineOnNow(), c.starts);
    EXPECT_EQ(wing->limitSpeed, 1.5f * 70.0f);
    EXPECT_GT(paths_.dropped, 0) << "a wingman drops his own path";
    leader->SetSubgroup(nullptr);
    wingman->SetSubgroup(nullptr);
  }
}

TEST_F(HeliAI, TwoHelicoptersMeetingHeadOnSetAFloorAndACeilingForTenSeconds) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(64, 50.0f);
  Landscape* saved = TheLandscape;
  TheLandscape = &land;
  Matrix3 north, south;
  north.SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  south.SetDirectionAndUp(Vector3(0, 0, -1), Vector3(0, 1, 0));
  Ref<HelicopterAuto> high = heli_, low = NewHeli(Vector3(1000, 80, 1180));
  high->SetOrientation(north);
  high->SetPosition(Vector3(1000, 120, 1000));
  high->SetSpeed(Vector3(0, 0, 50));
  low->SetOrientation(south);
  low->SetSpeed(Vector3(0, 0, -50));
  for (HelicopterAuto* h : {high.GetRef(), low.GetRef()}) {
    h->HeliState()->rotorSpeed = 1.0f;
    land.RegisterEntity(h);
  }
  const float ground = land.SurfaceYAboveWater(1000, 1000);
  // The close-approach query files the moving entities anew once the clock has moved.
  now = Time(987000);
  const float r = std::max(2.0f * high->GetRadius(), 15.0f);
  high->AvoidCollisions(Unit(*high));
  low->AvoidCollisions(Unit(*low));
  EXPECT_NEAR(high->avoidHighHeight, 80.0f - ground + r, 1e-3f);
  EXPECT_NEAR(low->avoidLowHeight, 120.0f - ground - r, 1e-3f);
  EXPECT_EQ(high->avoidHighUntil, now + 10.0f);
  EXPECT_EQ(low->avoidLowUntil, now + 10.0f);
  // The pilot holds the higher one above the floor until the bound runs out.
  high->pilotHeight = 10.0f;
  high->HeliEngineOn();
  paths_.path.points = 0;
  high->AIPilot(Unit(*high), 0.05f);
  EXPECT_GE(high->pilotHeight, high->avoidHighHeight);
  land.UnregisterEntity(high.GetRef());
  land.UnregisterEntity(low.GetRef());
  now = now + 11.0f;
  high->AIPilot(Unit(*high), 0.05f);
  EXPECT_EQ(high->avoidHighHeight, 0.0f);
  TheLandscape = saved;
}

TEST_F(HeliAI, TheAttackRunApproachesRunsInPassesAndTurnsBack) {
  type_->enableSweep = true;
  Ref<Person> enemy(new Person());
  TargetNormal target(enemy.GetRef());
  enemy->SetPosition(Vector3(0, 0, 1000));
  target.position = enemy->Position();
  target.posAccuracy = 1.0f;
  AIBrain& unit = Unit(*heli_);
  unit.SetCombatMode(AIBrain::kCombatCombat);
  unit.SetCurrentTarget(&target);
  heli_->SetSpeed(Vector3(0, 0, 30));
  // Far off (1000 m): run in.
  heli_->AIPilot(unit, 0.05f);
  EXPECT_EQ(heli_->sweepPhase, 2);
  // Within 100 m: the pass, holding its course.
  heli_->SetPosition(Vector3(0, 50, 950));
  heli_->AIPilot(unit, 0.05f);
  EXPECT_EQ(heli_->sweepPhase, 3);
  // Past it and turned away, outside 50-150 m: back to the approach.
  heli_->SetPosition(Vector3(0, 50, 1300));
  Matrix3 west;
  west.SetDirectionAndUp(Vector3(-1, 0, 0), Vector3(0, 1, 0));
  heli_->SetOrientation(west);
  heli_->AIPilot(unit, 0.05f);
  EXPECT_EQ(heli_->sweepPhase, 0);
  unit.SetCurrentTarget(nullptr);
}

}  // namespace helicopter_ai_test
