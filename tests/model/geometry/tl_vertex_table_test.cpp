// The software lighting of a level's vertices and the table's storage.

#include "model/geometry/tl_vertex_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/matrix4p.hpp"
#include "model/materials/tex_material.hpp"
#include "tests/model/model_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Full fog is 255; the squared distance picks the value.
int FogOf51(float) {
  return 51;
}
int FullFog(float) {
  return 255;
}

uint32_t Packed(float r, float g, float b, float a) {
  return PackedColor(Color(r, g, b, a)).Value();
}

TEST(TLVertexTableLight, VerticesAreLitFoggedAndNormalised) {
  // Normals point up; the light comes from above, so the diffuse term is whole.
  Ref<Shape> level = model_test::MakeLevel({{-1, 0, 10}, {1, 0, 10}, {5, 0, 20}}, {{0, 1, 2}});
  TLLightingScene scene;
  scene.ambient = Color(0.15f, 0.25f, 0.35f, 1.0f);
  scene.diffuse = Color(0.5f, 0.5f, 0.5f, 1.0f);
  scene.toLight = Vector3(0.0f, 1.0f, 0.0f);
  struct Case {
    const char* what;
    uint32_t drawFlags;
    int (*fog)(float);
    uint32_t color;
    uint32_t specular;
  };
  // Colour (0.65, 0.75, 0.85): red, green and blue divided by the largest (0.85), which goes
  // to alpha (times the alpha before).
  const Case cases[] = {
      {"fog in the specular alpha", 0, FogOf51, Packed(0.65f / 0.85f, 0.75f / 0.85f, 1.0f, 0.85f), 0xCC000000u},
      {"no fog", 0, nullptr, Packed(0.65f / 0.85f, 0.75f / 0.85f, 1.0f, 0.85f), 0xFF000000u},
      {"fog in the colour alpha", 0x80000, FogOf51, Packed(0.65f / 0.85f, 0.75f / 0.85f, 1.0f, 0.68f), 0xFF000000u},
      {"alpha 0 keeps the colour", 0x80000, FullFog, Packed(0.65f, 0.75f, 0.85f, 0.0f), 0xFF000000u},
      {"lights off: black", 0x1, nullptr, Packed(0.0f, 0.0f, 0.0f, 1.0f), 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.fogTable = c.fog;
    TLVertexTable table;
    table.Init(nullptr, *level, M4Identity);
    table.Light(Color(1, 1, 1, 1), M4Identity, nullptr, *level, c.drawFlags, scene);
    for (int i = 0; i < table.NVertices(); i++) {
      EXPECT_EQ(table.Vertex(i).color.Value(), c.color) << i;
      EXPECT_EQ(table.Vertex(i).specular.Value(), c.specular) << i;
      // Both texture pairs take the first UV set.
      EXPECT_FLOAT_EQ(table.Vertex(i).t[0], level->U(i));
      EXPECT_FLOAT_EQ(table.Vertex(i).t[1], level->V(i));
      EXPECT_FLOAT_EQ(table.Vertex(i).t[2], level->U(i));
      EXPECT_FLOAT_EQ(table.Vertex(i).t[3], level->V(i));
    }
  }
  // The orientation passed takes the light into model space: turned upside down, the light
  // comes from below and only the ambient part is left (0.15, 0.25, 0.35 over 0.35).
  Matrix4P flip;
  flip.SetRotationX(3.14159265f);
  scene.fogTable = nullptr;
  TLVertexTable table;
  table.Init(nullptr, *level, M4Identity);
  table.Light(Color(1, 1, 1, 1), flip, nullptr, *level, 0, scene);
  EXPECT_EQ(table.Vertex(0).color.Value(), Packed(0.15f / 0.35f, 0.25f / 0.35f, 1.0f, 0.35f));
}

TEST(TLVertexTableLight, ShadowsAreRefusedAndMixedModesLitNormally) {
  Ref<Shape> level = model_test::MakeLevel({{0, 0, 10}}, {});
  level->SetHints(0, 0);
  TLLightingScene scene;
  {
    test_support::RecordingFrameFunctions record;
    TLVertexTable table;
    table.Init(nullptr, *level, M4Identity);
    table.Light(Color(1, 1, 1, 1), M4Identity, nullptr, *level, 0x40, scene);
    EXPECT_EQ(record.Logs(), std::vector<std::string>{"SW TL shadows no longer supported"});
    EXPECT_EQ(table.Vertex(0).color.Value(), PackedColor().Value());
  }
  test_support::RecordingFrameFunctions record;
  level->SetHints(0x80000, 0);
  TLVertexTable table;
  table.Init(nullptr, *level, M4Identity);
  table.Light(Color(1, 1, 1, 1), M4Identity, nullptr, *level, 0, scene);
  EXPECT_EQ(record.Logs(), std::vector<std::string>{"Mixed SW ligting - obsolete"});
  // Ambient white alone (no diffuse): normalised to white at full alpha.
  EXPECT_EQ(table.Vertex(0).color.Value(), 0xFFFFFFFFu);
}

TEST(TLVertexTableLight, LightPointsFadeWithDistance) {
  // Both hints in lighting mode 0x80000: small light sources.
  Ref<Shape> level = model_test::MakeLevel({{0, 0, 2}, {0, 0, 40}, {0, 0, 400}}, {});
  level->SetHints(0x80000, 0x80000);
  TLLightingScene scene;
  scene.lightPointColor = Color(0.5f, 0.25f, 0.0f, 1.0f);
  scene.ambient = Color(0.3f, 0.3f, 0.3f, 1.0f);
  scene.lightPointFactor = 1.0f;
  scene.screenSize = 640.0f;  // f * 640 * 0.0015625 = 1
  TLVertexTable table;
  table.Init(nullptr, *level, M4Identity);
  table.Light(Color(1, 1, 1, 1), M4Identity, nullptr, *level, 0, scene);
  // Near (s <= 9): 33.3, clamped to 1; at 40 m: 100 / 40 = 2.5, clamped; at 400 m: 0.25.
  EXPECT_EQ(table.Vertex(0).color.Value(), Packed(1.0f, 0.5f, 0.0f, 0.5f));
  EXPECT_EQ(table.Vertex(1).color.Value(), Packed(1.0f, 0.5f, 0.0f, 0.5f));
  EXPECT_EQ(table.Vertex(2).color.Value(), Packed(1.0f, 0.5f, 0.0f, 0.125f));
  EXPECT_EQ(table.Vertex(2).specular.Value(), 0xFF000000u);
  // Draw flag 0x40000000 adds half the ambient colour.
  table.Light(Color(1, 1, 1, 1), M4Identity, nullptr, *level, 0x40000000, scene);
  EXPECT_EQ(table.Vertex(2).color.Value(), Packed(1.0f, 0.4f / 0.65f, 0.15f / 0.65f, 0.25f * 0.65f));
}

TEST(TLVertexTableLight, SharedRecordsAndTheirSetUp) {
  EXPECT_EQ(DefaultMaterialLighting().emissive, Color(0, 0, 0, 1));
  EXPECT_EQ(DefaultMaterialLighting().ambient, Color(1, 1, 1, 1));
  EXPECT_EQ(DefaultMaterialLighting().diffuse, Color(1, 1, 1, 1));
  EXPECT_EQ(DefaultMaterialLighting2().diffuse, Color(1, 1, 1, 1));
  EXPECT_EQ(BrightMaterialLighting().emissive, Color(0.25f, 0.25f, 0.25f, 1));
  EXPECT_EQ(BrightMaterialLighting().ambient, Color(14, 14, 14, 1));
  EXPECT_EQ(BrightMaterialLighting().diffuse, Color(14, 14, 14, 1));
  MaterialLighting m;
  m.value = 7;
  m.specularPower = 9;
  InitMaterialLighting(m, Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(m.value, 0u);
  EXPECT_EQ(m.ambient, Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(m.specularPower, 9);
  InitMaterialLighting(m);
  EXPECT_EQ(m.specularPower, 0);
  EXPECT_EQ(m.specular, Color(0, 0, 0, 1));
}

// Up to 1,024 vertices the arrays use the shared static blocks while they are free; beyond
// that, or while another table holds them, the heap.
TEST(TLVertexTableStorage, SharedBlocksWhileFreeHeapOtherwise) {
  std::vector<model_test::V> points(1025, model_test::V{0, 0, 10});
  Ref<Shape> big = new Shape;
  for (const model_test::V& p : points) big->AddVertex(Vector3(p.x, p.y, p.z), Vector3(0, 1, 0), 0, 0, 0);
  Ref<Shape> usual = model_test::MakeLevel({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}, {{0, 1, 2}});
  {
    TLVertexTable table;
    table.Init(nullptr, *big, M4Identity);
    EXPECT_FALSE(table.UsesSharedStorage());
  }
  TLVertexTable first;
  first.Init(nullptr, *usual, M4Identity);
  EXPECT_TRUE(first.UsesSharedStorage());
  {
    TLVertexTable second;
    second.Init(nullptr, *usual, M4Identity);
    EXPECT_FALSE(second.UsesSharedStorage());
  }
  first.Clear();
  TLVertexTable third;
  third.Init(nullptr, *usual, M4Identity);
  EXPECT_TRUE(third.UsesSharedStorage());
}

}  // namespace
