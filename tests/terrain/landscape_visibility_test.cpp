#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "landscape_fixture.hpp"
#include "terrain/landscape.hpp"

namespace {

using geometry_test::Box;
using landscape_test::BoxGeometry;
using landscape_test::ModelOf;
using landscape_test::StaticAt;

// A plain object that counts how often the queries ask whether it blocks the view.
class CountingObject : public Object {
public:
  CountingObject(LODShape* shape) : Object(shape, 7, ObjectId(-8), true) {}
  bool BlocksView() const override {
    asked++;
    return true;
  }
  mutable int asked = 0;
};

// Smoke clouds and the cover switch of a world.
class TestWorldLink : public LandscapeWorldLink {
public:
  bool GroundLayerCoverEnabled() const override { return cover; }
  void GetSmokeClouds(AutoArray<const Object*>& out) const override {
    for (const Ref<Entity>& c : clouds) out.Add(c.GetRef());
  }
  bool cover = false;
  AutoArray<Ref<Entity>> clouds;
};

class LandscapeVisibility : public ::testing::Test {
protected:
  void SetUp() override { land.InitTerrainGrid(8, 10.0f); }

  // A smoke cloud of radius r and alpha a at p.
  void AddCloud(const Vector3& p, float r, float a) {
    Ref<LODShape> model = new LODShape;
    model->SetBoundingSphere(r);
    clouds.Add(model);
    Ref<Entity> cloud = landscape_test::EntityAt(model, p);
    cloud->SetConstantColor(Color(1, 1, 1, a));
    link.clouds.Add(cloud);
  }

  // A wall 2 m wide and 3 m high at (x, 0, z), counting the view queries.
  Ref<CountingObject> AddWall(float x, float z) {
    Ref<LODShape> model = ModelOf("wall.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 3, 1}}}), Resolution::kViewGeometry}});
    Ref<CountingObject> wall = new CountingObject(model);
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(x, 0, z));
    wall->SetTransform(t);
    land.AddObject(wall);
    return wall;
  }

