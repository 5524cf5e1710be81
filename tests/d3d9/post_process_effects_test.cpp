// Edge smoothing levels and its place in the chain, the thermal window, and the stencil pass of
// the shadow mask, on the recording device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/post_process.hpp"
#include "d3d9/post_process_effects.hpp"
#include "engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

using PostProcessEffects = EngineDD9Test;
using Chain = EngineDD9::PostProcessChain;

TEST_F(PostProcessEffects, FxaaLevelsSelectTheirPresetAndSharpness) {
  ASSERT_TRUE(Start());
  EngineDD9::PPFXAA& fxaa = *engine_->Chain().ppFXAA;
  ASSERT_EQ(fxaa.variants.size(), 17u);
  EXPECT_FALSE(fxaa.IsEnabled());  // level 0 by default
  struct Case {
    int level, sharpness;
    int variant;  // -1: off
    float amount;
  } cases[] = {{1, 1, 0, 0.08f},  {6, 6, 5, 0.8f},   {7, 9, 6, 0.8f},   {16, 0, 15, 0.0f},
               {17, 3, 16, 0.25f}, {40, -1, 16, 0.25f}, {0, 2, -1, 0.16f}, {-3, -1, -1, 0.16f}};
  for (const Case& c : cases) {
    engine_->SetFXAA(c.level, c.sharpness);
    if (c.variant < 0) EXPECT_FALSE(fxaa.IsEnabled()) << c.level;
    else EXPECT_EQ(fxaa.fxaaShader.Get(), fxaa.variants[size_t(c.variant)].Get()) << c.level;
    EXPECT_FLOAT_EQ(fxaa.sharpenAmount, c.amount) << c.level << " " << c.sharpness;
  }
  EXPECT_EQ(std::string(EngineDD9::PPFXAA::kPresets[0]), "10");
  EXPECT_EQ(std::string(EngineDD9::PPFXAA::kPresets[16]), "39");
}

TEST_F(PostProcessEffects, TheStoredFxaaSettingsSurviveAReset) {
  ASSERT_TRUE(Start());
  engine_->SetFXAA(7, 2);
  ASSERT_TRUE(engine_->Reset());
  EngineDD9::PPFXAA& fxaa = *engine_->Chain().ppFXAA;
  ASSERT_TRUE(fxaa.IsEnabled());
  EXPECT_EQ(fxaa.fxaaShader.Get(), fxaa.variants[6].Get());
  EXPECT_FLOAT_EQ(fxaa.sharpenAmount, 0.16f);
}

TEST_F(PostProcessEffects, WithFxaaOnTheGlowDrawsIntoTheTargetAndFxaaWritesTheBackBuffer) {
  ASSERT_TRUE(Start());
  const PresentParameters& pp = engine_->GetPresentParameters();
  engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
  engine_->SetFXAA(3, 0);
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  engine_->BeginScene(false);
  uint32_t flags = 0;
  engine_->End3D(0.02f, &flags);
  std::vector<std::string> names;
  for (const char* n : engine_->ChainIfAny()->lastRun) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"rain", "glow", "fxaa"}));
  EXPECT_EQ(engine_->CurrentSurface(), engine_->BackBuffer());
  engine_->EndScene(false);
  engine_->FinishFrame(0.0f, false, RStringCT());
}

TEST_F(PostProcessEffects, ThePostEffectQualitySwitchesBloomAndDepthOfField) {
  ASSERT_TRUE(Start());
  engine_->SetPostFXQuality(1);
  EXPECT_FALSE(engine_->ChainIfAny()->bloomActive);
  EXPECT_EQ(engine_->DofEnabled(), 0);
  EXPECT_EQ(engine_->PostEffectRunMask(), 3);
  engine_->SetPostFXQuality(2);
  EXPECT_TRUE(engine_->ChainIfAny()->bloomActive);
  EXPECT_EQ(engine_->DofEnabled(), 1);
  EXPECT_EQ(engine_->PostEffectRunMask(), 7);
}

TEST(PostProcessThermal, TheWindowCentreFollowsTheHistogramPeak) {
  int counts[16] = {};
  for (int i = 0; i <= 5; ++i) counts[i] = 500;
  counts[6] = 90;
  EXPECT_NEAR(EngineDD9::PPFinalThermal::AdjustedCentre(counts, 30.0f, 0.1f), 29.4422f, 1e-4);
  int none[16] = {};
  // No bin above 100 pixels: the peak is 0.
  EXPECT_NEAR(EngineDD9::PPFinalThermal::AdjustedCentre(none, 30.0f, 1.0f), 30.0f + (0.9375f - 30.0f) * 0.85f, 1e-4);
  float lo, hi;
  EngineDD9::PPFinalThermal::Window(15.0f, 45.0f, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 45.0f);
  // The narrowest window: G = 0.5 gives H = 1.
  EngineDD9::PPFinalThermal::Window(20.0f, 20.0f, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 19.0f);
  EXPECT_FLOAT_EQ(hi, 21.0f);
}

TEST_F(PostProcessEffects, TheStencilPassWritesTheShadowMaskWhereTheStencilMarksShadow) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->ChainIfAny()->ppSSSMStencil);
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  Surface* frameTarget = engine_->CurrentSurface();
  const size_t from = CallCount();
  engine_->Chain().ppSSSMStencil->Do(true);
  const std::vector<std::string> calls = Trace(from, {"SetRenderTarget", "Clear", "DrawPrimitive"});
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].rfind("SetRenderTarget(0, ", 0), 0u);
  // Cleared to lit (red 1), then drawn, and the frame's target back.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Clear(0, 1, 0x00ff0000, 0, 0)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawPrimitive(5, 0, 2)"), calls.end());
  EXPECT_EQ(engine_->CurrentSurface(), frameTarget);
  engine_->FinishFrame(0.0f, false, RStringCT());
}

// A texture whose binding is its last owner (the bank let its level go while it was bound)
// survives a pass that binds another in its place for a while: the pass puts it back, and the
// device gets the texture itself, not the memory it left.
TEST_F(PostProcessEffects, AScopedBindingPutsBackATextureOnlyTheBindingHeld) {
  ASSERT_TRUE(Start());
  Device* device = engine_->GetDevice();
  ComRef<platform::gpu::Texture> level, pass;
  for (ComRef<platform::gpu::Texture>* t : {&level, &pass})
    ASSERT_TRUE(Succeeded(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, t->Out(), nullptr)));
  engine_->SetTextureCached(-1, 0, level.Get());
  const std::string bound = d3d_->Calls().back();
  ASSERT_EQ(bound.rfind("SetTexture(0,", 0), 0u) << bound;
  level.Reset();
  {
    post_process::ScopedTexture scoped(*engine_, 0, pass.Get());
    EXPECT_NE(d3d_->Calls().back(), bound);
  }
  EXPECT_EQ(d3d_->Calls().back(), bound);
  engine_->SetTextureCached(-1, 0, nullptr);
}

}  // namespace
}  // namespace engdd9_testing
