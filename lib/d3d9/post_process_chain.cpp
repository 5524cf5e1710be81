// The post-process chain: built after the shaders are compiled, released before a device
// reset and rebuilt after it, destroyed at shutdown, and run at the end of the 3-D part of
// every frame with the listed effects sorted by priority around the HDR resolve of the glow.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/post_process_script_effects.hpp"

namespace gpu = platform::gpu;
using namespace post_process;

void EngineDD9::PostProcessChainDeleter::operator()(PostProcessChain* chain) const { delete chain; }

// Creates the chain object on first use, with its effects still empty. Code that must not bring it
// into being, such as ReleasePostProcess or the getters, tests postProcess_ directly.
EngineDD9::PostProcessChain& EngineDD9::Chain() {
  if (!postProcess_) postProcess_.reset(new PostProcessChain);
  return *postProcess_;
}

namespace {

// One entry of the run list.
struct RunEntry {
  int32_t priority = 0;
  // The counted reference keeps the effect alive while the list exists, whatever happens to the
  // chain's own members during the run.
  Ref<EngineDD9::PostProcess> effect;
};

// The temporary holds a reference of its own, so no effect loses its last one halfway. Swapping an
// entry with itself changes nothing, which the sort relies on when the largest entry is already
// last.
void SwapEntries(RunEntry& a, RunEntry& b) {
  std::swap(a.priority, b.priority);
  Ref<EngineDD9::PostProcess> t = a.effect;
  a.effect = b.effect;
  b.effect = t;
}

// The classic quicksort of the run list: ranges of up to 8 entries by selection (the first of
// the largest to the end), longer ones around the middle entry as pivot. Not stable.
void SortRunList(RunEntry* e, int count) {
  while (count > 1) {
    if (count <= 8) {
      // The strict comparison picks the first of equal entries and moves it to the end, so equals
      // can change order: A 300, B 100, C 300 becomes C, B, A and then B, C, A.
      for (int last = count - 1; last > 0; --last) {
        int largest = 0;
        for (int i = 1; i <= last; ++i)
          if (e[i].priority > e[largest].priority) largest = i;
        SwapEntries(e[largest], e[last]);
      }
      return;
    }
    // The pivot waits in slot 0, out of the way, while the two indices close in on each other from
    // both ends.
    SwapEntries(e[count / 2], e[0]);
    const int32_t pivot = e[0].priority;
    int up = 1, down = count - 1;
    for (;;) {
      while (up <= down && e[up].priority <= pivot) ++up;
      while (down >= up && e[down].priority >= pivot) --down;
      if (up > down) break;
      SwapEntries(e[up], e[down]);
    }
    // Here down is the last slot whose entry is not above the pivot, and up is down + 1. The swap
    // puts the pivot in its final place, so neither part includes it and each round leaves fewer
    // entries to sort.
    SwapEntries(e[0], e[down]);
    // The lower part recursively, the upper one in this loop.
    SortRunList(e, down);
    e += up;
    count -= up;
  }
}

// Inline room for 32 entries; grows beyond.
class RunList {
public:
  // A null effect is accepted, as the sort test adds priorities alone. Entries keep the order in
  // which they are added until the list is sorted.
  void Add(int32_t priority, EngineDD9::PostProcess* effect) {
    if (count_ == capacity_) Grow();
    data_[count_].priority = priority;
    data_[count_].effect = effect;
    ++count_;
  }
  int Count() const { return count_; }
  RunEntry& operator[](int i) { return data_[i]; }
  RunEntry* Data() { return data_; }
  bool UsesHeap() const { return data_ != inline_; }
  ~RunList() {
    if (data_ != inline_) delete[] data_;
  }

private:
  void Grow() {
    // Entries are assigned one by one so that the reference counts stay right; a raw memory copy
    // would bypass them. The inline array is not deleted, since it is part of the object, and its
    // entries keep their references until the list goes.
    RunEntry* bigger = new RunEntry[static_cast<size_t>(capacity_) * 2];
    for (int i = 0; i < count_; ++i) {
      bigger[i].priority = data_[i].priority;
      bigger[i].effect = data_[i].effect;
    }
    if (data_ != inline_) delete[] data_;
    data_ = bigger;
    capacity_ *= 2;
  }
  RunEntry inline_[32];
  // While the inline room is enough this points into the object itself, so the list is meant to be
  // used in place as a local.
  RunEntry* data_ = inline_;
  int count_ = 0;
  int capacity_ = 32;
};

// One common bit is enough: an effect with mask 4 runs when runMask is 6 but not when it is 3. A
// missing effect counts as not matching, so callers need no null test of their own.
bool MaskMatches(const EngineDD9::PostProcess* effect, uint8_t runMask) {
  return effect && (effect->GetQualityMask() & runMask) != 0;
}

// Effect types of the custom effects that the chain treats specially.
constexpr int kTypeWetDistort = 3;
constexpr int kTypeColors = 4;
constexpr int kTypeDynamicBlur = 5;
constexpr int kTypeColorsInversion = 8;

}  // namespace

