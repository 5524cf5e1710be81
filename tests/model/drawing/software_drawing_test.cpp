// The software path of level drawing: culling, clipping and splitting on the terrain, each
// section submitted with its own face range.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/drawing/software_drawing.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture_bank.hpp"
#include "tests/model/model_fixture.hpp"

namespace {

using model_test::EngineScope;
using Log = std::vector<std::string>;

class FlatTerrain : public TerrainHeights {
public:
  float SurfaceY(float x, float z) const override { return 0.0f; }
  float SurfaceYAtLevel(float x, float z, int k) const override { return 0.0f; }
  float GridSize() const override { return 1.0f; }
};

// One section per face, textures "s0.paa", "s1.paa", ...
void AddSectionPerFace(Shape& level, uint32_t flags = 0) {
  int i = 0;
  for (int o = 0; o < level.GetFaces()->Bytes(); o = level.GetFaces()->Next(o), i++) {
    ShapeSection s;
    s.texture = LoadTextureByName(("s" + std::to_string(i) + ".paa").c_str());
    s.special = flags;
    s.beg = o;
    s.end = level.GetFaces()->Next(o);
    level.Sections().Add(s);
  }
}

class SoftwareDrawing : public ::testing::Test {
protected:
  SoftwareDrawing() : scope_(&engine_) { camera_.SetTransform(M4Identity); }

  Log Draw(Shape& level, uint32_t flags = 0) {
    engine_.ClearCalls();
    LevelDrawArgs args;
    args.camera = &camera_;
    args.terrain = &terrain_;
    args.specialFlags = flags;
    level.DrawSoftware(args);
    return engine_.ModelCalls();
  }

