// The constants of the special shaders on the recording device: the vertex-shader dispatch,
// the water setup with its parameters and extra block, the calm-water tables, and the pixel
// constants of the tree and terrain-layer shaders.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/math/time_values.hpp"
#include "engdd9_fixture.hpp"
#include "model/materials/material_enums.hpp"
#include "model/materials/tex_material.hpp"
#include "register_near.hpp"
#include "render_base/texture.hpp"

namespace engdd9_special_constants_testing {

using engdd9_testing::EngineDD9Test;
using register_testing::WrittenRegisters;

class SpecialConstants : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    ASSERT_TRUE(Start());
    previousNow_ = now;
    now = Time(2000);  // T = 2 s
    engine_->Context(-1).open = 1;
  }
  void TearDown() override {
    now = previousNow_;
    EngineDD9Test::TearDown();
  }
  std::map<int, Vector4> VertexRegisters(size_t from) const {
    return WrittenRegisters(Trace(from), "SetVertexShaderConstantF");
  }
  std::map<int, Vector4> PixelRegisters(size_t from) const {
    return WrittenRegisters(Trace(from), "SetPixelShaderConstantF");
  }
  Time previousNow_;
};

TEST_F(SpecialConstants, DummyVertexShadersSetNothing) {
  engine_->Context(-1).vertexShaderId = VSDummy2;
  const size_t from = CallCount();
  engine_->SetupVertexShaderConstants(-1, 0, 0);
  EXPECT_TRUE(VertexRegisters(from).empty());
  EXPECT_TRUE(messages_.AnyContains("Error: unknown vertex shader ID"));
}

TEST_F(SpecialConstants, WaterTakesItsParametersExtraBlockAndTheClock) {
  DrawContext& c = engine_->Context(-1);
  c.vertexShaderId = VSWater;
  c.fogStart = 10.0f;
  c.fogEnd = 10.0f;  // an empty fog range
  const float extra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  engine_->SetExtraVertexConstants(-1, extra, 1, 2);
  engine_->SetWaterParameters(1.0f, 6.0f, 2.0f, 10.0f, 2.0f, 3, 99.0f, 4.0f);
  const size_t from = CallCount();
  engine_->SetupVertexShaderConstants(-1, 0, 0);
  const auto vs = VertexRegisters(from);
  EXPECT_LOGGED_REGISTER(vs, 31, Vector4(0, 1, 10, 1));
  EXPECT_LOGGED_REGISTER(vs, 47, Vector4(0.25f, 3, 2, 1));
  EXPECT_LOGGED_REGISTER(vs, 48, Vector4(1.0f / 8, -3.0f / 8, 1.0f / 4, -0.5f));
  EXPECT_LOGGED_REGISTER(vs, 49, Vector4(1, -1.0f / 8, 11.0f / 8, 0.9f));
  EXPECT_LOGGED_REGISTER(vs, 50, Vector4(1, 2, 3, 4));
  EXPECT_LOGGED_REGISTER(vs, 51, Vector4(5, 6, 7, 8));
  for (int r : {24, 34, 43, 44, 45, 46}) EXPECT_TRUE(vs.count(r)) << r;
  ASSERT_TRUE(vs.count(172));
  EXPECT_FLOAT_EQ(vs.at(172).w, 2.0f);
}

TEST_F(SpecialConstants, CalmWaterUploadsItsTablesFromItsOwnContext) {
  DrawContext& c = engine_->Context(-1);
  c.vertexShaderId = VSCalmWater;
  c.lightDirection = Vector3(0, -1, 0);
  c.specularPower = 8;
  c.diffuse = Color(1, 1, 1, 0.5f);
  c.fogStart = 50;
  c.fogEnd = 250;
  size_t from = CallCount();
  engine_->SetupVertexShaderConstants(-1, 0, 0);
  const auto vs = VertexRegisters(from);
  EXPECT_TRUE(vs.count(7));
  for (int r = 172; r <= 199; r++) EXPECT_TRUE(vs.count(r)) << r;
  EXPECT_LOGGED_REGISTER(vs, 178, Vector4(0, -1, 0, 1));  // the object-space light direction
  // Calm water has no c31 of its own: its table carries the terms in that layout (specular
  // power, the material's alpha, the context's fog end and 1 / its fog range).
  EXPECT_FALSE(vs.count(24));
  EXPECT_FALSE(vs.count(31));
  EXPECT_LOGGED_REGISTER(vs, 188, Vector4(8, 0.5f, 250, 1.0f / 200));

  from = CallCount();
  engine_->SetupSpecialPixelConstants(-1, PSCalmWater, nullptr);
  const auto ps = PixelRegisters(from);
  for (int r = 27; r <= 38; r++) EXPECT_TRUE(ps.count(r)) << r;
  for (int r = 48; r <= 63; r++) EXPECT_TRUE(ps.count(r)) << r;
  // The pixel tables start with the vertex table's phases and sines.
  for (int r = 0; r < 6; r++) EXPECT_LOGGED_REGISTER(ps, 27 + r, vs.at(172 + r));
  // Sampler 7 reads sRGB with clamping; 10 and 11 point-sample the scene copies.
  const auto calls = Trace(from, {"SetSamplerState"});
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSamplerState(7, 1, 3)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSamplerState(10, 11, 0)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSamplerState(11, 7, 0)"), calls.end());
}

