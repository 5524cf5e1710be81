// Editable model files written by our own writer (write_editable.py, from the file layout):
// bare levels, "NLOD" and "MLOD" containers, the three level heads, tags, a second UV set and
// named selections of the wrong size load with the geometry the writer describes; repairs are
// reported within the five-message budget; bad files are refused with one empty level; the
// model-wide steps (shadow levels, occlusion, proxies) follow from the levels.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "model/editable/editable_level.hpp"
#include "model/lod_shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/texture_bank.hpp"
#include "model/skeleton.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(EDITABLE_FIXTURES_DIR) + "/" + name);
}

struct Loaded {
  Ref<LODShape> model = new LODShape;
  bool ok = false;
};

Loaded LoadBytes(const std::string& bytes, bool mirror = false, const char* name = "test.t3d") {
  Loaded l;
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  l.ok = l.model->Load(in, name, mirror);
  return l;
}

int CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// The stored corners of a face as point indices.
std::vector<int> FacePoints(Shape& level, int face) {
  AutoArray<int> offsets;
  level.FaceOffsets(offsets);
  std::vector<int> points;
  const FaceData& faces = *level.GetFaces();
  for (int k = 0; k < faces.VertexCount(offsets[face]); k++) {
    points.push_back(static_cast<int>(std::lround(level.Pos(faces.Vertex(offsets[face], k)).x * 10 +
                                                  level.Pos(faces.Vertex(offsets[face], k)).z)));
  }
  return points;
}

int FaceVertex(Shape& level, int face, int corner) {
  AutoArray<int> offsets;
  level.FaceOffsets(offsets);
  return level.GetFaces()->Vertex(offsets[face], corner);
}

// ---------------------------------------------------------------------------------------------
// Level formats

TEST(EditableModel, BareLevelReadsAsOneLevelWithItsTags) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("bare_quad.t3d"));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(CountContaining(log.Reports(), "Warning: preNLOD format in object test.t3d"), 1);
  EXPECT_EQ(CountContaining(log.Logs(), "Very old object loaded."), 1);
  ASSERT_EQ(l.model->NLevels(), 1);
  EXPECT_EQ(l.model->Resolution(0), 1.0f);
  Shape& level = *l.model->GetLevelLocked(0);
  ASSERT_EQ(level.NFaces(), 2);
  // Points 0-3 on faces, point 0 twice (two second-UV pairs), point 4 alone: six vertices.
  ASSERT_EQ(level.NVertices(), 6);
  // Section building orders the faces by their textures: find the quad and the triangle.
  const int quad = level.GetFaces()->VertexCount(0) == 4 ? 0 : 1;
  const int triangle = 1 - quad;
  // The winding is turned: the quad a, b, c, d is stored b, a, d, c, the triangle b, a, c
  // (points named by 10 x + z of their position).
  EXPECT_EQ(FacePoints(level, quad), (std::vector<int>{10, 0, 1, 11}));
  EXPECT_EQ(FacePoints(level, triangle), (std::vector<int>{10, 0, 11}));
  // Second UV set in the file's corner order; point 0's corners keep their own pairs.
  ASSERT_EQ(level.NUVSets(), 2);
  EXPECT_NEAR(level.U(FaceVertex(level, quad, 1), 1), 0.5f, 1e-4f);
  EXPECT_NEAR(level.U(FaceVertex(level, triangle, 1), 1), 0.9f, 1e-4f);
  EXPECT_NEAR(level.V(FaceVertex(level, quad, 0), 1), 0.5f, 1e-4f);
  EXPECT_NEAR(level.U(FaceVertex(level, quad, 2), 1), 0.5f, 1e-4f);
  EXPECT_NE(FaceVertex(level, quad, 1), FaceVertex(level, triangle, 1));
  // The lone point: its own vertex with its user value; sorted last.
  EXPECT_EQ(level.Clip(5), 0x3Fu | (5u << 20));
  EXPECT_EQ(level.Pos(5).x, 5.0f);
  // Selections: weights from the bytes, the wrong-sized one and "-" names left out, the
  // old-form tag read; the duplicated vertex of point 0 stays in "door".
  EXPECT_EQ(CountContaining(log.Reports(), "Invalid named selection bad"), 1);
  EXPECT_EQ(level.FindNamedSel("-hidden"), -1);
  const int door = level.FindNamedSel("door");
  ASSERT_GE(door, 0);
  const NamedSelection& d = level.NamedSel(door);
  ASSERT_EQ(d.Points().Size(), 3);
  EXPECT_EQ(d.Points().Weight(0), 1);
  EXPECT_EQ(d.Points().Weight(1), 1);
  EXPECT_EQ(d.Points().Weight(2), 255);
  ASSERT_EQ(d.Faces().Size(), 1);
  EXPECT_EQ(d.Faces()[0], quad);
  const int old = level.FindNamedSel("oldsel");
  ASSERT_GE(old, 0);
  EXPECT_EQ(level.NamedSel(old).Points().Size(), 2);
  ASSERT_EQ(level.NamedSel(old).Faces().Size(), 1);
  EXPECT_EQ(level.NamedSel(old).Faces()[0], triangle);
  // Properties and what the model takes from them.
  EXPECT_STREQ(level.GetProperty("map").CStr(), "house");
  EXPECT_EQ(l.model->MapType(), 4);
  EXPECT_STREQ(level.GetProperty("__ambient").CStr(), "ff808080");
  EXPECT_STREQ(level.GetProperty("__diffuse").CStr(), "11223344");
  EXPECT_STREQ(level.GetProperty("__emissive").CStr(), "ffffffff");
  EXPECT_EQ(CountContaining(log.Reports(), "Warning: Unsupported UVSet 2"), 1);
}