// Exposed to the tests of the sort rule.
void SortPostProcessRunList(int32_t* priorities, int count);
void SortPostProcessRunList(int32_t* priorities, int count) {
  // Runs the same list and sort as the frame does, without effects, and writes the sorted
  // priorities back over the input.
  RunList list;
  for (int i = 0; i < count; ++i) list.Add(priorities[i], nullptr);
  SortRunList(list.Data(), list.Count());
  for (int i = 0; i < count; ++i) priorities[i] = list[i].priority;
}

// ---- Build, restore, release, destroy

// The custom effect records (post_effect_handles.cpp): attached again to the resources of their
// kinds, their device objects released, their effects dropped.
void ReattachPostEffectHandles(EngineDD9& engine);
void ReleasePostEffectHandles(EngineDD9& engine);
void DestroyPostEffectHandles(EngineDD9& engine);

// The true asks for new script effects with default parameters. RestorePostProcess passes false to
// keep the ones that ReleasePostProcess left in the chain.
bool EngineDD9::CreatePostProcess() {
  if (!BuildPostProcessChain(true)) return false;
  ResetPostProcessState();
  return true;
}

bool EngineDD9::RestorePostProcess() {
  if (!BuildPostProcessChain(false)) return false;
  // The custom effects of the scripts attach to the new resources of their kinds.
  ReattachPostEffectHandles(*this);
  // This comes last because it publishes the measured values, and whether an aperture counts as
  // valid depends on the glow effect that the build has just stored.
  ResetPostProcessState();
  return true;
}

