// Loads the post-effect state of a saved game from an arbitrary configuration text (the root
// standing for the saving class) in both passes of a load: the built-in effects, the special
// effects and the list of custom effects with its "items" count. Every custom kind has a class
// here, so that loaded records make effects; the engine has no device. Messages are swallowed.

#include <cstddef>
#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/post_effect_handles.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/script_post_effect.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

template <class P>
class FuzzEffect : public ScriptPostEffect<EngineDD9::PostProcess, P> {
public:
  using ScriptPostEffect<EngineDD9::PostProcess, P>::ScriptPostEffect;
  bool AttachResourcesOf(EngineDD9::PostProcess& builtIn, EngineDD9::PPGaussianBlur*, bool resetPars) override {
    if (!dynamic_cast<FuzzEffect*>(&builtIn)) return false;
    if (resetPars) this->ResetParams();
    return true;
  }
};

template <class E>
EngineDD9::PostProcess* Make(EngineDD9& engine) {
  return new E(engine);
}

void Install(EngineDD9& engine) {
  using namespace post_effects;
  SetPostEffectFactory(kTypeRadialBlur, &Make<FuzzEffect<RadBlurPar>>);
  SetPostEffectFactory(kTypeChromAber, &Make<FuzzEffect<ChromAberPar>>);
  SetPostEffectFactory(kTypeWetDistort, &Make<FuzzEffect<WetDistortPar>>);
  SetPostEffectFactory(kTypeColors, &Make<FuzzEffect<ColorPar>>);
  SetPostEffectFactory(kTypeDynamicBlur, &Make<FuzzEffect<DynamicBlurPar>>);
  SetPostEffectFactory(kTypeFilmGrain, &Make<FuzzEffect<FilmGrainPar>>);
  SetPostEffectFactory(kTypeColorsInversion, &Make<FuzzEffect<ColorInversionPar>>);
  EngineDD9::PostProcessChain& chain = engine.Chain();
  chain.ppRadialBlur = new FuzzEffect<RadBlurPar>(engine);
  chain.ppWetDistort = new FuzzEffect<WetDistortPar>(engine);
  chain.ppColors = new FuzzEffect<ColorPar>(engine);
  chain.ppDynamicBlur = new FuzzEffect<DynamicBlurPar>(engine);
  chain.ppFilmGrain = new FuzzEffect<FilmGrainPar>(engine);
  chain.ppGaussianBlur = new EngineDD9::PPGaussianBlur(engine);
  engine.CreateSpecialEffects();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  ParamArchiveLoad ar;
  QIStrStream source(data, static_cast<uint32_t>(size));
  if (!ar.LoadStream(source)) return 0;
  ar.SetArVersion(1);

  EngineDD9 engine;
  Install(engine);
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    ar.SetPass(pass);
    if (engine.SerializePostEffects(ar) != 0) break;
  }
  // What was loaded is used as a game would: evaluated, committed, reset.
  for (const EngineDD9::PostProcessHndl& h : engine.Chain().handles) {
    engine.CommitPostEffect(h.hndl, 0.5f);
    engine.IsPostEffectCommitted(h.hndl);
  }
  const float tiredness = 0.7f;
  engine.SetSpecialEffectPars(2, &tiredness, 1);
  engine.UpdateSpecialEffects();
  engine.ResetPostEffects();
  return 0;
}
