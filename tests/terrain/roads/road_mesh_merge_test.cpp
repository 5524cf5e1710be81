/*
 * Merges small hand-made road levels into one mesh and checks the vertices, faces and sections
 * that result. The vertex tree is handed to successive merges along with the mesh, which lets a
 * later piece meet the vertices of an earlier one. The tests cover welding and snapping at a
 * joint, the order in which named selections are appended, and the refusal of a level that would
 * overfill the mesh.
 */
#include "terrain/roads/road_mesh_merge.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/math/matrix4p.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "terrain/roads/road_vertex_tree.hpp"

namespace {

// The textures are static, so a section's texture can be compared by pointer across levels and
// merges.
Texture* SurfaceNamed(int i) {
  static Ref<Texture> surfaces[3] = {new Texture("road a"), new Texture("road b"), new Texture("road c")};
  return surfaces[i].GetRef();
}

struct Corner {
  Vector3 p;
  float u = 0.0f, v = 0.0f;
};

// A level of one triangle per three corners, each face its own section of texture `texture`.
Ref<Shape> LevelOf(const std::vector<Corner>& corners, int texture = 0) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0.0f, 0.0f, 1.0f, 1.0f);
  for (const Corner& c : corners) level->AddVertex(c.p, Vector3(0, 1, 0), 0, c.u, c.v);
  // Corners left over after the last full triple become vertices without a face.
  for (int f = 0; f + 2 < static_cast<int>(corners.size()); f += 3) {
    ShapeSection section;
    section.texture = SurfaceNamed((texture + f / 3) % 3);
    // A section spans bytes of the face data, not face numbers, so its two ends are read just
    // before and just after the face is added.
    section.beg = level->Faces().Bytes();
    level->Faces().Add({f, f + 1, f + 2});
    section.end = level->Faces().Bytes();
    level->Sections().Add(section);
  }
  return level;
}

Ref<Shape> EmptyMesh() {
  Ref<Shape> mesh = new Shape;
  mesh->Data().uv[0].SetRange(0.0f, 0.0f, 1.0f, 1.0f);
  return mesh;
}

struct WeldCase {
  const char* what;
  float gap;       // how far the second piece's first corner lies from the first piece's
  float uvShift;   // and how far its texture coordinates
  // Two pieces bring six corners; 5 means that one was shared, 6 that none was.
  int vertices;    // in the mesh after both pieces
  bool onFirst;    // the second piece's first corner sits exactly on the first piece's
};

class RoadMeshWeld : public ::testing::TestWithParam<WeldCase> {};

