/*
 * Checks that surface queries on a height grid return the right height and slope, and that
 * SurfaceSplit cuts a model level so that it follows the grid. The tests share one small field
 * whose cell (0, 0) has a different slope on each side of its diagonal. SurfaceSplit changes the
 * level in place, so each case lays a fresh quad. The split test takes its expected heights from
 * SurfaceY, so it relies on the first test, which holds SurfaceY to hand-computed numbers.
 */
#include "terrain/height_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/shape.hpp"

namespace {

// A 3 x 3 grid of 10 m cells, heights 0 except vertex (1, 0) = 10 and (1, 1) = 20.
HeightField Bump() {
  HeightField field(3, 10.0f);
  field.SetHeight(1, 0, 10.0f);
  field.SetHeight(1, 1, 20.0f);
  return field;
}

TEST(HeightField, TrianglesSplitByTheCellDiagonalAndEdgesOutside) {
  const HeightField field = Bump();
  struct Case {
    // dx and dz are the rise per metre along x and z. At (7.5, 7.5) the upper triangle gives dx =
    // (20 - 0) / 10 = 2 and dz = (20 - 10) / 10 = 1, so h = 20 - 2.5 x 2 - 2.5 x 1 = 12.5.
    float x, z, h, dx, dz;
  } cases[] = {
      {0, 0, 0, 1, 0},          // lower triangle of cell (0, 0): h00 0, h10 10, h01 0
      {2.5f, 2.5f, 2.5f, 1, 0},
      {7.5f, 7.5f, 12.5f, 2.0f, 1.0f},  // upper triangle: h11 20, h01 0, h10 10
      {-50, -50, 0, 0, 0},      // outside: the nearest edge vertex
      {10, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a slope that is left unwritten fails, also where the expected slope
    // is 0.
    float dx = -1, dz = -1;
    EXPECT_FLOAT_EQ(field.SurfaceY(c.x, c.z, &dx, &dz), c.h) << c.x << "," << c.z;
    EXPECT_FLOAT_EQ(dx, c.dx) << c.x << "," << c.z;
    EXPECT_FLOAT_EQ(dz, c.dz) << c.x << "," << c.z;
  }
  // LOD level 1 reads every second vertex: (0, 0), (2, 0), (0, 2), (2, 2), all 0.
  EXPECT_EQ(field.SurfaceYAtLevel(10, 10, 1), 0.0f);
}

// A horizontal quad of a level over the given x-z rectangle at model height y.
Ref<Shape> QuadLevel(float x0, float z0, float x1, float z1, float y) {
  Ref<Shape> level = new Shape;
  // Set before the vertices are added, because their u and v are stored quantised over this range.
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  // Flag 0x100 lies within the 0xF00 mask that the split test expects to find cleared from OrHint.
  level->AddVertex({x0, y, z0}, {0, 1, 0}, 0x100, 0, 0);
  level->AddVertex({x0, y, z1}, {0, 1, 0}, 0x100, 0, 1);
  level->AddVertex({x1, y, z1}, {0, 1, 0}, 0x100, 1, 1);
  level->AddVertex({x1, y, z0}, {0, 1, 0}, 0x100, 1, 0);
  ShapeSection section;
  section.beg = level->Faces().Add({0, 1, 2, 3});
  // Sections hold byte offsets into the face data, so the end is read only after the face has been
  // added.
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  level->RecalculateHints();
  return level;
}

TEST(SurfaceSplit, FacesCutAlongCellsAndDiagonalsLieOnTheTerrain) {
  const HeightField field = Bump();
  struct Case {
    const char* what;
    float x0, z0, x1, z1;
    float heightFactor;
    // Over four cells, the diagonals cut three of the covered parts in two. The part in cell (1,
    // 1) reaches only 4 m + 4 m from its corner, short of the diagonal at 10 m, and stays whole: 3
    // x 2 + 1 = 7.
    int faces;
  } cases[] = {
      {"inside one cell, crossed by its diagonal", 2, 2, 8, 8, 0, 2},
      {"inside one cell, off the diagonal", 1, 1, 3, 3, 0, 1},
      {"over four cells", 4, 4, 14, 14, 1, 7},
  };
  for (const Case& c : cases) {
    Ref<Shape> level = QuadLevel(c.x0, c.z0, c.x1, c.z1, 0.5f);
    level->SurfaceSplit(field, M4Identity, 0.25f, c.heightFactor, nullptr, 0, 0);
    ASSERT_EQ(level->NFaces(), c.faces) << c.what;
    EXPECT_EQ(level->OrHint() & 0xF00u, 0u) << c.what;
    const FaceData& faces = *level->GetFaces();
    for (int o = 0; o < faces.Bytes(); o = faces.Next(o)) {
      Vector3 lo, hi;
      // The midpoint of the bounds picks the cell, as an end may lie on a border: for x 10 .. 14,
      // 24 x 0.05 = 1.2 floors to 1, so cx = 10.
      Face::Bounds(*level, o, lo, hi);
      // Every piece lies in one cell, on one side of its diagonal.
      const float cx = std::floor((lo.x + hi.x) * 0.05f) * 10, cz = std::floor((lo.z + hi.z) * 0.05f) * 10;
      EXPECT_GE(lo.x, cx - 1e-4f) << c.what;
      EXPECT_LE(hi.x, cx + 10 + 1e-4f) << c.what;
      EXPECT_GE(lo.z, cz - 1e-4f) << c.what;
      EXPECT_LE(hi.z, cz + 10 + 1e-4f) << c.what;
      bool below = false, above = false;
      for (int k = 0; k < faces.VertexCount(o); k++) {
        const Vector3& p = level->Pos(faces.Vertex(o, k));
        // Zero on the diagonal, negative towards the cell's low corner. Vertices within the
        // tolerance count for neither side, so a piece may touch the diagonal.
        const float side = (p.x - cx) + (p.z - cz) - 10;
        below = below || side < -1e-4f;
        above = above || side > 1e-4f;
      }
      EXPECT_FALSE(below && above) << c.what;
    }
    for (int v = 0; v < level->NVertices(); v++) {
      const Vector3& p = level->Pos(v);
      // 0.5 is the model height given to QuadLevel; with a factor of 0 it drops out and only the
      // 0.25 offset remains.
      EXPECT_NEAR(p.y, field.SurfaceY(p.x, p.z) + 0.25f + c.heightFactor * 0.5f, 1e-4f) << c.what << " " << v;
    }
  }
}

TEST(SurfaceSplit, ARectangleOfCellsCutsTheFaceToIt) {
  const HeightField field = Bump();
  // The quad overhangs the rectangle at both x ends, while its z range of 2 .. 8 already fits, so
  // only x is checked below.
  Ref<Shape> level = QuadLevel(-5, 2, 25, 8, 0);
  const int cells[4] = {1, 0, 2, 1};  // x 10..20, z 0..10 (+-0.1)
  level->SurfaceSplit(field, M4Identity, 0, 0, cells, 0, 0);
  // Without a face the loop below would pass without checking anything.
  ASSERT_GT(level->NFaces(), 0);
  const FaceData& faces = *level->GetFaces();
  for (int o = 0; o < faces.Bytes(); o = faces.Next(o)) {
    Vector3 lo, hi;
    Face::Bounds(*level, o, lo, hi);
    EXPECT_GE(lo.x, 9.9f - 1e-4f);
    EXPECT_LE(hi.x, 20.1f + 1e-4f);
  }
  Ref<Shape> away = QuadLevel(40, 40, 45, 45, 0);
  away->SurfaceSplit(field, M4Identity, 0, 0, cells, 0, 0);
  EXPECT_EQ(away->NFaces(), 0);
  // A face cut away entirely must take its section with it.
  EXPECT_EQ(away->NSections(), 0);
}

// Faces index their vertices with 16 bits and a face is cut into a bounded number of cells: a
// face whose split would pass either is kept whole, and every index stays valid.
TEST(SurfaceSplit, FacesTooLargeToCutStayWhole) {
  const HeightField field = Bump();
  struct Case {
    const char* what;
    float size;
    bool whole;
  } cases[] = {
      {"a few cells: cut", 30, false},
      {"150 x 150 cells: more vertices than 16-bit indices reach", 1500, true},
      {"300 x 300 cells: more cells than a face is cut into", 3000, true},
      {"not finite", std::numeric_limits<float>::infinity(), true},
  };
  for (const Case& c : cases) {
    // The size is the far corner's coordinate, so 1500 spans 150 cells of 10 m, far past the
    // field's own vertices.
    Ref<Shape> level = QuadLevel(0.5f, 0.5f, c.size, c.size, 0);
    level->SurfaceSplit(field, M4Identity, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(level->NFaces() == 1, c.whole) << c.what << ": " << level->NFaces() << " faces";
    // 16-bit indices run from 0 to 65535, so 0x10000 vertices is the most they can address.
    EXPECT_LE(level->NVertices(), 0x10000) << c.what;
    const FaceData& faces = *level->GetFaces();
    for (int o = 0; o < faces.Bytes(); o = faces.Next(o)) {
      for (int k = 0; k < faces.VertexCount(o); k++) ASSERT_LT(faces.Vertex(o, k), level->NVertices()) << c.what;
    }
  }
}

}  // namespace