bool EngineDD9::BuildPostProcessChain(bool createScriptEffects) {
  PostProcessChain& chain = Chain();
  // Both sources are declared once and handed to every Init below, so all effects of one build
  // read from the same pair.
  QOStrStreamDataPrefixedLine sourceA(PSFile), sourceB(FPShadersFile);

  // 2. The built-in effects in build order; any failure releases what this build made.
  Ref<PPFinal> final = new PPFinal(*this);
  if (!final->Init(sourceA, sourceB)) return false;
  Ref<PPRescaleBicubic> rescale = new PPRescaleBicubic(*this);
  if (!rescale->Init(sourceA, sourceB)) return false;
  // The blur has to exist before both depth-of-field effects, the glow, the wet distortion and the
  // dynamic blur, which all receive it during their own initialisation.
  Ref<PPGaussianBlur> blur = new PPGaussianBlur(*this);
  if (!blur->Init(sourceA, sourceB)) return false;
  Ref<PPBloom> bloom = new PPBloom(*this);
  if (!bloom->Init(sourceA, sourceB)) return false;
  Ref<PPRain3D> rain = new PPRain3D(*this);
  if (!rain->Init(sourceA, sourceB)) return false;
  Ref<PPSSSM> sssm = new PPSSSM(*this);
  if (!sssm->Init(sourceA, sourceB)) return false;
  Ref<PPSSSMStencil> sssmStencil = new PPSSSMStencil(*this);
  if (!sssmStencil->Init(sourceA, sourceB)) return false;
  Ref<PPDOF> dof = new PPDOF(*this);
  if (!dof->InitWithBlur(sourceA, sourceB, blur)) return false;
  Ref<PPDOF> distanceDof = new PPDistanceDOF(*this);
  if (!distanceDof->InitWithBlur(sourceA, sourceB, blur)) return false;
  // The film grain and the ambient occlusion keep their objects (and so the parameters that
  // scripts and the quality presets gave them) across a device reset; only their device
  // objects are made again.
  Ref<PPFilmGrain> filmGrain = static_cast<PPFilmGrain*>(chain.ppFilmGrain.GetRef());
  const bool newFilmGrain = !filmGrain;
  if (newFilmGrain) filmGrain = new PPFilmGrain(*this);
  if (!filmGrain->InitEffect(sourceA, sourceB, newFilmGrain)) return false;
  Ref<PPSSAO> ssao = static_cast<PPSSAO*>(chain.ppSSAO.GetRef());
  const bool newSSAO = !ssao;
  if (newSSAO) ssao = new PPSSAO(*this);
  if (!ssao->CreateResources(sourceA, sourceB, newSSAO)) return false;
  Ref<PPFinalThermal> thermal = new PPFinalThermal(*this);
  if (!thermal->Init(sourceA, sourceB)) return false;
  Ref<PPGlow> glow = new PPGlow(*this);
  if (!glow->InitWithBlur(sourceA, sourceB, blur)) return false;
  Ref<PPFlareIntensity> flare = new PPFlareIntensity(*this);
  if (!flare->Init(sourceA, sourceB)) return false;
  Ref<PPRotBlur> rotBlur = new PPRotBlur(*this);
  if (!rotBlur->Init(sourceA, sourceB)) return false;
  Ref<PPFXAA> fxaa = new PPFXAA(*this);
  if (!fxaa->Init(sourceA, sourceB)) return false;
  // 3. The stored settings.
  fxaa->SelectLevels(settings_.fxaa, settings_.fxaaSharpness);

  // 4. The script-controlled effects: those the engine holds are initialised again and keep
  // their parameters; new ones take their defaults. A failed build leaves the engine's objects
  // as they were (new ones are only stored at the end).
  auto take = [&](const Ref<PostProcess>& member, auto* made, bool& isNew) {
    using T = std::remove_pointer_t<decltype(made)>;
    // The made argument is a null pointer that serves only to name the type. The cast also yields
    // null when the member is empty or holds another class, and a new object is made then.
    T* held = createScriptEffects ? nullptr : dynamic_cast<T*>(member.GetRef());
    isNew = !held;
    return Ref<T>(held ? held : new T(*this));
  };
  // Every call of take overwrites this flag, so it has to be used for its own effect before the
  // next call.
  bool isNew = false;
  Ref<PPRadialBlur> radialBlur = take(chain.ppRadialBlur, static_cast<PPRadialBlur*>(nullptr), isNew);
  if (!radialBlur->CompileShaders(sourceA, sourceB, isNew)) return false;
  Ref<PPColors> colors = take(chain.ppColors, static_cast<PPColors*>(nullptr), isNew);
  if (!colors->CompileShaders(sourceA, sourceB, isNew)) return false;
  Ref<PPChromAber> chromAber = take(chain.ppChromAber, static_cast<PPChromAber*>(nullptr), isNew);
  if (!chromAber->CompileShaders(sourceA, sourceB, isNew)) return false;
  Ref<PPWetDistort> wetDistort = take(chain.ppWetDistort, static_cast<PPWetDistort*>(nullptr), isNew);
  if (!wetDistort->InitEffect(sourceA, sourceB, blur, isNew)) return false;
  Ref<PPDynamicBlur> dynamicBlur = take(chain.ppDynamicBlur, static_cast<PPDynamicBlur*>(nullptr), isNew);
  if (!dynamicBlur->InitEffect(sourceA, sourceB, blur, isNew)) return false;
  Ref<PPColorsInversion> inversion = take(chain.ppColorsInversion, static_cast<PPColorsInversion*>(nullptr), isNew);
  if (!inversion->CompileShaders(sourceA, sourceB, isNew)) return false;
  // 5. The night-vision grain, always new, on the film grain's resources.
  Ref<PPFilmGrain> nightGrain = new PPFilmGrain(*this);
  // The film grain must be initialised by now, because the night grain borrows its resources
  // instead of loading them again.
  if (!nightGrain->AttachResources(filmGrain->resources, true)) return false;
  const float nightGrainParams[6] = {0.05f, 0.1f, 1.1f, 0.1f, 0.1f, 0.0f};
  nightGrain->SetParams(nightGrainParams, 6);
  nightGrain->Commit(0.0f);
  // It starts switched off; RunPostProcessChain sets the state from the night-vision flag in each
  // frame where the mask lets it run.
  nightGrain->SetEnabled(false);

  // 6. Quality masks and priorities.
  rescale->SetQualityMask(255);
  bloom->SetQualityMask(4);
  dof->SetQualityMask(8);
  distanceDof->SetQualityMask(8);
  glow->SetQualityMask(4);
  // This priority divides the run list: entries below 1000 run before the glow, those at 1000 or
  // more after it.
  glow->priority = 1000;
  flare->SetQualityMask(255);
  rotBlur->SetQualityMask(4);
  rain->SetQualityMask(1);
  rain->priority = 500;
  sssm->SetQualityMask(255);
  sssmStencil->SetQualityMask(255);
  thermal->SetQualityMask(255);
  filmGrain->SetQualityMask(2);
  filmGrain->priority = 2000;
  ssao->SetQualityMask(8);
  // Of these, the blurs, the chromatic aberration and the wet distortion (100 to 400) come before
  // the glow, and the colour effects and the grain (1500 to 2500) after it. The night grain and
  // the film grain share 2000, so the priority alone does not decide which of them comes first.
  const struct {
    PostProcess* effect;
    uint8_t mask;
    int32_t priority;
  } scriptTable[] = {{radialBlur, 2, 100},  {colors, 1, 1500},      {chromAber, 4, 200},     {wetDistort, 4, 300},
                     {dynamicBlur, 2, 400}, {inversion, 4, 2500}, {nightGrain, 4, 2000}};
  for (const auto& s : scriptTable) {
    s.effect->SetQualityMask(s.mask);
    s.effect->priority = s.priority;
  }

  // 7. Stored (replacing what the members held).
  chain.ppFinal = final;
  chain.ppRescaleBicubic = rescale;
  chain.ppGaussianBlur = blur;
  chain.ppBloom = bloom;
  chain.ppRain3D = rain;
  chain.ppSSSM = sssm;
  chain.ppSSSMStencil = sssmStencil;
  chain.ppFinalThermal = thermal;
  chain.ppDOF = dof;
  chain.ppDistanceDOF = distanceDof;
  chain.ppGlow = glow;
  chain.ppFlareIntensity = flare;
  chain.ppRotBlur = rotBlur;
  chain.ppFXAA = fxaa;
  chain.ppFilmGrain = filmGrain.GetRef();
  chain.ppSSAO = ssao.GetRef();
  chain.ppRadialBlur = radialBlur.GetRef();
  chain.ppColors = colors.GetRef();
  chain.ppChromAber = chromAber.GetRef();
  chain.ppWetDistort = wetDistort.GetRef();
  chain.ppDynamicBlur = dynamicBlur.GetRef();
  chain.ppColorsInversion = inversion.GetRef();
  chain.ppNightVisionGrain = nightGrain.GetRef();
  // Bloom needs a post-effect quality of 2 or more; at 0 or 1 the run does not even set its
  // parameters.
  chain.bloomActive = settings_.postEffectQuality > 1;
  // A rebuild after a reset keeps what scripts adjusted the occlusion to.
  ApplySSAOQuality(settings_.postEffectQuality, newSSAO);
  CreateSpecialEffects();
  return true;
}

