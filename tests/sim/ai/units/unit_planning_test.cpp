// The unit think's planning half on an injected clock: a leader sent somewhere plans his path
// and goes through the planning states, a failed plan waits before it is tried again, a
// follower whose way to his formation place is blocked goes round what stands there, and the
// way round an obstacle itself.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/paths/obstacle_detour.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

float FlatDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The least horizontal distance from c to the segment a-b.
float SegmentDistance(const Vector3& a, const Vector3& b, const Vector3& c) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float l2 = dx * dx + dz * dz;
  float t = l2 > 0.0f ? ((c.x - a.x) * dx + (c.z - a.z) * dz) / l2 : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  return std::hypot(a.x + dx * t - c.x, a.z + dz * t - c.z);
}

TEST(ObstacleDetour, TheFirstObstacleOnTheWayIsPassedOnItsNearerSide) {
  const Vector3 from(0, 0, 0), to(0, 0, 40);
  struct Case {
    const char* name;
    std::vector<DetourObstacle> obstacles;
    int first;   // the obstacle gone round, -1 for a clear way
    float side;  // the sign of x of the points beside it
  } cases[] = {
      {"nothing", {}, -1, 0},
      {"beside the way", {{Vector3(6, 0, 20), 3}}, -1, 0},
      {"a little left of the way: round its right", {{Vector3(-1, 0, 20), 3}}, 0, 1},
      {"a little right of the way: round its left", {{Vector3(1, 0, 20), 3}}, 0, -1},
      {"on the way: round its right", {{Vector3(0, 0, 20), 3}}, 0, 1},
      {"holding the goal: no way round", {{Vector3(0, 0, 39), 3}}, -1, 0},
      {"behind the start", {{Vector3(0, 0, -4.5f), 3}}, -1, 0},
      {"behind the start, close against it", {{Vector3(1, 0, -2), 3}}, 0, -1},
      {"the nearer of two", {{Vector3(0.5f, 0, 30), 2}, {Vector3(-0.5f, 0, 12), 2}}, 1, 1},
  };
  const float clearance = 1.0f;
  for (const Case& c : cases) {
    AutoArray<DetourObstacle> obstacles;
    for (const DetourObstacle& o : c.obstacles) obstacles.Add(o);
    EXPECT_EQ(FirstObstacleOnWay(from, to, obstacles, clearance), c.first) << c.name;
    AutoArray<Vector3> points;
    int exit = -1;
    ASSERT_EQ(PlanDetour(from, to, obstacles, clearance, points, exit), c.first >= 0) << c.name;
    if (c.first < 0) continue;
    ASSERT_EQ(points.Size(), 4) << c.name;
    EXPECT_EQ(exit, 2) << c.name;
    const DetourObstacle& o = obstacles[c.first];
    const float room = o.radius + clearance;
    EXPECT_EQ(FlatDistance(points[0], from), 0.0f) << c.name;
    EXPECT_EQ(FlatDistance(points[3], to), 0.0f) << c.name;
    for (int i = 1; i <= 2; i++) EXPECT_GT(points[i].x * c.side, 0.0f) << c.name << " point " << i;
    // Before and past the obstacle along the way, the leg beside it clear of its room.
    EXPECT_LT(points[1].z, o.centre.z) << c.name;
    EXPECT_GT(points[2].z, o.centre.z) << c.name;
    EXPECT_GE(SegmentDistance(points[1], points[2], o.centre), room) << c.name;
  }
}

// How far the segment a-b keeps outside the box of half extents hx, hz about c (axes along x
// and z): the least over the segment of the larger of its gaps across x and along z.
float BoxGap(const Vector3& a, const Vector3& b, const Vector3& c, float hx, float hz) {
  float least = 1e30f;
  for (int i = 0; i <= 400; i++) {
    const Vector3 p = a + (b - a) * (i / 400.0f);
    least = std::min(least, std::max(std::fabs(p.x - c.x) - hx, std::fabs(p.z - c.z) - hz));
  }
  return least;
}

float WayLength(const AutoArray<Vector3>& points) {
  float length = 0.0f;
  for (int i = 1; i < points.Size(); i++) length += FlatDistance(points[i - 1], points[i]);
  return length;
}