  Landscape land{nullptr, nullptr};
  TestWorldLink link;
  AutoArray<Ref<LODShape>> clouds;
};

TEST_F(LandscapeVisibility, OpenGroundIsClearAndAZeroSegmentIsVisible) {
  EXPECT_EQ(land.Visibility(Vector3(5, 2, 5), Vector3(70, 2, 60), 1.5f, nullptr, nullptr, 1, true), 1.0f);
  EXPECT_EQ(land.Visibility(Vector3(5, -9, 5), Vector3(5, -9, 5), 1.5f, nullptr, nullptr, 1, true), 1.0f);
}

TEST_F(LandscapeVisibility, TerrainRiseAgainstTheLoweredLine) {
  // A line along the grid row z = 0 at height 1 with eye height 1: the lowered line runs on the
  // ground. One vertex at x = 30 rises by h; the rise is h / 30 and the threshold 2c / L = 1/30.
  const struct {
    float h;
    float expected;
  } cases[] = {{0.0f, 1.0f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.99f, 0.01f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
  for (const auto& c : cases) {
    land.SetHeight(3, 0, c.h);
    EXPECT_NEAR(land.Visibility(Vector3(0, 1, 0), Vector3(60, 1, 0), 1.0f, nullptr, nullptr, 0, false), c.expected,
                1e-4f)
        << c.h;
  }
}

// The terrain-only test lowers the line by a metre and looks past the objects along it: the
// same rise as above dims it, a wall on open ground does not.
TEST_F(LandscapeVisibility, VisibleReadsTheTerrainAlone) {
  const struct {
    float h;
    float expected;
  } cases[] = {{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}};
  for (const auto& c : cases) {
    land.SetHeight(3, 0, c.h);
    EXPECT_NEAR(land.Visible(Vector3(0, 1, 0), Vector3(60, 1, 0)), c.expected, 1e-4f) << c.h;
  }
  land.SetHeight(3, 0, 0.0f);
  Ref<CountingObject> wall = AddWall(45.0f, 0.5f);
  EXPECT_EQ(land.Visible(Vector3(0, 1, 0.5f), Vector3(60, 1, 0.5f)), 1.0f);
  EXPECT_EQ(wall->asked, 0);
}

TEST_F(LandscapeVisibility, BlockingTerrainSkipsTheObjectCells) {
  Ref<CountingObject> wall = AddWall(45.0f, 0.5f);
  land.SetHeight(3, 0, 5.0f);
  EXPECT_EQ(land.Visibility(Vector3(0, 1, 0.5f), Vector3(60, 1, 0.5f), 1.0f, nullptr, nullptr, 1, true), 0.0f);
  EXPECT_EQ(wall->asked, 0);
  // Without the ridge the wall stands in the way.
  land.SetHeight(3, 0, 0.0f);
  EXPECT_EQ(land.Visibility(Vector3(0, 1, 0.5f), Vector3(60, 1, 0.5f), 1.0f, nullptr, nullptr, 1, true), 0.0f);
  EXPECT_GT(wall->asked, 0);
}

TEST_F(LandscapeVisibility, TheTerrainWalkEndsAtItsCellBudget) {
  land.SetHeight(3, 0, 5.0f);
  // round(15 * 4/3 / 10) = 2 cells: the ridge at 30 m lies beyond them.
  land.SetSightWalkValue(4.0f / 3.0f);
  EXPECT_EQ(land.Visibility(Vector3(0, 1, 0), Vector3(60, 1, 0), 1.0f, nullptr, nullptr, 0, false), 1.0f);
  land.SetSightWalkValue(200.0f);
  EXPECT_EQ(land.Visibility(Vector3(0, 1, 0), Vector3(60, 1, 0), 1.0f, nullptr, nullptr, 0, false), 0.0f);
  // A budget too large to count in cells is bounded, not wrapped round to none.
  land.SetSightWalkValue(1e30f);
  EXPECT_EQ(land.Visibility(Vector3(0, 1, 0), Vector3(60, 1, 0), 1.0f, nullptr, nullptr, 0, false), 0.0f);
  // So is the count of a grid of vanishing cells, and the widening of the object walk.
  // (15 x 200 / 1e-6 passes the int range).
  Landscape tiny{nullptr, nullptr};
  tiny.InitTerrainGrid(4, 1e-6f);
  const float v = tiny.Visibility(Vector3(0, 1, 0), Vector3(0.01f, 1, 0), 1.0f, nullptr, nullptr, 1, false);
  EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
}

TEST_F(LandscapeVisibility, ObjectsAlongTheLineUnlessIgnored) {
  Ref<LODShape> model = ModelOf("wall.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 3, 1}}}), Resolution::kViewGeometry}});
  Ref<Object> wall = StaticAt(model, Vector3(45, 0, 35));
  Ref<Object> other = StaticAt(model, Vector3(45, 0, 35), 2);
  land.AddObject(wall);
  const Vector3 from(5, 2, 35), to(75, 2, 35);
  // Mode 0 reads the fire geometry, here missing: the view geometry stands in.
  for (int mode : {0, 1}) {
    EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, mode, false), 0.0f) << mode;
    EXPECT_EQ(land.Visibility(from, to, 1.5f, wall, nullptr, mode, false), 1.0f) << mode;
    EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, wall, mode, false), 1.0f) << mode;
  }
  // Over the wall, and beside it in the same cell.
  EXPECT_EQ(land.Visibility(Vector3(5, 4, 35), Vector3(75, 4, 35), 1.5f, nullptr, nullptr, 1, false), 1.0f);
  EXPECT_EQ(land.Visibility(Vector3(5, 2, 37.5f), Vector3(75, 2, 37.5f), 1.5f, nullptr, nullptr, 1, false), 1.0f);
  // Two walls: still blocked when one of them is ignored.
  land.AddObject(other);
  EXPECT_EQ(land.Visibility(from, to, 1.5f, wall, nullptr, 1, false), 0.0f);
  // A moving object is seen where it is now.
  land.RemoveObject(wall);
  land.RemoveObject(other);
  Ref<Entity> truck = landscape_test::EntityAt(model, Vector3(5, 0, 75));
  land.RegisterEntity(truck);
  EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, false), 1.0f);
  truck->SetPosition(Vector3(45, 0, 35));
  EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, false), 0.0f);
  land.UnregisterEntity(truck);
}

TEST_F(LandscapeVisibility, ObjectsLetThroughByTheirDensityUntilTheCutOff) {
  Ref<LODShape> model = ModelOf("hedge.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 3, 1}}}), Resolution::kViewGeometry}});
  // A log transparency of -0.5 per metre over the 2 m crossing: e^-1 each.
  model->SetViewDensity(-0.5f);
  const Vector3 from(1, 2, 35), to(79, 2, 35);
  std::vector<Ref<Object>> hedges;
  auto add = [&] {
    const int i = static_cast<int>(hedges.size());
    hedges.push_back(StaticAt(model, Vector3(15.0f + 10.0f * i, 0, 35), 10 + i));
    land.AddObject(hedges.back());
  };
  add();
  const float one = land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, false);
  ASSERT_NEAR(one, std::exp(-1.0f), 1e-5f);
  // Each hedge multiplies the factor; at 0.025 or less nothing is seen (one^4 = 0.02).
  add();
  add();
  EXPECT_NEAR(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, false), one * one * one, 1e-5f);
  add();
  EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, false), 0.0f);
}

