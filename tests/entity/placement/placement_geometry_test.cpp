#include "entity/placement/placement_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "entity/object.hpp"
#include "entity/physics/contact_point.hpp"
#include "model/special_levels.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

ClipPolygon Polygon(std::initializer_list<Vector3> points) {
  ClipPolygon p;
  for (const Vector3& v : points) p.Add(v);
  return p;
}

TEST(ClipPolygonByPlane, KeepsThePositiveSide) {
  const ClipPolygon triangle = Polygon({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}});
  ClipPolygon out;
  // Wholly kept: unchanged, no cut.
  EXPECT_FALSE(ClipPolygonByPlane(triangle, Vector3(1, 0, 0), 1.0f, out));
  ASSERT_EQ(out.n, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(out.v[i], triangle.v[i]);
  // x <= 1: the corner at x = 2 is cut off, two crossings come in.
  EXPECT_TRUE(ClipPolygonByPlane(triangle, Vector3(-1, 0, 0), 1.0f, out));
  ASSERT_EQ(out.n, 4);
  EXPECT_EQ(out.v[0], Vector3(0, 0, 0));
  EXPECT_EQ(out.v[1], Vector3(1, 0, 0));
  EXPECT_EQ(out.v[2], Vector3(1, 0, 1));
  EXPECT_EQ(out.v[3], Vector3(0, 0, 2));
  // Wholly cut, a sliver of fewer than 3 vertices, and an input of 2: empty.
  EXPECT_TRUE(ClipPolygonByPlane(triangle, Vector3(1, 0, 0), -5.0f, out));
  EXPECT_EQ(out.n, 0);
  EXPECT_FALSE(ClipPolygonByPlane(Polygon({{0, 0, 0}, {1, 0, 0}}), Vector3(1, 0, 0), 1.0f, out));
  EXPECT_EQ(out.n, 0);
  // Area normal of the fan and the mean of a contact range.
  Vector3 sum;
  PolygonNormalSum(Polygon({{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}}), sum);
  EXPECT_EQ(sum, Vector3(0, 8, 0));
  ContactPoint points[3];
  points[0].position = Vector3(9, 9, 9);
  points[1].position = Vector3(1, 2, 3);
  points[2].position = Vector3(3, 4, 5);
  EXPECT_EQ(ContactAverage(points, 1, 3), Vector3(2, 3, 4));
  EXPECT_EQ(ContactAverage(points, 2, 2), Vector3(0, 0, 0));
}

// A full 32-gon cut near every corner in turn grows a vertex at each cut; none may be lost, so
// the area is the 32-gon's less the 32 small corner triangles.
TEST(ClipPolygonByPlane, KeepsEveryVertexPastThirtyTwo) {
  const int n = ClipPolygon::kMax;
  const float step = 6.2831853f / static_cast<float>(n);
  ClipPolygon polygon;
  for (int i = 0; i < n; i++) polygon.Add(Vector3(std::cos(-i * step), 0, std::sin(-i * step)));
  Vector3 full;
  PolygonNormalSum(polygon, full);
  const float keep = 0.999f;  // each plane cuts a sliver off one corner
  for (int i = 0; i < n; i++) {
    const Vector3 normal(-std::cos(-i * step), 0, -std::sin(-i * step));
    ClipPolygon out;
    ASSERT_TRUE(ClipPolygonByPlane(polygon, normal, keep, out));
    ASSERT_EQ(out.n, polygon.n + 1);
    polygon = out;
  }
  EXPECT_EQ(polygon.n, 2 * n);
  Vector3 clipped;
  PolygonNormalSum(polygon, clipped);
  // Each corner triangle: apex distance 0.001 beyond the cut, half-width 0.001 * tan of the
  // half-angle at the corner (90 - 180/n degrees).
  const float halfWidth = 0.001f * std::tan(1.5707963f - step * 0.5f);
  const float lost = n * 2.0f * 0.5f * 0.001f * halfWidth;
  EXPECT_NEAR(std::fabs(full.y) - std::fabs(clipped.y), 2.0f * lost, 5e-5f);
}

TEST(TransformedBoxOverlap, BoundsOfTheTurnedBox) {
  Matrix4P t;
  t.SetRotationY(0.78539816f);
  t.SetPosition(Vector3(10, 0, 0));
  Vector3 lo, hi;
  // The unit box turned by 45 degrees reaches 1.414 along x and z.
  ASSERT_TRUE(TransformedBoxOverlap(Vector3(-1, -1, -1), Vector3(1, 1, 1), t, Vector3(11, -5, -5), Vector3(20, 5, 5),
                                    &lo, &hi));
  EXPECT_EQ(lo.x, 11.0f);
  EXPECT_NEAR(hi.x, 11.4142f, 1e-4f);
  EXPECT_NEAR(lo.z, -1.4142f, 1e-4f);
  EXPECT_FALSE(TransformedBoxOverlap(Vector3(-1, -1, -1), Vector3(1, 1, 1), t, Vector3(11.5f, -5, -5),
                                     Vector3(20, 5, 5)));
}

