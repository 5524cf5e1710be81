// The script-controlled effects and the ambient occlusion on the recording device: what the
// chain build makes of them (and keeps across a reset), the occlusion targets of the
// resolution flags, the passes the occlusion and the dynamic blur draw, and the quality presets.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d3d9/post_process_script_effects.hpp"
#include "engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

using ScriptEffects = EngineDD9Test;
using Chain = EngineDD9::PostProcessChain;

template <class E>
E* As(const Ref<EngineDD9::PostProcess>& member) {
  return dynamic_cast<E*>(member.GetRef());
}

TEST_F(ScriptEffects, TheChainBuildMakesTheBuiltInInstancesOffWithTheirDefaults) {
  ASSERT_TRUE(Start());
  const Chain& chain = *engine_->ChainIfAny();
  struct Case {
    EngineDD9::PostProcess* effect;
    uint8_t mask;
    int32_t priority;
  } cases[] = {{As<EngineDD9::PPRadialBlur>(chain.ppRadialBlur), 2, 100},
               {As<EngineDD9::PPColors>(chain.ppColors), 1, 1500},
               {As<EngineDD9::PPChromAber>(chain.ppChromAber), 4, 200},
               {As<EngineDD9::PPWetDistort>(chain.ppWetDistort), 4, 300},
               {As<EngineDD9::PPDynamicBlur>(chain.ppDynamicBlur), 2, 400},
               {As<EngineDD9::PPColorsInversion>(chain.ppColorsInversion), 4, 2500},
               {As<EngineDD9::PPFilmGrain>(chain.ppFilmGrain), 2, 2000},
               {As<EngineDD9::PPFilmGrain>(chain.ppNightVisionGrain), 4, 2000}};
  for (const Case& c : cases) {
    ASSERT_NE(c.effect, nullptr) << c.priority;
    EXPECT_EQ(c.effect->GetQualityMask(), c.mask) << c.priority;
    EXPECT_EQ(c.effect->priority, c.priority);
    EXPECT_FALSE(c.effect->IsEnabled()) << c.priority;
    EXPECT_TRUE(c.effect->IsCommitted()) << c.priority;
  }
  EngineDD9::PPSSAO* ssao = As<EngineDD9::PPSSAO>(chain.ppSSAO);
  ASSERT_NE(ssao, nullptr);
  EXPECT_EQ(ssao->GetQualityMask(), 8);
  EXPECT_FLOAT_EQ(As<EngineDD9::PPRadialBlur>(chain.ppRadialBlur)->interp.lastPars.offsetX, 0.06f);
  // The occlusion follows the post-effect quality.
  EXPECT_EQ(ssao->IsEnabled(), engine_->GetPostFXQuality() >= 3);
  // The wet distortion and the dynamic blur read the chain's blur; the night-vision grain
  // draws with the film grain's noise and its own fixed values.
  EXPECT_EQ(As<EngineDD9::PPWetDistort>(chain.ppWetDistort)->blur.GetRef(), chain.ppGaussianBlur.GetRef());
  EXPECT_EQ(As<EngineDD9::PPDynamicBlur>(chain.ppDynamicBlur)->blur.GetRef(), chain.ppGaussianBlur.GetRef());
  const EngineDD9::PPFilmGrain* night = As<EngineDD9::PPFilmGrain>(chain.ppNightVisionGrain);
  EXPECT_EQ(night->resources.GetRef(), As<EngineDD9::PPFilmGrain>(chain.ppFilmGrain)->resources.GetRef());
  EXPECT_FLOAT_EQ(night->interp.lastPars.intensity, 0.05f);
  EXPECT_FLOAT_EQ(night->interp.lastPars.grainSize, 1.1f);
  EXPECT_TRUE(night->interp.lastPars.monochromatic);
  // The wet distortion's grid: one strip over the whole screen.
  EXPECT_EQ(As<EngineDD9::PPWetDistort>(chain.ppWetDistort)->resources->primitiveCount, 8198);
  EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(ScriptEffects, AResetKeepsTheScriptEffectsWithTheirParametersAndMakesNewResources) {
  ASSERT_TRUE(Start());
  Chain& chain = engine_->Chain();
  Ref<EngineDD9::PostProcess> colors = chain.ppColors, grain = chain.ppFilmGrain, ssao = chain.ppSSAO;
  Ref<EngineDD9::PostProcess> night = chain.ppNightVisionGrain;
  const float colourList[15] = {1.5f, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0.3f, 0.6f, 0.1f, 1};
  EXPECT_EQ(colors->SetParams(colourList, 15), 0);
  colors->Commit(0.0f);
  colors->SetEnabled(true);
  const float ssaoList[2] = {3.0f, 0.5f};
  engine_->Chain().ppSSAO->SetParams(ssaoList, 2);
  ASSERT_TRUE(engine_->Reset());
  EXPECT_EQ(chain.ppColors.GetRef(), colors.GetRef());
  EXPECT_TRUE(chain.ppColors->IsEnabled());
  EXPECT_FLOAT_EQ(As<EngineDD9::PPColors>(chain.ppColors)->interp.lastPars.brightness, 1.5f);
  EXPECT_NE(As<EngineDD9::PPColors>(chain.ppColors)->resources.GetRef(), nullptr);
  EXPECT_EQ(chain.ppFilmGrain.GetRef(), grain.GetRef());
  // The occlusion keeps what it was adjusted to and gets targets of the new size.
  ASSERT_EQ(chain.ppSSAO.GetRef(), ssao.GetRef());
  EXPECT_FLOAT_EQ(As<EngineDD9::PPSSAO>(chain.ppSSAO)->interp.pars.intensity, 3.0f);
  const EngineDD9::PPSSAO& kept = *As<EngineDD9::PPSSAO>(chain.ppSSAO);
  EXPECT_EQ(kept.resources->occlusionWidth, engine_->GetWidth() >> (kept.halfres ? 1 : 0));
  EXPECT_NE(chain.ppNightVisionGrain.GetRef(), night.GetRef());
}

TEST_F(ScriptEffects, TheRunListsTheBuiltInEffectsThatAreOnAndTheGrainWithAnIntensity) {
  ASSERT_TRUE(Start());
  const PresentParameters& pp = engine_->GetPresentParameters();
  engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
  engine_->SetPostFXQuality(4);
  Chain& chain = engine_->Chain();
  auto frame = [&] {
    EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    uint32_t flags = 0;
    engine_->End3D(0.02f, &flags);
    std::vector<std::string> names;
    for (const char* n : chain.lastRun) names.push_back(n);
    engine_->EndScene(false);
    engine_->FinishFrame(0.0f, false, RStringCT());
    return names;
  };
  // The rain runs first every frame (it draws only while it rains).
  EXPECT_EQ(frame(), (std::vector<std::string>{"rain", "glow"}));
  // The dynamic blur reads the Gaussian blur, which runs first.
  chain.ppDynamicBlur->SetEnabled(true);
  chain.ppRadialBlur->SetEnabled(true);
  EXPECT_EQ(frame(), (std::vector<std::string>{"rain", "blur", "listed", "listed", "glow"}));
  chain.ppDynamicBlur->SetEnabled(false);
  chain.ppRadialBlur->SetEnabled(false);
  // The film grain runs after the glow, the frame's last, but only with an intensity.
  EngineDD9::PPFilmGrain& grain = *As<EngineDD9::PPFilmGrain>(chain.ppFilmGrain);
  grain.SetEnabled(true);
  EXPECT_EQ(frame(), (std::vector<std::string>{"rain", "glow", "listed"}));
  grain.interp.pars.intensity = 0.0f;
  EXPECT_EQ(frame(), (std::vector<std::string>{"rain", "glow"}));
  // Night vision lists its own grain (and switches it on).
  engine_->SetVisionMode(true, false, 1.0f, 0);
  EXPECT_EQ(frame(), (std::vector<std::string>{"rain", "glow", "listed"}));
  EXPECT_TRUE(chain.ppNightVisionGrain->IsEnabled());
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

TEST_F(ScriptEffects, OcclusionTargetsFollowTheResolutionFlags) {
  ASSERT_TRUE(Start(true, 640, 360));
  EngineDD9::PPSSAO& ssao = *As<EngineDD9::PPSSAO>(engine_->Chain().ppSSAO);
  const int W = engine_->GetWidth(), H = engine_->GetHeight();
  struct Case {
    bool half, blurHalf;
    int ow, oh, bw, bh;
    bool down;
  } cases[] = {{false, false, W, H, W, H, false},
               {true, false, W / 2, H / 2, W / 2, H / 2, false},
               {false, true, W, H, W / 2, H / 2, true},
               {true, true, W / 2, H / 2, W / 2, H / 2, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ssao.CreateTargets(engine_->GetDevice(), *ssao.resources, c.half, c.blurHalf));
    const EngineDD9::PPSSAOResources& r = *ssao.resources;
    EXPECT_EQ(r.occlusionWidth, c.ow) << c.half << c.blurHalf;
    EXPECT_EQ(r.occlusionHeight, c.oh);
    EXPECT_EQ(r.blurWidth, c.bw);
    EXPECT_EQ(r.blurHeight, c.bh);
    EXPECT_EQ(static_cast<bool>(r.downTexture), c.down);
    EXPECT_TRUE(r.occlusionSurface && r.blurSurface);
    EXPECT_EQ(ssao.halfres, c.half);
    EXPECT_EQ(ssao.blurhalfres, c.blurHalf);
  }
}

class OcclusionPass : public ScriptEffects {
protected:
  void SetUp() override {
    ScriptEffects::SetUp();
    ASSERT_TRUE(Start());
    ssao_ = As<EngineDD9::PPSSAO>(engine_->Chain().ppSSAO);
    ASSERT_NE(ssao_, nullptr);
    ssao_->SetEnabled(true);
    // A frame's colour pass after the depth pre-pass, where the depth texture holds depths.
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    ASSERT_EQ(engine_->RenderMode(), 3);
  }
  void TearDown() override {
    if (engine_) {
      engine_->EndScene(false);
      engine_->FinishFrame(0.0f, false, RStringCT());
    }
    ScriptEffects::TearDown();
  }
  // Draws of one run with the record set at once.
  int Draws(const SSAOPar& p) {
    ssao_->interp.pars = p;
    ssao_->interp.Commit(0.0f);
    const size_t from = CallCount();
    engine_->RunAmbientOcclusion();
    const std::vector<std::string> draws = Trace(from, {"DrawPrimitive("});
    return int(draws.size());
  }
  EngineDD9::PPSSAO* ssao_ = nullptr;
};

TEST_F(OcclusionPass, BlurPassesAndTheDownsampleAddTheirDraws) {
  SSAOPar p;
  struct Case {
    float passes;
    bool blurHalf;
    int draws;  // occlusion, [downsample], 2 per blur pass, composite
  } cases[] = {{0.0f, false, 2}, {1.0f, false, 4}, {2.5f, false, 8}, {1.0f, true, 5}, {6.0f, false, 14}};
  for (const Case& c : cases) {
    p.ssaoblurpasses = c.passes;
    p.blurhalfres = c.blurHalf;
    EXPECT_EQ(Draws(p), c.draws) << c.passes << " " << c.blurHalf;
  }
  // Toggling the flag rebuilt the targets before the draw.
  EXPECT_TRUE(ssao_->blurhalfres == false && !ssao_->resources->downTexture);
  p.halfres = true;
  Draws(p);
  EXPECT_EQ(ssao_->resources->occlusionWidth, engine_->GetWidth() / 2);
  // Too weak, switched off, or under thermal imaging: nothing.
  p.intensity = 0.0005f;
  EXPECT_EQ(Draws(p), 0);
  p.intensity = 2.0f;
  ssao_->SetEnabled(false);
  EXPECT_EQ(Draws(p), 0);
  ssao_->SetEnabled(true);
  engine_->SetVisionMode(false, true, 1.0f, 0);
  EXPECT_EQ(Draws(p), 0);
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

TEST_F(OcclusionPass, TheDisplayModeReplacesTheSceneAndTheStateIsPutBack) {
  auto blendOf = [&](bool show) {
    ssao_->showOcclusion = show;
    SSAOPar p;
    p.ssaoblurpasses = 0.0f;
    ssao_->interp.pars = p;
    ssao_->interp.Commit(0.0f);
    const size_t from = CallCount();
    engine_->RunAmbientOcclusion();
    // SRCBLEND (19) and DESTBLEND (20) as set before the composite draw.
    std::string src, dest;
    for (const std::string& c : Trace(from, {"SetRenderState(19,", "SetRenderState(20,"}))
      (c.rfind("SetRenderState(19,", 0) == 0 ? src : dest) = c;
    return src + " " + dest;
  };
  EXPECT_EQ(blendOf(false), "SetRenderState(19, 1) SetRenderState(20, 3)");
  EXPECT_EQ(blendOf(true), "SetRenderState(19, 2) SetRenderState(20, 1)");
  // A list whose first number is negative toggles the display and sets nothing.
  const float toggle[2] = {-1.0f, 5.0f};
  const float intensity = ssao_->interp.pars.intensity;
  EXPECT_EQ(ssao_->SetParams(toggle, 2), 0);
  EXPECT_FALSE(ssao_->showOcclusion);
  EXPECT_FLOAT_EQ(ssao_->interp.pars.intensity, intensity);
  // Depth writes, depth test and culling are as the object drawing left them.
  const DrawContext& c = engine_->Context(-1);
  const AutoArray<uint32_t>& states = c.renderStates[engine_->CurrentPassVariant()];
  EXPECT_EQ(states[D3DRS_ZWRITEENABLE], 1u);
  EXPECT_EQ(states[D3DRS_ZENABLE], 1u);
  EXPECT_EQ(states[D3DRS_CULLMODE], uint32_t(D3DCULL_CCW));
  EXPECT_EQ(states[D3DRS_ALPHABLENDENABLE], 0u);
}

TEST_F(ScriptEffects, PostEffectQualitySwitchesTheOcclusionAndGivesItsPreset) {
  ASSERT_TRUE(Start());
  EngineDD9::PPSSAO& ssao = *As<EngineDD9::PPSSAO>(engine_->Chain().ppSSAO);
  engine_->SetPostFXQuality(4);
  EXPECT_TRUE(ssao.IsEnabled());
  const SSAOPar& p = ssao.interp.lastPars;
  EXPECT_FLOAT_EQ(p.intensity, 1.75f);
  EXPECT_FLOAT_EQ(p.nearradius, 32.0f);
  EXPECT_FLOAT_EQ(p.ssaoblurpasses, 3.0f);
  EXPECT_FALSE(p.halfres);
  EXPECT_TRUE(p.blurhalfres);
  engine_->SetPostFXQuality(3);
  EXPECT_TRUE(ssao.IsEnabled());
  EXPECT_TRUE(ssao.interp.lastPars.halfres);
  // Below level 3 the occlusion's bit is not in the run mask; the parameters stay.
  engine_->SetPostFXQuality(2);
  EXPECT_FALSE(ssao.IsEnabled());
  EXPECT_TRUE(ssao.interp.lastPars.halfres);
}

TEST_F(ScriptEffects, DynamicBlurRunsTheDirectionalPassesOnlyBeyondItsThreshold) {
  ASSERT_TRUE(Start());
  Chain& chain = engine_->Chain();
  EngineDD9::PPDynamicBlur& blur = *As<EngineDD9::PPDynamicBlur>(chain.ppDynamicBlur);
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  engine_->BeginScene(false);
  blur.SetEnabled(true);
  const float k = 1000.0f / float(engine_->GetWidth());
  auto draws = [&](float b) {
    blur.interp.pars.blurriness = b;
    blur.interp.Commit(0.0f);
    const size_t from = CallCount();
    blur.Do(false);
    return Trace(from, {"DrawPrimitive("}).size();
  };
  EXPECT_EQ(draws(k), 1u);
  EXPECT_EQ(draws(k * 3), 3u);
  // Off: nothing, and a pending commit stays pending.
  blur.SetEnabled(false);
  blur.interp.pars.blurriness = 5.0f;
  blur.Commit(1.0f);
  const size_t from = CallCount();
  blur.Do(false);
  EXPECT_TRUE(Trace(from, {"DrawPrimitive("}).empty());
  EXPECT_FALSE(blur.IsCommitted());
  engine_->EndScene(false);
  engine_->FinishFrame(0.0f, false, RStringCT());
  const EngineDD9::PPDynamicBlur::Pass v = EngineDD9::PPDynamicBlur::PassValues(k * 0.5f, engine_->GetWidth(), 360);
  EXPECT_FLOAT_EQ(v.mix, 0.5f);
  EXPECT_FLOAT_EQ(v.e, 0.0f);
  float weights[6];
  post_process::DynamicBlurWeights(weights);
  float sum = weights[0];
  for (int i = 1; i < 6; ++i) sum += 2 * weights[i];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  EXPECT_GT(weights[0], weights[5]);
}

TEST_F(ScriptEffects, AFailedNoiseTextureIsReportedAndFailsTheBuild) {
  ASSERT_TRUE(Start());
  Chain& chain = engine_->Chain();
  EngineDD9::PostProcess* glow = chain.ppGlow;
  // The film grain's twin cannot be locked: reported, and nothing of the build is stored.
  d3d_->InjectFailure("Surface::LockRect", E_OUTOFMEMORY, 1);
  EXPECT_FALSE(engine_->BuildPostProcessChain(false));
  EXPECT_EQ(chain.ppGlow.GetRef(), glow);
  EXPECT_TRUE(messages_.AnyContains("Error: Cannot lock noise texture surface"));
  EXPECT_TRUE(engine_->BuildPostProcessChain(false));
}

}  // namespace
}  // namespace engdd9_testing
