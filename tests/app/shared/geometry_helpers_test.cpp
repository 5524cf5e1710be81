// Closest-approach times and the clipping of a face selection to a box, on levels built in
// memory (the closest point of a segment is the convex sweep's, tested with it).

#include "app/shared/geometry_helpers.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "model/animation_context.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"

namespace {

void ExpectVector(const Vector3& v, const Vector3& expected, const char* what) {
  EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
}

TEST(GeometryHelpers, ClosestApproachTimeOfTwoMovingObjects) {
  struct Case {
    const char* what;
    Vector3 p1, p2, v1, v2;
    float t;
  } cases[] = {
      {"head on, 10 m apart at 5 m/s together", {0, 0, 0}, {10, 0, 0}, {2, 0, 0}, {-3, 0, 0}, 2.0f},
      {"moving apart: in the past", {0, 0, 0}, {10, 0, 0}, {-1, 0, 0}, {1, 0, 0}, -5.0f},
      {"equal velocities", {0, 0, 0}, {10, 0, 0}, {4, 1, 0}, {4, 1, 0}, 0.0f},
      {"crossing paths", {0, 0, -10}, {-10, 0, 0}, {0, 0, 1}, {1, 0, 0}, 10.0f},
      {"too slow to count", {0, 0, 0}, {10, 0, 0}, {0.001f, 0, 0}, {0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(ClosestApproachTime(c.p1, c.p2, c.v1, c.v2), c.t, 1e-4f) << c.what;
}

// A level of quads given by their corners, with its face planes.
Ref<Shape> QuadsLevel(std::initializer_list<std::vector<Vector3>> quads) {
  Ref<Shape> level = new Shape;
  int next = 0;
  for (const std::vector<Vector3>& quad : quads) {
    for (const Vector3& p : quad) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
    level->Faces().Add({next, next + 1, next + 2, next + 3});
    next += 4;
  }
  level->RecalculatePlanes();
  level->RecalculateBounds();
  return level;
}

IndexSelection Faces(std::initializer_list<int16_t> faces) {
  const std::vector<int16_t> list(faces);
  return IndexSelection(list.data(), int(list.size()));
}

TEST(GeometryHelpers, FaceSelectionsClipToTheQueryBox) {
  // A quad rising from y 0 at x 0 to y 4 at x 4, over z 0..2; a flat one at y 1 over x 10..12.
  const Ref<Shape> level = QuadsLevel({{{0, 0, 0}, {0, 0, 2}, {4, 4, 2}, {4, 4, 0}},
                                       {{10, 1, 0}, {10, 1, 2}, {12, 1, 2}, {12, 1, 0}}});
  const AnimationContext still;
  const GeometryBox all{{-100, -100, -100}, {100, 100, 100}};
  struct Case {
    const char* what;
    IndexSelection faces;
    Matrix4P transform;
    GeometryBox query;
    bool answer;
    GeometryBox box;
  } cases[] = {
      {"inside: the face's own bounds", Faces({0}), M4Identity, all, true, {{0, 0, 0}, {4, 4, 2}}},
      {"cut at x <= 1 and z >= 1", Faces({0}), M4Identity, {{-5, -5, 1}, {1, 5, 5}}, true, {{0, 0, 1}, {1, 1, 2}}},
      {"cut on every side", Faces({0}), M4Identity, {{1, 0, 0.5f}, {3, 2.5f, 1.5f}}, true,
       {{1, 1, 0.5f}, {2.5f, 2.5f, 1.5f}}},
      {"outside the box", Faces({0}), M4Identity, {{5, -5, -5}, {9, 5, 5}}, false, {}},
      {"flat along y", Faces({1}), M4Identity, all, false, {}},
      {"two faces: one box", Faces({0, 1}), M4Identity, all, true, {{0, 0, 0}, {12, 4, 2}}},
      {"moved by the transform", Faces({0}), Matrix4P(M3Identity, Vector3(100, 0, 0)), {{99, -5, -5}, {101, 5, 5}},
       true, {{100, 0, 0}, {101, 1, 2}}},
      {"no faces", Faces({}), M4Identity, all, false, {}},
  };
  for (const Case& c : cases) {
    GeometryBox box{{-9, -9, -9}, {-9, -9, -9}};
    ASSERT_EQ(ClipSelectionToBox(box, c.transform, still, *level, c.faces, c.query), c.answer) << c.what;
    if (!c.answer) continue;
    ExpectVector(box.min, c.box.min, c.what);
    ExpectVector(box.max, c.box.max, c.what);
  }
}

TEST(GeometryHelpers, ClippingReadsTheAnimatedPositionsAndRefusesAFaceWithoutNormal) {
  const Ref<Shape> level = QuadsLevel({{{0, 0, 0}, {0, 0, 2}, {4, 4, 2}, {4, 4, 0}}});
  const GeometryBox all{{-100, -100, -100}, {100, 100, 100}};
  // The animation lifts the level by 10 m.
  AnimationContext animated;
  animated.BindLevel(*level, true);
  for (Vector3& p : animated.Positions()) p = p + Vector3(0, 10, 0);
  GeometryBox box;
  ASSERT_TRUE(ClipSelectionToBox(box, M4Identity, animated, *level, Faces({0}), all));
  ExpectVector(box.min, {0, 10, 0}, "animated");
  ExpectVector(box.max, {4, 14, 2}, "animated");
  // A level whose planes were never computed has no normal for its first face.
  Ref<Shape> bare = new Shape;
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(0, 0, 2), Vector3(4, 4, 2), Vector3(4, 4, 0)})
    bare->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  bare->Faces().Add({0, 1, 2, 3});
  EXPECT_FALSE(ClipSelectionToBox(box, M4Identity, AnimationContext(), *bare, Faces({0}), all));
}

}  // namespace
