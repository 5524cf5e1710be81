// The objects along a segment: the band of cells a long segment walks, the objects that the box
// scan of short segments and the band walk of long ones hand to the object test, and the
// objects the segment enters.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "landscape_fixture.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_segment_query.hpp"

namespace {

using GridCell = std::pair<int, int>;

std::vector<GridCell> BandCells(const Vector3& from, const Vector3& to, float cell) {
  std::vector<GridCell> cells;
  WalkSegmentBand(from, to, 1.0f / cell, [&](int x, int z) { cells.emplace_back(x, z); });
  return cells;
}

TEST(SegmentBandWalk, BandsAroundTheLineFromBeforeTheStartToPastTheEnd) {
  struct Case {
    const char* name;
    Vector3 from, to;
    float cell;
    size_t count;
    GridCell first, last;
    int xMin, xMax, zMin, zMax;
  };
  // 50 m cells: A = 2, e = 2. GridCell coordinates: 525 m -> 10, 1025 m -> 20. The band's ends
  // round halves to even: a line on cell 10 covers 8 .. 12.
  const Case cases[] = {
      {"x-major", {525, 0, 525}, {1025, 0, 525}, 50.0f, 15 * 5, {8, 8}, {22, 12}, 8, 22, 8, 12},
      {"z-major backwards", {525, 0, 1025}, {525, 0, 525}, 50.0f, 15 * 5, {8, 22}, {12, 8}, 8, 12, 8, 22},
      {"same cell", {525, 90, 525}, {530, -10, 530}, 50.0f, 25, {8, 8}, {12, 12}, 8, 12, 8, 12},
      // A diagonal (z-major on a tie): 11 + 5 rows; the band of an odd line position rounds
      // both ends down (9 +- 2.5 gives 6 .. 10).
      {"diagonal", {525, 0, 525}, {1075, 0, 1075}, 50.0f, 16 * 5, {6, 8}, {24, 23}, 6, 24, 8, 23},
      // 25 m cells: A = 3, e = round(2.5) = 2; 3.0 +- 3.5 rounds to 0 .. 6 (7 cells).
      {"fine cells", {87.5f, 0, 87.5f}, {1000, 0, 87.5f}, 25.0f, (37 + 5) * 7, {1, 0}, {42, 6}, 1, 42, 0, 6},
  };
  for (const Case& c : cases) {
    const std::vector<GridCell> cells = BandCells(c.from, c.to, c.cell);
    ASSERT_EQ(cells.size(), c.count) << c.name;
    EXPECT_EQ(cells.front(), c.first) << c.name;
    EXPECT_EQ(cells.back(), c.last) << c.name;
    int xMin = 1 << 30, xMax = -(1 << 30), zMin = 1 << 30, zMax = -(1 << 30);
    for (const GridCell& cell : cells) {
      xMin = std::min(xMin, cell.first);
      xMax = std::max(xMax, cell.first);
      zMin = std::min(zMin, cell.second);
      zMax = std::max(zMax, cell.second);
    }
    EXPECT_EQ(std::vector<int>({xMin, xMax, zMin, zMax}), std::vector<int>({c.xMin, c.xMax, c.zMin, c.zMax}))
        << c.name;
    EXPECT_EQ(std::set<GridCell>(cells.begin(), cells.end()).size(), cells.size()) << c.name << ": a cell twice";
  }
}

class SegmentQueryLandscape : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(64, 50.0f);
    // A 1 m box with a geometry level: the lists' bounds hold the objects' boxes. "on" and
    // "near" share the 50 m cell (20, 20); "far" is three cells off the line.
    model = landscape_test::ModelOf(
        "box", {{landscape_test::BoxGeometry({{{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}}), Resolution::kGeometry}});
    Place("on", {1000, 0, 1000});
    Place("near", {1000, 0, 1030});
    Place("far", {1000, 0, 1180});
    Place("slant", {1050, 0, 1500});
    entity = landscape_test::EntityAt(nullptr, Vector3(2000, 0, 1002));
    land.RegisterEntity(entity);
    names[entity.GetRef()] = "entity";
  }
  void TearDown() override { land.UnregisterEntity(entity); }
  void Place(const char* name, const Vector3& position) {
    // A landscape id of the position's cell, so that the object is filed where it stands.
    int x, z;
    land.ObjectCellOf(position, x, z);
    const int number = static_cast<int>(names.size()) + 1;
    Ref<Object> o = new Object(model, number, ObjectId::Static(x, z, number), true);
    Matrix4P t = M4Identity;
    t.SetPosition(position);
    o->SetTransform(t);
    land.AddObject(o);
    names[o.GetRef()] = name;
    held.push_back(o);
  }
  // The names of the objects the walk hands to the object test (past the ignored ones): the
  // caller filter records them and turns them all down.
  std::set<std::string> Query(const Vector3& from, const Vector3& to, float radius, const Object* filter = nullptr) {
    std::set<std::string> found;
    SegmentQuery query;
    query.SetSegment(from, to);
    query.radius = radius;
    query.filter = filter;
    AutoArray<SegmentHit> hits;
    query.results = &hits;
    query.accept = [](const Object& o) {
      gCandidates->push_back(&o);
      return false;
    };
    std::vector<const Object*> candidates;
    gCandidates = &candidates;
    land.WalkSegmentQuery(query);
    gCandidates = nullptr;
    EXPECT_EQ(hits.Size(), 0);
    for (const Object* o : candidates) EXPECT_TRUE(found.insert(names[o]).second) << "twice: " << names[o];
    return found;
  }
  static inline std::vector<const Object*>* gCandidates = nullptr;

