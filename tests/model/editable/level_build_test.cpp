// Level building after reading: proxies from "proxy:" triangles, shadow-buffer levels keeping
// only see-through textures, two-sided foliage faces merged, and the model's choice of the
// level that casts its shadow.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "config/tree/param_entry.hpp"
#include "model/lod_shape.hpp"
#include "render_base/texture_bank.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using test_support::RecordingFrameFunctions;

// A level of three vertices and `faces` copies of the triangle 0, 1, 2, each with a property
// record, and a selection of that name holding all of it.
Ref<Shape> TriangleLevel(const std::array<Vector3, 3>& corners, const char* selection, int faces = 1) {
  // Every face lists the same three vertices, so extra faces add no geometry; they only raise the
  // face count of the level and of the selection. A null selection name leaves the level without
  // any named selection.
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : corners) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  std::vector<int16_t> faceIndices;
  for (int f = 0; f < faces; f++) {
    level->Faces().Add({0, 1, 2});
    level->FacePropertiesList().Add(FaceProperties());
    faceIndices.push_back(static_cast<int16_t>(f));
  }
  const int16_t points[] = {0, 1, 2};
  if (selection) {
    level->AddNamedSel(NamedSelection(selection, IndexSelection(points, 3),
                                      IndexSelection(faceIndices.data(), static_cast<int>(faceIndices.size()))));
  }
  level->RecalculateBounds();
  return level;
}

// Puts the level in a new model as level 0. The name is set because the tests look for "m.t3d" in
// the reported messages, and the scan runs only once the level has been added. The tests go on
// using their own Ref to the level and call BuildLevel on it themselves.
Ref<LODShape> ModelWith(Shape* level, float resolution) {
  Ref<LODShape> model = new LODShape;
  model->SetName("m.t3d");
  model->AddShape(level, resolution);
  model->ScanSpecialLevels();
  return model;
}

TEST(LevelBuild, ProxyFrameComesFromTheTriangleInAnyCornerOrder) {
  // The right angle is at p[0], with a leg of length 1 along y and one of length 2 along z. The
  // expected frame has its position at that corner, its direction along the longer leg and its up
  // vector along the shorter one.
  const Vector3 p[3] = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 2)};
  // Starts in ascending order because next_permutation returns false after the last permutation:
  // from 0, 1, 2 the loop passes through all six corner orders, and each must give the same frame.
  std::array<int, 3> order = {0, 1, 2};
  do {
    Ref<Shape> level = TriangleLevel({p[order[0]], p[order[1]], p[order[2]]}, "proxy:data\\crate.01");
    Ref<LODShape> model = ModelWith(level, 1.0f);
    // The last argument agrees with editable::TreatmentOf for the resolution: 0 for 1.0 here, 1
    // for the 11000 of the shadow-buffer test below.
    level->BuildLevel(model, 0, 1.0f, nullptr, 55, 0);
    ASSERT_EQ(level->Proxies().Size(), 1);
    const ProxyObject& proxy = *level->Proxies()[0];
    EXPECT_STREQ(proxy.name.CStr(), "data\\crate");
    EXPECT_EQ(proxy.id, 1);
    EXPECT_EQ(proxy.selection, 0);
    EXPECT_EQ(proxy.section, 0);
    EXPECT_EQ(proxy.bone, -1);
    EXPECT_NEAR(proxy.transform.Position().SquareSize(), 0.0f, 1e-9f);
    EXPECT_NEAR(proxy.transform.Direction().z, 1.0f, 1e-6f);
    EXPECT_NEAR(proxy.transform.Up().y, 1.0f, 1e-6f);
    // The inverse is kept beside it.
    const Vector3 back = proxy.invTransform * (proxy.transform * Vector3(1, 2, 3));
    EXPECT_NEAR(back.x, 1.0f, 1e-5f);
    EXPECT_NEAR(back.z, 3.0f, 1e-5f);
    // The proxy's face is marked and never hidden.
    EXPECT_EQ(level->Sections()[0].special & 0x10000000u, 0x10000000u);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(LevelBuild, ProxyNamesAndBadDefinitions) {
  const std::array<Vector3, 3> tri = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 2)};
  {
    // No dot: id -1.
    Ref<Shape> level = TriangleLevel(tri, "proxy:flag");
    Ref<LODShape> model = ModelWith(level, 1.0f);
    level->BuildLevel(model, 0, 1.0f, nullptr, 55, 0);
    ASSERT_EQ(level->Proxies().Size(), 1);
    EXPECT_STREQ(level->Proxies()[0]->name.CStr(), "flag");
    EXPECT_EQ(level->Proxies()[0]->id, -1);
  }
  {
    // Two faces: reported (in both passes) and still a proxy, with no section.
    RecordingFrameFunctions log;
    // The text after the dot is read as a number, so ".2" and the ".01" of the test above are both
    // valid ids. The two faces lie on the same three points, so the point count is still right and
    // only the face count is wrong.
    Ref<Shape> level = TriangleLevel(tri, "proxy:two.2", 2);
    Ref<LODShape> model = ModelWith(level, 1.0f);
    level->BuildLevel(model, 0, 1.0f, nullptr, 55, 0);
    ASSERT_EQ(level->Proxies().Size(), 1);
    EXPECT_EQ(level->Proxies()[0]->section, -1);
    EXPECT_TRUE(log.AnyContains("m.t3d: Proxy object should be single face proxy:two.2"));
  }
  {
    // A point count other than three makes no proxy.
    RecordingFrameFunctions log;
    // Built without a selection so that the malformed one added below is the only candidate: it
    // holds the level's face but just two of its three points.
    Ref<Shape> level = TriangleLevel(tri, nullptr);
    const int16_t points[] = {0, 1};
    const int16_t faces[] = {0};
    level->AddNamedSel(NamedSelection("proxy:bad", IndexSelection(points, 2), IndexSelection(faces, 1)));
    Ref<LODShape> model = ModelWith(level, 1.0f);
    level->BuildLevel(model, 0, 1.0f, nullptr, 55, 0);
    EXPECT_EQ(level->Proxies().Size(), 0);
    EXPECT_TRUE(log.AnyContains("m.t3d:1: Bad proxy object definition proxy:bad"));
  }
}