// A corner whose second-UV pair differs from its vertex's reuses another vertex of the same
// place, first UVs and pair whose normal lies within 0.01, as the level's own merge does.
TEST(EditableModel, SecondUVCornersReuseAVertexWithANormalWithinTheTolerance) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("uv2_near_normals.t3d"));
  ASSERT_TRUE(l.ok);
  Shape& level = *l.model->GetLevelLocked(0);
  ASSERT_EQ(level.NUVSets(), 2);
  // Five points, five vertices: no vertex was added for the corner of face A at point 0.
  EXPECT_EQ(level.NVertices(), 5);
  int withPairA = 0;
  std::string pairs;
  for (int v = 0; v < level.NVertices(); v++) {
    withPairA += std::fabs(level.U(v, 1) - 0.1f) < 1e-3f ? 1 : 0;
    pairs += std::to_string(level.U(v, 1)) + "," + std::to_string(level.V(v, 1)) + " ";
  }
  EXPECT_EQ(withPairA, 1) << pairs;
}

TEST(EditableModel, FaceFlagsComeFromTextureNames) {
  // The level as the reader leaves it (section building later drops 0x20000 without 0x100).
  RecordingFrameFunctions log;
  const std::string bytes = Fixture("bare_quad.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<Shape> level = new Shape;
  AutoArray<float> masses;
  EXPECT_EQ(level->LoadEditable(in, false, 0, 0, masses, nullptr, 0), 1.0f);
  ASSERT_EQ(level->FacePropertiesList().Size(), 2);
  // A ".taa" texture is alpha-tested, a "_co" one is not.
  EXPECT_STREQ(level->FacePropertiesList()[0].texture->GetName().CStr(), "data\\rock.taa");
  EXPECT_EQ(level->FacePropertiesList()[0].special & 0x20000u, 0x20000u);
  EXPECT_EQ(level->FacePropertiesList()[1].special & 0x20000u, 0u);
  EXPECT_EQ(level->Textures().Size(), 2);
}

TEST(EditableModel, OldestHeadReadsPointsWithoutFlags) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("st3d.t3d"));
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.model->NLevels(), 1);
  EXPECT_EQ(l.model->Resolution(0), 2.0f);
  Shape& level = *l.model->GetLevelLocked(0);
  ASSERT_EQ(level.NVertices(), 3);
  ASSERT_EQ(level.NFaces(), 1);
  for (int v = 0; v < 3; v++) EXPECT_EQ(level.Clip(v), 0x3Fu);
  EXPECT_EQ(CountContaining(log.Reports(), "preNLOD"), 0);
}