TEST(ObstacleDetour, ALongBoxIsGoneRoundAlongItsShorterSide) {
  // An 8 x 3 m box lengthwise along z; a metre of room.
  const float clearance = 1.0f;
  struct Case {
    const char* name;
    Vector3 from, to, centre;
    int points;  // of the way, both ends counted
    float side;  // the sign of x of the points beside it (0: not asked)
    int out = 0;  // a start within its room steps out across its side (1) or past its end (2); 0: not asked
  } cases[] = {
      {"along the way, a little left: round its right", Vector3(0, 0, 0), Vector3(0, 0, 40), Vector3(-0.5f, 0, 20), 4, 1},
      {"along the way, a little right: round its left", Vector3(0, 0, 0), Vector3(0, 0, 40), Vector3(0.5f, 0, 20), 4, -1},
      {"the goal beside its middle: round its nearer end", Vector3(0, 0, 0), Vector3(3.5f, 0, 22), Vector3(0, 0, 20), 3, 0},
      {"the goal at its corners' room: stepped out to", Vector3(0, 0, 0), Vector3(3, 0, 20), Vector3(0, 0, 20), 4, 0},
      {"standing against its side", Vector3(-2.2f, 0, 20), Vector3(3, 0, 20), Vector3(0, 0, 20), 0, 0},
      {"against its side near its end, the goal past that end: out past the end", Vector3(-2.2f, 0, 23.5f),
       Vector3(4, 0, 25.5f), Vector3(0, 0, 20), 0, 0, 2},
      {"against its side near its end, the goal past the other end: out across the side", Vector3(-2.2f, 0, 23.5f),
       Vector3(-4, 0, 12), Vector3(0, 0, 20), 0, 0, 1},
  };
  for (const Case& c : cases) {
    AutoArray<DetourObstacle> obstacles;
    DetourObstacle box{c.centre, 4.3f};
    box.halfLength = 4.0f;
    box.halfWidth = 1.5f;
    obstacles.Add(box);
    ASSERT_EQ(FirstObstacleOnWay(c.from, c.to, obstacles, clearance), 0) << c.name;
    AutoArray<Vector3> points;
    int exit = -1;
    ASSERT_TRUE(PlanDetour(c.from, c.to, obstacles, clearance, points, exit)) << c.name;
    if (c.points > 0) {
      EXPECT_EQ(points.Size(), c.points) << c.name;
    }
    EXPECT_EQ(FlatDistance(points[0], c.from), 0.0f) << c.name;
    EXPECT_EQ(FlatDistance(points[points.Size() - 1], c.to), 0.0f) << c.name;
    EXPECT_EQ(exit, points.Size() - 2) << c.name;
    // A start within its room steps straight out first; every other leg keeps clear of it.
    const bool against =
        std::fabs(c.from.x - c.centre.x) < 1.5f + clearance && std::fabs(c.from.z - c.centre.z) < 4.0f + clearance;
    if (against) {
      // Straight out: across its side, or along it past its end.
      const bool acrossSide =
          std::fabs(points[1].x - c.centre.x) > 1.5f + clearance && std::fabs(points[1].z - c.from.z) < 1e-4f;
      const bool alongPastEnd =
          std::fabs(points[1].z - c.centre.z) > 4.0f + clearance && std::fabs(points[1].x - c.from.x) < 1e-4f;
      EXPECT_TRUE(c.out == 1 ? acrossSide : c.out == 2 ? alongPastEnd : acrossSide || alongPastEnd)
          << c.name << ": " << points[1].x << ", " << points[1].z;
    }
    for (int i = against ? 2 : 1; i < points.Size(); i++) {
      EXPECT_GE(BoxGap(points[i - 1], points[i], c.centre, 1.5f + clearance, 4.0f + clearance), 0.0f)
          << c.name << " leg " << i;
      if (c.side != 0.0f && i < points.Size() - 1) {
        EXPECT_GT((points[i].x - c.centre.x) * c.side, 0.0f) << c.name;
      }
    }
    // From afar, far shorter than round the circle that holds the box (6.3 m widened).
    if (!against) {
      EXPECT_LT(WayLength(points), FlatDistance(c.from, c.to) + 4.0f) << c.name;
    }
    EXPECT_EQ(FirstObstacleOnWay(points[exit], c.to, obstacles, clearance), -1) << c.name << ": clear past it";
  }
}

