#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/text_bank_d3d9.hpp"
#include "render/textures/procedural_sources.hpp"
#include "engdd9_fixture.hpp"
#include "model/materials/tex_material.hpp"

namespace engdd9_testing {
namespace {

class MaterialDrawTest : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    ASSERT_TRUE(Start());
    engine_->Context(-1).open = 1;
  }
  void Prepare(TexMaterial* material, uint32_t flags = 0, const MaterialRef* given = nullptr) {
    MaterialRef ref = given ? *given : MaterialRef();
    ref.material = material;
    engine_->PrepareSection(-1, nullptr, ref, flags, SectionColors(), 0, nullptr);
  }
  // VS register r of the main context's shadow.
  std::vector<float> VS(int r) const {
    const float* v = engine_->Context(-1).vsConstF[r];
    return {v[0], v[1], v[2], v[3]};
  }
  // The device calls since `from` that start with `name`.
  std::vector<std::string> Calls(size_t from, const std::string& name) const { return Trace(from, {name}); }
};

TEST_F(MaterialDrawTest, AnisotropyFollowsTheSettingFilterAndShader) {
  struct Case {
    int setting, pixelShader;
    bool road;
    int filter, level;
  };
  const Case cases[] = {
      {4, PSNormal, false, TFAnizotropic16, 16}, {4, PSNormal, false, TFAnizotropic8, 8},
      {4, PSNormal, false, TFAnizotropic, 2},    {4, PSNormal, false, TFTrilinear, 1},
      {3, PSNormal, false, TFAnizotropic16, 8},  {3, PSTerrain1 + 4, false, TFAnizotropic16, 16},
      {3, PSRoad, false, TFAnizotropic16, 16},   {3, PSNormal, true, TFAnizotropic4, 4},
      {3, PSNormal, false, TFAnizotropic2, 1},   {3, PSNormal, false, TFAnizotropic4, 2},
      {0, PSNormal, false, TFAnizotropic16, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.setting << " " << k.pixelShader << " " << k.filter);
    engine_->SetAnisotropy(k.setting);
    ASSERT_EQ(engine_->GetAnisotropy(), k.setting);
    EXPECT_EQ(engine_->AnisotropyLevel(k.pixelShader, k.road, k.filter), k.level);
  }
  const int defaults[][2] = {{4, 4}, {3, 2}, {2, 1}, {0, 1}};
  for (const auto& d : defaults) {
    engine_->SetAnisotropy(d[0]);
    EXPECT_EQ(engine_->DefaultAnisotropyLevel(), d[1]) << d[0];
  }
}

// Stage matrices come from the material's generations with the vertex buffer's UV decode
// applied first; the second UV set marks the stage for the shaders.
TEST_F(MaterialDrawTest, TexGenStagesDecodeThenTransform) {
  DrawContext& c = engine_->Context(-1);
  c.uvDecode[0][0] = c.uvDecode[0][1] = 0.5f;
  c.uvDecode[0][2] = c.uvDecode[0][3] = 0.25f;
  Ref<TexMaterial> m = new TexMaterial("$gen");
  m->SetNTexGens(2);
  Matrix3 scale = M3Identity;
  scale.Set(0, 0, 2.0f);
  m->TexGenRef(0).uvTransform = Matrix4P(scale, VZero);
  m->TexGenRef(1).uvSource = UVTex1;
  m->TexGenRef(1).uvTransform = Matrix4P(M3Identity, Vector3(0.0f, 3.0f, 0.0f));
  Prepare(m);
  EXPECT_EQ(VS(8), (std::vector<float>{1, 0, 0, 0.5f}));
  EXPECT_EQ(VS(9), (std::vector<float>{0, 0.5f, 0, 0.25f}));
  EXPECT_EQ(VS(11), (std::vector<float>{0, 1, 0, 3}));  // the second set's decode is the identity
  EXPECT_EQ(c.texGenCount, 2);
  EXPECT_EQ(c.texGenSkipUV, 0);
  // A changed matrix of the same material is picked up only after the key is invalidated.
  m->TexGenRef(1).uvTransform = Matrix4P(M3Identity, Vector3(0.0f, 7.0f, 0.0f));
  Prepare(m);
  EXPECT_EQ(VS(11)[3], 3.0f);
  engine_->InvalidateTexGen(-1);
  Prepare(m);
  EXPECT_EQ(VS(11)[3], 7.0f);
  // The landscape's call after it moved the shore material's matrix does the same.
  m->TexGenRef(1).uvTransform = Matrix4P(M3Identity, Vector3(0.0f, 9.0f, 0.0f));
  static_cast<Engine&>(*engine_).ResetContextBones(-1);
  Prepare(m);
  EXPECT_EQ(VS(11)[3], 9.0f);
  // The UV offset replaces stage 0's transform (and the decode still applies first).
  MaterialRef offset;
  offset.applyOffset = true;
  offset.offsetU = 0.5f;
  offset.offsetV = -1.0f;
  Prepare(m, 0, &offset);
  EXPECT_EQ(VS(8), (std::vector<float>{0.5f, 0, 0, 0.75f}));
  EXPECT_EQ(VS(9), (std::vector<float>{0, 0.5f, 0, -0.75f}));
}