TEST(EditableModel, LongerHeadIsSkippedAndFaceLightingMeetsPointUserValues) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("st3x_head32.t3d"));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.model->Resolution(0), 3.0f);
  Shape& level = *l.model->GetLevelLocked(0);
  ASSERT_EQ(level.NFaces(), 2);
  EXPECT_EQ(CountContaining(log.Reports(), "Point 3: Invalid point flags 400."), 1);
  EXPECT_EQ(CountContaining(log.Reports(), "Old style material flags used - 220 (with texture a.pac)"), 1);
  // Face 0 (lighting 200) over points of user value 200: 220; face 1 keeps the points' 200.
  for (int k = 0; k < 3; k++) EXPECT_EQ(level.Clip(FaceVertex(level, 0, k)), 0x13Fu | (220u << 20)) << k;
  EXPECT_EQ(level.Clip(FaceVertex(level, 1, 1)), 0x13Fu | (200u << 20));
  EXPECT_EQ(level.Clip(FaceVertex(level, 1, 0)), 0x3Fu);
  // Sorted by user value: the invalid-flag point (0) first, then 200, then 220.
  EXPECT_EQ(level.Clip(0), 0x3Fu);
  EXPECT_EQ(level.Clip(level.NVertices() - 1), 0x13Fu | (220u << 20));
}

TEST(EditableModel, MirrorTurnsPointsNormalsAndKeyframes) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("keyframes.t3d"), true);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.model->Remarks() & LODShape::kRemarkMirrored, LODShape::kRemarkMirrored);
  Shape& level = *l.model->GetLevelLocked(0);
  ASSERT_EQ(level.NVertices(), 3);
  EXPECT_EQ(level.Pos(0).x, -1.0f);
  EXPECT_EQ(level.Pos(0).y, 2.0f);
  EXPECT_EQ(level.Pos(0).z, -3.0f);
  EXPECT_NEAR(level.Norm(0).x, -0.6f, 0.01f);
  EXPECT_NEAR(level.Norm(0).z, -0.8f, 0.01f);
  ASSERT_EQ(level.Keyframes().Size(), 1);
  EXPECT_EQ(level.Keyframes()[0].time, 0.5f);
  EXPECT_EQ(level.Keyframes()[0].points[0].x, -2.0f);
  EXPECT_EQ(level.Keyframes()[0].points[0].z, -3.0f);
  EXPECT_EQ(CountContaining(log.Reports(), "Key frame animation, no 'keyframe' property"), 1);
}

TEST(EditableModel, TreatmentFollowsTheResolution) {
  struct Case {
    float resolution;
    int treatment;
  } cases[] = {{1.0f, 0},     {900.0f, 0},    {1e13f, 3},  {1e15f, 3},  {4e15f, 3},     {1.3e16f, 3},
               {10000.0f, 2}, {10500.0f, 2},  {1.8e16f, 2}, {11000.0f, 1}, {11999.0f, 1}, {20000.0f, 0},
               {2.1e16f, 0}};
  for (const Case& c : cases) EXPECT_EQ(editable::TreatmentOf(c.resolution), c.treatment) << c.resolution;
}

// ---------------------------------------------------------------------------------------------
// A model of several levels

TEST(EditableModel, VersionedModelBuildsSpecialLevelsShadowsAndProxies) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("mlod_model.t3d"), false, "house.t3d");
  ASSERT_TRUE(l.ok);
  LODShape& m = *l.model;
  // The shadow volume's copy becomes a shadow-buffer level (no "sbsource").
  ASSERT_EQ(m.NLevels(), 4);
  EXPECT_EQ(m.Resolution(1), 1e13f);
  EXPECT_EQ(m.Resolution(2), 10000.0f);
  EXPECT_EQ(m.Resolution(3), 11000.0f);
  EXPECT_EQ(m.FindGeometryLevel(), 1);
  EXPECT_EQ(m.FirstShadowVolume(), 2);
  EXPECT_EQ(m.FirstShadowBuffer(), 3);
  EXPECT_EQ(m.ShadowBufferSource(), 1);
  // The geometry level was read again with normals up and texture coordinates zero.
  Shape& geometry = *m.GetLevelLocked(1);
  for (int v = 0; v < geometry.NVertices(); v++) {
    EXPECT_NEAR(geometry.Norm(v).y, 1.0f, 0.01f) << v;
    EXPECT_EQ(geometry.U(v), 0.0f) << v;
  }
  // "#Mass#" counts in a versioned file.
  EXPECT_FLOAT_EQ(m.GetMass(), 80.0f);
  // Properties of the geometry level.
  EXPECT_FALSE(m.CanBeOccluded());
  EXPECT_STREQ(m.GetClassName().CStr(), "house");
  EXPECT_STREQ(m.GetDestructionType().CStr(), "tree");
  EXPECT_FALSE(m.AutoCenter());
  // The proxy of the visual level: name and id from the selection, the frame from its triangle.
  Shape& visual = *m.GetLevelLocked(0);
  ASSERT_EQ(visual.Proxies().Size(), 1);
  const ProxyObject& proxy = *visual.Proxies()[0];
  EXPECT_STREQ(proxy.name.CStr(), "data\\ammo");
  EXPECT_EQ(proxy.id, 1);
  EXPECT_EQ(proxy.selection, visual.FindNamedSel("proxy:data\\ammo.01"));
  EXPECT_GE(proxy.section, 0);
  EXPECT_NEAR(proxy.transform.Position().SquareSize(), 0.0f, 1e-6f);
  EXPECT_NEAR(proxy.transform.Direction().z, 1.0f, 1e-5f);
  EXPECT_NEAR(proxy.transform.Up().y, 1.0f, 1e-5f);
  // The shadow comes from the visual level (12 + 1 faces).
  EXPECT_EQ(m.ShadowLevel(), 0);
}