TEST(ObjectGridKind, ByRoadKindAndModelClass) {
  test_support::RecordingFrameFunctions log;
  const struct {
    const char* cls;
    int expected;
  } cases[] = {{"house", 16}, {"forest", 8}, {"road", 0}, {"bushsoft", 0}, {"treehard", 0}, {"church", 3}, {nullptr, 0}};
  for (const auto& c : cases) {
    Ref<LODShape> model = new LODShape;
    model->SetName("thing.t3d");
    Ref<Shape> geometry = geometry_test::BoxLevel({{{-1, 0, -1}, {1, 1, 1}}});
    if (c.cls) geometry->SetProperty("class", c.cls);
    model->AddShape(geometry, Resolution::kGeometry);
    model->ScanSpecialLevels();
    Ref<Object> o = new Object(model, 1, ObjectId(-2), true);
    EXPECT_EQ(ObjectGridKind(*o), c.expected) << (c.cls ? c.cls : "none");
    o->SetKind(KindRoad);
    EXPECT_EQ(ObjectGridKind(*o), 4);
  }
  EXPECT_EQ(log.Reports(), std::vector<std::string>{"Late road detection"});
}

// A model whose view, fire and collision geometries are boxes of different heights (2, 3 and 4
// m), with a flat roadway square of 4 x 4 m.
Ref<LODShape> House() {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("house.t3d");
  model->AddShape(geometry_test::BoxLevel({{{-1, 0, -1}, {1, 4, 1}}}), Resolution::kGeometry);
  model->AddShape(geometry_test::BoxLevel({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kViewGeometry);
  model->AddShape(geometry_test::BoxLevel({{{-1, 0, -1}, {1, 3, 1}}}), Resolution::kFireGeometry);
  Ref<Shape> roadway = new Shape;
  for (const Vector3& p : {Vector3(-2, 0, -2), Vector3(-2, 0, 2), Vector3(2, 0, 2), Vector3(2, 0, -2)}) {
    roadway->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  roadway->Faces().Add({0, 1, 2, 3});
  model->AddShape(roadway, Resolution::kRoadway);
  model->ScanSpecialLevels();
  model->BuildConvexComponents();
  return model;
}

TEST(ObjectPointTests, PointInsideTheChosenGeometry) {
  Ref<LODShape> model = House();
  Ref<Object> house = new Object(model, 1, ObjectId(-2), true);
  Matrix4P t;
  t.SetRotationY(0.5f);
  t.SetPosition(Vector3(100, 10, 50));
  house->SetTransform(t);
  const struct {
    float y;
    int kind;
    bool inside;
  } cases[] = {{1.5f, 0, true}, {2.5f, 0, false}, {2.5f, 3, false}, {2.5f, 1, true},
               {3.5f, 1, false}, {3.5f, 2, true},  {4.5f, 2, false}, {-0.5f, 2, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(house->IsPointInside(Vector3(100.2f, 10 + c.y, 50.2f), c.kind), c.inside) << c.y << " " << c.kind;
  }
  EXPECT_FALSE(house->IsPointInside(Vector3(102, 11, 50), 2));
  // A fallen tree is nothing to be inside of.
  house->SetDestructionKind(DestructTree);
  house->SetDestroyed(1.0f);
  EXPECT_FALSE(house->IsPointInside(Vector3(100.2f, 11, 50.2f), 2));
  // No model, no level.
  EXPECT_FALSE(Ref<Object>(new Object())->IsPointInside(Vector3(), 2));
}

TEST(ObjectPointTests, RoadwayOverlapsRectangles) {
  Ref<LODShape> model = House();
  Ref<Object> house = new Object(model, 1, ObjectId(-2), true);
  Matrix4P t;
  t.SetRotationY(0.78539816f);
  t.SetPosition(Vector3(100, 0, 50));
  house->SetTransform(t);
  // The square turned by 45 degrees: a diamond reaching 2.83 m from its centre.
  EXPECT_TRUE(house->RoadwayOverlapsRect(99, 101, 49, 51));
  EXPECT_TRUE(house->RoadwayOverlapsRect(102.5f, 110, 49.9f, 50.1f));
  EXPECT_FALSE(house->RoadwayOverlapsRect(103, 110, 40, 60));
  // Inside the box of the diamond but beyond its edge.
  EXPECT_FALSE(house->RoadwayOverlapsRect(102, 103, 52, 53));
  EXPECT_FALSE(Ref<Object>(new Object())->RoadwayOverlapsRect(0, 1, 0, 1));
}

}  // namespace