TEST_F(MaterialDrawTest, UnsupportedStageZeroSourceKeepsItsMatrix) {
  Ref<TexMaterial> m = new TexMaterial("$water");
  m->TexGenRef(0).uvSource = UVTexWaterAnim;
  m->TexGenRef(0).uvTransform = Matrix4P(M3Identity, Vector3(3.0f, 0.0f, 0.0f));
  Prepare(m);
  EXPECT_TRUE(messages_.AnyContains("Unsupported UV source for stage 0"));
  EXPECT_EQ(VS(8), (std::vector<float>{1, 0, 0, 3}));
}

TEST_F(MaterialDrawTest, StageTexturesAreBoundAndUnboundWithTheirSamplers) {
  engine_->SetAnisotropy(4);
  // A 4 x 4 texture clamped in u, loaded through the engine's bank.
  struct ClampedSource : TextureSourceColor {
    ClampedSource() : TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, Color(1, 0, 0, 1), 0) {}
    int GetClamp() const override { return 1; }
  };
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_NE(bank, nullptr);
  Ref<::Texture> texture = bank->CreateTexture(new ClampedSource());
  ASSERT_NE(texture.GetRef(), nullptr);
  bank->UseMipmap(texture, 0, 0, 100);
  engine_->Flush();  // the load parks a reference for the frame's end
  ASSERT_NE(static_cast<TextureD3D9*>(texture.GetRef())->GetDeviceTexture(), nullptr);
  Ref<TexMaterial> m = new TexMaterial("$stages");
  m->SetStageTexture(1, texture.GetRef());
  m->SetLastStage(1);
  m->StageRef(1).filter = TFPoint;
  size_t from = CallCount();
  Prepare(m, section_flags::kFilterLinear);
  const std::vector<std::string> bound = Calls(from, "SetTexture(1,");
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_NE(bound[0], "SetTexture(1, null)");
  const DrawContext& c = engine_->Context(-1);
  EXPECT_EQ(c.samplerStates[1][static_cast<int>(D3DSAMP_ADDRESSU)], D3DTADDRESS_CLAMP);
  EXPECT_EQ(c.samplerStates[1][static_cast<int>(D3DSAMP_ADDRESSV)], D3DTADDRESS_WRAP);
  EXPECT_EQ(c.samplerStates[1][static_cast<int>(D3DSAMP_MINFILTER)], D3DTEXF_POINT);
  // Stage 0 is limited to linear filtering by the section's flags.
  EXPECT_EQ(c.samplerStates[0][static_cast<int>(D3DSAMP_MINFILTER)], D3DTEXF_LINEAR);
  EXPECT_EQ(c.samplerStates[0][static_cast<int>(D3DSAMP_MIPFILTER)], D3DTEXF_POINT);
  // Without a material only the bound stage is unbound.
  from = CallCount();
  Prepare(nullptr, section_flags::kFilterPoint);
  EXPECT_EQ(Calls(from, "SetTexture"), (std::vector<std::string>{"SetTexture(1, null)"}));
  EXPECT_EQ(c.samplerStates[0][static_cast<int>(D3DSAMP_MINFILTER)], D3DTEXF_ANISOTROPIC);
}