TEST(ObstacleDetour, APlaceCrossingABoxIsFreedOnTheSideTheFollowerStands) {
  DetourObstacle box{Vector3(100, 0, 100), 4.3f};
  box.halfLength = 4.0f;
  box.halfWidth = 1.5f;
  const float clearance = 1.0f, margin = 0.25f;
  const float side = 1.5f + clearance + margin, end = 4.0f + clearance + margin;
  // The place crossing the box from east to west through its centre: a follower east of it
  // keeps it on the east, one west of it on the west, all the way across.
  for (const float x : {2.4f, 1.0f, 0.2f, 0.0f, -0.2f, -1.0f, -2.4f}) {
    const Vector3 place(100 + x, 0, 100);
    for (const float by : {1.0f, -1.0f}) {
      const Vector3 free = FreePointBeside(box, place, Vector3(100 + 6 * by, 0, 103), clearance, margin);
      EXPECT_NEAR(free.x, 100 + by * side, 1e-4f) << "place x " << x << ", follower " << by;
      EXPECT_NEAR(free.z, place.z, 1e-4f) << "place x " << x << ", follower " << by;
    }
  }
  struct Case {
    const char* name;
    Vector3 place, follower, free;
  } cases[] = {
      {"near its south end, follower south: out across the end", Vector3(100.5f, 0, 96), Vector3(101, 0, 60),
       Vector3(100.5f, 0, 100 - end)},
      {"near its middle, follower south: out across the nearer side", Vector3(100.5f, 0, 99), Vector3(101, 0, 60),
       Vector3(100 + side, 0, 99)},
      {"off its end both sides are his: the place's own", Vector3(99.5f, 0, 99), Vector3(100.5f, 0, 60),
       Vector3(100 - side, 0, 99)},
      {"beside its west side, the place near its north end: out across that end", Vector3(100.5f, 0, 103.5f),
       Vector3(97, 0, 101), Vector3(100.5f, 0, 100 + end)},
      {"within his room of its west side: the west side", Vector3(100.5f, 0, 100), Vector3(98.2f, 0, 99),
       Vector3(100 - side, 0, 100)},
      {"clear of it: the place itself", Vector3(103, 0, 99), Vector3(99, 0, 60), Vector3(103, 0, 99)},
      // The box may reach past the body he stands against: within it, the face nearest him is
      // his, so the place in its east half is freed across its north end, not on its far side.
      {"standing within it by its west side, the place near its north end: out across that end",
       Vector3(101.2f, 0, 103.5f), Vector3(98.8f, 0, 102.5f), Vector3(101.2f, 0, 100 + end)},
      {"standing within it by its south end, the place near its north end: out across a side, not that end",
       Vector3(100.5f, 0, 103.5f), Vector3(100.2f, 0, 96.5f), Vector3(100 + side, 0, 103.5f)},
  };
  for (const Case& c : cases) {
    const Vector3 free = FreePointBeside(box, c.place, c.follower, clearance, margin);
    EXPECT_LT(FlatDistance(free, c.free), 1e-4f) << c.name << ": " << free.x << ", " << free.z;
  }
  // A box turned a quarter round: its length along x.
  DetourObstacle turned = box;
  turned.axis = Vector3(1, 0, 0);
  const Vector3 free = FreePointBeside(turned, Vector3(101, 0, 100.5f), Vector3(90, 0, 90), clearance, margin);
  EXPECT_LT(FlatDistance(free, Vector3(101, 0, 100 - side)), 1e-4f) << free.x << ", " << free.z;
}