void EngineDD9::ReleasePostProcess() {
  if (!postProcess_) return;
  PostProcessChain& chain = *postProcess_;
  // These eight keep their objects, and with them the parameters set by scripts or presets; just
  // their device objects go. The next build with createScriptEffects false finds them in the chain
  // and fills them again.
  for (Ref<PostProcess>* slot : {&chain.ppRadialBlur, &chain.ppColors, &chain.ppChromAber, &chain.ppWetDistort,
                                 &chain.ppDynamicBlur, &chain.ppColorsInversion, &chain.ppFilmGrain, &chain.ppSSAO})
    if (*slot) (*slot)->ReleaseDeviceResources();
  // The remaining effects are dropped whole, since each build makes them anew. That includes the
  // night grain, which shares the film grain's resources.
  chain.ppFinal.Free();
  chain.ppRescaleBicubic.Free();
  chain.ppGaussianBlur.Free();
  chain.ppBloom.Free();
  chain.ppRain3D.Free();
  chain.ppSSSM.Free();
  chain.ppSSSMStencil.Free();
  chain.ppDOF.Free();
  chain.ppDistanceDOF.Free();
  chain.ppFinalThermal.Free();
  chain.ppGlow.Free();
  chain.ppFlareIntensity.Free();
  chain.ppRotBlur.Free();
  chain.ppFXAA.Free();
  chain.ppNightVisionGrain.Free();
  // The special effects destroy their handles as they go.
  chain.hitEffect.Free();
  chain.movementEffect.Free();
  chain.tiredEffect.Free();
  ReleasePostEffectHandles(*this);
  // This is the copy made by the last End3D; clearing it keeps a stale frame's effects from being
  // held across the reset.
  chain.frameHandles.Clear();
}