TEST_F(LandscapeVisibility, ObjectCellsAreWidenedByTheEyeHeight) {
  // A wall on the line filed in a cell `rows` rows off it: found while the widening,
  // round(c / 10 + 1.5), reaches that row.
  Ref<LODShape> model = ModelOf("tower.t3d", {{BoxGeometry({{{-1, 0, -1}, {1, 20, 1}}}), Resolution::kViewGeometry}});
  const struct {
    int rows;
    float c;
    float expected;
  } cases[] = {{2, 1.5f, 0.0f}, {3, 1.5f, 1.0f}, {3, 15.0f, 0.0f}, {4, 15.0f, 1.0f}};
  for (const auto& c : cases) {
    Landscape local(nullptr, nullptr);
    local.InitTerrainGrid(8, 10.0f);
    Ref<Object> wall = new Object(model, 3, ObjectId::Static(4, 1 + c.rows, 0), true);
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(45, 0, 15));
    wall->SetTransform(t);
    local.AddObject(wall);
    // High enough that the line lowered by the eye height stays above the ground.
    EXPECT_EQ(local.Visibility(Vector3(5, 17, 15), Vector3(75, 17, 15), c.c, nullptr, nullptr, 1, false), c.expected)
        << c.rows << " " << c.c;
  }
}

// A cloud whose size grows with its state, apart from its model's radius.
class GrowingCloud : public Entity {
public:
  GrowingCloud(LODShape* model, float radius) : Entity(new EntityPlainType("cloud"), model), radius_(radius) {}
  float GetRadius(const ObjectVisualState& state) const override { return radius_; }

private:
  float radius_;
};

TEST_F(LandscapeVisibility, SmokeTakesTheCloudsRadiusForItsState) {
  land.SetWorldLink(&link);
  Ref<LODShape> point = new LODShape;
  Ref<Entity> cloud = new GrowingCloud(point, 5.0f);
  cloud->SetPosition(Vector3(40, 2, 35));
  cloud->SetConstantColor(Color(1, 1, 1, 0.5f));
  link.clouds.Add(cloud);
  EXPECT_NEAR(land.Visibility(Vector3(5, 2, 35), Vector3(75, 2, 35), 1.5f, nullptr, nullptr, 1, true), 0.75f, 1e-5f);
  land.SetWorldLink(nullptr);
}

TEST_F(LandscapeVisibility, SmokeThinsTheLineInModeOneOnly) {
  land.SetWorldLink(&link);
  const Vector3 from(5, 2, 35), to(75, 2, 35);
  AddCloud(Vector3(40, 2, 35), 5.0f, 0.5f);     // on the line: 1 - 1 * 0.5 * 0.5
  AddCloud(Vector3(20, 2, 37.5f), 5.0f, -1.0f); // half its radius away, |alpha| 1: 1 - 0.5 * 1 * 0.5
  AddCloud(Vector3(60, 2, 45), 5.0f, 1.0f);     // 10 m away: no effect
  AddCloud(Vector3(50, 2, 35), 0.0f, 1.0f);     // no radius
  EXPECT_NEAR(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), 0.75f * 0.75f, 1e-5f);
  EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, false), 1.0f);
  EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, 0, true), 1.0f);
  // Thick smoke: each cloud halves the factor; below 0.0001 nothing is seen.
  link.clouds.Clear();
  for (int i = 0; i < 13; i++) AddCloud(Vector3(10 + 4.0f * i, 2, 35), 5.0f, 1.0f);
  EXPECT_NEAR(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), std::pow(0.5f, 13), 1e-7f);
  AddCloud(Vector3(70, 2, 35), 5.0f, 1.0f);
  EXPECT_EQ(land.Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), 0.0f);
  land.SetWorldLink(nullptr);
}