// Under thermal imaging stage 14 takes the material's thermal texture; a material without one
// reads one of the bank's two default thermal textures (the second for variant 1), never an
// empty stage.
TEST_F(MaterialDrawTest, ThermalStageFallsBackOnTheBanksDefaultThermalTextures) {
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_NE(bank, nullptr);
  bank->CreateDefaultTextures();  // made at the first frame's start
  TextureD3D9* defaults[2] = {bank->DefaultTexture(6), bank->DefaultTexture(7)};
  for (TextureD3D9* t : defaults) {
    ASSERT_NE(t, nullptr);
    bank->UseMipmap(t, 0, 0, 100);
  }
  engine_->Flush();
  ASSERT_NE(defaults[0]->GetDeviceTexture(), nullptr);
  ASSERT_NE(defaults[1]->GetDeviceTexture(), nullptr);
  DrawContext& c = engine_->Context(-1);
  c.shadowReceiveMode = 5;
  Ref<TexMaterial> m = new TexMaterial("$cold");
  Prepare(m);
  EXPECT_EQ(c.textures[14].Get(), defaults[0]->GetDeviceTexture());
  Ref<TexMaterial> second = new TexMaterial("$cold2");
  MaterialRef variant;
  variant.variant = 1;
  Prepare(second, 0, &variant);
  EXPECT_EQ(c.textures[14].Get(), defaults[1]->GetDeviceTexture());
}