TEST(ObstacleDetour, AUnitAgainstAnObstacleSlidesAlongItInsteadOfIntoIt) {
  DetourObstacle box{Vector3(100, 0, 100), 4.3f};
  box.halfLength = 4.0f;
  box.halfWidth = 1.5f;
  const DetourObstacle circle{Vector3(100, 0, 100), 2.0f};
  const float clearance = 1.0f;
  struct Case {
    const char* name;
    const DetourObstacle* o;
    Vector3 at, velocity, slid;
  } cases[] = {
      {"against its west side, running north-east: north along it", &box, Vector3(97.8f, 0, 99), Vector3(3, 0, 3),
       Vector3(0, 0, 3)},
      {"against its west side, running away west: as he runs", &box, Vector3(97.8f, 0, 99), Vector3(-3, 0, 1),
       Vector3(-3, 0, 1)},
      {"against its north end, running south-west: west along it", &box, Vector3(101, 0, 104.5f), Vector3(-2, 0, -4),
       Vector3(-2, 0, 0)},
      {"clear of its widened box: as he runs", &box, Vector3(97.4f, 0, 99), Vector3(3, 0, 3), Vector3(3, 0, 3)},
      {"against a circle, running at its centre and past it: round it", &circle, Vector3(97.5f, 0, 100),
       Vector3(2, 0, 1), Vector3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    const Vector3 slid = SlideBeside(*c.o, c.at, c.velocity, clearance);
    EXPECT_LT(FlatDistance(slid, c.slid), 1e-4f) << c.name << ": " << slid.x << ", " << slid.z;
  }
  // A box turned a quarter round (its length along x): its north side stops a run north.
  DetourObstacle turned = box;
  turned.axis = Vector3(1, 0, 0);
  const Vector3 slid = SlideBeside(turned, Vector3(99, 0, 97.8f), Vector3(1, 0, 4), clearance);
  EXPECT_LT(FlatDistance(slid, Vector3(1, 0, 0)), 1e-4f) << slid.x << ", " << slid.z;
}

class UnitPlanningTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = new AICenter(TWest, 1);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    land.InitTerrainGrid(16, 50.0f);
    previous = TheLandscape;
    TheLandscape = &land;
  }
  void TearDown() override {
    for (int i = 0; i < obstacles.Size(); i++) land.RemoveObject(obstacles[i]);
    for (int i = 0; i < parked.Size(); i++) land.UnregisterEntity(parked[i]);
    TheLandscape = previous;
    AITest::TearDown();
  }
  AIUnit* Soldier(const Vector3& at, EntityAIType* type = nullptr) {
    if (!type) {
      type = Type("soldier");
      type->maxSpeed = 18.0f;
    }
    Ref<Person> person(new Person(type));
    person->SetPosition(at);
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    if (!group->GetLeader()) {
      group->SetLeader(unit.GetRef());
      group->GetMainSubgroup()->SelectLeader(unit.GetRef());
    }
    return unit.GetRef();
  }
  AISubgroup* Main() { return group->GetMainSubgroup(); }
  void Give(CommandMessage type, const Vector3& to) {
    Command c;
    c.message = type;
    c.destination = to;
    c.context = CCAuto;
    Main()->ReceiveCommand(c);
    for (int i = 0; i < 3; i++) Main()->RunCommands();
  }
  // Something of the size of a truck (8 x 3 m) standing at the point: a static box of the
  // landscape, or an empty vehicle parked there (an entity filed in the object grid); its
  // radius.
  // With `memory`, its memory points reach far past its body, as a truck's do: the places to
  // get in from beside and behind it, and where its lights shine ahead.
  float ParkTruck(const Vector3& at, bool vehicle, bool memory = false) {
    Ref<LODShape> model =
        memory ? landscape_test::ModelOf(
                     "parked truck",
                     {{landscape_test::BoxGeometry({{{-1.5f, 0, -4}, {1.5f, 3, 4}}}), Resolution::kGeometry},
                      {landscape_test::PointsLevel({{2.5f, 0.5f, 2}, {0, 0.5f, -5.5f}, {-0.8f, 1, 7}}), Resolution::kMemory}})
               : landscape_test::ModelOf(
                     "parked truck", {{landscape_test::BoxGeometry({{{-1.5f, 0, -4}, {1.5f, 3, 4}}}), Resolution::kGeometry}});
    if (vehicle) {
      EntityAIType* type = Type("truck");
      type->maxSpeed = 60.0f;
      Ref<ai_test::TestVehicle> truck(new ai_test::TestVehicle(type, model.GetRef()));
      truck->SetPosition(at);
      land.RegisterEntity(truck.GetRef());
      parked.Add(Ref<Entity>(truck.GetRef()));
      return truck->GetRadius();
    }
    Ref<Object> truck = landscape_test::StaticAt(model, at, obstacles.Size() + 1);
    land.AddObject(truck);
    obstacles.Add(truck);
    return truck->GetRadius();
  }
  // Think steps 100 ms apart; the planning states seen (each new one once, in order) and
  // whether any step answered true.
  std::vector<int> Steps(AIUnit* unit, int steps, bool* answered = nullptr) {
    std::vector<int> states;
    for (int i = 0; i < steps; i++) {
      now = now + 0.1f;
      if (unit->Think(TPStrategic) && answered) *answered = true;
      if (states.empty() || states.back() != unit->GetPlanningState()) states.push_back(unit->GetPlanningState());
    }
    return states;
  }

  Landscape land{nullptr, nullptr};
  Landscape* previous = nullptr;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  RefArray<Object> obstacles;
  RefArray<Entity> parked;
};