// Every vertex follows the skeleton bone of its selection: b0 left of x 1.5, b1 right of it.
void ExpectSkinnedByPosition(Shape& level) {
  const VertexTableData& d = *level.GetData();
  ASSERT_EQ(d.boneWeights.Size(), level.NVertices());
  ASSERT_TRUE(level.HasBoneMap());
  for (int v = 0; v < level.NVertices(); v++) {
    ASSERT_EQ(d.boneWeights[v].count, 1) << v;
    EXPECT_EQ(d.boneWeights[v].entries[0].weight, 255) << v;
    EXPECT_EQ(level.GetSkeletonIndex(d.boneWeights[v].entries[0].bone), level.Pos(v).x < 1.5f ? 0 : 1) << v;
  }
}

TEST(EditableModel, GivenSkeletonSkinsTheLevels) {
  RecordingFrameFunctions log;
  Ref<Skeleton> skeleton = new Skeleton("given");
  skeleton->AddBone("b0");
  skeleton->AddBone("b1", 0);
  const std::string bytes = Fixture("skinned.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "skinned.t3d", false, LODShape::DefaultLoadParams(), skeleton));
  EXPECT_EQ(model->GetSkeleton(), skeleton.GetRef());
  EXPECT_EQ(model->ModelKind(), 2);
  EXPECT_EQ(model->FindBone("B1"), 1);
  ExpectSkinnedByPosition(*model->GetLevelLocked(0));
}

TEST(EditableModel, ConfiguredSkeletonAndValuesComeFromTheModelsOwnFile) {
  RecordingFrameFunctions log;
  test_support::TempDir dir;
  dir.WriteFile("tank.cfg",
                "class CfgSkeletons { class tankSkel { isDiscrete = 0; skeletonInherit = \"\";"
                " skeletonBones[] = {\"b0\", \"\", \"b1\", \"b0\"}; }; };\n"
                "class CfgModels { class tank { skeletonName = \"tankSkel\"; htMin = 60; tBody = 2.5; }; };\n");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string bytes = Fixture("skinned.t3d");
  Loaded l = LoadBytes(bytes, false, "tank.t3d");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(l.ok);
  ASSERT_NE(l.model->GetSkeleton(), nullptr);
  EXPECT_STREQ(l.model->SkeletonName().CStr(), "tankSkel");
  EXPECT_EQ(l.model->GetSkeleton()->NBones(), 2);
  EXPECT_EQ(l.model->ModelKind(), 2);
  EXPECT_EQ(l.model->GetConfigValues().htMin, 60.0f);
  EXPECT_EQ(l.model->GetConfigValues().tBody, 2.5f);
  ExpectSkinnedByPosition(*l.model->GetLevelLocked(0));
}

TEST(EditableModel, OcclusionFlagsFollowSizeFacesAndProperties) {
  struct Case {
    const char* file;
    bool canOcclude, canBeOccluded;
  } cases[] = {
      // Opaque, radius above 5, a view geometry (the geometry's) with faces and a top edge;
      // 12 visual faces.
      {"big_box.t3d", true, true},
      {"big_box_no_occlusion.t3d", false, false},
      // Radius below 2: occludes nothing; still 12 faces to be occluded by others.
      {"small_box.t3d", false, true},
  };
  for (const Case& c : cases) {
    RecordingFrameFunctions log;
    Loaded l = LoadBytes(Fixture(c.file));
    ASSERT_TRUE(l.ok) << c.file;
    EXPECT_EQ(l.model->FindViewGeometryLevel(), 1) << c.file;
    EXPECT_EQ(l.model->CanOcclude(), c.canOcclude) << c.file;
    EXPECT_EQ(l.model->CanBeOccluded(), c.canBeOccluded) << c.file;
  }
}

// ---------------------------------------------------------------------------------------------
// Repairs and refusals

TEST(EditableModel, RepairsAreReportedWithinTheBudget) {
  RecordingFrameFunctions log;
  Loaded l = LoadBytes(Fixture("repairs.t3d"));
  ASSERT_TRUE(l.ok);
  const std::vector<std::string> reports = log.Reports();
  const int budgeted = CountContaining(reports, "Invalid point flags") + CountContaining(reports, "invalid normal") +
                       CountContaining(reports, "invalid uv");
  EXPECT_EQ(budgeted, 5);
  // Points, then the faces' UV values as they are read, then the normals as faces are built.
  EXPECT_EQ(CountContaining(reports, "Point 0: Invalid point flags 400."), 1);
  EXPECT_EQ(CountContaining(reports, "Face 7, point 0, face points 0,1,2 - invalid uv 1e+06,0"), 1);
  EXPECT_EQ(CountContaining(reports, "invalid normal 9,9,9"), 3);
  // Every repair is made, messages or not: no normal is left off the unit sphere.
  Shape& level = *l.model->GetLevelLocked(0);
  for (int v = 0; v < level.NVertices(); v++) EXPECT_LT(level.Norm(v).SquareSize(), 1.1f) << v;
  // Big UV values warn outside the budget; the level's warnings are summed up once.
  EXPECT_EQ(CountContaining(reports, "Warning: UV coordinate on point 0 is too big"), 1);
  EXPECT_EQ(CountContaining(reports, "Warnings in test.t3d:"), 1);
}

TEST(EditableModel, BadFilesAreRefusedWithOneEmptyLevel) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"mlod_v0200.t3d", "test.t3d: Unsupported version 2.00"},
      {"nlod_zero.t3d", "0 levels"},
      {"bad_corners.t3d", "Face 0 has 5 corners"},
      {"bad_point.t3d", "point 7 or normal 0 outside the 3 points"},
      {"bad_normal.t3d", "normal 3 outside the 3 points and 1 normals"},
  };
  for (const Case& c : cases) {
    RecordingFrameFunctions log;
    Loaded l = LoadBytes(Fixture(c.file));
    EXPECT_FALSE(l.ok) << c.file;
    ASSERT_EQ(l.model->NLevels(), 1) << c.file;
    EXPECT_EQ(l.model->Resolution(0), 0.0f) << c.file;
    EXPECT_EQ(l.model->GetLevelLocked(0)->NVertices(), 0) << c.file;
    EXPECT_TRUE(log.AnyContains(c.message)) << c.file;
  }
}