TEST(LevelBuild, ShadowBufferLevelKeepsOnlySeeThroughTextures) {
  Ref<Texture> alpha = LoadTextureByName("levelbuild_alpha.paa");
  Ref<Texture> opaque = LoadTextureByName("levelbuild_opaque.paa");
  // The alpha flag is what sets the two textures apart for the level building; it is set before
  // BuildLevel, which has to see it.
  alpha->SetAlpha(true);
  Ref<Shape> level = TriangleLevel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)}, nullptr, 2);
  level->FacePropertiesList()[0].texture = alpha;
  // The two faces start with different flags so that each outcome shows: the see-through face must
  // trade 0x40 for 0x200, while the opaque one loses its texture but keeps 0x20.
  level->FacePropertiesList()[0].special = 0x40;
  level->FacePropertiesList()[1].texture = opaque;
  level->FacePropertiesList()[1].special = 0x20;
  Ref<LODShape> model = ModelWith(level, 11000.0f);
  level->BuildLevel(model, 0, 11000.0f, nullptr, 55, 1);
  bool sawAlpha = false, sawOpaque = false;
  // Sections are told apart by their texture, not their index, since building may reorder the
  // faces. The two booleans make sure that neither kind is missing, which the loop alone would not
  // notice.
  for (const ShapeSection& s : level->Sections()) {
    EXPECT_TRUE(s.material.IsNull());
    if (s.texture.GetRef() == alpha.GetRef()) {
      sawAlpha = true;
      EXPECT_EQ(s.special, 0x200u);
    } else {
      EXPECT_TRUE(s.texture.IsNull());
      EXPECT_EQ(s.special, 0x20u);
      sawOpaque = true;
    }
  }
  EXPECT_TRUE(sawAlpha);
  EXPECT_TRUE(sawOpaque);
  // Undoes the change to a texture that was fetched by name. The checks above are all EXPECT,
  // which do not leave the test when they fail, so this line is still reached.
  alpha->SetAlpha(false);
}

// A triangle facing up and its twin facing down with the corners reversed, both of a material.
Ref<Shape> TwinLevel(TexMaterial* material) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  const Vector3 p[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)};
  const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; i++) level->AddVertex(p[i], Vector3(0, 1, 0), 0, uv[i][0], uv[i][1]);
  // Runs backwards, so vertices 3, 4, 5 lie at p[2], p[1], p[0] with the texture coordinates of
  // their partners. Face 3, 4, 5 is therefore face 0, 1, 2 with its corners reversed, and only the
  // normals differ.
  for (int i = 2; i >= 0; i--) level->AddVertex(p[i], Vector3(0, -1, 0), 0, uv[i][0], uv[i][1]);
  level->Faces().Add({0, 1, 2});
  level->Faces().Add({3, 4, 5});
  for (int f = 0; f < 2; f++) {
    FaceProperties props;
    props.material = material;
    level->FacePropertiesList().Add(props);
  }
  return level;
}