TEST_P(RoadMeshWeld, NearVerticesAreWeldedOrSnappedByDistanceAndAttributes) {
  const WeldCase& c = GetParam();
  RoadVertexTree tree(-50.0f, -50.0f, 100.0f);
  Ref<Shape> mesh = EmptyMesh();
  // Only the first corners of the two pieces come near each other; the others lie 4 m out in
  // different directions, so the count depends on that one pair.
  Ref<Shape> first = LevelOf({{{0, 0, 0}, 0.5f, 0.5f}, {{0, 0, 4}, 0, 1}, {{4, 0, 0}, 1, 0}});
  Ref<Shape> second = LevelOf({{{-c.gap, 0, 0}, 0.5f + c.uvShift, 0.5f}, {{-4, 0, 0}, 0, 1}, {{0, 0, -4}, 1, 0}});
  ASSERT_TRUE(MergeRoad(*mesh, *first, M4Identity, tree));
  ASSERT_TRUE(MergeRoad(*mesh, *second, M4Identity, tree));
  EXPECT_EQ(mesh->NVertices(), c.vertices) << c.what;
  const FaceData* faces = mesh->GetFaces();
  ASSERT_NE(faces, nullptr);
  // Faces are reached by offset: stepping on from the first piece's only face gives the second
  // piece's.
  const int secondFace = faces->Next(0);
  const Vector3 corner = mesh->Pos(faces->Vertex(secondFace, 0));
  if (c.onFirst) {
    // Exact on purpose: a welded or snapped corner takes over the old position. With the texture
    // 0.02 off the vertex stays separate, yet its x is 0 and not -0.2, so no crack opens.
    EXPECT_EQ(corner.x, 0.0f) << c.what;
  } else {
    EXPECT_FLOAT_EQ(corner.x, -c.gap) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, RoadMeshWeld,
    ::testing::Values(WeldCase{"0.2 m, same attributes: one vertex", 0.2f, 0.0f, 5, true},
                      WeldCase{"0.2 m, texture 0.02 off: a new vertex on the old one", 0.2f, 0.02f, 6, true},
                      WeldCase{"0.4 m: too far to snap though the boxes overlap", 0.4f, 0.0f, 6, false},
                      WeldCase{"same point, same attributes", 0.0f, 0.0f, 5, true}));

TEST(RoadMeshMerge, SelectionsGoInTheOrderOfTheirNumberPlainNamesFirst) {
  // Faces 0, 1, 2 with the textures a, b, c; selections ">2" (face 0), ">1" (face 1) and a
  // plain word (face 2).
  Ref<Shape> level = LevelOf({{{0, 0, 0}}, {{0, 0, 1}}, {{1, 0, 0}},
                              {{10, 0, 0}}, {{10, 0, 1}}, {{11, 0, 0}},
                              {{20, 0, 0}}, {{20, 0, 1}}, {{21, 0, 0}}});
  const char* names[3] = {">2", ">1", "kerb"};
  for (int16_t f = 0; f < 3; f++) {
    // Face f owns the corners 3f to 3f + 2, so face 1 has points 3, 4 and 5.
    const int16_t points[3] = {int16_t(3 * f), int16_t(3 * f + 1), int16_t(3 * f + 2)};
    level->AddNamedSel(NamedSelection(names[f], IndexSelection(points, 3), IndexSelection(&f, 1)));
  }
  Ref<Shape> mesh = EmptyMesh();
  RoadVertexTree tree(-50.0f, -50.0f, 100.0f);
  ASSERT_TRUE(MergeRoad(*mesh, *level, M4Identity, tree));
  ASSERT_EQ(mesh->NSections(), 3);
  // The keys are 2, 1 and 0 for faces 0, 1 and 2, so the sections come out reversed: c, b, a.
  EXPECT_EQ(mesh->Sections()[0].texture.GetRef(), SurfaceNamed(2));
  EXPECT_EQ(mesh->Sections()[1].texture.GetRef(), SurfaceNamed(1));
  EXPECT_EQ(mesh->Sections()[2].texture.GetRef(), SurfaceNamed(0));
  const FaceData* faces = mesh->GetFaces();
  // The faces must follow the same order as the sections; the first corners at x = 20 and 10
  // identify faces 2 and 1.
  EXPECT_FLOAT_EQ(mesh->Pos(faces->Vertex(0, 0)).x, 20.0f);
  EXPECT_FLOAT_EQ(mesh->Pos(faces->Vertex(faces->Next(0), 0)).x, 10.0f);
}

TEST(RoadMeshMerge, SelectionOrderKeys) {
  struct Case {
    // The number counts only straight after a leading ">" and ends at the first character that is
    // no digit; everything else gets key 0, like a plain name.
    const char* name;
    int key;
  } cases[] = {{">2", 2}, {">17abc", 17}, {">", 0}, {">x", 0}, {"road", 0}, {"2", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(RoadSelectionOrderKey(c.name), c.key) << c.name;
}

TEST(RoadMeshMerge, ALevelThatWouldPassTheSixteenBitIndicesIsLeftOut) {
  Ref<Shape> mesh = EmptyMesh();
  // Room is left for two vertices while the level brings three. The filler stands at z = 500, far
  // from the level, so no weld could make it fit.
  for (int i = 0; i < kRoadMeshMaxVertices - 2; i++) mesh->AddVertex(Vector3(float(i), 0, 500), Vector3(0, 1, 0), 0, 0, 0);
  RoadVertexTree tree(-50.0f, -50.0f, 100.0f);
  Ref<Shape> level = LevelOf({{{0, 0, 0}}, {{0, 0, 1}}, {{1, 0, 0}}});
  EXPECT_FALSE(MergeRoad(*mesh, *level, M4Identity, tree));
  // A refused level leaves the mesh as it was, with no part of it merged.
  EXPECT_EQ(mesh->NVertices(), kRoadMeshMaxVertices - 2);
  EXPECT_EQ(mesh->NSections(), 0);
}

}  // namespace