TEST_F(LandscapeVisibility, GroundLayerCoverWhenTheWorldEnablesIt) {
  land.SetWorldLink(&link);
  // Layer bytes of 100 raise the cover surface by 2 x 1 m over flat ground: the lowered line of
  // length L runs wholly below it, so the cover lets e^(-0.25 L) through.
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetGroundLayer(x, z, 100);
  }
  const Vector3 from(12, 1, 15);
  EXPECT_EQ(land.Visibility(from, Vector3(16, 1, 15), 1.0f, nullptr, nullptr, 1, false), 1.0f);
  link.cover = true;
  EXPECT_NEAR(land.Visibility(from, Vector3(16, 1, 15), 1.0f, nullptr, nullptr, 1, false), std::exp(-1.0f), 1e-5f);
  EXPECT_EQ(land.Visibility(from, Vector3(16, 1, 15), 1.0f, nullptr, nullptr, 0, false), 1.0f);
  // A cover factor below 0.05 is no sight at all (e^-5 = 0.0067).
  EXPECT_EQ(land.Visibility(from, Vector3(32, 1, 15), 1.0f, nullptr, nullptr, 1, false), 0.0f);
  land.SetWorldLink(nullptr);
}

TEST(LandscapeSegmentCellTest, DiagonalCrossingAndBelowSurfaceLength) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 10.0f);
  // Corners a = b = c = 0, d = 10: the upper triangle is y = -10 + 10u + 10v. The segment at
  // y = 1, z = 8 runs from x = 0 to 10 (t from 10 to 20): it crosses the diagonal at x = 2
  // (t = 12) and passes below the surface from x = 3 on.
  float length = -1.0f;
  const Vector3 start(-10, 1, 8), along(1, 0, 0);
  EXPECT_NEAR(land.SegmentCellTest(start, 0, 0, 0, 10, 0, 0, 10, 20, along, &length), 7.0f / 20.0f, 1e-6f);
  EXPECT_NEAR(length, 7.0f, 1e-5f);
  // Within the lower triangle only (x 0 to 1.5): flat ground 1 m below the segment, the largest
  // of the negative values.
  EXPECT_NEAR(land.SegmentCellTest(start, 0, 0, 0, 10, 0, 0, 10, 11.5f, along, &length), -1.0f / 11.5f, 1e-6f);
  EXPECT_EQ(length, 0.0f);
  // The highest point of the surface at the crossing of the diagonal: corners b = c = 10.
  // Along z = 5 at y = 9, the crossing at x = 5 lies 1 m under the surface (t = 15).
  EXPECT_NEAR(land.SegmentCellTest(Vector3(-10, 9, 5), 0, 10, 10, 0, 0, 0, 10, 20, along, &length), 1.0f / 15.0f,
              1e-6f);
  EXPECT_NEAR(length, 2.0f, 1e-5f);
  // Wholly above the highest corner: 0, and no length.
  EXPECT_EQ(land.SegmentCellTest(Vector3(-10, 11, 5), 0, 10, 10, 0, 0, 0, 10, 20, along, &length), 0.0f);
  EXPECT_EQ(length, 0.0f);
}

TEST(LandscapeSegmentCellTest, OcclusionReadsTheCellAndLowersTheCoverByTheRaisedLayer) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 10.0f);
  land.SetHeight(1, 1, 10.0f);
  LandSegmentTest test;
  test.start = Vector3(-10, 1, 8);
  test.direction = test.direction2 = Vector3(1, 0, 0);
  EXPECT_NEAR(land.SegmentCellOcclusion(test, 10, 20, 0, 0), 7.0f / 20.0f, 1e-6f);
  EXPECT_EQ(test.transmission, 1.0f);
  // A layer of 2 m (byte 100, doubled) on every corner lifts the surface to y = 2 in the lower
  // triangle: all 10 m lie below it.
  for (int z = 0; z < 2; z++) {
    for (int x = 0; x < 2; x++) land.SetGroundLayer(x, z, 100);
  }
  test.groundLayer = true;
  EXPECT_NEAR(land.SegmentCellOcclusion(test, 10, 20, 0, 0), 7.0f / 20.0f, 1e-6f);
  EXPECT_NEAR(test.transmission, std::exp(-0.25f * 10.0f), 1e-6f);
  EXPECT_EQ(land.GetGroundLayer(-1, 0), 0.0f);
}

TEST(LandscapeGeography, ForestShareBetweenCellCentres) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 10.0f);
  land.SetGeography(1, 1, 8);
  land.SetGeography(2, 2, 8 | 4);
  EXPECT_EQ(land.GeographyShare(Vector3(15, 0, 15)), 1.0f);
  EXPECT_NEAR(land.GeographyShare(Vector3(20, 0, 15)), 0.5f, 1e-6f);
  EXPECT_NEAR(land.GeographyShare(Vector3(20, 0, 20)), 0.5f, 1e-6f);
  EXPECT_EQ(land.GeographyShare(Vector3(35, 0, 5)), 0.0f);
}

}  // namespace