void EngineDD9::DestroyPostProcess() {
  if (!postProcess_) return;
  // Releasing comes first and drops the device objects; the effects that survive a reset are then
  // freed as well. The chain object itself stays in postProcess_, empty, and a later build can
  // fill it again.
  ReleasePostProcess();
  PostProcessChain& chain = *postProcess_;
  for (Ref<PostProcess>* slot : {&chain.ppRadialBlur, &chain.ppColors, &chain.ppChromAber, &chain.ppWetDistort,
                                 &chain.ppDynamicBlur, &chain.ppColorsInversion, &chain.ppFilmGrain, &chain.ppSSAO})
    slot->Free();
  DestroyPostEffectHandles(*this);
  chain.handles.Clear();
  chain.frameHandles.Clear();
}

// ---- Adaptation state

void EngineDD9::ResetPostProcessState() {
  // While commands are recorded the reset is only noted, and the state changes when the recording
  // is played, in order with the frames around it.
  if (RecordsHighLevel()) {
    RecordHighLevel(draw_ops::kHLResetPostProcess, nullptr, 0);
    return;
  }
  PostProcessChain& chain = Chain();
  // -1 stands for not measured yet, and the getters return the same value when there is no chain.
  // The negative previousAccommodation also makes PublishMeasured report the aperture as not
  // valid.
  chain.measuredLuminance = -1.0f;
  chain.previousAccommodation = -1.0f;
  chain.measuredAccommodation = -1.0f;
  chain.PublishMeasured();
}

void EngineDD9::PostProcessChain::PublishMeasured() {
  // The values are gathered first and the lock is held just for the copy, so a reader taking the
  // same lock waits briefly and sees one complete set.
  Measured m;
  m.luminance = measuredLuminance;
  m.accommodation = measuredAccommodation;
  m.apertureValid = ppGlow && previousAccommodation >= 0.0f;
  m.apertureIndex = ppGlow ? ppGlow->apertureIndex : 0;
  std::lock_guard<std::mutex> lock(measuredLock_);
  published_ = m;
}

float EngineDD9::GetMeasuredLuminance() const { return postProcess_ ? postProcess_->ReadMeasured().luminance : -1.0f; }

// Each getter takes a snapshot of its own, so luminance and accommodation read by two calls can
// come from different frames.
float EngineDD9::GetMeasuredEyeAccommodation() const {
  return postProcess_ ? postProcess_->ReadMeasured().accommodation : -1.0f;
}