  Landscape land{nullptr, nullptr};
  Ref<LODShape> model;
  std::vector<Ref<Object>> held;
  Ref<Entity> entity;
  std::map<const Object*, std::string> names;
};

TEST_F(SegmentQueryLandscape, ShortSegmentsScanTheBoxAndLongOnesTheBand) {
  struct Case {
    const char* name;
    Vector3 from, to;
    float radius;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"99 m, thin", {960, 0, 1000}, {1059, 0, 1000}, 5.0f, {"on", "near"}},
      // The box is widened by radius + 25 m: 180 m off the line is inside it.
      {"99 m, thick", {960, 0, 1000}, {1059, 0, 1000}, 200.0f, {"on", "near", "far"}},
      // The band is about 100 m wide whatever the radius: "far" lies beyond it.
      {"101 m, thick", {960, 0, 1000}, {1061, 0, 1000}, 200.0f, {"on", "near"}},
      {"3 km along x", {0, 0, 1000}, {3000, 0, 1000}, 5.0f, {"on", "near", "entity"}},
      {"3 km slanted, z-major", {1000, 0, 0}, {1100, 0, 3000}, 5.0f, {"slant"}},
      {"vertical", {1000, 100, 1000}, {1000, -10, 1000}, 5.0f, {"on", "near"}},
      // Starts far outside the landscape: those cells are skipped.
      {"from outside", {-2000, 0, -2000}, {1000, 0, 1000}, 5.0f, {"on", "near"}},
      {"wholly outside", {-5000, 0, -5000}, {-3000, 0, -3000}, 5.0f, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(c.from, c.to, c.radius), c.expected) << c.name;
}

TEST_F(SegmentQueryLandscape, TheFilterObjectIsNeverCollected) {
  EXPECT_EQ(Query({960, 0, 1000}, {1059, 0, 1000}, 50.0f, held[0].GetRef()), std::set<std::string>({"near"}));
  EXPECT_EQ(Query({0, 0, 1004}, {3000, 0, 1004}, 2.5f), std::set<std::string>({"on", "near", "entity"}));
  EXPECT_EQ(Query({0, 0, 1004}, {3000, 0, 1004}, 2.5f, entity.GetRef()), std::set<std::string>({"on", "near"}));
}

TEST_F(SegmentQueryLandscape, LongSegmentsFindTheObjectsTheyEnter) {
  // 3 km through "on" (its box spans x 999.5 .. 1000.5): the entry is a third of the way.
  AutoArray<SegmentHit> hits;
  land.ObjectsAlongSegment(0.0f, hits, nullptr, {0, 0.5f, 1000}, {3000, 0.5f, 1000}, 5.0f, 0, 0);
  ASSERT_EQ(hits.Size(), 1);
  EXPECT_EQ(names[hits[0].object.GetRef()], "on");
  EXPECT_NEAR(hits[0].t, 999.5f / 3000.0f, 1e-5f);
  EXPECT_EQ(hits[0].state, &held[0]->GetVisualStateAtAge(0.0f));
  hits.Clear();
  land.ObjectsAlongSegment(0.0f, hits, held[0].GetRef(), {0, 0.5f, 1000}, {3000, 0.5f, 1000}, 5.0f, 0, 0);
  EXPECT_EQ(hits.Size(), 0);
}

}  // namespace
