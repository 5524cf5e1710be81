/*
 * Checks the pairwise tests on two unit boxes: the sweep that finds when B meets A, the contact
 * records of an overlapping pair, and two small helpers. A component refers to vertices and faces
 * of its level, so the calls take both together, plus an optional animation context that replaces
 * the level's positions and planes. The matrix toB places A in the space of B, and toA is its
 * inverse.
 */
#include "model/geometry/convex_sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "box_fixture.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "tests/support/vector_near.hpp"

namespace {

using geometry_test::BoxLevel;

// One unit box as a level with its component.
struct UnitBox {
  Ref<Shape> level = BoxLevel({{{0, 0, 0}, {1, 1, 1}}});
  Ref<ConvexComponent> component = new ConvexComponent;
  UnitBox() { component->Init(*level, level->NamedSel(0), 1); }
};

Matrix4P Translation(float x, float y, float z) {
  Matrix4P m;
  m.SetTranslation(Vector3(x, y, z));
  return m;
}

TEST(ComponentSweep, BMovingIntoAStopsAtTheGapWithTheSeparatingNormal) {
  UnitBox a, b;
  struct Case {
    const char* what;
    Matrix4P toB;  // A placed in B's space
    Vector3 d;
    float tIn;
    int result;
    float t;
  } cases[] = {
      {"face on face", Translation(0, 3, 0), {0, 4, 0}, 1.0f, 1, 0.5f},
      {"beyond the accepted fraction", Translation(0, 3, 0), {0, 4, 0}, 0.25f, 0, 0.25f},
      {"passing beside", Translation(3, 3, 0), {0, 4, 0}, 1.0f, 0, 1.0f},
      {"moving away", Translation(0, 3, 0), {0, -4, 0}, 1.0f, 0, 1.0f},
  };
  // A starts 3 up, which leaves a gap of 2 above B's top. The movement of 4 closes it at 2 / 4 =
  // 0.5, so a limit of 0.25 finds nothing and keeps its value.
  for (const Case& c : cases) {
    float t = c.tIn;
    // A value that no case expects, to show that a miss clears the normal too.
    Vector3 normal(9, 9, 9);
    EXPECT_EQ(ComponentSweep(t, normal, nullptr, nullptr, *a.level, *b.level, *a.component, *b.component, c.toB, c.d),
              c.result)
        << c.what;
    EXPECT_NEAR(t, c.t, 1e-6f) << c.what;
    EXPECT_VECTOR_NEAR(normal, c.result ? Vector3(0, 1, 0) : Vector3(), 1e-6f) << c.what;
  }
}

TEST(ComponentSweep, AnEdgeOnATopFaceTakesTheFacesNormal) {
  UnitBox a, b;
  // A turned 45 degrees about z, its lowest edge 1 m above the middle of B's top face.
  Matrix4P toB;
  toB.SetRotationZ(0.78539819f);
  Vector3 lowest(0, 1e10f, 0);
  // The lowest corner is searched for, so the test does not depend on the sense of the rotation.
  for (int i = 0; i < 4; i++) {
    const Vector3 p = toB.TransformPoint(Vector3(float(i & 1), float(i >> 1), 0));
    if (p.y < lowest.y) lowest = p;
  }
  // Puts that corner at height 2, a gap of 1 above B's top; the movement of 2 closes it at 0.5.
  toB.SetPosition(Vector3(0.5f, 2.0f, 0.0f) - lowest);
  float t = 1.0f;
  Vector3 normal;
  const int result =
      ComponentSweep(t, normal, nullptr, nullptr, *a.level, *b.level, *a.component, *b.component, toB, {0, 2, 0});
  EXPECT_EQ(result, 2);
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  EXPECT_NEAR(normal.y, 1.0f, 1e-6f);
}

TEST(ComponentContacts, OverlappingBoxesGiveTheDeepPointsOnce) {
  UnitBox a, b;
  // B overlaps A's top by 0.2.
  const Matrix4P toB = Translation(0, -0.8f, 0), toA = Translation(0, 0.8f, 0);
  Ref<SurfaceInfo> surface = new SurfaceInfo("concrete");
  AutoArray<ContactRecord> contacts;
  ASSERT_TRUE(ComponentContacts(toB, contacts, surface, nullptr, nullptr, *a.level, *b.level, *a.component,
                                *b.component, toA, 7));
  // B's bottom lies at 0.8 in the space of A and A's top at 1, hence the depth 0.2. Of the eight
  // corners of the overlap, the four at 0.8 are recorded.
  ASSERT_EQ(contacts.Size(), 4);
  for (const ContactRecord& r : contacts) {
    EXPECT_NEAR(r.depth, 0.2f, 1e-5f);
    EXPECT_NEAR(r.position.y, 0.8f, 1e-6f);
    EXPECT_VECTOR_NEAR(r.direction, Vector3(0, 1, 0), 1e-6f);
    EXPECT_EQ(r.user, 7);
    EXPECT_EQ(r.surface.GetRef(), surface.GetRef());
    EXPECT_EQ(r.pairIndex, -1);
  }
  // The same pair again adds nothing: every point is already recorded.
  EXPECT_TRUE(ComponentContacts(toB, contacts, surface, nullptr, nullptr, *a.level, *b.level, *a.component,
                                *b.component, toA, 7));
  EXPECT_EQ(contacts.Size(), 4);

  // Touching along an edge only: no intersection polygon of three vertices.
  AutoArray<ContactRecord> none;
  EXPECT_FALSE(ComponentContacts(Translation(-1, -1, 0), none, surface, nullptr, nullptr, *a.level, *b.level,
                                 *a.component, *b.component, Translation(1, 1, 0), 0));
  EXPECT_EQ(none.Size(), 0);
}

TEST(ComponentContacts, AnimatedPositionsAndPlanesComeFromTheContext) {
  UnitBox a, b;
  // B's level stays where A is; its animation lifts it by 0.8, so the pair overlaps by 0.2.
  AnimationContext lifted;
  lifted.BindLevel(*b.level, true);
  for (Vector3& p : lifted.Positions()) p.y += 0.8f;
  // Lifting the positions does not move the planes, so they are computed again before the contact
  // test uses them.
  lifted.RecalculatePlanes(*b.level);
  AutoArray<ContactRecord> contacts;
  ASSERT_TRUE(ComponentContacts(M4Identity, contacts, nullptr, nullptr, &lifted, *a.level, *b.level, *a.component,
                                *b.component, M4Identity, 0));
  ASSERT_EQ(contacts.Size(), 4);
  EXPECT_NEAR(contacts[0].depth, 0.2f, 1e-5f);
  // The context holds its own positions, so the level keeps its vertices.
  EXPECT_EQ(b.level->Pos(0), Vector3(0, 0, 0));
}

TEST(ComponentContactsByNormal, OneRecordPerNormal) {
  UnitBox a, b;
  AutoArray<ContactRecord> contacts;
  ASSERT_TRUE(ComponentContactsByNormal(Translation(0, -0.8f, 0), contacts, nullptr, nullptr, nullptr, *a.level,
                                        *b.level, *a.component, *b.component, Translation(0, 0.8f, 0), 0));
  // A's top and its mean go to the plain list (depth 0.2 against B's bottom); the four side
  // strips oppose each other in pairs.
  int up = 0;
  for (const ContactRecord& r : contacts) {
    if (r.direction.y > 0.99f) {
      up++;
      EXPECT_NEAR(r.depth, 0.2f, 1e-5f);
    }
  }
  EXPECT_EQ(up, 2);
  EXPECT_EQ(contacts.Size(), 6);
}

TEST(SweptBoxAndClosestPoint, SmallHelpers) {
  Vector3 lo, hi;
  // The box grows towards the movement: -2 lowers the x minimum, and 3 raises the z maximum from 1
  // to 4.
  SweptBox({0, 0, 0}, {1, 1, 1}, {-2, 0, 3}, lo, hi);
  EXPECT_EQ(lo, Vector3(-2, 0, 0));
  EXPECT_EQ(hi, Vector3(1, 1, 4));
  // The points cover the inside of the segment, both ends where the projection is clamped, and a
  // segment of zero length, for which its end is returned.
  struct Case {
    Vector3 a, p, b, out;
  } cases[] = {{{0, 0, 0}, {0.5f, 1, 0}, {1, 0, 0}, {0.5f, 0, 0}},
               {{0, 0, 0}, {-3, 1, 0}, {1, 0, 0}, {0, 0, 0}},
               {{0, 0, 0}, {5, 1, 0}, {1, 0, 0}, {1, 0, 0}},
               {{2, 2, 2}, {5, 1, 0}, {2, 2, 2}, {2, 2, 2}}};
  for (const Case& c : cases) {
    Vector3 out;
    ClosestPointOnSegment(c.a, c.p, c.b, out);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
