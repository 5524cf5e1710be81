#pragma once

// Script-controlled effects of every custom kind for the tests of the handles, the special
// effects and the script commands: parameters and commits as the shipped classes keep them,
// "resources" that are a flag of the built-in instance, and a pass that draws the current record.
// PostEffectKinds installs their factories and built-in instances into an engine's chain and
// puts the previous factories back when it goes.

#include <memory>

#include "d3d9/post_effect_handles.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/script_post_effect.hpp"

namespace post_effect_testing {

template <class P>
class TestEffect : public ScriptPostEffect<EngineDD9::PostProcess, P> {
public:
  using ScriptPostEffect<EngineDD9::PostProcess, P>::ScriptPostEffect;
  bool AttachResourcesOf(EngineDD9::PostProcess& builtIn, EngineDD9::PPGaussianBlur* blurEffect,
                         bool resetPars) override {
    auto* same = dynamic_cast<TestEffect*>(&builtIn);
    if (!same || !same->hasResources) return false;
    hasResources = true;
    blur = blurEffect;
    if (resetPars) this->ResetParams();
    return true;
  }
  bool ReleaseDeviceResources() override {
    hasResources = false;
    return true;
  }
  void Do(bool) override {
    if (!this->enabled || !hasResources) return;
    drawn = this->interp.GetCurrentPars();
    ++draws;
  }
  bool hasResources = true;
  EngineDD9::PPGaussianBlur* blur = nullptr;
  P drawn;
  int draws = 0;
};

using TestRadialBlur = TestEffect<RadBlurPar>;
using TestChromAber = TestEffect<ChromAberPar>;
using TestWetDistort = TestEffect<WetDistortPar>;
using TestColors = TestEffect<ColorPar>;
using TestDynamicBlur = TestEffect<DynamicBlurPar>;
using TestFilmGrain = TestEffect<FilmGrainPar>;
using TestColorsInversion = TestEffect<ColorInversionPar>;

template <class E>
EngineDD9::PostProcess* Make(EngineDD9& engine) {
  return new E(engine);
}

class PostEffectKinds {
public:
  explicit PostEffectKinds(EngineDD9& engine) {
    using namespace post_effects;
    Install(kTypeRadialBlur, &Make<TestRadialBlur>);
    Install(kTypeChromAber, &Make<TestChromAber>);
    Install(kTypeWetDistort, &Make<TestWetDistort>);
    Install(kTypeColors, &Make<TestColors>);
    Install(kTypeDynamicBlur, &Make<TestDynamicBlur>);
    Install(kTypeFilmGrain, &Make<TestFilmGrain>);
    Install(kTypeColorsInversion, &Make<TestColorsInversion>);
    EngineDD9::PostProcessChain& chain = engine.Chain();
    chain.ppRadialBlur = new TestRadialBlur(engine);
    chain.ppChromAber = new TestChromAber(engine);
    chain.ppWetDistort = new TestWetDistort(engine);
    chain.ppColors = new TestColors(engine);
    chain.ppDynamicBlur = new TestDynamicBlur(engine);
    chain.ppFilmGrain = new TestFilmGrain(engine);
    chain.ppColorsInversion = new TestColorsInversion(engine);
    chain.ppGaussianBlur = new EngineDD9::PPGaussianBlur(engine);
    engine.CreateSpecialEffects();
  }
  ~PostEffectKinds() {
    for (int type = 1; type < post_effects::kTypeCount; type++) post_effects::SetPostEffectFactory(type, previous_[type]);
  }
  PostEffectKinds(const PostEffectKinds&) = delete;
  PostEffectKinds& operator=(const PostEffectKinds&) = delete;

private:
  void Install(int type, post_effects::PostEffectFactory factory) {
    previous_[type] = post_effects::SetPostEffectFactory(type, factory);
  }
  post_effects::PostEffectFactory previous_[post_effects::kTypeCount] = {};
};

}  // namespace post_effect_testing