TEST_F(UnitPlanningTest, ALeaderSentSomewherePlansHisPathThroughThePlanningStates) {
  AIUnit* leader = Soldier(Vector3(20, 0, 20));
  const Vector3 destination(320, 0, 20);
  // Without a command he has nowhere to go and plans nothing.
  EXPECT_EQ(Steps(leader, 3), std::vector<int>{AIBrain::kPlanWait});
  EXPECT_EQ(leader->GetPlanningMode(), PMDoNotPlan);
  EXPECT_EQ(leader->GetPath().Size(), 0);

  Give(CmdMove, destination);
  bool answered = false;
  const std::vector<int> states = Steps(leader, 20, &answered);
  EXPECT_EQ(leader->GetPlanningMode(), PMLeaderPlanned);
  EXPECT_EQ(FlatDistance(leader->GetWantedPosition(), destination), 0.0f);
  EXPECT_EQ(FlatDistance(leader->GetPlannedPosition(), destination), 0.0f);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), AIBrain::kPlanBusy) << "moving along his plan";
  EXPECT_TRUE(answered) << "the step that finished the plan answers true";
  ASSERT_GE(leader->GetPath().Size(), 2);
  EXPECT_LT(FlatDistance(leader->GetPath().EndPosition(), destination), 1.0f);
  EXPECT_EQ(leader->GetMoveMode(), MMDirectExact) << "the plan's last point, thought at the strategic level";
  // BUSY stays BUSY: no new search while he walks.
  const Time planned = leader->GetPath().GetSearchTime();
  EXPECT_EQ(Steps(leader, 10), std::vector<int>{AIBrain::kPlanBusy});
  EXPECT_EQ(leader->GetPath().GetSearchTime(), planned);

  // The steering asks for a replan: the next steps plan again from where he is.
  leader->GetPerson()->SetPosition(Vector3(60, 0, 60));
  leader->Replan();
  EXPECT_EQ(leader->GetPlanningState(), AIBrain::kPlanWait);
  EXPECT_EQ(Steps(leader, 20).back(), AIBrain::kPlanBusy);
  EXPECT_GT(leader->GetPath().GetSearchTime(), planned);
  EXPECT_LT(FlatDistance(leader->GetPath()[0].pos, Vector3(60, 0, 60)), 1.0f);

  // Standing at the end of the way: done.
  leader->GetPerson()->SetPosition(destination);
  leader->OnVehicleStopped();
  EXPECT_EQ(leader->GetPlanningState(), AIBrain::kPlanOK);

  // A new destination moves the plan on (farther than 0.3 x his squared distance to it).
  // ... which ends the move command, and the leader waits for the next.
  for (int i = 0; i < 3; i++) Main()->RunCommands();
  EXPECT_FALSE(Main()->HasCommand());
  EXPECT_EQ(leader->GetPlanningState(), AIBrain::kPlanWait);
  Give(CmdMove, Vector3(20, 0, 320));
  EXPECT_EQ(Steps(leader, 20).back(), AIBrain::kPlanBusy);
  EXPECT_LT(FlatDistance(leader->GetPath().EndPosition(), Vector3(20, 0, 320)), 1.0f);
}

// A type that flies.
class FlyingType : public EntityAIType {
public:
  using EntityAIType::EntityAIType;
  bool MovesInAir() const override { return true; }
};

// A leader sent somewhere in an aircraft plans his way as any other does; one riding in cargo
// keeps his state and plans nothing.
TEST_F(UnitPlanningTest, AnAircraftsLeaderPlansHisWayAndARiderInCargoPlansNothing) {
  Ref<FlyingType> type(new FlyingType("flier"));
  type->maxSpeed = 200.0f;
  AIUnit* leader = Soldier(Vector3(20, 0, 20), type.GetRef());
  const Vector3 destination(520, 0, 20);
  Give(CmdMove, destination);
  const std::vector<int> states = Steps(leader, 20);
  EXPECT_EQ(leader->GetPlanningMode(), PMLeaderPlanned);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), AIBrain::kPlanBusy);
  ASSERT_GE(leader->GetPath().Size(), 2);
  EXPECT_LT(FlatDistance(leader->GetPath().EndPosition(), destination), 1.0f);

  group = new AIGroup();
  center->AddGroup(group.GetRef());
  AIUnit* rider = Soldier(Vector3(20, 0, 20));
  Give(CmdMove, destination);
  rider->SetPlanningState(AIBrain::kPlanCargo);
  EXPECT_EQ(Steps(rider, 20), std::vector<int>{AIBrain::kPlanCargo});
  EXPECT_EQ(rider->GetPath().Size(), 0);
}

// A type that can stand nowhere: every plan fails.
class NowhereType : public EntityAIType {
public:
  using EntityAIType::EntityAIType;
  float GetFieldCost(int, int) const override { return 1e30f; }
  float GetBaseCost(int, bool, bool) const override { return 1e30f; }
};

TEST_F(UnitPlanningTest, AFailedPlanWaitsFiveSecondsInDelayBeforeItIsTriedAgain) {
  Ref<NowhereType> type(new NowhereType("nowhere"));
  type->maxSpeed = 18.0f;
  AIUnit* leader = Soldier(Vector3(20, 0, 20), type.GetRef());
  leader->SetWantedPosition(Vector3(320, 0, 20), 0.0f, PMLeaderPlanned, false);
  EXPECT_EQ(Steps(leader, 2).back(), AIBrain::kPlanDelay);
  EXPECT_TRUE(leader->IsNoPath());
  // 4.8 s on it still waits; past 5 s it tries again (and fails again).
  EXPECT_EQ(Steps(leader, 48), std::vector<int>{AIBrain::kPlanDelay});
  const std::vector<int> later = Steps(leader, 4);
  EXPECT_EQ(later.front(), AIBrain::kPlanWait);
  EXPECT_EQ(later.back(), AIBrain::kPlanDelay);
}

