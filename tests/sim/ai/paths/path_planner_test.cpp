// The strategic path planner: routes around blocked squares and along cheaper roads, no route
// into deep water for a land unit, the node budget of a far search, the brain's planning step
// and its save keys, and the cover search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/paths/cover_search.hpp"
#include "sim/ai/paths/path_planner.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

constexpr float kSquare = 50.0f;

// A map of squares drawn as text, row z = 0 first: '.' open (cost `open`), '#' blocked,
// 'r' a road (cost `road` on it).
struct DrawnMap {
  std::vector<std::string> rows;
  float open = 10.0f;
  float road = 10.0f;

  char At(int x, int z) const {
    if (z < 0 || z >= static_cast<int>(rows.size()) || x < 0 || x >= static_cast<int>(rows[z].size())) return '#';
    return rows[z][x];
  }
  PlannerGround Ground() const {
    PlannerGround ground;
    ground.squareSize = kSquare;
    ground.geography = [this](int x, int z) { return At(x, z) == 'r' ? kGeographyRoadBit : 0; };
    return ground;
  }
  FieldCostFunction Cost() const {
    return [this](int x, int z, bool onRoad, bool, float) {
      const char c = At(x, z);
      if (c == '#') return 1e30f;
      // Asked with a road, a square is priced as the road would be (the units' costs do so).
      return onRoad ? road : open;
    };
  }
};

Vector3 Centre(int x, int z) { return Vector3((x + 0.5f) * kSquare, 0.0f, (z + 0.5f) * kSquare); }

// Runs the search to its end; the number of ContinueSearch calls it took, -1 on failure.
int RunSearch(AIPathPlanner& planner) {
  int calls = 0;
  while (planner.IsSearching()) {
    calls++;
    if (!planner.ContinueSearch()) return -1;
  }
  return calls;
}

class PathPlannerTest : public AITest {
protected:
  // A land vehicle of 36 km/h for the planner to plan for.
  Entity* Vehicle() {
    EntityAIType* type = Type("walker");
    type->maxSpeed = 36.0f;
    return AITest::Vehicle(type, Vector3(0, 0, 0), 1);
  }
  // A unit on foot at the square's centre, of a type that prices every square 1 s/m.
  AIUnit* Walker(int x, int z) {
    EntityAIType* type = Type("walker");
    type->maxSpeed = 36.0f;
    Ref<Person> person(new Person(type));
    person->SetPosition(Centre(x, z));
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    units_.Add(unit);
    return unit.GetRef();
  }

private:
  RefArray<Entity> persons_;
  RefArray<AIUnit> units_;
};

TEST_F(PathPlannerTest, GoesAroundABlockedWallAndAlongARoadOnlyWhenItIsCheaper) {
  // A wall at x = 10 with a gap at its far end, and a road along row 8.
  const std::vector<std::string> walled = {
      "..........#.........", "..........#.........", "..........#.........", "..........#.........",
      "..........#.........", "..........#.........", "..........#.........", "..........#.........",
      "..........#.........", "..........#.........", "....................", "....................",
  };
  std::vector<std::string> road(12, std::string(20, '.'));
  road[8] = std::string(20, 'r');
  struct Case {
    const char* name;
    DrawnMap map;
    int topRow;       // the plan reaches this row (or farther from the start's row 2) ...
    bool reachesTop;  // ... or stays below it
  };
  const Case cases[] = {
      {"around the wall", {walled, 10.0f, 10.0f}, 10, true},
      {"a road at 1 s a square", {road, 10.0f, 1.0f}, 8, true},
      {"a road at 9 s a square", {road, 10.0f, 9.0f}, 8, false},
  };
  Entity* vehicle = Vehicle();
  for (const Case& c : cases) {
    AIPathPlanner planner(c.map.Cost());
    planner.SetGround(c.map.Ground());
    ASSERT_TRUE(planner.StartSearch(0, vehicle, Centre(2, 2), Centre(17, 2))) << c.name;
    ASSERT_TRUE(planner.IsSearching()) << c.name;
    ASSERT_GE(RunSearch(planner), 1) << c.name;
    ASSERT_GE(planner.GetPlanSize(), 2) << c.name;
    int top = 0;
    for (int i = 0; i < planner.GetPlanSize(); i++) {
      const Vector3& p = planner.GetPlanItem(i).pos;
      const int x = planner.SquareOf(p.x), z = planner.SquareOf(p.z);
      EXPECT_NE(c.map.At(x, z), '#') << c.name << " item " << i;
      top = std::max(top, z);
      if (i > 0) {
        EXPECT_GE(planner.GetPlanItem(i).cost, planner.GetPlanItem(i - 1).cost) << c.name;
      }
    }
    EXPECT_EQ(top >= c.topRow, c.reachesTop) << c.name << ": highest row " << top;
    EXPECT_EQ(planner.GetPlanItem(planner.GetPlanSize() - 1).pos.x, Centre(17, 2).x) << c.name;
    // Straight across open ground costs 15 squares x 10 s; the road way is cheaper than that.
    if (c.reachesTop && c.map.road < c.map.open) {
      EXPECT_LT(planner.GetPlanCost(), 150.0f) << c.name;
    }
  }
}