  EngineRecording engine_;
  EngineScope scope_;
  Camera camera_;
  FlatTerrain terrain_;
};

TEST_F(SoftwareDrawing, LevelInsideTheViewIsDrawnFromItsOwnFaces) {
  Ref<Shape> level = model_test::MakeLevel({{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}}, {{0, 1, 2}, {0, 2, 3}});
  AddSectionPerFace(*level);
  EXPECT_EQ(Draw(*level), (Log{
                              "drawFlags -1 0",
                              "sectionParam -1 0",
                              "beginTable -1 vertices=4",
                              "texture -1 s0.paa mat=- flags=0",
                              "faces -1 [0,8) count=1",
                              "texture -1 s1.paa mat=- flags=0",
                              "faces -1 [8,16) count=1",
                              "endTable -1",
                              "sectionParam -1 0",
                          }));
}

// The table the engine receives is lit by the main light and projected onto the screen: on an
// 800 x 600 screen a vertex at (-1, -1, 10) lands 40 pixels left of and 30 below the centre.
TEST(SoftwareDrawingTable, VerticesAreLitAndProjected) {
  class Capture : public EngineRecording {
  public:
    bool BeginVertexTable(int context, const TLVertexTable& table) override {
      colour = table.Vertex(0).color;
      screen = table.NProjected() > 0 ? Vector3(table.ScreenAt(0).x, table.ScreenAt(0).y, table.ScreenAt(0).z) : Vector3(-1, -1, -1);
      uv = Vector3(table.Vertex(2).t[0], table.Vertex(2).t[1], 0);
      return EngineRecording::BeginVertexTable(context, table);
    }
    PackedColor colour;
    Vector3 screen, uv;
  };
  Capture engine;
  EngineScope scope(&engine);
  Camera camera;
  camera.SetTransform(M4Identity);
  camera.SetPerspective(0.5f, 100.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
  camera.UpdateProjection();
  Ref<Shape> level = model_test::MakeLevel({{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}}, {{0, 1, 2}});
  AddSectionPerFace(*level);
  struct Case {
    Vector3 direction;
    int alpha;  // of the vertex colour (normals point up), which is normalised to full red
  };
  // Ambient 0.2 red; diffuse 0.6 red, whole from above and nothing from below.
  for (const Case& c : {Case{Vector3(0, -1, 0), 204}, Case{Vector3(0, 1, 0), 51}, Case{Vector3(1, -1, 0), 159}}) {
    LevelDrawArgs args;
    args.camera = &camera;
    args.lightAmbient = Color(0.2f, 0, 0, 1);
    args.lightDiffuse = Color(0.6f, 0, 0, 1);
    args.lightDirection = c.direction;
    level->DrawSoftware(args);
    EXPECT_EQ(engine.colour.R8(), 255) << c.direction.x << c.direction.y;
    EXPECT_NEAR(engine.colour.A8(), c.alpha, 1) << c.direction.x << c.direction.y;
  }
  EXPECT_NEAR(engine.screen.x, 360.0f, 1e-3f);
  EXPECT_NEAR(engine.screen.y, 330.0f, 1e-3f);
  const Matrix4P& screen = camera.ScreenProjection();
  EXPECT_NEAR(engine.screen.z, screen.Orientation().Get(2, 2) + screen.Position().z / 10.0f, 1e-6f);
  EXPECT_NEAR(engine.uv.x, level->U(2), 1e-6f);
  EXPECT_NEAR(engine.uv.y, level->V(2), 1e-6f);
}

TEST_F(SoftwareDrawing, LevelOutsideOnePlaneDrawsNothing) {
  // Behind the near plane, though inside the sides.
  Ref<Shape> level = model_test::MakeLevel({{-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.2f}}, {{0, 1, 2}});
  AddSectionPerFace(*level);
  EXPECT_TRUE(Draw(*level).empty());
}

TEST_F(SoftwareDrawing, CrossingLevelIsClippedAndCulledPerSection) {
  // Face 0 is hidden but still clipped; face 1 crosses the left side (z < -x); face 2 faces
  // away from the eye.
  Ref<Shape> level = model_test::MakeLevel(
      {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-30, -1, 10}, {1, 1, 12}},
      {{0, 2, 1}, {3, 2, 1}, {0, 1, 2}});
  AddSectionPerFace(*level);
  level->Sections()[0].special = 0x400000;
  const Log calls = Draw(*level);
  ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
  // The clipped triangle became a quad with two new vertices.
  EXPECT_EQ(calls[2], "beginTable -1 vertices=7");
  // The hidden face stays in the list ahead of the visible one: [0,8) is its range.
  EXPECT_EQ(calls[3], "texture -1 s1.paa mat=- flags=0");
  EXPECT_EQ(calls[4], "faces -1 [8,18) count=1");
  // The face turned away from the eye is culled, and its section, left empty, is not drawn.
  EXPECT_EQ(calls[5], "endTable -1");
}

// Clipping keeps faces of any size, and never adds vertices past the 16-bit indices of faces.
TEST(ClipFacesToFrustum, LargeFacesAndFullTables) {
  Camera camera;
  camera.SetTransform(M4Identity);
  auto single = [](FaceData& faces, const std::vector<int>& vertices) {
    faces.Add(vertices.data(), static_cast<int>(vertices.size()));
    AutoArray<ShapeSection> sections;
    ShapeSection s;
    s.end = faces.Bytes();
    sections.Add(s);
    return sections;
  };
  {
    TLVertexTable table;
    std::vector<int> ring;
    for (int i = 0; i < 300; i++) {
      const float a = i * 6.2831853f / 300;
      table.Add(Vector3(std::cos(a), std::sin(a), 10), 0);
      ring.push_back(i);
    }
    FaceData faces;
    const AutoArray<ShapeSection> sections = single(faces, ring);
    SectionedFaces out;
    ClipFacesToFrustum(faces, sections, table, camera, 0, false, out);
    ASSERT_EQ(out.faces->FaceCount(), 1);
    EXPECT_EQ(out.faces->VertexCount(0), 300);
  }
  {
    // A triangle across the left side, its vertices the last of a table near the index limit.
    TLVertexTable table;
    for (int i = 0; i < 0x10000 - 3; i++) table.Add(Vector3(0, 0, 10), 0);
    const int first = table.NVertices();
    for (const Vector3& p : {Vector3(-30, -1, 10), Vector3(1, 1, 10), Vector3(1, -1, 10)}) {
      table.Add(p, CameraClipCodes(p, camera));
    }
    FaceData faces;
    const AutoArray<ShapeSection> sections = single(faces, {first, first + 1, first + 2});
    SectionedFaces out;
    ClipFacesToFrustum(faces, sections, table, camera, 0x3F, false, out);
    EXPECT_LE(table.NVertices(), 0x10000);
    for (int o = 0; o < out.faces->Bytes(); o = out.faces->Next(o)) {
      for (int k = 0; k < out.faces->VertexCount(o); k++) EXPECT_GE(out.faces->Vertex(o, k), first);
    }
  }
}

TEST_F(SoftwareDrawing, SectionOnTheSurfaceIsCutAlongTerrainCells) {
  // A camera 5 m above the ground looking down; a quad over two terrain cells.
  Matrix4P view;
  view.SetDirectionAndUp(Vector3(0, -1, 0), Vector3(0, 0, 1));
  view.SetPosition(Vector3(1, 5, 0.5f));
  camera_.SetTransform(view);
  Ref<Shape> level =
      model_test::MakeLevel({{0.2f, 0, 0.2f}, {1.8f, 0, 0.2f}, {1.8f, 0, 0.8f}, {0.2f, 0, 0.8f}}, {{0, 1, 2, 3}});
  AddSectionPerFace(*level, 0x2);
  const Log calls = Draw(*level, 0x2);
  ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], "drawFlags -1 2");
  EXPECT_EQ(calls[1], "sectionParam -1 16");
  // Two cells, each cut by its diagonal.
  EXPECT_NE(calls[4].find("count=4"), std::string::npos) << calls[4];
}