// A leader sent where he cannot go tells his subgroup "SUBGRP UNREACH" after his first and
// second failed search; the third makes the move fail, and no search follows it.
TEST_F(UnitPlanningTest, ThreeFailedLeaderPlansReportUnreachableTwiceThenFailTheMove) {
  Ref<NowhereType> type(new NowhereType("nowhere"));
  type->maxSpeed = 18.0f;
  AIUnit* leader = Soldier(Vector3(20, 0, 20), type.GetRef());
  Soldier(Vector3(24, 0, 20));
  Give(CmdMove, Vector3(320, 0, 20));
  ASSERT_TRUE(Main()->HasCommand());
  int reports = 0;
  int attempts = 0;
  for (int i = 0; i < 250; i++) {
    Steps(leader, 1);
    RadioChannel& radio = group->GetRadio();
    for (int m = 0; m < radio.QueuedMessageCount(); m++) {
      const auto* answer = dynamic_cast<const RadioMessageUnitAnswer*>(radio.GetQueuedMessage(m));
      if (answer && answer->GetFrom() == leader && answer->GetAnswer() == AISubgroupDestinationUnreacheable) {
        reports++;
      }
    }
    radio.Simulate(0.1f, false);
    attempts = leader->GetAttemptPlan();
    if (attempts < 3) {
      EXPECT_TRUE(Main()->HasCommand()) << "step " << i;
    }
  }
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(reports, 2);
  for (int i = 0; i < 3; i++) Main()->RunCommands();
  EXPECT_FALSE(Main()->HasCommand()) << "the move failed";
}

// In any other mode a failed search is not reported.
TEST_F(UnitPlanningTest, AFailedPlanOutsideLeaderPlannedIsNotReported) {
  Ref<NowhereType> type(new NowhereType("nowhere"));
  type->maxSpeed = 18.0f;
  AIUnit* leader = Soldier(Vector3(20, 0, 20), type.GetRef());
  Soldier(Vector3(24, 0, 20));
  leader->SetWantedPosition(Vector3(320, 0, 20), 0.0f, PMVehiclePlanned, false);
  Steps(leader, 150);
  EXPECT_GE(leader->GetAttemptPlan(), 2);
  EXPECT_EQ(group->GetRadio().QueuedMessageCount(), 0);
}