TEST_F(PathPlannerTest, ShortHopsAndTheDirectModeGetATwoItemPlanWithoutSearch) {
  DrawnMap map{std::vector<std::string>(12, std::string(20, '.'))};
  Entity* vehicle = Vehicle();
  AIPathPlanner planner(map.Cost());
  planner.SetGround(map.Ground());
  ASSERT_TRUE(planner.StartSearch(0, vehicle, Centre(2, 2), Centre(2, 2) + Vector3(95, 0, 0)));
  EXPECT_FALSE(planner.IsSearching());
  EXPECT_EQ(planner.GetPlanSize(), 2);
  ASSERT_TRUE(planner.StartSearch(AIPathPlanner::kDirectMode, vehicle, Centre(2, 2), Centre(17, 9)));
  EXPECT_FALSE(planner.IsSearching());
  EXPECT_EQ(planner.GetPlanSize(), 2);
  EXPECT_FALSE(planner.StartSearch(0, nullptr, Centre(2, 2), Centre(17, 9)));
}

TEST_F(PathPlannerTest, ALandUnitFindsNoPathIntoDeepWater) {
  // 32 x 32 squares: land west of x = 12, deep water (depth class 3) east of it, with an
  // island at (20..21, 15..16) and a bay of shallow water at (12, 5).
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(32, kSquare);
  for (int x = 0; x < 32; x++) {
    for (int z = 0; z < 32; z++) {
      const bool island = x >= 20 && x <= 21 && z >= 15 && z <= 16;
      land.SetGeography(x, z, x >= 12 && !island ? 3 : 0);
    }
  }
  land.SetGeography(12, 5, 1);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  struct Case {
    const char* name;
    int x, z;
    bool path;
  };
  const Case cases[] = {
      {"along the shore", 10, 28, true},
      {"shallow water", 12, 5, true},
      {"the island", 20, 15, false},
      {"the open sea", 28, 16, false},
  };
  for (const Case& c : cases) {
    AIUnit* unit = Walker(2, 16);
    const Vector3 target = Centre(c.x, c.z);
    bool found = false;
    for (int step = 0; step < 1000 && !found && !unit->IsNoPathTo(target); step++) found = unit->PlanPathTo(target);
    EXPECT_EQ(found, c.path) << c.name;
    EXPECT_EQ(unit->HasPathTo(target), c.path) << c.name;
    EXPECT_EQ(unit->IsNoPathTo(target), !c.path) << c.name;
    if (c.path) {
      EXPECT_GE(unit->GetPath().Size(), 2) << c.name;
      for (int i = 0; i < unit->GetPath().Size(); i++) {
        const Vector3& p = unit->GetPath()[i].pos;
        EXPECT_NE(land.GetGeography(static_cast<int>(p.x / kSquare), static_cast<int>(p.z / kSquare)) & 3, 3) << c.name;
      }
    } else {
      EXPECT_EQ(unit->GetPath().Size(), 0) << c.name;
    }
  }
  TheLandscape = previous;
}

TEST_F(PathPlannerTest, TheNodeBudgetHoldsForAFarTargetAndAnUnreachableOne) {
  // 200 x 200 open squares; the targets are walled in by a ring of blocked squares.
  const int size = 200;
  std::vector<std::string> rows(size, std::string(size, '.'));
  auto wallIn = [&](int cx, int cz) {
    for (int d = -2; d <= 2; d++) {
      rows[cz - 2][cx + d] = rows[cz + 2][cx + d] = rows[cz + d][cx - 2] = rows[cz + d][cx + 2] = '#';
    }
  };
  wallIn(190, 190);
  wallIn(20, 10);
  DrawnMap map{rows};
  struct Case {
    const char* name;
    int x, z;
    bool found;
  };
  const Case cases[] = {
      {"far and open", 180, 150, true},
      {"far and walled in: the open squares run out", 190, 190, false},
      {"near and walled in: the budget runs out", 20, 10, false},
  };
  Entity* vehicle = Vehicle();
  // Fewer squares per call than the open way's straight run takes, so the search is split by the
  // node limit alone, however fast the machine finishes a time slice.
  constexpr int kSlice = 50;
  for (const Case& c : cases) {
    AIPathPlanner planner(map.Cost());
    planner.SetGround(map.Ground());
    planner.SetSliceNodeLimit(kSlice);
    ASSERT_TRUE(planner.StartSearch(0, vehicle, Centre(5, 5), Centre(c.x, c.z))) << c.name;
    int calls = 0, before = 0;
    bool going = true;
    while (planner.IsSearching() && going) {
      going = planner.ContinueSearch();
      calls++;
      const int total = planner.IsSearching() ? planner.GetTotalNodes() : before;
      EXPECT_LE(total - before, kSlice) << c.name;
      before = total;
    }
    EXPECT_EQ(going, c.found) << c.name;
    EXPECT_GT(calls, 1) << c.name;
    EXPECT_FALSE(planner.IsSearching()) << c.name;
    EXPECT_LE(static_cast<float>(before), planner.GetMaxNodes() + kSlice) << c.name;
  }
}

