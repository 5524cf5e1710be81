/*
 * Runs PrepareShadowVolume on small meshes and checks both the geometry it adds and the lines it
 * reports. A source edge whose opposite edge is found gains two zero-area triangles, while an open
 * edge is reported by its point numbers. Edges are matched through points rather than vertices,
 * because the split gives faces their own vertex copies. The recorder is created before the call
 * so that its reports are caught.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/shape.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Triangles over shared points; the vertex-to-point map is the identity, so copies made by
// the split keep their points.
Ref<Shape> MakeMesh(const std::vector<Vector3>& points, const std::vector<std::vector<int>>& faces) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : points) level->AddVertex(p, p, 0, 0, 0);
  for (int i = 0; i < static_cast<int>(points.size()); i++) level->VertexToPointMap().Add(static_cast<int16_t>(i));
  for (const auto& f : faces) {
    level->Faces().Add(f.data(), static_cast<int>(f.size()));
    // Face properties run parallel to the faces, so one record goes in with each face.
    level->FacePropertiesList().Add(FaceProperties());
  }
  return level;
}

Ref<Shape> MakeTetrahedron() {
  // The winding makes the mesh closed: each of the six edges is run once in either direction, for
  // example 2 to 1 in the first face and 1 to 2 in the last.
  return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

int ShadowCountContaining(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  // Each comparison adds 0 or 1, so this counts lines that contain the text, not occurrences.
  for (const std::string& l : lines) n += l.find(text) != std::string::npos;
  return n;
}

TEST(ShadowVolume, ClosedTetrahedronGainsTwoTrianglesPerEdge) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeTetrahedron();
  const int16_t one[] = {1};
  level->AddNamedSel(NamedSelection("one", nullptr, 0, one, 1));
  level->PrepareShadowVolume(nullptr, true, "m");
  EXPECT_TRUE(log.Reports().empty());
  // Four source faces plus two triangles for each of the six edges: 4 + 12 = 16.
  ASSERT_EQ(level->NFaces(), 16);
  EXPECT_EQ(level->FacePropertiesList().Size(), 16);
  // Every face is followed by its three joining triangles, of zero area.
  AutoArray<int> offsets;
  level->FaceOffsets(offsets);
  for (int f = 0; f < 16; f++) {
    const Vector3 a = level->Pos(level->GetFaces()->Vertex(offsets[f], 0));
    const Vector3 b = level->Pos(level->GetFaces()->Vertex(offsets[f], 1));
    const Vector3 c = level->Pos(level->GetFaces()->Vertex(offsets[f], 2));
    const float area = (b - a).CrossProduct(c - a).Size();
    // Source faces therefore land at 0, 4, 8 and 12, and the places between hold the flat
    // triangles.
    EXPECT_EQ(area > 0.1f, f % 4 == 0) << f;
  }
  // After the split every face has vertices of its own: 12.
  EXPECT_EQ(level->NVertices(), 12);
  const IndexSelection& sel = level->NamedSel(0).Faces();
  ASSERT_EQ(sel.Size(), 4);
  // Selected face 1 has moved to place 4 and its three joining triangles, 5 to 7, enter the
  // selection with it.
  for (int i = 0; i < 4; i++) EXPECT_EQ(sel[i], 4 + i);
}

TEST(ShadowVolume, OpenEdgesAreReported) {
  test_support::RecordingFrameFunctions log;
  // Two triangles sharing the edge 0-2: four open edges.
  Ref<Shape> level = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{0, 1, 2}, {2, 1, 3}});
  level->PrepareShadowVolume(nullptr, true, "m");
  // The first triangle runs 1 to 2 and the second 2 to 1. That pairs two of the six directed edges
  // and leaves four without an opposite.
  EXPECT_EQ(ShadowCountContaining(log.Reports(), "Error: m: Opposite edge to P("), 4);
  EXPECT_TRUE(log.AnyContains("Opposite edge to P(0, 1) was not found - shadow geometry is not closed."));
  EXPECT_EQ(level->NFaces(), 4);
}

TEST(ShadowVolume, SkippedFacesBadFacesAndSecondUVSet) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeTetrahedron();
  // A fifth face with four corners, to be reported and left out.
  level->Faces().Add({0, 1, 2, 3});
  level->FacePropertiesList().Add(FaceProperties());
  level->FacePropertiesList()[0].special = 0x10000020;  // a proxy: silent
  level->FacePropertiesList()[1].special = 0x20;        // shadow off: warned
  // Filling the second set is what makes NUVSets return 2. The call below warns about it and drops
  // it.
  level->Data().uv[1].Init(level->NVertices(), 0.5f, 0.5f);
  ASSERT_EQ(level->NUVSets(), 2);
  level->PrepareShadowVolume(nullptr, false, "m");
  const std::vector<std::string> r = log.Reports();
  EXPECT_EQ(ShadowCountContaining(r, "Warning: m: Shadow volume LOD contains 2nd UV set."), 1);
  // Faces 0 and 1 both carry 0x20, yet one line is expected, since the proxy is skipped without a
  // warning.
  EXPECT_EQ(ShadowCountContaining(r, "Some non proxy polygons doesn't have the 'Enable shadow' checked"), 1);
  EXPECT_EQ(ShadowCountContaining(r, "Error: m: Shadow polygon doesn't have 3 vertices - it has not been considered."), 1);
  EXPECT_EQ(level->NUVSets(), 1);
  // Only faces 2 and 3 take part: their shared edge 3-2 gets its pair.
  EXPECT_EQ(level->NFaces(), 5 + 2);
}

TEST(ShadowVolume, DegenerateTrianglesAreNamed) {
  test_support::RecordingFrameFunctions log;
  // Points 0 and 1 coincide, so the triangle has no area although its three indices differ.
  Ref<Shape> level = MakeMesh({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
  level->PrepareShadowVolume(nullptr, false, "m");
  EXPECT_TRUE(log.AnyContains("Warning: m: Degenerated triangle found on source triangles (0,1,2)"));
}

}  // namespace
