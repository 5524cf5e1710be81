/*
 * Pins down the geometry of single faces, the clipping of segments against a plane, and the rules
 * of sections: animated textures, the choice of surface and the weighted face area. Faces are
 * addressed by their byte offset in the face data, so offset 0 is the first face.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "model/shape.hpp"
#include "tests/model/model_fixture.hpp"
#include "tests/support/vector_near.hpp"

namespace {

using model_test::MakeLevel;

TEST(FaceTest, TriangleAreaNormalAndPlane) {
  Ref<Shape> level = MakeLevel({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  EXPECT_FLOAT_EQ(Face::Area(*level, 0), 0.5f);
  EXPECT_EQ(Face::NormalNewell(*level, 0), Vector3(0, 1, 0));
  EXPECT_FLOAT_EQ(Face::GroundArea(*level, 0), 0.0f);  // the fan faces the other way
  const Plane plane = Face::GetPlane(*level, 0);
  EXPECT_VECTOR_NEAR(plane.normal, Vector3(0, 1, 0), 1e-6f);
  EXPECT_FLOAT_EQ(plane.d, 0.0f);

  // Reversal rewrites the face in place. The ground area goes from 0 to 0.5 because it depends on
  // the winding, while the area stays 0.5.
  Face::Reverse(level->Faces(), 0);
  EXPECT_EQ(Face::NormalNewell(*level, 0), Vector3(0, -1, 0));
  EXPECT_FLOAT_EQ(Face::GroundArea(*level, 0), 0.5f);
  EXPECT_FLOAT_EQ(Face::Area(*level, 0), 0.5f);
  // Texture coordinates are x and z.
  EXPECT_NEAR(Face::TextureArea(*level, 0, 0), 0.5f, 1e-3);
  Vector3 min, max;
  Face::Bounds(*level, 0, min, max);
  EXPECT_EQ(min, Vector3(0, 0, 0));
  EXPECT_EQ(max, Vector3(1, 0, 1));
}

TEST(FaceTest, PlanesSitAtTheMeanOfTheirVertices) {
  Ref<Shape> level = MakeLevel({{0, 2, 0}, {3, 2, 0}, {3, 2, 3}, {0, 2, 3}}, {{0, 1, 2, 3}});
  // The offset is minus the dot product of the normal with the mean vertex: the mean is (1.5, 2,
  // 1.5), so d = -2.
  const Plane plane = Face::GetPlane(*level, 0);
  EXPECT_VECTOR_NEAR(plane.normal, Vector3(0, 1, 0), 1e-6f);
  EXPECT_FLOAT_EQ(plane.d, -2.0f);
  Plane moved = Plane::FromNormalAndPoint(Vector3(0, 1, 0), Vector3(0, 7, 0));
  EXPECT_FLOAT_EQ(moved.d, -7.0f);
  Face::SetPlaneOffset(moved, *level, 0);
  EXPECT_FLOAT_EQ(moved.d, -2.0f);
  EXPECT_FLOAT_EQ(Face::Area(*level, 0), 9.0f);
}

TEST(FaceTest, ReverseTurnsTheWinding) {
  struct Case {
    std::initializer_list<int> in;
    std::vector<int> out;
  };
  // Triangles swap their first two corners, quads swap both pairs, and five corners are turned end
  // to end. In cyclic order 1, 0, 3, 2 is the same as 3, 2, 1, 0, so the winding is reversed
  // either way.
  const Case cases[] = {{{0, 1, 2}, {1, 0, 2}}, {{0, 1, 2, 3}, {1, 0, 3, 2}}, {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}}};
  for (const Case& c : cases) {
    FaceData faces;
    faces.Add({9});  // a face before, so offsets other than 0 are used
    const int at = faces.Add(c.in);
    Face::Reverse(faces, at);
    ASSERT_EQ(faces.VertexCount(at), static_cast<int>(c.out.size()));
    for (int i = 0; i < faces.VertexCount(at); i++) EXPECT_EQ(faces.Vertex(at, i), c.out[i]);
    EXPECT_EQ(faces.Vertex(0, 0), 9);
  }
}

TEST(FaceTest, ClipSegmentNarrowsOrRejects) {
  const Plane plane{Vector3(0, 1, 0), -1.0f};  // y = 1; the part kept lies above it
  struct Case {
    Vector3 from, to;
    float tmin, tmax;
  };
  const Case cases[] = {
      {Vector3(0, 0, 0), Vector3(0, 2, 0), 0.5f, 1.0f},     // crosses upwards at 0.5
      {Vector3(0, 2, 0), Vector3(0, 0, 0), 0.0f, 0.5f},     // crosses downwards at 0.5
      {Vector3(0, 3, 0), Vector3(5, 3, 0), 0.0f, 1.0f},     // parallel with c > 0: unchanged
      {Vector3(0, -3, 0), Vector3(5, -3, 0), 1.0f, 1.0f},   // parallel with c < 0: rejected
  };
  for (const Case& c : cases) {
    float tmin = 0.0f, tmax = 1.0f;
    // The signed distance is y - 1. Rising from y = 0 to 2 it goes from -1 to 1 and crosses at 1 /
    // (1 + 1) = 0.5, which raises tmin; falling lowers tmax instead. A rejected segment is left
    // with the empty range 1 to 1.
    plane.ClipSegment(c.from, c.to, 0.0f, tmin, tmax);
    EXPECT_FLOAT_EQ(tmin, c.tmin);
    EXPECT_FLOAT_EQ(tmax, c.tmax);
  }
}

TEST(ShapeSectionTest, TextureAnimationPhasePicksAndWrapsTheFrame) {
  Ref<AnimatedTexture> animation = new AnimatedTexture;
  for (int i = 0; i < 4; i++) animation->AddFrame(new Texture(("frame" + std::to_string(i)).c_str()));
  struct Case {
    float phase;
    int frame;
  };
  // The frame is the phase times 4, rounded down and wrapped: 0.3 gives 1.2 and frame 1, while
  // -0.1 gives -0.4, rounds to -1 and wraps to 3. The section starts on frame 1, so phase 0 has to
  // change it too.
  const Case cases[] = {{0.0f, 0}, {0.5f, 2}, {1.0f, 0}, {0.3f, 1}, {-0.1f, 3}};
  for (const Case& c : cases) {
    ShapeSection section;
    section.texture = animation->Get(1);
    section.SetTextureAnimationPhase(c.phase);
    EXPECT_EQ(section.texture.GetRef(), animation->Get(c.frame)) << c.phase;
  }
  ShapeSection still;
  Ref<Texture> plain = new Texture("plain");
  still.texture = plain;
  still.SetTextureAnimationPhase(0.7f);
  EXPECT_EQ(still.texture.GetRef(), plain.GetRef());
}

TEST(ShapeSectionTest, SurfaceComesFromMaterialThenTextureThenDefault) {
  Ref<SurfaceInfo> metal = new SurfaceInfo("metal");
  Ref<SurfaceInfo> wood = new SurfaceInfo("wood");
  ShapeSection section;
  EXPECT_EQ(section.GetSurfaceInfo(), DefaultSurfaceInfo());
  section.texture = new Texture("crate");
  section.texture->SetSurfaceInfo(wood);
  EXPECT_EQ(section.GetSurfaceInfo(), wood.GetRef());
  // A material without a surface of its own does not hide the texture's surface.
  section.material = new TexMaterial("steel");
  EXPECT_EQ(section.GetSurfaceInfo(), wood.GetRef());
  section.material->SetSurfaceInfo(metal);
  EXPECT_EQ(section.GetSurfaceInfo(), metal.GetRef());

  ShapeSection other = section;
  EXPECT_TRUE(other.SameProperties(section));
  other.special = 0x10;
  EXPECT_FALSE(other.SameProperties(section));
  section.ResetTextureProperties();
  EXPECT_TRUE(section.texture.IsNull());
  EXPECT_TRUE(section.material.NotNull());
  EXPECT_EQ(section.areaOverTex[1], -1000.0f);
}

TEST(FaceTest, FaceAreaOfTheLevelWeighsItsSections) {
  Ref<Shape> level = MakeLevel({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}, {0, 0, 2}},
                               {{0, 1, 2}, {0, 3, 4}, {0, 1, 2}});
  // A triangle takes 8 bytes of face data, so each section covers one. The first counts its area
  // 0.5 once, the second its area 2 twice because of its flag, and the third adds nothing because
  // of its own: 4.5.
  ShapeSection once, twice, hidden;
  once.beg = 0;
  once.end = 8;
  twice.beg = 8;
  twice.end = 16;
  twice.special = 0x1000;
  hidden.beg = 16;
  hidden.end = 24;
  hidden.special = 0x10000000;
  level->Sections().Add(once);
  level->Sections().Add(twice);
  level->Sections().Add(hidden);
  level->RecalculateFaceArea();
  EXPECT_FLOAT_EQ(level->FaceArea(), 0.5f + 2 * 2.0f);
}

}  // namespace