TEST_F(UnitPlanningTest, AFollowerBlockedByAParkedTruckGoesRoundItToHisPlace) {
  for (const bool vehicle : {false, true}) {
    SCOPED_TRACE(vehicle ? "an empty vehicle parked" : "a static box");
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    AIUnit* leader = Soldier(Vector3(200, 0, 200));
    AIUnit* follower = Soldier(Vector3(200, 0, 150));
    ASSERT_EQ(Main()->GetLeader(), leader);
    const Vector3 place = follower->GetFormationPosition();
    const Vector3 start = follower->GetVehicle()->Position();
    ASSERT_GT(FlatDistance(place, start), 20.0f);
    // Nothing in the way: he walks straight to his place, with no path of his own.
    follower->SetExpensiveThinkTime(Time(0));
    Steps(follower, 12);
    EXPECT_EQ(follower->GetPlanningMode(), PMDoNotPlan);
    EXPECT_FALSE(follower->HasFormationWay());
    EXPECT_EQ(follower->GetPath().Size(), 0);

    // The truck parked across his way, halfway to his place.
    const Vector3 truck = (start + place) * 0.5f;
    const float room = ParkTruck(truck, vehicle);
    bool answered = false;
    Steps(follower, 12, &answered);
    EXPECT_EQ(follower->GetPlanningMode(), PMFormationPlanned);
    EXPECT_TRUE(follower->HasFormationWay());
    EXPECT_TRUE(answered);
    EXPECT_EQ(follower->GetPlanningState(), AIBrain::kPlanBusy);
    const Path& way = follower->GetPath();
    // Round the truck's long side (8 x 3 m, lengthwise along his way), not round its circle; a
    // static box (a building: he may stand on one) round its circle.
    ASSERT_EQ(way.Size(), 4);
    for (int i = 1; i < way.Size(); i++) {
      const float gap = BoxGap(way[i - 1].pos, way[i].pos, truck, 1.5f + follower->DetourClearance(),
                               4.0f + follower->DetourClearance());
      EXPECT_GT(gap, 0.0f) << "leg " << i << " clears the truck";
      if (!vehicle) {
        EXPECT_GT(SegmentDistance(way[i - 1].pos, way[i].pos, truck), room) << "leg " << i;
      }
    }
    if (vehicle) {
      EXPECT_LT(SegmentDistance(way[1].pos, way[2].pos, truck), 4.0f) << "along its side";
    }
    EXPECT_LT(FlatDistance(way.EndPosition(), place), 0.5f);
    EXPECT_GT(way.GetNextWaypointCost(), 0.0f) << "a mark past the truck";
    // On foot the way is told to the soldier as one whose end he reaches.
    // The control step reads it into the record the soldier keeps between steps.
    const std::unique_ptr<SoldierAIServices> services = MakeUnitSoldierServices();
    AIPathInfo kept;
    if (!vehicle) {
      const AIPathInfo told = services->GetPath(*follower);
      EXPECT_EQ(told.points, 4);
      EXPECT_TRUE(told.reachable);
      services->ReadPath(*follower, kept);
      EXPECT_EQ(kept.points, 4);
      EXPECT_EQ(kept.positions.Size(), 4);
      EXPECT_TRUE(kept.reachable);
    }

    // Past the truck the way is looked at again: clear now, he walks straight on.
    const Vector3 past = way[2].pos + (place - way[2].pos) * 0.2f;
    follower->GetPerson()->SetPosition(past);
    Steps(follower, 12);
    EXPECT_EQ(follower->GetPlanningMode(), PMDoNotPlanFormation);
    EXPECT_FALSE(follower->HasFormationWay());
    EXPECT_EQ(follower->GetPath().Size(), 0);
    EXPECT_FALSE(follower->HasPlanningTarget());
    // Read again into the kept record, the dropped way leaves nothing of itself there.
    services->ReadPath(*follower, kept);
    EXPECT_EQ(kept.points, 0);
    EXPECT_EQ(kept.positions.Size(), 0);
    EXPECT_FALSE(kept.reachable);
    EXPECT_FALSE(kept.directOrFormation);
    for (int i = 0; i < obstacles.Size(); i++) land.RemoveObject(obstacles[i]);
    for (int i = 0; i < parked.Size(); i++) land.UnregisterEntity(parked[i]);
    obstacles.Clear();
    parked.Clear();
  }
}

TEST_F(UnitPlanningTest, APlaceOnAParkedTruckIsTakenBesideItUntilTheTruckIsGone) {
  AIUnit* leader = Soldier(Vector3(200, 0, 200));
  AIUnit* follower = Soldier(Vector3(200, 0, 150));
  ASSERT_EQ(Main()->GetLeader(), leader);
  const Vector3 place = follower->GetFormationPosition();
  // The truck (8 x 3 m, lengthwise north) parked 2 m east of his place: the place lies inside
  // it, widened by his room. Its box is its body's, not the one its memory points reach.
  const Vector3 truck = place + Vector3(2, 0, 0);
  ParkTruck(truck, true, true);
  const float room = 1.5f + follower->DetourClearance();
  follower->SetExpensiveThinkTime(Time(0));
  Steps(follower, 12);
  ASSERT_TRUE(follower->IsPlaceHeld());
  // He stands south of it, a little west: pushed straight out across its west side, just
  // clear of its box (its circle would send him 6 m off).
  const Vector3 free = follower->FreeFormationPosition();
  EXPECT_GT(truck.x - free.x, room);
  EXPECT_LT(truck.x - free.x, room + 0.5f);
  EXPECT_NEAR(free.z, place.z, 1e-3f);
  EXPECT_LT(FlatDistance(free, place), 1.0f);
  // Against its west side, a run into it slides north along it.
  follower->GetPerson()->SetPosition(Vector3(truck.x - room + 0.2f, truck.y, truck.z - 1.0f));
  const Vector3 slid = follower->SlideAlongPlaceObstacles(Vector3(3, 0, 3));
  EXPECT_LT(FlatDistance(slid, Vector3(0, 0, 3)), 1e-3f) << slid.x << ", " << slid.z;
  // Standing within the shape's box itself (it reaches past the body), the truck is still gone
  // round by its box, not by the circle that holds it.
  follower->GetPerson()->SetPosition(Vector3(truck.x - 1.3f, truck.y, truck.z - 1.0f));
  AutoArray<DetourObstacle> found;
  follower->FindWayObstacles(truck + Vector3(0, 0, 10), found);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_TRUE(HasBox(found[0]));
  EXPECT_NEAR(found[0].halfLength, 4.0f, 1e-3f);
  EXPECT_NEAR(found[0].halfWidth, 1.5f, 1e-3f);
  EXPECT_LT(FlatDistance(found[0].centre, truck), 1e-3f);
  // The leader himself keeps his own place.
  leader->UpdateFreePlace();
  EXPECT_FALSE(leader->IsPlaceHeld());

  // The truck gone, the next pass gives him his own place again.
  for (int i = 0; i < parked.Size(); i++) land.UnregisterEntity(parked[i]);
  parked.Clear();
  Steps(follower, 12);
  EXPECT_FALSE(follower->IsPlaceHeld());
  EXPECT_LT(FlatDistance(follower->FreeFormationPosition(), place), 1e-3f);
}