TEST_F(MaterialDrawTest, DrawConstantsGuardEmptyRangesAndMarkSecondUVSets) {
  DrawContext& c = engine_->Context(-1);
  Ref<TexMaterial> m = new TexMaterial("$draw");
  m->SetNTexGens(2);
  m->TexGenRef(1).uvSource = UVTex1;
  Prepare(m);
  c.fogStart = c.fogEnd = 500.0f;
  c.fadeStart = c.fadeEnd = 80.0f;
  c.vertexShaderId = VSNormalMapThrough;
  c.foliageMin = c.foliageMax = Vector3(1, 2, 3);
  engine_->SetDrawConstants(-1, 0, 0);
  EXPECT_EQ(VS(31)[2], 500.0f);
  EXPECT_EQ(VS(31)[3], 1.0f);
  EXPECT_EQ(VS(34), (std::vector<float>{0, c.fogDistance, 80.0f, 1.0f}));
  EXPECT_EQ(VS(40), (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(VS(43), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(VS(44), (std::vector<float>{1e9f, 1e9f, 1e9f, 1e9f}));
  c.fogStart = 0.0f;
  c.fogEnd = 1000.0f;
  engine_->SetDrawConstants(-1, 0, 0);
  EXPECT_FLOAT_EQ(VS(31)[3], 0.001f);
}

TEST_F(MaterialDrawTest, SkinningUploadsUpToTheBoneLimitAtOnce) {
  EXPECT_EQ(engine_->GetMaxBones(), 56);
  std::vector<Matrix4P> bones(57, Matrix4P(M3Identity, VZero));
  for (int i = 0; i < 57; ++i) bones[static_cast<size_t>(i)].SetPosition(Vector3(static_cast<float>(i), 0, 0));
  DrawContext& c = engine_->Context(-1);
  size_t from = CallCount();
  engine_->SetSkinning(-1, 4, bones.data(), 56);
  EXPECT_EQ(c.bonesSkipped, 1);
  EXPECT_EQ(c.boneMatrices.Size(), 0);
  std::vector<std::string> calls = Calls(from, "SetVertexShaderConstantF");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF(46, 168, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1,", 0), 0u);
  engine_->SetSkinning(-1, 4, bones.data(), 57);
  EXPECT_EQ(c.bonesSkipped, 0);
  EXPECT_EQ(c.boneMatrices.Size(), 57);
  // Each run then uploads its own range: bones 50..56 at c46, c32 = 50 / 255.
  c.vertexShaderId = VSBasic;
  from = CallCount();
  engine_->SetDrawConstants(-1, 50, 7);
  calls = Calls(from, "SetVertexShaderConstantF(46,");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF(46, 21, [1, 0, 0, 50,", 0), 0u);
  EXPECT_FLOAT_EQ(VS(32)[0], 50.0f / 255.0f);
  engine_->SetSkinning(-1, 0, nullptr, 0);
  EXPECT_EQ(c.bonesSkipped, 1);
  EXPECT_EQ(c.skinned, 0);
}

// The render front's object colour call reaches c25 and c38 of the context it names.
TEST_F(MaterialDrawTest, ObjectColourThroughTheEngineInterface) {
  Engine& engine = *engine_;
  engine.SetDrawModulation(0, Color(1.0f, 0.5f, 0.25f, 0.75f), 0.5f, true);
  EXPECT_EQ(engine.GetDrawModulationColor(0).g, 0.5f);
  EXPECT_EQ(engine.GetDrawModulationFactor(0), 0.5f);
  EXPECT_EQ(engine.GetDrawModulationFactor(-1), 1.0f);
  const DrawContext& job = engine_->Context(0);
  EXPECT_EQ(job.vsConstF[25][3], 0.75f);
  EXPECT_EQ(job.vsConstF[38][2], 0.5f);
  EXPECT_FALSE(job.commandBuffer.Empty());
}

TEST_F(MaterialDrawTest, SceneColourIsScaledAndLimited) {
  size_t from = CallCount();
  engine_->SetSceneColors(Color(3.0f, 1.0f, 0.5f, 4.0f), Color(1, 1, 1, 1));
  EXPECT_EQ(Calls(from, "SetPixelShaderConstantF(12,"),
            (std::vector<std::string>{"SetPixelShaderConstantF(12, 1, [1, 0.5, 0.25, 1])"}));
  // In high-level recording the colour is recorded and set by the replay.
  engine_->SetRecordingMode(2);
  engine_->SetSceneColors(Color(1.0f, 1.0f, 1.0f, 1.0f), Color(1, 1, 1, 1));
  engine_->SetRecordingMode(0);
  from = CallCount();
  EXPECT_TRUE(Calls(from, "SetPixelShaderConstantF(12,").empty());
  engine_->ReplayCommands(engine_->Context(-1).commandBuffer, nullptr, -1);
  EXPECT_EQ(Calls(from, "SetPixelShaderConstantF(12,"),
            (std::vector<std::string>{"SetPixelShaderConstantF(12, 1, [0.5, 0.5, 0.5, 0.5])"}));
}

TEST_F(MaterialDrawTest, TerrainGridCellsAndParameters) {
  std::vector<float> heights(25);
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(i);
  size_t from = CallCount();
  engine_->SetTerrainHeightGrid(-1, heights.data(), 5, 5, 50.0f);
  std::vector<std::string> calls = Calls(from, "SetVertexShaderConstantF");
  ASSERT_EQ(calls.size(), 2u);
  // Cell (row 1, column 2): heights 7, 8, 12, 13.
  EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF(47, 16, [0, 1, 5, 6, 1, 2, 6, 7, 2, 3, 7, 8, 3, 4, 8, 9, 5, 6, "
                           "10, 11, 6, 7, 11, 12, 7, 8, 12, 13,",
                           0),
            0u);
  EXPECT_EQ(calls[1], "SetVertexShaderConstantF(46, 1, [0.019998, 4, 1, 2.0001])");
  // More cells than the block holds: the block is filled, the rest reported.
  std::vector<float> big(14 * 14, 1.0f);
  from = CallCount();
  engine_->SetTerrainHeightGrid(-1, big.data(), 14, 14, 10.0f);
  calls = Calls(from, "SetVertexShaderConstantF(47,");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF(47, 143,", 0), 0u);
  EXPECT_TRUE(messages_.AnyContains("Terrain height grid 14 x 14 has more than 143 cells"));
}

}  // namespace
}  // namespace engdd9_testing