TEST(EditableModel, EveryTruncationLoadsOrFailsCleanly) {
  RecordingFrameFunctions log;
  for (const char* file : {"bare_quad.t3d", "mlod_model.t3d"}) {
    const std::string bytes = Fixture(file);
    for (size_t n = 0; n < bytes.size(); n++) {
      Loaded l = LoadBytes(bytes.substr(0, n));
      if (!l.ok) {
        ASSERT_EQ(l.model->NLevels(), 1) << file << " " << n;
        continue;
      }
      for (int i = 0; i < l.model->NLevels(); i++) {
        Shape* level = l.model->GetLevelLocked(i);
        ASSERT_NE(level, nullptr);
        for (int f = 0; f < level->NFaces(); f++) {
          for (int k = 0; k < 3; k++) ASSERT_LT(FaceVertex(*level, f, k), level->NVertices());
        }
      }
    }
  }
}

TEST(EditableModel, BinaryFormIsTriedFirst) {
  RecordingFrameFunctions log;
  // A binary model loads through the binary reader: no editable-form message.
  Loaded binary = LoadBytes(ReadFile(std::string(MODEL_FIXTURES_DIR) + "/v52.t3d"));
  EXPECT_TRUE(binary.ok);
  EXPECT_TRUE(binary.model->IsStreaming());
  // A binary head the binary reader refuses is not read as an editable file.
  std::string bad = "ODOL";
  bad += std::string("\x63\x00\x00\x00", 4);
  bad += std::string(64, '\0');
  Loaded refused = LoadBytes(bad);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(log.AnyContains("Bad version 99"));
  EXPECT_FALSE(log.AnyContains("preNLOD"));
  EXPECT_FALSE(log.AnyContains("Bad file format ("));
}

}  // namespace