TEST(LevelBuild, ReversedFoliageTwinBecomesOneTwoSidedFace) {
  Ref<TexMaterial> tree = new TexMaterial("levelbuild_tree");
  tree->SetVertexShaderID(VSTree);
  Ref<Shape> level = TwinLevel(tree);
  level->MergeTwoSidedFaces();
  ASSERT_EQ(level->NFaces(), 1);
  EXPECT_EQ(level->FacePropertiesList()[0].special & 0x1000u, 0x1000u);
  // The vertices of the removed twin must go as well: six before, three after.
  EXPECT_EQ(level->NVertices(), 3);
  // Without a foliage shader the pair stays.
  Ref<TexMaterial> plain = new TexMaterial("levelbuild_plain");
  Ref<Shape> other = TwinLevel(plain);
  other->MergeTwoSidedFaces();
  EXPECT_EQ(other->NFaces(), 2);
}

// ---------------------------------------------------------------------------------------------
// The shadow level

Ref<Shape> LevelOfFaces(int n) {
  // The triangles are identical and carry no property records: the shadow choice is tested on face
  // counts, resolutions and properties, without BuildLevel.
  Ref<Shape> level = new Shape;
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  for (int i = 0; i < n; i++) level->Faces().Add({0, 1, 2});
  return level;
}

// The table brackets the limits: 1100 faces are too many for the search to stop at the first
// level, yet 1050 or 1200 are accepted on the last visual level, while 2100 there gives no shadow
// level and a message.
TEST(LevelBuild, ShadowLevelChoice) {
  struct Level {
    int faces;
    float resolution;
    const char* property;
  };
  struct Case {
    const char* what;
    std::vector<Level> levels;
    int expected;  // -1: none (the level count)
    bool tooDetailed;
  } cases[] = {
      {"first fine enough", {{5000, 1.0f, nullptr}, {800, 2.0f, nullptr}}, 1, false},
      {"last visual before geometry", {{1100, 1.0f, nullptr}, {1050, 2.0f, nullptr}, {10, 1e13f, nullptr}}, 1, false},
      {"all visual and detailed: the last", {{1100, 1.0f, nullptr}, {1200, 2.0f, nullptr}}, 1, false},
      {"too detailed", {{2100, 1.0f, nullptr}, {10, 1e13f, nullptr}}, -1, true},
      {"lodnoshadow moves on", {{100, 1.0f, "lodnoshadow"}, {100, 2.0f, nullptr}}, 1, false},
      {"lodnoshadow on the last visual", {{100, 1.0f, "lodnoshadow"}, {10, 1e13f, nullptr}}, -1, false},
  };
  for (const Case& c : cases) {
    // A new log for each case, so that the message of the "too detailed" case is not found again
    // in the cases after it.
    RecordingFrameFunctions log;
    Ref<LODShape> model = new LODShape;
    model->SetName("s.t3d");
    for (const Level& l : c.levels) {
      Ref<Shape> level = LevelOfFaces(l.faces);
      if (l.property) level->SetProperty(l.property, "1");
      model->AddShape(level, l.resolution);
    }
    model->ScanSpecialLevels();
    model->ChooseShadowLevel();
    // The -1 exists only in the table; a model without a shadow level returns its level count, one
    // past the last valid index.
    EXPECT_EQ(model->ShadowLevel(), c.expected < 0 ? model->NLevels() : c.expected) << c.what;
    EXPECT_EQ(log.AnyContains("Too detailed shadow lod in s.t3d"), c.tooDetailed) << c.what;
  }
}

TEST(LevelBuild, LevelsNoOneDrawsAreDropped) {
  Ref<LODShape> model = new LODShape;
  Ref<Shape> notl = LevelOfFaces(5);
  notl->SetProperty("notl", "1");
  model->AddShape(LevelOfFaces(5), 1.0f);
  model->AddShape(notl, 2.0f);
  // 20500 is dropped and 20999 stays, though all levels have five faces, so the resolution alone
  // decides between them. The remaining levels close up, which is why 20999 is then found at index
  // 1.
  model->AddShape(LevelOfFaces(5), 20500.0f);
  model->AddShape(LevelOfFaces(5), 20999.0f);
  model->ScanSpecialLevels();
  model->ChooseShadowLevel();
  ASSERT_EQ(model->NLevels(), 2);
  EXPECT_EQ(model->Resolution(0), 1.0f);
  EXPECT_EQ(model->Resolution(1), 20999.0f);
}

}  // namespace
