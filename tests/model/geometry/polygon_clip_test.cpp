/*
 * Checks the routines that clip, split and measure polygons against results worked out by hand. A
 * FacePolygon holds only vertex numbers; positions and flags live in a table to which clipping
 * appends the crossing vertices, so a number at or above the starting count marks a vertex made by
 * a cut. The flags word keeps clip codes in its low six bits and hints above them, and several
 * tests follow the two parts separately through a cut. The last tests cover facing, an atomic
 * raise and fitting a polygon to terrain heights.
 */
#include "model/geometry/polygon_clip.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include <cfloat>
#include <vector>

#include "model/geometry/tl_vertex_table.hpp"
#include "render_base/camera.hpp"

namespace {

AutoArray<Vector3> Positions(std::initializer_list<Vector3> points) {
  AutoArray<Vector3> out;
  for (const Vector3& p : points) out.Add(p);
  return out;
}

// All vertices get the same flags; a test that needs a different one overrides it with SetClip
// afterwards.
TLVertexTable Table(std::initializer_list<Vector3> points, uint32_t flags = 0) {
  TLVertexTable table;
  for (const Vector3& p : points) table.Add(p, flags);
  return table;
}

TEST(FaceContainsXZ, WindingDecidesInsideAndThePlaneGivesHeightAndSlope) {
  // Read as (x, z), the corners run (0,0), (0,1), (1,1), (1,0). A point within them counts as
  // inside in this order and not in the reverse one, and two vertices enclose nothing.
  const AutoArray<Vector3> square = Positions({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
  const Plane flat(Vector3(0, 1, 0), 0);
  struct Case {
    FacePolygon face;
    Vector3 p;
    bool inside;
  } cases[] = {
      {{0, 1, 2, 3}, {0.5f, 0, 0.5f}, true},
      {{0, 1, 2, 3}, {1.5f, 0, 0.5f}, false},
      {{3, 2, 1, 0}, {0.5f, 0, 0.5f}, false},
      {{0, 1}, {0.5f, 0, 0.5f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FaceContainsXZ(c.face, square, flat, c.p), c.inside);

  // A plane rising 0.5 per metre in x through the origin: n = (-0.5, 1, 0) normalised.
  const Plane slope = Plane::Through(Vector3(-0.5f, 1, 0).Normalized(), Vector3());
  float h = 0, dx = 0, dz = 0;
  // At x = 0.5 the plane stands at 0.5 * 0.5 = 0.25. The slopes are the height gained per metre
  // along x and along z.
  ASSERT_TRUE(FaceContainsXZ({0, 1, 2, 3}, square, slope, {0.5f, 0, 0.5f}, &h, &dx, &dz));
  EXPECT_NEAR(h, 0.25f, 1e-5f);
  EXPECT_NEAR(dx, 0.5f, 1e-5f);
  EXPECT_NEAR(dz, 0.0f, 1e-6f);
  // The point is within the winding, but the plane is nearly vertical: solving it for y would
  // divide by 0.005 and give -100. Such a plane must answer false.
  EXPECT_FALSE(FaceContainsXZ({0, 1, 2, 3}, square, Plane(Vector3(1, 0.005f, 0), 0), {0.5f, 0, 0.5f}, &h));
}

TEST(FaceDistanceXZ, InsideEitherWindingIsZeroOutsideIsTheNearestCorner) {
  const AutoArray<Vector3> square = Positions({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
  // The point's y of 7 must not count, since the distance is taken in x and z alone.
  EXPECT_EQ(FaceDistanceXZ({0, 1, 2, 3}, square, {0.5f, 7, 0.5f}), 0.0f);
  EXPECT_EQ(FaceDistanceXZ({3, 2, 1, 0}, square, {0.5f, 7, 0.5f}), 0.0f);
  // 2 m beside the middle of an edge: the corner's squared distance, not the edge's.
  EXPECT_FLOAT_EQ(FaceDistanceXZ({0, 1, 2, 3}, square, {3, 0, 0.5f}), 4.25f);
  // A face with fewer than three vertices has no inside and answers the large value 1e10, so it
  // loses any search for the nearest face.
  EXPECT_EQ(FaceDistanceXZ({0, 1}, square, {3, 0, 0.5f}), 1e10f);
}

TEST(ClipPolygonByPlane, KeepsThePositiveSideAndReportsACut) {
  const Plane keepAboveZero(Vector3(0, 1, 0), 0);
  {
    // No edge crosses the plane here, yet the result is true: losing the whole polygon counts as a
    // cut, and the output is empty.
    TLVertexTable table = Table({{0, -1, 0}, {1, -1, 0}, {0, -2, 1}});
    FacePolygon out;
    EXPECT_TRUE(ClipPolygonByPlane({0, 1, 2}, table, out, keepAboveZero));
    EXPECT_EQ(out.Size(), 0);
  }
  {
    TLVertexTable table = Table({{0, 1, 0}, {1, 1, 0}, {0, 2, 1}});
    FacePolygon out;
    EXPECT_FALSE(ClipPolygonByPlane({0, 1, 2}, table, out, keepAboveZero));
    ASSERT_EQ(out.Size(), 3);
    // Packs the three indices into decimal digits, so that 210 checks both the members and their
    // order, 0, 1, 2.
    EXPECT_EQ(out[0] + out[1] * 10 + out[2] * 100, 0 + 10 + 200);
    EXPECT_EQ(table.NVertices(), 3);
  }
  {
    // One vertex below: two crossings; the hint bits both ends share survive, codes do not.
    TLVertexTable table = Table({{0, 1, 0}, {2, -1, 0}, {0, 1, 2}}, 0x0100013Fu);
    // The ends of the cut edge share 0x0100013F & 0x0200013F = 0x0000013F. Dropping the codes in
    // 0x3F leaves 0x100. The first crossing halves the edge from x = 0 to x = 2, hence x = 1 at
    // vertex 3.
    table.SetClip(1, 0x0200013Fu);
    FacePolygon out;
    EXPECT_TRUE(ClipPolygonByPlane({0, 1, 2}, table, out, keepAboveZero));
    ASSERT_EQ(out.Size(), 4);
    for (int i = 0; i < out.Size(); i++) EXPECT_GE(table.Pos(out[i]).y, 0.0f);
    EXPECT_EQ(table.Clip(3), 0x00000100u);
    EXPECT_FLOAT_EQ(table.Pos(3).x, 1.0f);
  }
}

// Walking a shared edge either way gives bit-identical crossings.
TEST(ClipPolygonByPlane, FacesSharingAnEdgeGetIdenticalPoints) {
  const Plane plane = Plane::Through(Vector3(0.3f, 0.9f, 0.1f).Normalized(), Vector3(0.11f, 0.37f, 0.05f));
  TLVertexTable table = Table({{0.013f, -0.731f, 0.417f}, {0.921f, 1.377f, 0.093f}, {1.7f, -0.3f, 0.77f},
                               {-0.9f, 0.2f, -0.61f}});
  // Triangle 0-1-2 walks the edge 0 -> 1, triangle 1-0-3 walks it 1 -> 0.
  FacePolygon a, b;
  // Both calls append to the same table, so the original vertices stay 0 to 3 and each crossing
  // has a number of 4 or more.
  ClipPolygonByPlane({0, 1, 2}, table, a, plane);
  ClipPolygonByPlane({1, 0, 3}, table, b, plane);
  std::vector<Vector3> crossingsA, crossingsB;
  for (int i = 0; i < a.Size(); i++)
    if (a[i] >= 4) crossingsA.push_back(table.Pos(a[i]));
  for (int i = 0; i < b.Size(); i++)
    if (b[i] >= 4) crossingsB.push_back(table.Pos(b[i]));
  // Only vertex 1 is on the positive side, so each triangle has two crossings and just the one on
  // edge 0-1 is common. The comparison is exact on purpose: a difference in the last bit would
  // open a crack between neighbouring faces.
  int shared = 0;
  for (const Vector3& p : crossingsA) {
    for (const Vector3& q : crossingsB) shared += p.x == q.x && p.y == q.y && p.z == q.z;
  }
  EXPECT_EQ(shared, 1);
}

TEST(ClipToFrustumByFlags, ClipsInTheFixedPlaneOrderAndClearsCodes) {
  Camera camera;  // near 1, far 100
  // A triangle crossing every plane of the view volume.
  TLVertexTable table;
  const Vector3 corners[3] = {{-300, -250, 0.5f}, {400, -220, 150}, {10, 320, 60}};
  // The clip is driven by these codes, so they must be worked out from the same camera. The added
  // hint 0x100 is on all three corners and must therefore reach each new vertex.
  for (const Vector3& p : corners) table.Add(p, CameraClipCodes(p, camera) | 0x100u);
  FacePolygon face{0, 1, 2};
  ClipToFrustumByFlags(face, table, camera, kClipCodeMask);
  ASSERT_GE(face.Size(), 3);
  // Every vertex made lies on the plane that made it; planes make them in the order
  // 1, 2, 4, 8, 0x20, 0x10.
  const uint32_t order[6] = {1, 2, 4, 8, 0x20, 0x10};
  int lastPlane = 0;
  for (int v = 3; v < table.NVertices(); v++) {
    // A vertex cut from an edge that an earlier plane made lies on both planes.
    int plane = -1;
    // The search starts at the last plane found, not at 0: a vertex on two planes would otherwise
    // be credited to the earlier one. The tolerance grows with depth, as rounding does, to about
    // 0.1 at z = 100.
    for (int k = lastPlane; k < 6 && plane < 0; k++) {
      const Plane p = CameraClipPlane(order[k], camera.Near(), camera.Far());
      if (std::fabs(p.Distance(table.Pos(v))) < 1e-3f * (1.0f + table.Pos(v).z)) plane = k;
    }
    ASSERT_GE(plane, 0) << "vertex " << v;
    EXPECT_GE(plane, lastPlane) << "vertex " << v;
    lastPlane = plane;
  }
  // Index 5 is code 0x10, so the clipping went through to the last plane.
  EXPECT_EQ(lastPlane, 5);
  for (int i = 0; i < face.Size(); i++) {
    EXPECT_EQ(table.Clip(face[i]) & kClipCodeMask, 0u);
    EXPECT_EQ(table.Clip(face[i]) & 0x100u, 0x100u);
  }

  // Wholly beyond the far plane: empty. No codes at all: untouched.
  TLVertexTable far = Table({{0, 0, 200}, {1, 0, 200}, {0, 1, 200}}, 2);
  // All three vertices carry code 2 and lie at z = 200, past the far distance of 100.
  FacePolygon beyond{0, 1, 2};
  ClipToFrustumByFlags(beyond, far, camera, kClipCodeMask);
  EXPECT_EQ(beyond.Size(), 0);
  // Flags of 0 mean that no plane is tried, so the table must not grow either.
  TLVertexTable inside = Table({{0, 0, 50}, {1, 0, 50}, {0, 1, 50}});
  FacePolygon kept{0, 1, 2};
  ClipToFrustumByFlags(kept, inside, camera, kClipCodeMask);
  EXPECT_EQ(kept.Size(), 3);
  EXPECT_EQ(inside.NVertices(), 3);
}

TEST(ClipToFrustum, ClipsByEveryGivenPlaneWithoutCodes) {
  Camera camera;
  // Only the first vertex is nearer than 1, so two originals and two crossings remain. The codes
  // start fully set to show that the result comes out with them cleared, on kept vertices too.
  TLVertexTable table = Table({{0, 0, 0.5f}, {0, 0, 10}, {0.5f, 0, 10}}, 0x3Fu);
  FacePolygon face{0, 1, 2};
  ClipToFrustum(face, table, camera, 1);
  ASSERT_EQ(face.Size(), 4);
  for (int i = 0; i < face.Size(); i++) {
    EXPECT_GE(table.Pos(face[i]).z, 1.0f - 1e-6f);
    EXPECT_EQ(table.Clip(face[i]) & kClipCodeMask, 0u);
  }
}

TEST(SplitPolygonByPlane, BothSidesShareTheCrossingVertices) {
  TLVertexTable table = Table({{-1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {-1, 0, 1}});
  FacePolygon front, back;
  // Each side gets two originals and the same two crossings, which makes 4 + 2 = 6 vertices;
  // cutting each side separately would make 8.
  SplitPolygonByPlane({0, 1, 2, 3}, table, front, back, Plane(Vector3(1, 0, 0), 0));
  ASSERT_EQ(front.Size(), 4);
  ASSERT_EQ(back.Size(), 4);
  EXPECT_EQ(table.NVertices(), 6);
  int sharedNew = 0;
  for (int i = 0; i < front.Size(); i++) {
    for (int j = 0; j < back.Size(); j++) sharedNew += front[i] == back[j] && front[i] >= 4;
  }
  EXPECT_EQ(sharedNew, 2);
  FacePolygon f2, b2;
  // The distance is x + 5, at least 4 for each vertex, so the whole polygon is in front and the
  // back stays empty.
  SplitPolygonByPlane({0, 1, 2, 3}, table, f2, b2, Plane(Vector3(1, 0, 0), 5));
  EXPECT_EQ(f2.Size(), 4);
  EXPECT_EQ(b2.Size(), 0);
}

TEST(InterpolateClipVertex, MixesPositionsColoursAndFlags) {
  TLVertexTable table;
  TLVertex blue, red;
  blue.color = PackedColor(0xFF0000FFu);
  red.color = PackedColor(0xFFFF0000u);
  blue.t[0] = 0;
  red.t[0] = 1;
  table.Add({0, 0, 5}, 0x0300FF00u | 0x01, blue);
  table.Add({2, 0, 5}, 0x0100FF00u | 0x08, red);
  Camera camera;
  // Halfway between 0 and 0xFF rounds to 0x80 in red and blue. The high flags are the bits both
  // ends share, while the codes are computed afresh at (1, 0, 5) and not taken from the ends.
  const int half = InterpolateClipVertex(table, 0, 1, 0.5f, camera);
  EXPECT_EQ(table.Vertex(half).color.Value(), 0xFF800080u);
  EXPECT_FLOAT_EQ(table.Vertex(half).t[0], 0.5f);
  EXPECT_EQ(table.Clip(half), 0x0100FF00u | CameraClipCodes(Vector3(1, 0, 5), camera));
  // Even at 0, where the position equals the first end exactly, the flags are still the shared
  // ones: 0x0300FF00 & 0x0100FF00.
  const int start = InterpolateClipVertexNoCodes(table, 0, 1, 0.0f);
  EXPECT_EQ(table.Pos(start), Vector3(0, 0, 5));
  EXPECT_EQ(table.Clip(start), 0x0100FF00u);
  EXPECT_EQ(table.Pos(InterpolateClipVertexNoCodes(table, 0, 1, 1.0f)), Vector3(2, 0, 5));
}

TEST(SmallGeometryRoutines, FacingAndAtomicRaise) {
  const AutoArray<Vector3> p = Positions({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
  // The first number is the vertex count and the indices follow it.
  const int16_t face[] = {3, 0, 1, 2};
  const int16_t reversed[] = {3, 0, 2, 1};
  const int16_t line[] = {2, 0, 1};
  EXPECT_NE(IsFaceFacingAway(face, p), IsFaceFacingAway(reversed, p));
  EXPECT_FALSE(IsFaceFacingAway(line, p));

  std::atomic<float> value{2.0f};
  // The arguments act as a quotient: 2 / 1 does not exceed the stored 2, 6 / 2 raises it to 3, and
  // a zero divisor stands for FLT_MAX. The result tells whether the value rose.
  EXPECT_FALSE(RaiseDetailAtomic(value, 2.0f, 1.0f));
  EXPECT_TRUE(RaiseDetailAtomic(value, 6.0f, 2.0f));
  EXPECT_EQ(value.load(), 3.0f);
  EXPECT_TRUE(RaiseDetailAtomic(value, 1.0f, 0.0f));
  EXPECT_EQ(value.load(), FLT_MAX);
}

// Terrain whose height is 10 + x, so each test vertex has a different surface height; the level k
// makes no difference.
class FlatTerrain : public TerrainHeights {
public:
  float SurfaceY(float x, float z) const override { return 10.0f + x; }
  float SurfaceYAtLevel(float x, float z, int k) const override { return SurfaceY(x, z); }
  float GridSize() const override { return 50.0f; }
};

TEST(ConformPolygonToSurface, SurfaceHintsDecideTheHeight) {
  // Camera space is world space moved down by 100.
  Matrix4P toWorld, toCamera;
  // The two matrices must be inverses, because the vertices go to world space for the comparison
  // and back again.
  toWorld.SetTranslation(Vector3(0, 100, 0));
  toCamera.SetTranslation(Vector3(0, -100, 0));
  TLVertexTable table;
  table.Add({1, -50, 0}, 0x100);  // on the surface: 11 + 0.5
  table.Add({2, -50, 0}, 0x200);  // under: world 50 is above 12, so 12
  table.Add({3, -95, 0}, 0x400);  // above: world 5 is below 13.5, so 13.5
  table.Add({4, -95, 0}, 0);      // no hint: stays at world 5
  // The offset of 0.5 goes into the 0x100 and 0x400 results, but the 0x200 vertex lands on the
  // bare surface at 12.
  ConformPolygonToSurface({0, 1, 2, 3}, table, toWorld, toCamera, FlatTerrain(), 0.5f);
  const float expected[4] = {11.5f, 12.0f, 13.5f, 5.0f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(table.Pos(i).y + 100.0f, expected[i]) << i;
}

}  // namespace