void EngineDD9::SetNightFactor(float factor) {
  if (GetNightVision()) factor = 0.0f;
  // The difference is taken against the stored factor and not the last request, so a slow drift
  // still gets through: from 0.50 a request of 0.505 is ignored and one of 0.52 is stored.
  if (std::fabs(factor - nightFactor_) < 0.01f) return;
  // The flush comes before the store so that geometry gathered under the old factor is not drawn
  // with the new one.
  FlushFans();
  nightFactor_ = factor;
}

// ---- The frame's end

void EngineDD9::End3D(float timeStep, const void* data) {
  uint32_t flags = data ? *static_cast<const uint32_t*>(data) : 0u;
  PostProcessChain& chain = Chain();
  // The rain advances here and not in the run, so it moves on once per call whether the chain runs
  // now or is recorded.
  if (chain.ppRain3D) chain.ppRain3D->Update(timeStep);
  // After the 3-D scene the rest of the frame is recorded whole when it can be; otherwise what
  // was recorded is played before the chain runs here.
  SwitchToHighLevel();
  if (recordingMode_ != 2 && recordingMode_ != 0) SwitchOff(true, "end3D");
  // The snapshot the run reads.
  PostProcessChain::Snapshot& f = chain.frame;
  f.accommodation = GetEyeAccommodation();
  f.apertureFixed = GetVisionFlag() != 0;
  f.nightVision = GetNightVision();
  f.nightFactor = nightFactor_;
  f.runMask = PostEffectRunMask();
  f.qualityAboveZero = settings_.postEffectQuality > 0;
  f.dofFocus = dofFocusDistance_;
  f.dofBlur = dofBlur_;
  f.dofDistanceMode = dofSkyBlur_ != 0;
  f.thermal = GetThermalVision();
  // The handles are copied for the same reason: a script that changes the list after this point
  // does not affect the list used for this frame.
  chain.frameHandles = chain.handles;
  if (RecordsHighLevel()) {
    uint32_t w[2] = {0, flags};
    // The bits of the float are copied unchanged into the first word, since a numeric conversion
    // would cut a step of 0.016 down to 0.
    std::memcpy(&w[0], &timeStep, 4);
    RecordHighLevel(draw_ops::kHLEnd3D, w, 2);
    return;
  }
  // On this direct path the scene-copy bit has no use and is cleared; End3DNow is where it leads
  // to a copy.
  flags &= ~kEnd3DCopiesScene;
  // The glow serves as the sign of a built chain: the build stores it only after everything
  // succeeded, and ReleasePostProcess frees it.
  if (chain.ppGlow) RunPostProcessChain(timeStep, &flags);
}

void EngineDD9::End3DNow(float timeStep, uint32_t flags) {
  const bool copyScene = (flags & kEnd3DCopiesScene) != 0;
  flags &= ~kEnd3DCopiesScene;
  // postProcess_ is tested directly instead of calling Chain(), so playing a recording does not
  // create an empty chain. The copy follows the run, and the bit is tested before it is cleared.
  if (postProcess_ && postProcess_->ppGlow) RunPostProcessChain(timeStep, &flags);
  if (copyScene) CopySceneWhenChainMissed();
}

void EngineDD9::End3DRecorded() {
  // During a replay the recording mode is left alone, as switching it there would disturb the
  // playback that is calling.
  if (!ReplayingHighLevel()) {
    SwitchToHighLevel();
    if (recordingMode_ != 2 && recordingMode_ != 0) SwitchOff(true, "end3D");
  }
  if (RecordsHighLevel()) {
    RecordHighLevel(draw_ops::kHLEnd3DRecorded, nullptr, 0);
    return;
  }
  End3DRecordedNow();
}

void EngineDD9::End3DRecordedNow() {
  FlushFans();
  ClearSceneTargetFlags();
  if (postProcess_ && postProcess_->ppFinal) postProcess_->ppFinal->Do(true);
  if (srgbWrite_ && device_) SetRenderStateCached(-1, gpu::D3DRS_SRGBWRITEENABLE, 0);
}