// Calm water replaces c7 with its own eye, which must be the one every other object draw
// gets: the camera in the object's space (here a pond placed at (100, 0, 50), the camera 10 m
// east of it and 5 m up).
TEST_F(SpecialConstants, CalmWaterEyeIsTheCameraInObjectSpace) {
  DrawContext& c = engine_->Context(-1);
  c.vertexShaderId = VSCalmWater;
  c.world.SetTranslation(Vector3(100, 0, 50));
  c.worldInverse.SetTranslation(Vector3(-100, 0, -50));
  c.objectPosition = Vector3(100, 0, 50);
  c.cameraPosition = Vector3(110, 5, 50);
  const size_t from = CallCount();
  engine_->SetupVertexShaderConstants(-1, 0, 0);
  const auto vs = VertexRegisters(from);
  EXPECT_LOGGED_REGISTER(vs, 7, Vector4(10, 5, 0, 1));
}

TEST_F(SpecialConstants, WaterShoreAndCalmWaterBindTheSceneCopyAndTheDepthTexture) {
  ASSERT_NE(engine_->SpareTexture(), nullptr);
  for (int ps : {PSWater, PSShore, PSShoreFoam, PSCalmWater}) {
    for (int stage : {10, 11}) engine_->SetTextureCached(-1, stage, nullptr, false);
    const size_t from = CallCount();
    engine_->SetupSpecialPixelConstants(-1, ps, nullptr);
    const DrawContext& c = engine_->Context(-1);
    EXPECT_EQ(c.textures[10].Get(), engine_->SpareTexture()) << ps;
    EXPECT_EQ(c.textures[11].Get(), engine_->SceneDepthTexture()) << ps;
    const auto bound = Trace(from, {"SetTexture(10, ", "SetTexture(11, "});
    ASSERT_FALSE(bound.empty()) << ps;
    EXPECT_NE(bound[0], "SetTexture(10, null)") << ps;
  }
}

TEST_F(SpecialConstants, TreeCoverageOutsideAlphaToCoverage) {
  ASSERT_FALSE(engine_->AlphaToCoverageActive());
  for (int ps : {PSTreeAToC, PSTreeAdv, PSTreeAdvSimpleAToC}) {
    engine_->Context(-1).psConstF[54][0] = -1.0f;  // forget the cached value
    const size_t from = CallCount();
    engine_->SetupSpecialPixelConstants(-1, ps, nullptr);
    const auto registers = PixelRegisters(from);
    EXPECT_LOGGED_REGISTER(registers, 54, Vector4(1, 1, 1, 0));
  }
}

class SizedTexture : public Texture {
public:
  SizedTexture(int w, int h) : Texture("layer") { SetLevel0Dimensions(w, h); }
};

TEST_F(SpecialConstants, TerrainLayerValuesOfTheOddStages) {
  Ref<TexMaterial> material = new TexMaterial("terrain");
  Ref<Texture> large = new SizedTexture(512, 512);
  Ref<Texture> small = new SizedTexture(4, 4);
  material->SetStageTexture(3, small);
  material->SetStageTexture(7, large);
  const size_t from = CallCount();
  engine_->SetTerrainLayerPixelConstants(-1, material, 0x5);
  const auto ps = PixelRegisters(from);
  EXPECT_LOGGED_REGISTER(ps, 19, Vector4(1, 1, 1, 1));
  EXPECT_LOGGED_REGISTER(ps, 20, Vector4(0, 0, 0, 0));
  EXPECT_LOGGED_REGISTER(ps, 21, Vector4(1, 1, 1, 1));
  // Stages 3, 5, 7, 9, 11, 13: 4 x 4 gives 2, 512 x 512 gives 9, the rest have no texture or lie
  // beyond the last stage.
  EXPECT_LOGGED_REGISTER(ps, 41, Vector4(2, 0, 9, 0));
  EXPECT_LOGGED_REGISTER(ps, 42, Vector4(0, 0, 0, 0));
}

// The landscape hands its fade range through the engine interface; the fade register carries
// (0, fog distance, fade end, 1 / fade length) from it, and an empty range a slope of 1.
TEST_F(SpecialConstants, FadeRegisterTakesTheRangeTheLandscapeSets) {
  DrawContext& c = engine_->Context(-1);
  c.vertexShaderId = VSTerrainGrass;
  Engine& engine = *engine_;
  struct Case {
    float start, end;
    Vector4 expected;
  };
  const Case cases[] = {{100, 300, Vector4(0, c.fogDistance, 300, 1.0f / 200)}, {250, 250, Vector4(0, c.fogDistance, 250, 1)}};
  for (const Case& k : cases) {
    engine.SetFadeDistances(-1, k.start, k.end);
    const size_t from = CallCount();
    engine_->SetupVertexShaderConstants(-1, 0, 0);
    const auto vs = VertexRegisters(from);
    EXPECT_LOGGED_REGISTER(vs, 34, k.expected);
  }
}

}  // namespace engdd9_special_constants_testing
