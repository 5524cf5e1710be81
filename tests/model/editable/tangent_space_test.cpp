/*
 * Checks how GenerateST fills the tangent pairs of a level and rebuilds its normals. The tests
 * start from the same ground quad, change its section flags, texture coordinates or faces, run the
 * generation and read the vertex tables back. A vertex that no usable triangle reaches ends with a
 * zero normal.
 */
#include <gtest/gtest.h>

#include "model/shape.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/vector_near.hpp"

namespace {

// A unit quad on the ground (u along x, v along z) and an unused fifth vertex.
Ref<Shape> MakeQuad(uint32_t sectionFlags) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& c : corners) level->AddVertex(Vector3(c[0], 0, c[1]), Vector3(0, 1, 0), 0, c[0], c[1]);
  level->AddVertex(Vector3(5, 5, 5), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2, 3});
  ShapeSection s;
  s.special = sectionFlags;
  // A section addresses its faces by byte offset into the face data, not by face count, so the end
  // is read after the face has been added.
  s.end = level->GetFaces()->Bytes();
  level->Sections().Add(s);
  return level;
}

bool Near(const Vector3& a, const Vector3& b) { return (a - b).Size() < 0.01f; }

TEST(TangentSpace, QuadGetsTangentsAlongItsTextureAxes) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeQuad(0);
  level->GenerateST(nullptr, 0);
  ASSERT_TRUE(level->HasTangents());
  const VertexTableData& d = *level->GetData();
  for (int v = 0; v < 4; v++) {
    // Tangents lie in pairs, the u direction at 2 * v and the v direction at 2 * v + 1, so vertex
    // 3 uses entries 6 and 7.
    EXPECT_TRUE(Near(d.tangents[2 * v].Get(), Vector3(1, 0, 0))) << v;
    EXPECT_TRUE(Near(d.tangents[2 * v + 1].Get(), Vector3(0, 0, 1))) << v;
    EXPECT_TRUE(Near(level->Norm(v), Vector3(0, 1, 0))) << v;
  }
  // The unused vertex keeps the default pair and loses its normal.
  EXPECT_TRUE(Near(d.tangents[8].Get(), Vector3(0, 0, 1)));
  EXPECT_TRUE(Near(d.tangents[9].Get(), Vector3(1, 0, 0)));
  EXPECT_EQ(level->PackedNorm(4), PackedNormal(Vector3(0, 0, 0)));
  EXPECT_TRUE(log.Logs().empty());
}

TEST(TangentSpace, SkippedSectionsLeaveDefaultsAndZeroNormals) {
  Ref<Shape> level = MakeQuad(0x10000000);
  level->GenerateST(nullptr, 0);
  const VertexTableData& d = *level->GetData();
  EXPECT_TRUE(d.normals.IsCondensed());
  for (int v = 0; v < 5; v++) {
    EXPECT_EQ(level->PackedNorm(v), PackedNormal(Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(d.tangents[2 * v].Get(), Vector3(0, 0, 1)));
  }
}

TEST(TangentSpace, DegenerateTextureCoordinatesAreLoggedOncePerTriangle) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeQuad(0);
  // With the four corners on one texture point the triangles have no area in texture space, so no
  // direction can be derived from it. The quad is processed as the fan 0, 1, 2 and 0, 2, 3, which
  // makes two messages.
  for (int v = 0; v < 4; v++) level->Data().uv[0].Set(v, 0.5f, 0.5f);
  level->GenerateST(nullptr, 0);
  const std::vector<std::string> lines = log.Logs();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Warning: : Error while trying to generate ST for vertices: 0, 1, 2");
  EXPECT_EQ(lines[1], "Warning: : Error while trying to generate ST for vertices: 0, 2, 3");
  // Tangents from the normal alone: still perpendicular to it.
  const Vector3 s = level->GetData()->tangents[0].Get();
  EXPECT_NEAR(s.DotProduct(Vector3(0, 1, 0)), 0.0f, 0.01f);
  EXPECT_NEAR(s.Size(), 1.0f, 0.01f);
}

TEST(TangentSpace, FacesWithRepeatedCornersAreSkipped) {
  Ref<Shape> level = MakeQuad(0);
  level->Faces().Clear();
  level->Faces().Add({0, 1, 1});
  level->Faces().Add({0, 1});
  // The face data was rebuilt, so the section end has to be taken again from its new length.
  level->Sections()[0].end = level->GetFaces()->Bytes();
  level->GenerateST(nullptr, 0);
  for (int v = 0; v < 5; v++) EXPECT_EQ(level->PackedNorm(v), PackedNormal(Vector3(0, 0, 0)));
}

}  // namespace