TEST_F(UnitPlanningTest, APlaceRunningIntoAParkedTruckBetweenTwoLooksIsKeptBesideIt) {
  AIUnit* leader = Soldier(Vector3(200, 0, 200));
  AIUnit* follower = Soldier(Vector3(200, 0, 150));
  ASSERT_EQ(Main()->GetLeader(), leader);
  const Vector3 place = follower->GetFormationPosition();
  // The truck 5 m east of his place: clear of it at the look.
  const Vector3 truck = place + Vector3(5, 0, 0);
  ParkTruck(truck, true);
  follower->SetExpensiveThinkTime(Time(0));
  Steps(follower, 12);
  EXPECT_FALSE(follower->IsPlaceHeld());
  EXPECT_LT(FlatDistance(follower->FreeFormationPosition(), place), 1e-3f);
  // The formation moves 3 m east before the next look: his place runs into the truck.
  Entity* lead = leader->GetPerson();
  lead->SetPosition(lead->Position() + Vector3(3, 0, 0));
  const Vector3 moved = follower->GetFormationPosition();
  ASSERT_NEAR(moved.x, place.x + 3, 0.1f);
  EXPECT_TRUE(follower->IsPlaceHeld());
  const Vector3 free = follower->FreeFormationPosition();
  EXPECT_GT(truck.x - free.x, 1.5f + follower->DetourClearance());
  EXPECT_NEAR(free.z, moved.z, 1e-3f);
}

// A follower whose straight run to his place meets a truck standing near it slides along the
// truck's side at the pace he wanted (a slower one would be another gait, and he would drop
// behind his place); one running nearly head-on into its side is stopped.
TEST_F(UnitPlanningTest, AFollowerSlidingAlongATruckKeepsHisPaceAndOneRunningIntoItStops) {
  const std::unique_ptr<SoldierAIServices> services = MakeUnitSoldierServices();
  Ref<ManType> manType(new ManType("SlidingMan"));
  manType->maxSpeed = 18.0f;  // 5 m/s
  Soldier(Vector3(200, 0, 200));
  Ref<::Soldier> man(new ::Soldier(manType.GetRef(), 0));
  man->SetPosition(Vector3(200, 0, 150));
  persons.Add(Ref<Entity>(man.GetRef()));
  Ref<AIUnit> follower(new AIUnit(man.GetRef()));
  man->SetBrain(follower.GetRef());
  group->AddUnit(follower.GetRef());
  const Vector3 place = follower->GetFormationPosition();
  // The truck (8 x 3 m, lengthwise north) 5 m east of his place: it holds no place, but it
  // stands near it.
  const Vector3 truck = place + Vector3(5, 0, 0);
  ParkTruck(truck, true);
  follower->SetExpensiveThinkTime(Time(0));
  Steps(follower.GetRef(), 12);
  ASSERT_FALSE(follower->IsPlaceHeld());
  ASSERT_FALSE(follower->HasFormationWay());
  const float room = 1.5f + follower->DetourClearance();
  struct Case {
    const char* what;
    float south;  // how far south of the truck's middle he stands against its east side
  } cases[] = {
      // The run west-north-west toward his place, half of the gap a second; sliding north
      // along the side, he keeps all of it.
      {"sliding along its side", 3.0f},
      {"running head-on into it", 0.0f},
  };
  for (const Case& c : cases) {
    const Vector3 at(truck.x + room - 0.2f, truck.y, truck.z - c.south);
    man->SetPosition(at);
    AISteering steering;
    services->FollowPath(*man, *follower, steering, 0.1f);
    const float speed = std::hypot(steering.forward, steering.side);
    const Vector3 gap = follower->FreeFormationPosition() - at;
    const float pace = 0.5f * std::hypot(gap.x, gap.z);
    ASSERT_LT(pace, 5.0f) << c.what << ": within his top speed";
    if (c.south > 0.0f) {
      EXPECT_NEAR(speed, pace, 1e-3f) << c.what;
      EXPECT_GT(steering.forward, 0.0f) << c.what << ": north, along the side";
    } else {
      EXPECT_LT(speed, 0.3f * pace) << c.what;
    }
  }
  man->SetBrain(nullptr);
}

}  // namespace
