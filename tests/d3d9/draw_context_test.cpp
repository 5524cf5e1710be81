#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engdd9_fixture.hpp"
#include "model/materials/tex_material.hpp"

namespace engdd9_testing {
namespace {

using DrawContextTest = EngineDD9Test;

const std::vector<std::string> kStateCalls = {"SetRenderState", "SetSamplerState"};

// The single-pass shadow of a render state (-1: not yet set).
uint32_t Shadow(const DrawContext& c, RenderState state, int variant = 2) {
  const AutoArray<uint32_t>& states = c.renderStates[variant];
  return static_cast<int>(state) < states.Size() ? states[static_cast<int>(state)] : 0xFFFFFFFFu;
}

TEST_F(DrawContextTest, RedundantStateNeverReachesTheDevice) {
  ASSERT_TRUE(Start());
  const size_t from = CallCount();
  engine_->SetRenderStateCached(-1, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);  // the default state's value
  engine_->SetRenderStateCached(-1, D3DRS_ZFUNC, D3DCMP_ALWAYS);
  engine_->SetRenderStateCached(-1, D3DRS_ZFUNC, D3DCMP_ALWAYS);
  engine_->SetSamplerStateCached(-1, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  engine_->SetSamplerStateCached(-1, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  engine_->SetSamplerStateCached(-1, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(engine_->SetVertexShaderConstantsF(-1, 44, a, 2));
  EXPECT_FALSE(engine_->SetVertexShaderConstantsF(-1, 44, a, 2));
  // c46 and above have no shadow: always sent.
  EXPECT_TRUE(engine_->SetVertexShaderConstantsF(-1, 45, a, 2));
  EXPECT_TRUE(engine_->SetPixelShaderConstantsF(-1, 63, a, 1));
  EXPECT_FALSE(engine_->SetPixelShaderConstantsF(-1, 63, a, 1));
  const int32_t ints[4] = {1, 2, 3, 4};
  EXPECT_TRUE(engine_->SetPixelShaderConstantsI(-1, 2, ints, 1));
  EXPECT_FALSE(engine_->SetPixelShaderConstantsI(-1, 2, ints, 1));
  // Without the cache the value is sent again.
  engine_->SetRenderStateCached(-1, D3DRS_ZFUNC, D3DCMP_ALWAYS, false);
  EXPECT_EQ(Trace(from, {"SetRenderState", "SetSamplerState", "SetVertexShaderConstantF", "SetPixelShaderConstant"}),
            (std::vector<std::string>{"SetRenderState(23, 8)", "SetSamplerState(3, 1, 3)",
                                      "SetVertexShaderConstantF(44, 2, [1, 2, 3, 4, 5, 6, 7, 8])",
                                      "SetVertexShaderConstantF(45, 2, [1, 2, 3, 4, 5, 6, 7, 8])",
                                      "SetPixelShaderConstantF(63, 1, [1, 2, 3, 4])",
                                      "SetPixelShaderConstantI(2, 1, [1, 2, 3, 4])", "SetRenderState(23, 8)"}));
}

TEST_F(DrawContextTest, VariantMaskUpdatesEveryNamedShadow) {
  ASSERT_TRUE(Start());
  // Recorded for a replay per pass: a block's value is the state of the passes it names.
  DrawContext& job = engine_->Context(0);
  engine_->SetVariantRecording(true);
  ASSERT_TRUE(engine_->BeginPassVariant(0, pass_variants::kMaskPrePassed, pass_variants::kPrePass));
  engine_->SetRenderStateCached(0, D3DRS_ALPHAREF, 200);
  engine_->EndPassVariant(0);
  EXPECT_EQ(Shadow(job, D3DRS_ALPHAREF, 0), 200u);
  EXPECT_EQ(Shadow(job, D3DRS_ALPHAREF, 1), 200u);
  EXPECT_EQ(Shadow(job, D3DRS_ALPHAREF, 2), 0xFFFFFFFFu);  // the single pass was not touched
  // Outside a block the value is compared in all three: the single pass differs, so it is
  // recorded, once.
  int words = job.commandBuffer.WordCount();
  engine_->SetRenderStateCached(0, D3DRS_ALPHAREF, 200);
  EXPECT_EQ(job.commandBuffer.WordCount(), words + 3);
  words = job.commandBuffer.WordCount();
  engine_->SetRenderStateCached(0, D3DRS_ALPHAREF, 200);
  EXPECT_EQ(job.commandBuffer.WordCount(), words);
  engine_->SetVariantRecording(false);

  // Straight to the device there is one state: the block of the current pass sets it for all.
  DrawContext& c = engine_->Context(-1);
  ASSERT_TRUE(engine_->BeginPassVariant(-1, pass_variants::kMaskPrePassed, pass_variants::kPrePass));
  engine_->SetRenderStateCached(-1, D3DRS_ALPHAREF, 100);
  engine_->EndPassVariant(-1);
  for (int variant = 0; variant < 3; ++variant) EXPECT_EQ(Shadow(c, D3DRS_ALPHAREF, variant), 100u);
  const size_t from = CallCount();
  engine_->SetRenderStateCached(-1, D3DRS_ALPHAREF, 100);
  EXPECT_TRUE(Trace(from, kStateCalls).empty());
  // A block whose mask lacks the current variant is not emitted.
  EXPECT_FALSE(engine_->BeginPassVariant(-1, pass_variants::kMaskSingle, pass_variants::kColorPass));
  EXPECT_EQ(c.variantMask, -1);
}

TEST_F(DrawContextTest, ForgottenRenderStatesReachTheDeviceAgain) {
  ASSERT_TRUE(Start());
  engine_->SetRenderStateCached(-1, D3DRS_CULLMODE, D3DCULL_NONE);
  engine_->ForgetRenderStates();
  const size_t from = CallCount();
  engine_->SetRenderStateCached(-1, D3DRS_CULLMODE, D3DCULL_NONE);
  engine_->SetRenderStateCached(-1, D3DRS_CULLMODE, D3DCULL_NONE);
  EXPECT_EQ(Trace(from, kStateCalls), (std::vector<std::string>{"SetRenderState(22, 1)"}));
}

// A job's context records; a replay sends the recorded calls with their data, the large
// constant blocks included.
TEST_F(DrawContextTest, RecordingContextsRecordAndReplay) {
  ASSERT_TRUE(Start());
  ASSERT_GE(engine_->WorkerContextCount(), 1);
  DrawContext& job = engine_->Context(0);
  std::vector<float> big(4 * 30);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
  std::vector<float> huge(4 * 200, 0.5f);
  const size_t from = CallCount();
  engine_->SetRenderStateCached(0, D3DRS_ZWRITEENABLE, 0);
  engine_->SetRenderStateCached(0, D3DRS_ZWRITEENABLE, 0);
  engine_->SetSamplerStateCached(0, 2, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  EXPECT_TRUE(engine_->SetPixelShaderConstantsF(0, 20, big.data(), 30));
  EXPECT_TRUE(engine_->SetVertexShaderConstantsF(0, 46, huge.data(), 200));
  const int32_t b[2] = {1, 0};
  engine_->SetPixelShaderConstantsB(0, 0, b, 2);
  EXPECT_TRUE(Trace(from, {"Set"}).empty());
  EXPECT_FALSE(job.commandBuffer.Empty());

  engine_->ReplayCommands(job.commandBuffer, nullptr, -1);
  const std::vector<std::string> calls = Trace(from, {"Set"});
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "SetRenderState(14, 0)");
  EXPECT_EQ(calls[1], "SetSamplerState(2, 6, 1)");
  EXPECT_EQ(calls[2].rfind("SetPixelShaderConstantF(20, 30, [0, 1, 2,", 0), 0u);
  EXPECT_NE(calls[2].find(", 119])"), std::string::npos);
  EXPECT_EQ(calls[3].rfind("SetVertexShaderConstantF(46, 200, [0.5,", 0), 0u);
  EXPECT_EQ(calls[4], "SetPixelShaderConstantB(0, 2, [1, 0])");

  // The main context records while low-level recording is on.
  engine_->SetRecordingMode(1);
  const size_t recorded = CallCount();
  engine_->SetRenderStateCached(-1, D3DRS_ZWRITEENABLE, 0);
  EXPECT_TRUE(Trace(recorded, kStateCalls).empty());
  EXPECT_FALSE(engine_->Context(-1).commandBuffer.Empty());
  engine_->SetRecordingMode(0);
}

// Recorded blocks per pass: a replay for the colour pass (index 1) plays the blocks whose mask
// holds it and the unmasked tail; a mask with bit 2 matches every later pass.
TEST_F(DrawContextTest, VariantSegmentsReplayOnlyForTheirPasses) {
  ASSERT_TRUE(Start());
  engine_->SetVariantRecording(true);
  auto block = [&](int mask, uint32_t ref) {
    ASSERT_TRUE(engine_->BeginPassVariant(0, mask, 0));
    engine_->SetRenderStateCached(0, D3DRS_ALPHAREF, ref);
    engine_->EndPassVariant(0);
  };
  block(pass_variants::kMaskPrePassed, 10);
  block(pass_variants::kMaskSingle, 20);
  block(1, 30);
  engine_->SetRenderStateCached(0, D3DRS_STENCILREF, 5);
  engine_->SetVariantRecording(false);
  DrawContext& job = engine_->Context(0);
  auto replay = [&](int pass) {
    const size_t from = CallCount();
    engine_->ReplayCommands(job.commandBuffer, &job.segments, pass);
    return Trace(from, kStateCalls);
  };
  EXPECT_EQ(replay(1), (std::vector<std::string>{"SetRenderState(24, 10)", "SetRenderState(57, 5)"}));
  EXPECT_EQ(replay(0), (std::vector<std::string>{"SetRenderState(24, 10)", "SetRenderState(24, 30)",
                                                 "SetRenderState(57, 5)"}));
  EXPECT_EQ(replay(5), (std::vector<std::string>{"SetRenderState(24, 20)", "SetRenderState(57, 5)"}));
}

class SectionStateTest : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    ASSERT_TRUE(Start());
    engine_->Context(-1).open = 1;
    material_ = new TexMaterial("$plain");
  }
  void Prepare(uint32_t flags, TexMaterial* material = nullptr, uint32_t drawFlags = 0) {
    MaterialRef ref;
    ref.material = material;
    engine_->PrepareSection(-1, nullptr, ref, flags, SectionColors(), drawFlags, nullptr);
  }
  Ref<TexMaterial> material_;
};

// A frame of sections: the second section with the same flags and material sends no render or
// sampler state; a section with other flags sends only what differs.
TEST_F(SectionStateTest, RepeatedSectionSendsNoState) {
  size_t from = CallCount();
  Prepare(0, material_);
  EXPECT_FALSE(Trace(from, kStateCalls).empty());
  from = CallCount();
  Prepare(0, material_);
  EXPECT_TRUE(Trace(from, kStateCalls).empty());
  from = CallCount();
  Prepare(section_flags::kAlphaBlend, material_);
  const std::vector<std::string> blended = Trace(from, kStateCalls);
  EXPECT_EQ(blended, (std::vector<std::string>{"SetRenderState(27, 1)", "SetRenderState(15, 1)"}));
  // The screen-space shadow flag is part of the key: alpha tests stop and depth is compared
  // for equality against the pre-pass; the mask goes to stage 15, point-sampled.
  Prepare(section_flags::kAlphaTest, material_);
  engine_->SetScreenSpaceShadows(-1, true);
  from = CallCount();
  Prepare(section_flags::kAlphaTest, material_);
  engine_->SetScreenSpaceShadows(-1, false);
  EXPECT_EQ(Trace(from, kStateCalls),
            (std::vector<std::string>{"SetRenderState(23, 3)", "SetRenderState(14, 0)", "SetSamplerState(15, 6, 1)",
                                      "SetSamplerState(15, 5, 1)", "SetSamplerState(15, 7, 0)",
                                      "SetSamplerState(15, 11, 0)", "SetRenderState(15, 0)"}));
}

// A frame of mixed sections, each drawn twice in a row: the repeat sends no render or sampler
// state, and no state is ever sent with the value the device already holds.
TEST_F(SectionStateTest, FrameTraceHasNoRedundantStateCalls) {
  namespace f = section_flags;
  Ref<TexMaterial> tested = new TexMaterial("$tested");
  tested->SetRenderFlag(RFAlphaTest128, true);
  const uint32_t frame[] = {0, f::kAlphaBlend, 0, f::kAlphaTest, f::kNoDepthWrite | f::kAddBlend,
                            f::kShadowVolume | f::kShadowVolumeReversed, 0, f::kNoDepthTest | f::kClampU | f::kClampV,
                            f::kAlphaBlend | f::kBothFaces | f::kFilterPoint, 0};
  const size_t from = CallCount();
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  int stateCalls = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t flags : frame) {
      TexMaterial* m = pass ? tested.GetRef() : material_.GetRef();
      const size_t first = CallCount();
      Prepare(flags, m);
      stateCalls += static_cast<int>(Trace(first, kStateCalls).size());
      const size_t repeat = CallCount();
      Prepare(flags, m);
      EXPECT_TRUE(Trace(repeat, kStateCalls).empty()) << flags;
    }
  }
  engine_->FinishFrame(0.0f, false, RStringCT());
  EXPECT_GT(stateCalls, 10);
  std::map<std::string, std::string> held;
  for (const std::string& call : Trace(from, kStateCalls)) {
    const size_t cut = call.rfind(", ");
    const std::string key = call.substr(0, cut), value = call.substr(cut);
    EXPECT_NE(held[key], value) << call;
    held[key] = value;
  }
  EXPECT_FALSE(held.empty());
}

TEST_F(SectionStateTest, FlagsGiveDepthColourAndAlphaState) {
  namespace f = section_flags;
  struct Case {
    uint32_t flags;
    uint32_t colorWrite, zFunc, zWrite, alphaTest, alphaBlend, destBlend, stencilMode;  // destBlend 0: not read
  };
  const Case cases[] = {
      {0, 15, D3DCMP_LESSEQUAL, 1, 0, 0, 0, 2},
      {f::kAlphaBlend, 15, D3DCMP_LESSEQUAL, 1, 1, 1, D3DBLEND_INVSRCALPHA, 2},
      {f::kAlphaBlend | f::kAddBlend, 15, D3DCMP_LESSEQUAL, 1, 0, 1, D3DBLEND_ONE, 2},
      {f::kAlphaBlend | f::kBlendNoAlpha, 15, D3DCMP_LESSEQUAL, 1, 0, 1, D3DBLEND_ZERO, 2},
      {f::kAlphaTest, 15, D3DCMP_LESSEQUAL, 1, 1, 0, 0, 2},
      {f::kNoDepthWrite, 7, D3DCMP_LESSEQUAL, 0, 0, 0, 0, 1},
      {f::kNoDepthWrite | f::kNoColorWrite, 8, D3DCMP_LESSEQUAL, 0, 0, 0, 0, 1},
      {f::kNoAlphaWrite | f::kNoColorWrite, 0, D3DCMP_LESSEQUAL, 1, 0, 0, 0, 1},
      {f::kNoColorWrite, 8, D3DCMP_LESSEQUAL, 1, 0, 0, 0, 2},
      {f::kNoDepthTest, 15, D3DCMP_ALWAYS, 0, 0, 0, 0, 1},
  };
  const DrawContext& c = engine_->Context(-1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    Prepare(k.flags);
    EXPECT_EQ(Shadow(c, D3DRS_COLORWRITEENABLE), k.colorWrite);
    EXPECT_EQ(Shadow(c, D3DRS_ZFUNC), k.zFunc);
    EXPECT_EQ(Shadow(c, D3DRS_ZWRITEENABLE), k.zWrite);
    EXPECT_EQ(Shadow(c, D3DRS_ALPHATESTENABLE), k.alphaTest);
    EXPECT_EQ(Shadow(c, D3DRS_ALPHABLENDENABLE), k.alphaBlend);
    if (k.destBlend) {
      EXPECT_EQ(Shadow(c, D3DRS_DESTBLEND), k.destBlend);
    }
    EXPECT_EQ(c.stencilMode, static_cast<int32_t>(k.stencilMode));
  }
  // Alpha-tested sections: reference 128 and PS c56 = (0, 0, 0, 1), cleared by the next section.
  Prepare(f::kAlphaTest);
  EXPECT_EQ(Shadow(c, D3DRS_ALPHAREF), 128u);
  EXPECT_EQ(c.psConstF[56][3], 1.0f);
  EXPECT_EQ(c.psConstF[18][3], 0.5f);
  Prepare(0);
  EXPECT_EQ(c.psConstF[56][3], 0.0f);
  EXPECT_EQ(c.psConstF[18][3], 0.0f);
}

TEST_F(SectionStateTest, MaterialFlagsJoinTheSectionFlags) {
  const DrawContext& c = engine_->Context(-1);
  Ref<TexMaterial> tested = new TexMaterial("$tested");
  tested->SetRenderFlag(RFAlphaTest64, true);
  Prepare(section_flags::kAlphaBlend, tested);
  EXPECT_EQ(c.lastSectionFlags & (section_flags::kAlphaBlend | section_flags::kAlphaTest), section_flags::kAlphaTest);
  EXPECT_EQ(Shadow(c, D3DRS_ALPHABLENDENABLE), 0u);
  Ref<TexMaterial> noDepth = new TexMaterial("$noDepth");
  noDepth->SetRenderFlag(RFNoZWrite, true);
  noDepth->SetRenderFlag(RFAddBlend, true);
  Prepare(0, noDepth);
  EXPECT_EQ(c.lastSectionFlags, section_flags::kNoDepthWrite | section_flags::kAddBlend);
  EXPECT_EQ(Shadow(c, D3DRS_ZWRITEENABLE), 0u);
  // Bits outside the state mask do not pass.
  Prepare(0x4 | section_flags::kClampU);
  EXPECT_EQ(c.lastSectionFlags, 0u);
  EXPECT_EQ(c.samplerStates[0][static_cast<int>(D3DSAMP_ADDRESSU)], D3DTADDRESS_CLAMP);
}

TEST_F(SectionStateTest, ShadowVolumesWriteStencilOnly) {
  namespace f = section_flags;
  const DrawContext& c = engine_->Context(-1);
  Prepare(f::kShadowVolume | f::kShadowVolumeReversed);
  EXPECT_EQ(Shadow(c, D3DRS_COLORWRITEENABLE), 0u);
  EXPECT_EQ(Shadow(c, D3DRS_ZFUNC), static_cast<uint32_t>(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(Shadow(c, D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(c.stencilMode, 5);
  Prepare(f::kShadowVolume | f::kShadowVolumeReversed | f::kBothFaces);
  EXPECT_EQ(c.stencilMode, 4);
  EXPECT_FALSE(messages_.AnyContains("Projected shadows no longer supported"));
  Prepare(f::kShadowVolume);
  EXPECT_TRUE(messages_.AnyContains("Projected shadows no longer supported"));
  EXPECT_EQ(Shadow(c, D3DRS_COLORWRITEENABLE), 0u);
}

// The shadow-buffer pass draws its casters, shadow volumes included, with its own stencil mode
// (one-sided: front faces only), whatever the scene's last section left.
TEST_F(SectionStateTest, ShadowBufferPassSetsItsStencilMode) {
  namespace f = section_flags;
  const DrawContext& c = engine_->Context(-1);
  Prepare(f::kBothFaces);
  ASSERT_EQ(c.stencilMode, 2);
  ASSERT_EQ(Shadow(c, D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_NONE));
  engine_->SetRenderMode(1);
  for (uint32_t flags : {f::kBothFaces, f::kNoDepthWrite, f::kShadowVolume | f::kShadowVolumeReversed}) {
    SCOPED_TRACE(flags);
    Prepare(flags);
    EXPECT_EQ(c.stencilMode, 6);
    EXPECT_FALSE(c.stencilBackFaces);
    EXPECT_EQ(Shadow(c, D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(Shadow(c, D3DRS_STENCILPASS), static_cast<uint32_t>(D3DSTENCILOP_REPLACE));
  }
  engine_->SetRenderMode(0);
  Prepare(0);
  EXPECT_EQ(c.stencilMode, 2);
}

// Drawn straight to the device, the passes share one state: what a block set in one pass is
// what the next pass finds, so its own block must change it.
TEST_F(SectionStateTest, ABlockSentToTheDeviceHoldsForTheNextPass) {
  engine_->SetRenderMode(0);
  Prepare(section_flags::kAlphaBlend);  // the single pass blends
  engine_->SetRenderMode(3);
  const size_t from = CallCount();
  Prepare(section_flags::kAlphaBlend);  // the colour pass after a pre-pass does not
  engine_->SetRenderMode(0);
  const std::vector<std::string> calls = Trace(from, kStateCalls);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(27, 0)"), calls.end());
}

// The pre-passed frame: a recording of both passes holds both blocks; without recording only
// the current pass's block is emitted.
TEST_F(SectionStateTest, PrePassedFrameRecordsBothVariants) {
  namespace f = section_flags;
  DrawContext& c = engine_->Context(-1);
  engine_->SetRenderMode(3);
  Prepare(f::kNoDepthWrite);
  // Straight to the device the colour pass's value is the one state.
  EXPECT_EQ(Shadow(c, D3DRS_COLORWRITEENABLE, 1), 0u);
  EXPECT_EQ(Shadow(c, D3DRS_COLORWRITEENABLE, 2), 0u);
  engine_->SetVariantRecording(true);
  engine_->SetRecordingMode(1);
  Prepare(f::kAlphaBlend);
  engine_->SetRecordingMode(0);
  engine_->SetVariantRecording(false);
  engine_->SetRenderMode(0);
  EXPECT_EQ(Shadow(c, D3DRS_ALPHAREF, 1), 255u);
  EXPECT_EQ(Shadow(c, D3DRS_ALPHAREF, 2), 1u);
  EXPECT_FALSE(c.segments.Empty());
}

TEST_F(SectionStateTest, MainLightFollowsTheDrawFlags) {
  const DrawContext& c = engine_->Context(-1);
  Ref<TexMaterial> none = new TexMaterial("$none");
  none->SetMainLight(MLNone);
  Prepare(0, none, 0);
  EXPECT_EQ(c.mainLight, MLSun);
  Prepare(0, none, 1);
  EXPECT_EQ(c.mainLight, MLNone);
  Prepare(0, nullptr, 0x80000000u);
  EXPECT_EQ(c.mainLight, MLNone);
  Ref<TexMaterial> sky = new TexMaterial("$sky");
  sky->SetMainLight(MLSky);
  Prepare(0, sky, 1);
  EXPECT_EQ(c.mainLight, MLSky);
  Ref<TexMaterial> wrong = new TexMaterial("$wrong");
  wrong->SetVertexShaderID(static_cast<VertexShaderID>(40));
  Prepare(0, wrong);
  EXPECT_TRUE(messages_.AnyContains("Error: Vertex shader ID out of limits"));
  EXPECT_EQ(c.vertexShaderId, 40);
}

// Colours reach the main light multiplied by the engine's colour multiplier, which the world
// sets through the engine interface at the engine's HDR factor for its 3-D passes.
TEST_F(SectionStateTest, ColoursAreMultipliedForTheMainLight) {
  Engine& engine = *engine_;
  ASSERT_FLOAT_EQ(engine.GetDefaultHDRFactor(), 0.5f);
  engine.SetAuxColor(Color(engine.GetDefaultHDRFactor(), engine.GetDefaultHDRFactor(), engine.GetDefaultHDRFactor(), 1.0f));
  SectionColors colors;
  colors.ambient = Color(1.0f, 0.5f, 0.25f, 1.0f);
  colors.specularPower = 12;
  engine_->PrepareSection(-1, nullptr, MaterialRef(), 0, colors, 0, nullptr);
  const DrawContext& c = engine_->Context(-1);
  EXPECT_FLOAT_EQ(c.ambient.r, 0.5f);
  EXPECT_FLOAT_EQ(c.ambient.b, 0.125f);
  EXPECT_FLOAT_EQ(c.ambient.a, 1.0f);
  EXPECT_FLOAT_EQ(c.specularPower, 12.0f);
}

TEST_F(DrawContextTest, DefaultStateAfterCreationAndReset) {
  ASSERT_TRUE(Start());
  DrawContext& c = engine_->Context(-1);
  EXPECT_EQ(Shadow(c, D3DRS_ZFUNC), static_cast<uint32_t>(D3DCMP_LESSEQUAL));
  EXPECT_EQ(Shadow(c, D3DRS_COLORWRITEENABLE), 15u);
  EXPECT_EQ(c.stencilMode, 3);
  EXPECT_EQ(c.fogEnd, 1000.0f);
  EXPECT_LT(c.fogDistance, 0.0f);
  EXPECT_EQ(c.psConstF[8][0], 1.0f);  // the texture colours, white
  engine_->SetRenderStateCached(-1, D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d3d_->LoseDevice();
  d3d_->AllowReset();
  EXPECT_TRUE(engine_->Reset());
  EXPECT_EQ(Shadow(c, D3DRS_ZFUNC), static_cast<uint32_t>(D3DCMP_LESSEQUAL));
}

}  // namespace
}  // namespace engdd9_testing