// The slices are measured on the planners' clock: one that stands still lets a far search
// finish in one call, one that passes a second a reading ends each slice after one node; the
// machine's clock is back afterwards.
double gSliceClockNow = 0.0;
TEST_F(PathPlannerTest, TheSliceClockEndsTheSlices) {
  DrawnMap map{std::vector<std::string>(200, std::string(200, '.'))};
  struct Case {
    const char* name;
    AIPathPlanner::SliceClock clock;
    bool inOneCall;
  };
  const Case cases[] = {
      {"standing still", +[] { return 0.0; }, true},
      {"a second a reading", +[] { return gSliceClockNow += 1.0; }, false},
  };
  for (const Case& c : cases) {
    const AIPathPlanner::SliceClock machine = AIPathPlanner::SetSliceClock(c.clock);
    AIPathPlanner planner(map.Cost());
    planner.SetGround(map.Ground());
    ASSERT_TRUE(planner.StartSearch(0, Vehicle(), Centre(5, 5), Centre(180, 150))) << c.name;
    EXPECT_TRUE(planner.ContinueSearch()) << c.name;
    EXPECT_EQ(planner.IsSearching(), !c.inOneCall) << c.name;
    if (!c.inOneCall) {
      EXPECT_LE(planner.GetTotalNodes(), 2) << c.name;
    }
    EXPECT_EQ(AIPathPlanner::SetSliceClock(machine), c.clock) << c.name;
  }
}