TEST(SurfaceSplit, PiecesLieOnTheTerrainAtTheOffset) {
  Camera camera;
  camera.SetTransform(M4Identity);
  FlatTerrain terrain;
  // Camera space is world space here; a face 1 m below the eye at z 2..3.
  FaceData faces;
  faces.Add({0, 1, 2, 3});
  AutoArray<ShapeSection> sections;
  ShapeSection s;
  s.special = 0x2;
  s.end = faces.Bytes();
  sections.Add(s);
  TLVertexTable table;
  for (const Vector3& p : {Vector3(0.2f, 0, 2.2f), Vector3(0.8f, 0, 2.2f), Vector3(0.8f, 0, 2.8f),
                           Vector3(0.2f, 0, 2.8f)}) {
    table.Add(p, 0x100);
  }
  SectionedFaces out;
  SplitFacesOnSurface(faces, sections, table, camera, terrain, 0.25f, out);
  EXPECT_EQ(out.faces->FaceCount(), 2);
  for (int o = 0; o < out.faces->Bytes(); o = out.faces->Next(o)) {
    for (int k = 0; k < out.faces->VertexCount(o); k++) {
      EXPECT_FLOAT_EQ(table.Pos(out.faces->Vertex(o, k)).y, 0.25f);
    }
  }
}

// A face too large to cut along the cells (more cells than a face is cut into, or more clip
// vertices than 16-bit indices reach) is drawn whole; every index stays valid.
TEST(SurfaceSplit, FacesTooLargeToCutAreDrawnWhole) {
  Camera camera;
  camera.SetTransform(M4Identity);
  FlatTerrain terrain;
  for (float size : {150.0f, 400.0f, std::numeric_limits<float>::infinity()}) {
    FaceData faces;
    faces.Add({0, 1, 2, 3});
    AutoArray<ShapeSection> sections;
    ShapeSection s;
    s.special = 0x2;
    s.end = faces.Bytes();
    sections.Add(s);
    TLVertexTable table;
    for (const Vector3& p : {Vector3(-size, -1, 2), Vector3(size, -1, 2), Vector3(size, -1, 2 + size),
                             Vector3(-size, -1, 2 + size)}) {
      table.Add(p, 0x100);
    }
    SectionedFaces out;
    SplitFacesOnSurface(faces, sections, table, camera, terrain, 0.25f, out);
    EXPECT_LE(out.faces->FaceCount(), 1) << size;
    EXPECT_LE(table.NVertices(), 0x10000) << size;
    for (int o = 0; o < out.faces->Bytes(); o = out.faces->Next(o)) {
      for (int k = 0; k < out.faces->VertexCount(o); k++) ASSERT_LT(out.faces->Vertex(o, k), table.NVertices());
    }
  }
}

// Before a section is drawn its texture is handed to the bank: the finest level with flag
// 0x800000, else whatever is loaded, at priority 100.
TEST(PrepareSectionTexture, HandsTheTextureToTheBankThenSetsIt) {
  class Recorded : public Texture {
  public:
    Recorded() : Texture("r.paa") {}
    void UseMipmap(int finest, int coarsest, int priority) override {
      uses.push_back(std::to_string(finest) + " " + std::to_string(coarsest) + " " + std::to_string(priority));
    }
    std::vector<std::string> uses;
  };
  EngineRecording engine;
  model_test::EngineScope scope(&engine);
  Ref<Recorded> texture = new Recorded;
  PrepareSectionTexture(-1, texture, nullptr, 0x800000);
  PrepareSectionTexture(-1, texture, nullptr, 0);
  EXPECT_EQ(texture->uses, (std::vector<std::string>{"0 0 100", "2147483647 2147483647 100"}));
  EXPECT_EQ(engine.ModelCalls(), (Log{"texture -1 r.paa mat=- flags=800000", "texture -1 r.paa mat=- flags=0"}));
}

}  // namespace