void EngineDD9::RunPostProcessChain(float timeStep, const uint32_t* flags) {
  PostProcessChain& chain = Chain();
  const PostProcessChain::Snapshot& f = chain.frame;
  const uint8_t runMask = f.runMask;
  chain.lastRun.Clear();
  // Each name goes into lastRun before the effect is called, so the list gives the order of the
  // passes in this frame.
  auto run = [&](PostProcess* effect, bool toBackBuffer, const char* name) {
    chain.lastRun.Add(name);
    effect->Do(toBackBuffer);
  };
  // 1.
  if (!f.thermal && MaskMatches(chain.ppRain3D, runMask)) run(chain.ppRain3D, false, "rain");
  // 2.
  FlushFans();
  // Later passes read the scene depth as a texture, which Direct3D 9 does not allow while it is
  // bound as the depth buffer. The cached surface is reset along with it, so that the cache still
  // matches the device. The rain above runs while depth is still bound.
  if (depthSurface_ && device_) {
    device_->SetDepthStencilSurface(nullptr);
    currentDepth_.Reset();
  }
  // 3.
  bool blurDone = false;
  const bool dofActive = IsDepthOfFieldActive();
  if ((dofActive || (chain.ppDynamicBlur && chain.ppDynamicBlur->IsEnabled()) ||
       (chain.ppWetDistort && chain.ppWetDistort->IsEnabled())) &&
      chain.ppGaussianBlur) {
    run(chain.ppGaussianBlur, false, "blur");
    blurDone = true;
  }
  // 4-5.
  const bool fxaa = chain.ppFXAA && chain.ppFXAA->IsEnabled();
  // A difference in one dimension is enough. Rendering at 1280x720 for a 1920x1080 back buffer
  // sets this, and the passes before the final copy then stay off the back buffer.
  bool rescale = static_cast<uint32_t>(settings_.renderWidth) != present_.BackBufferWidth ||
                 static_cast<uint32_t>(settings_.renderHeight) != present_.BackBufferHeight;
  if (f.thermal) {
    // 6.
    rescale = false;
    ClearSceneTargetFlags();
    if (chain.ppFinalThermal) {
      chain.ppFinalThermal->SetParams(&timeStep, 1);
      run(chain.ppFinalThermal, true, "thermal");
    }
  } else {
    // 7.
    if (dofActive) {
      // The casts give both branches the same type, which the conditional operator needs. The
      // choice follows the snapshot and not the live setting.
      PostProcess* dof = f.dofDistanceMode ? static_cast<PostProcess*>(chain.ppDistanceDOF.GetRef())
                                           : static_cast<PostProcess*>(chain.ppDOF.GetRef());
      if (MaskMatches(dof, runMask)) run(dof, false, f.dofDistanceMode ? "distance dof" : "dof");
    }
    // 8.
    if (chain.ppRotBlur && flags && (*flags & 1u) && MaskMatches(chain.ppRotBlur, runMask))
      run(chain.ppRotBlur, false, "rotation blur");
    // 9.
    RunList list;
    // Set when a handle's effect reads the blurred image. The built-in wet distortion and dynamic
    // blur do not need it, since they already asked for the blur in step 3.
    bool needBlur = false;
    if (chain.ppNightVisionGrain && MaskMatches(chain.ppNightVisionGrain, runMask)) {
      chain.ppNightVisionGrain->SetEnabled(f.nightVision);
      if (f.nightVision) list.Add(chain.ppNightVisionGrain->priority, chain.ppNightVisionGrain);
    }
    // Besides being enabled, the grain needs a noticeable intensity; at practically zero a
    // full-screen pass would change nothing.
    if (chain.ppFilmGrain && MaskMatches(chain.ppFilmGrain, runMask) && chain.ppFilmGrain->IsEnabled() &&
        static_cast<PPFilmGrain*>(chain.ppFilmGrain.GetRef())->interp.pars.intensity > 0.00001f)
      list.Add(chain.ppFilmGrain->priority, chain.ppFilmGrain);
    // Only when switched on: an effect that is off is not called at all.
    for (PostProcess* e : {chain.ppRadialBlur.GetRef(), chain.ppChromAber.GetRef(), chain.ppWetDistort.GetRef()})
      if (MaskMatches(e, runMask) && e->IsEnabled()) list.Add(e->priority, e);
    if (MaskMatches(chain.ppDynamicBlur, runMask) && chain.ppDynamicBlur->IsEnabled())
      list.Add(chain.ppDynamicBlur->priority, chain.ppDynamicBlur);
    // Colour effects are left out under night vision, and the loop over the handles applies the
    // same rule to the handles of these two kinds.
    if (!f.nightVision)
      for (PostProcess* e : {chain.ppColorsInversion.GetRef(), chain.ppColors.GetRef()})
        if (MaskMatches(e, runMask) && e->IsEnabled()) list.Add(e->priority, e);
    for (PostProcessChain::Handle& h : chain.frameHandles) {
      if (!h.ppEffect || !h.ppEffect->IsEnabled() || !MaskMatches(h.ppEffect, runMask)) continue;
      if (f.nightVision && (h.type == kTypeColors || h.type == kTypeColorsInversion)) continue;
      if (h.type == kTypeWetDistort || h.type == kTypeDynamicBlur) needBlur = true;
      list.Add(h.ppEffect->priority, h.ppEffect);
    }
    // 10.
    if (!blurDone && needBlur && chain.ppGaussianBlur) run(chain.ppGaussianBlur, false, "blur");
    // 11.
    SortRunList(list.Data(), list.Count());
    const int32_t glowPriority = chain.ppGlow ? chain.ppGlow->priority : 1000;
    // After the loop n is the first entry that does not run before the glow. With priorities 100,
    // 400, 1500 and 2000 and the glow at 1000, n is 2; an entry at exactly 1000 would run after
    // it.
    int n = 0;
    while (n < list.Count() && list[n].priority < glowPriority) ++n;
    // 12.
    for (int i = 0; i < n; ++i) run(list[i].effect, false, "listed");
    // 13.
    if (chain.bloomActive && chain.ppBloom) {
      // Bloom is only given its parameters here; this function does not run it as a pass of its
      // own.
      const float bloomParams[3] = {0.75f, 1.0f, 1.0f};
      chain.ppBloom->SetParams(bloomParams, 3);
    }
    if (linearScene_ && chain.ppGlow) {
      const float glowParams[3] = {timeStep, 0.0003f, 4.0f};
      chain.ppGlow->SetParams(glowParams, 3);
      // The glow may write to the back buffer only when it is the last pass: no entry is left
      // after it, and neither antialiasing nor a rescale follows. With one entry left, that entry
      // takes over the role under the same two conditions.
      run(chain.ppGlow, n == list.Count() && !rescale && !fxaa, "glow");
    }
    for (int i = n; i < list.Count(); ++i) run(list[i].effect, i == list.Count() - 1 && !rescale && !fxaa, "listed");
  }
  // 14.
  if (fxaa) run(chain.ppFXAA, !rescale, "fxaa");
  // 15.
  if (rescale) {
    // Both dimensions must be at least as large as the back buffer for the plain copy: 1920x1080
    // to 1280x720 uses it. If either is smaller, as with 1280x720 to 1920x1080, the bicubic pass
    // enlarges the image.
    if (static_cast<uint32_t>(settings_.renderWidth) >= present_.BackBufferWidth &&
        static_cast<uint32_t>(settings_.renderHeight) >= present_.BackBufferHeight) {
      if (chain.ppFinal) {
        // The copy is called directly and not through the run helper, so its name has to be added
        // by hand.
        chain.lastRun.Add("final");
        chain.ppFinal->CopyToBackBuffer(true, false);
      }
    } else if (chain.ppRescaleBicubic) {
      run(chain.ppRescaleBicubic, true, "bicubic");
    }
  }
  // 16.
  if (!linearScene_ && srgbWrite_ && device_) SetRenderStateCached(-1, gpu::D3DRS_SRGBWRITEENABLE, 0);
  // 17.
  UpdateSpecialEffects();
}