TEST_F(PathPlannerTest, TheBrainsPlannerKeysAreSavedAndLoaded) {
  std::vector<std::string> rows(12, std::string(20, '.'));
  for (int z = 0; z < 10; z++) rows[z][7] = '#';
  DrawnMap map{rows};
  AIUnit* unit = Walker(2, 2);
  AIPathPlanner& planner = unit->GetPlanner();
  planner.SetGround(map.Ground());
  planner.SetCostFunction(map.Cost());
  ASSERT_TRUE(planner.StartSearch(0, unit->GetVehicle(), Centre(2, 2), Centre(12, 7)));
  ASSERT_GE(RunSearch(planner), 1);
  const int items = planner.GetPlanSize();
  ASSERT_GE(items, 3);

  ParamArchiveSave save(23);
  ASSERT_EQ(unit->SerializePlanning(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  for (const char* key : {"class Planner", "class Plan", "destination[]", "completedTime", "waitWithPlan", "noPath"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
  }

  // A hand-written record: the plan's two items, no search running, and the flags.
  const std::string record =
      "version=23;\nclass Planner {\n class Plan {\n  items=2;\n  class Item0 { pos[]={1,2,3}; cost=0; };\n"
      "  class Item1 { mode=\"ROAD\"; pos[]={101,2,3}; cost=7.5; };\n };\n"
      " destination[]={101,2,3};\n destinationCover=1;\n};\n"
      "completedTime=12.5;\nwaitWithPlan=3;\nattemptPlan=2;\nlastPlan=1;\nnoPath=0;\nupdatePath=1;\n"
      "exposureChange=0.25;\n";
  AIUnit* loaded = Walker(4, 4);
  QIStrStream in(record.data(), static_cast<uint32_t>(record.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(loaded->SerializePlanning(load), LSOK);
  }
  const AIPathPlanner& back = loaded->GetPlanner();
  ASSERT_EQ(back.GetPlanSize(), 2);
  EXPECT_EQ(back.GetPlanMode(1), AIPathPlanner::kPlanRoad);
  EXPECT_EQ(back.GetPlanMode(0), AIPathPlanner::kPlanMove);
  EXPECT_FLOAT_EQ(back.GetPlanCost(), 7.5f);
  EXPECT_TRUE(back.IsDestinationCover());
  EXPECT_FALSE(back.IsSearching());
  EXPECT_FALSE(loaded->IsNoPath());
}

// A probe of flat ground with one wall: an axis-aligned box.
class WallProbe : public CoverProbe {
public:
  WallProbe(const Vector3& lo, const Vector3& hi) : lo_(lo), hi_(hi) {}
  float GroundY(const Vector3&) const override { return 0.0f; }
  bool SegmentBlocked(const Vector3& from, const Vector3& to) const override {
    float t0 = 0.0f, t1 = 1.0f;
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    const float lo[3] = {lo_.x, lo_.y, lo_.z}, hi[3] = {hi_.x, hi_.y, hi_.z};
    for (int k = 0; k < 3; k++) {
      const float d = b[k] - a[k];
      if (std::fabs(d) < 1e-6f) {
        if (a[k] < lo[k] || a[k] > hi[k]) return false;
        continue;
      }
      float u = (lo[k] - a[k]) / d, v = (hi[k] - a[k]) / d;
      if (u > v) std::swap(u, v);
      t0 = std::max(t0, u);
      t1 = std::min(t1, v);
      if (t0 > t1) return false;
    }
    return true;
  }
  void ClipFreeBox(Vector3&, Vector3&, const Matrix4P&, float) const override {}

private:
  Vector3 lo_, hi_;
};

TEST_F(PathPlannerTest, TheCoverSearchPicksACandidateBehindTheWall) {
  // A wall 1.3 m high across z = 5 from x = -2 to 2; the threat at z = 20 beyond it; the
  // soldier at the origin; the area 6 m around (0, 0, 3).
  const Vector3 threat(0.0f, 1.5f, 20.0f);
  const WallProbe wall(Vector3(-2.0f, 0.0f, 4.8f), Vector3(2.0f, 1.3f, 5.2f));
  const WallProbe none(Vector3(100.0f, 0.0f, 100.0f), Vector3(101.0f, 1.0f, 101.0f));
  struct Case {
    const char* name;
    const WallProbe* probe;
    bool found;
  } cases[] = {{"behind the wall", &wall, true}, {"open ground", &none, false}};
  for (const Case& c : cases) {
    int checked = 0;
    const CoverCheck check = [&](CoverVars& out, const Vector3& position, float heading, int type) {
      checked++;
      return CheckCoverCandidate(out, *c.probe, position, heading, type);
    };
    CoverArea area;
    area.centre = Vector3(0.0f, 0.0f, 3.0f);
    area.radius = 6.0f;
    area.threat = threat;
    CoverVars cover;
    ASSERT_EQ(FindCover(cover, Vector3(0, 0, 0), area, check), c.found) << c.name;
    EXPECT_GT(checked, 0) << c.name;
    if (!c.found) continue;
    EXPECT_EQ(cover.type, CoverEdgeMiddle) << c.name;
    // Between the soldier and the wall, within 3 m of it, and the wall stands between the
    // cover and the threat.
    EXPECT_LT(cover.point.z, 4.8f) << c.name;
    EXPECT_GT(cover.point.z, 1.8f) << c.name;
    EXPECT_LT(std::fabs(cover.point.x), 2.0f) << c.name;
    EXPECT_TRUE(wall.SegmentBlocked(Vector3(cover.point.x, 1.0f, cover.point.z), Vector3(threat.x, 1.0f, threat.z)));
  }
}

// A corner candidate is handed at the height of the obstacle on its corner line, so its class
// is the obstacle's: a box whose corner lies between the check's two probe lines of a right
// corner at the origin looking along +z (the near line meets it, the far one passes it), of the
// height given.
TEST(CoverCandidateHeight, ACornerCandidateTakesItsObstaclesHeightClass) {
  struct Case {
    float obstacle;
    float height;  // handed to the check
    int type;      // CoverNone: rejected
    float pointY;
  } cases[] = {
      {0.3f, 0.2f, CoverNone, 0.0f},
      {0.5f, 0.4f, CoverRightCornerLow, 0.3f},
      // The Part's own figure: a 1.5 m obstacle gives a Middle corner with its point 1 m up.
      {1.5f, 1.4f, CoverRightCornerMiddle, 1.0f},
      {4.0f, 1.8f, CoverRightCornerHigh, 1.6f},
  };
  for (const Case& c : cases) {
    const WallProbe box(Vector3(-1.0f, 0.0f, -4.0f), Vector3(2.0f, c.obstacle, -0.8f));
    const float height = CoverCandidateHeight(box, Vector3(0.0f, 5.0f, 0.0f), 0.0f, CoverRightCornerHigh);
    EXPECT_NEAR(height, c.height, 1e-5f) << c.obstacle;
    CoverVars cover;
    const bool ok = CheckCoverCandidate(cover, box, Vector3(0.0f, height, 0.0f), 0.0f, CoverRightCornerHigh);
    ASSERT_EQ(ok, c.type != CoverNone) << c.obstacle;
    if (!ok) continue;
    EXPECT_EQ(cover.type, c.type) << c.obstacle;
    EXPECT_NEAR(cover.point.y, c.pointY, 1e-5f) << c.obstacle;
  }
  // Edges and walls stand on the ground, and so does a corner whose line meets nothing.
  const WallProbe box(Vector3(-1.0f, 0.0f, -4.0f), Vector3(2.0f, 4.0f, -0.8f));
  EXPECT_FLOAT_EQ(CoverCandidateHeight(box, Vector3(0.0f, 5.0f, 0.0f), 0.0f, CoverEdgeMiddle), 0.0f);
  EXPECT_FLOAT_EQ(CoverCandidateHeight(box, Vector3(0.0f, 5.0f, 0.0f), 0.0f, CoverWall), 0.0f);
  const WallProbe far(Vector3(100.0f, 0.0f, 100.0f), Vector3(101.0f, 4.0f, 101.0f));
  EXPECT_FLOAT_EQ(CoverCandidateHeight(far, Vector3(0.0f, 5.0f, 0.0f), 0.0f, CoverRightCornerHigh), 0.0f);
}

// How well a spot covers from a sector: a spot looking along +z (heading -pi) and points of the
// sector at given angles from it (radians from +z, right positive), 10 m away.
TEST(CoverAngleQuality, TheCoveredIntervalAndTheTypesBaseValue) {
  auto at = [](float angle) { return Vector3(10.0f * std::sin(angle), 0.0f, 10.0f * std::cos(angle)); };
  const float heading = -3.14159265f;
  struct Case {
    const char* name;
    int type;
    float from, to;
    float quality;
  };
  const Case cases[] = {
      {"a low edge with the threat ahead: 0.8 + a fifth of 0.7", CoverEdgeLow, 0.0f, 0.0f, 0.94f},
      {"a wall with the threat ahead: base 0", CoverWall, 0.0f, 0.0f, 0.8f},
      {"a wall covering half the sector", CoverWall, 0.4137167f, 2.4137167f, 0.4f},
      {"a low edge covering none of it", CoverEdgeLow, 2.0f, 2.5f, 0.0f},
      {"a right corner with the threat along its side", CoverRightCornerHigh, -1.0f, -1.0f, 1.0f},
      {"a right corner with the threat straight ahead", CoverRightCornerHigh, 0.0f, 0.0f, 0.8f},
      {"a left corner with the threat along its side", CoverLeftCornerHigh, 1.0f, 1.0f, 1.0f},
      {"the sector across the back (wrapping past pi)", CoverWall, 3.0f, -3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CoverAngleQuality(c.type, Vector3(0, 0, 0), heading, at(c.from), at(c.to)), c.quality, 1e-4f) << c.name;
  }
  EXPECT_FLOAT_EQ(CoverTypePenalty(CoverEdgeLow), 1.6f);
  EXPECT_FLOAT_EQ(CoverTypePenalty(CoverLeftCornerLow), 2.7f);
}

// Of the candidates behind a wall the search collects, the one nearest to the area's centre
// wins, not the first it comes to.
TEST_F(PathPlannerTest, TheCoverSearchTakesTheCandidateNearestTheCentreNotTheFirst) {
  // A 1.3 m wall across z = 5; the soldier far back at z = -8; the centre right behind the wall.
  const WallProbe wall(Vector3(-3.0f, 0.0f, 4.8f), Vector3(3.0f, 1.3f, 5.2f));
  const CoverCheck check = [&](CoverVars& out, const Vector3& position, float heading, int type) {
    return CheckCoverCandidate(out, wall, position, heading, type);
  };
  CoverArea area;
  area.centre = Vector3(0.0f, 0.0f, 4.0f);
  area.radius = 10.0f;
  area.threat = Vector3(0.0f, 1.5f, 30.0f);
  CoverVars cover;
  ASSERT_TRUE(FindCover(cover, Vector3(0, 0, -8), area, check));
  EXPECT_EQ(cover.type, CoverEdgeMiddle);
  EXPECT_LT((cover.point - area.centre).SizeXZ(), 1.0f) << cover.point.x << "," << cover.point.z;
}

}  // namespace
