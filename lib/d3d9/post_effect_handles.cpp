// The script-controllable post effects: their kinds and names, the factory of effect objects
// by type, the custom effect records by handle, the built-in instances' functions, the reset
// of the whole post-effect state and its save and load.

#include "d3d9/post_effect_handles.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/script_post_effect.hpp"

namespace post_effects {

namespace {

// One slot for each effect type, null until SetPostEffectFactory fills it. Both accessors refuse
// type 0 and anything from kTypeCount up, so slot 0 stays null.
PostEffectFactory gFactories[kTypeCount] = {};

// Script effect index -> effect type.
constexpr int kTypeOfScriptIndex[8] = {kTypeRadialBlur, kTypeFilmGrain,  kTypeSSAO,        kTypeChromAber,
                                       kTypeWetDistort, kTypeColors,     kTypeDynamicBlur, kTypeColorsInversion};

}  // namespace

// The table is indexed by effect type, so its order must follow the type numbers; inserting a type
// in the middle shifts the masks after it. Type 0 and types out of range get 0.
uint8_t QualityMaskOfType(int type) {
  static constexpr uint8_t kMasks[kTypeCount] = {0, 2, 4, 4, 1, 2, 8, 2, 4};
  return type > 0 && type < kTypeCount ? kMasks[type] : 0;
}

// SSAO is left out because it exists only as the built-in instance. Creation, loading and
// re-attaching all ask this test before they treat a type as custom.
bool IsCustomType(int type) { return type > 0 && type < kTypeCount && type != kTypeSSAO; }

// The values are script effect indices, not effect types, and must stay in step with
// kTypeOfScriptIndex: "DynamicBlur" is 6 here, and entry 6 there is kTypeDynamicBlur. The empty
// last entry ends the table.
const ValueNameEntry* PPEffectNames() {
  static const ValueNameEntry kNames[] = {
      {0, "RadialBlur"},       {1, "FilmGrain"},   {2, "SSAO"},           {3, "ChromAberration"}, {4, "WetDistortion"},
      {5, "ColorCorrections"}, {6, "DynamicBlur"}, {7, "ColorInversion"}, {}};
  return kNames;
}

int ScriptEffectIndex(const char* name) { return FindEnumValue(PPEffectNames(), name); }

// An index outside 0..7 answers kTypeNone, so the result of a failed name lookup can be passed in
// without a test of its own.
int TypeOfScriptEffect(int index) { return index >= 0 && index < 8 ? kTypeOfScriptIndex[index] : kTypeNone; }

// Goes from name to script index to type. "SSAO" is a known name but answers kTypeNone like an
// unknown one, because no custom instance of it can be made.
int PostEffectTypeFromName(const char* name) {
  const int index = ScriptEffectIndex(name);
  const int type = TypeOfScriptEffect(index);
  return type == kTypeSSAO ? kTypeNone : type;
}

// Returns the factory that was there before, so that a caller can put it back later. A null result
// means either that the type is out of range or that its slot was empty.
PostEffectFactory SetPostEffectFactory(int type, PostEffectFactory factory) {
  if (type <= 0 || type >= kTypeCount) return nullptr;
  PostEffectFactory previous = gFactories[type];
  gFactories[type] = factory;
  return previous;
}

PostEffectFactory GetPostEffectFactory(int type) { return type > 0 && type < kTypeCount ? gFactories[type] : nullptr; }

}  // namespace post_effects

// The effect is written only when the record has one. A record being loaded has none yet, so this
// call reads just the number and the type; LoadPostEffectRecord then makes the effect from that
// type and reads its class itself.
LSError EngineDD9::PostProcessHndl::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("hndl", hndl, 1)) return e;
  if (LSError e = ar.Serialize("type", type, 1)) return e;
  if (ppEffect)
    if (LSError e = ar.Serialize("ppEffect", *ppEffect, 1)) return e;
  return LSOK;
}

// ---- The engine's functions

using namespace post_effects;

namespace {

// The handle counter: one per process, never repeated while it climbs (a load moves it past loaded
// numbers). It serves 1 .. kPostEffectHandleLimit - 1; once it reaches the limit, new effects get
// the lowest number no record holds, so it never overflows whatever a save carried.
constexpr int32_t kPostEffectHandleLimit = INT32_MAX;
int32_t gNextPostEffectHandle = 1;

// The next handle for a new record of `handles`.
int NextPostEffectHandle(const AutoArray<EngineDD9::PostProcessHndl>& handles) {
  // Normal case: the number is handed out and the counter moves on, so the number of a deleted
  // record is not given out again and a stale handle finds nothing.
  if (gNextPostEffectHandle < kPostEffectHandleLimit) return gNextPostEffectHandle++;
  // At most handles.Size() numbers are taken, so one of the first handles.Size() + 1 is free.
  std::vector<bool> taken(static_cast<size_t>(handles.Size()) + 2, false);
  // Numbers beyond the array cannot affect the search and are skipped. With records 1, 2 and 4 the
  // array has 5 flags, 1, 2 and 4 get marked, and the answer is 3.
  for (const EngineDD9::PostProcessHndl& h : handles)
    if (h.hndl > 0 && h.hndl < static_cast<int>(taken.size())) taken[static_cast<size_t>(h.hndl)] = true;
  // The search starts at 1, as 0 is not a number the counter serves. With records 1, 2 and 3 the
  // flags run 0..4 and flag 4 is still clear, so the loop ends inside the array.
  int free = 1;
  while (taken[static_cast<size_t>(free)]) free++;
  return free;
}

// The answer of a failed lookup, shared by all of them. FindRecord blanks it on entry, so a
// reference to it holds only until the next lookup, and anything written to it is lost.
EngineDD9::PostProcessHndl gInvalidRecord;

// The kinds that need the chain's gaussian blur when they are attached; the others are given null
// in its place.
bool ReadsBlur(int type) { return type == kTypeWetDistort || type == kTypeDynamicBlur; }

}  // namespace

// Looks at the chain only if there is one, so a query or an adjust made early does not bring it
// into being. The result may be null, and callers must test it.
EngineDD9::PostProcess* EngineDD9::BuiltInPostEffect(int type) const {
  const PostProcessChain* chain = ChainIfAny();
  if (!chain) return nullptr;
  switch (type) {
    case kTypeRadialBlur: return chain->ppRadialBlur;
    case kTypeChromAber: return chain->ppChromAber;
    case kTypeWetDistort: return chain->ppWetDistort;
    case kTypeColors: return chain->ppColors;
    case kTypeDynamicBlur: return chain->ppDynamicBlur;
    case kTypeSSAO: return chain->ppSSAO;
    case kTypeFilmGrain: return chain->ppFilmGrain;
    case kTypeColorsInversion: return chain->ppColorsInversion;
    default: return nullptr;
  }
}

namespace {

// The record of a handle in the list (the first match), or the invalid record.
EngineDD9::PostProcessHndl& FindRecord(const EngineDD9::PostProcessChain* chain, int handle) {
  // Blanking comes first, so that nothing left in the shared record by an earlier caller shows up
  // as a match. Handle -1 means "no effect" and is not searched for.
  gInvalidRecord = EngineDD9::PostProcessHndl();
  if (!chain || handle == -1) return gInvalidRecord;
  for (EngineDD9::PostProcessHndl& h : const_cast<EngineDD9::PostProcessChain*>(chain)->handles)
    if (h.hndl == handle) return h;
  return gInvalidRecord;
}

// Frees the effect but leaves the record in the list with its number and type. The reset and the
// load therefore clear the lists right after running it.
class DestroyPPHndlFunc : public EngineDD9::IPPHndlFunc {
public:
  bool operator()(EngineDD9::PostProcessHndl& record) override {
    record.ppEffect.Free();
    return true;
  }
};

// The effect object stays in its record, so that InitPPHndlFunc can attach it again later.
class ReleasePPHndlFunc : public EngineDD9::IPPHndlFunc {
public:
  bool operator()(EngineDD9::PostProcessHndl& record) override {
    if (record.ppEffect) record.ppEffect->ReleaseDeviceResources();
    return true;
  }
};

// Re-attaches a custom effect to the current resources of its kind, parameters kept.
class InitPPHndlFunc : public EngineDD9::IPPHndlFunc {
public:
  InitPPHndlFunc(EngineDD9* engine, EngineDD9::PPGaussianBlur* blur) : engine_(engine), blur_(blur) {}
  // Takes the resources from the built-in instance of the same type, so that instance must have
  // its own before this runs. If there is no such instance the attach is skipped, but the quality
  // mask is still set.
  bool operator()(EngineDD9::PostProcessHndl& record) override {
    if (!engine_ || record.hndl == -1 || !record.ppEffect || !IsCustomType(record.type)) return false;
    if (EngineDD9::PostProcess* builtIn = engine_->BuiltInPostEffect(record.type))
      record.ppEffect->AttachResourcesOf(*builtIn, ReadsBlur(record.type) ? blur_.GetRef() : nullptr, false);
    record.ppEffect->SetQualityMask(QualityMaskOfType(record.type));
    return true;
  }

private:
  EngineDD9* engine_;
  // A counted reference, which keeps the blur alive for as long as the functor exists.
  Ref<EngineDD9::PPGaussianBlur> blur_;
};

}  // namespace

// The functor's bool result is not looked at: each record is visited even after a false. The
// functor must not add or delete records, since the list is being walked.
void EngineDD9::ForEachPostEffectHandle(IPPHndlFunc& func) {
  if (!postProcess_) return;
  for (PostProcessHndl& h : postProcess_->handles) func(h);
}

void ReattachPostEffectHandles(EngineDD9& engine);
// Uses the chain's blur as it is at the time of the call, so run it after that blur has been
// created or replaced. Without a chain there are no records to attach.
void ReattachPostEffectHandles(EngineDD9& engine) {
  const EngineDD9::PostProcessChain* chain = engine.ChainIfAny();
  if (!chain) return;
  InitPPHndlFunc init(&engine, chain->ppGaussianBlur);
  engine.ForEachPostEffectHandle(init);
}

void ReleasePostEffectHandles(EngineDD9& engine);
void ReleasePostEffectHandles(EngineDD9& engine) {
  ReleasePPHndlFunc release;
  engine.ForEachPostEffectHandle(release);
}

void DestroyPostEffectHandles(EngineDD9& engine);
void DestroyPostEffectHandles(EngineDD9& engine) {
  DestroyPPHndlFunc destroy;
  engine.ForEachPostEffectHandle(destroy);
}

// ---- Custom instances

Ref<EngineDD9::PostProcess> EngineDD9::CreatePostEffectOfType(int type) {
  // Refuses SSAO and numbers out of range with a message; the failures further down return null
  // silently.
  if (!IsCustomType(type)) {
    ReportMessage("Unrecognized post process type");
    return nullptr;
  }
  // Both are needed: the factory makes the object and the built-in instance supplies the resources
  // it shares. A type lacking either cannot have custom instances.
  PostProcess* builtIn = BuiltInPostEffect(type);
  PostEffectFactory factory = GetPostEffectFactory(type);
  if (!builtIn || !factory) return nullptr;
  Ref<PostProcess> effect = factory(*this);
  // Chain() is sure to find a chain here, because a built-in instance was just taken from it.
  PPGaussianBlur* blur = ReadsBlur(type) ? Chain().ppGaussianBlur.GetRef() : nullptr;
  // An effect that cannot get its resources is dropped at once, so a caller never holds a
  // half-attached one. The last argument is true here, for a new effect, and false when an
  // existing one is attached again.
  if (!effect || !effect->AttachResourcesOf(*builtIn, blur, true)) return nullptr;
  effect->SetQualityMask(QualityMaskOfType(type));
  return effect;
}

// A priority can be used once over all kinds. With a radial blur of priority 200 under handle 3,
// asking again for a radial blur at 200 answers 3, while a film grain at 200 answers -1 with a
// message. Records without an effect hold no priority.
int EngineDD9::CreatePostEffect(int type, int priority) {
  PostProcessChain& chain = Chain();
  bool priorityTaken = false;
  for (const PostProcessHndl& h : chain.handles)
    if (h.ppEffect && h.ppEffect->priority == priority) priorityTaken = true;
  if (priorityTaken) {
    // The same request made twice answers the same effect.
    for (const PostProcessHndl& h : chain.handles)
      if (h.type == type && h.ppEffect && h.ppEffect->priority == priority && h.hndl != -1) return h.hndl;
    ReportMessage("Error: Cannot create custom post effect(type: %d), PE with same priority(%i) already exist.", type,
                  priority);
    return -1;
  }
  Ref<PostProcess> effect = CreatePostEffectOfType(type);
  if (!effect) return -1;
  effect->priority = priority;
  // The number is drawn only after the effect has been made, so a failed creation uses none up.
  const int handle = NextPostEffectHandle(chain.handles);
  chain.handles.Add(PostProcessHndl(handle, type, effect));
  return handle;
}

// An unknown name and "SSAO" both give -1 here, before CreatePostEffect could report a message.
int EngineDD9::CreatePostEffectByName(RStringCT name, int priority) {
  const int type = PostEffectTypeFromName(name.CStr());
  if (type == kTypeNone) return -1;
  return CreatePostEffect(type, priority);
}

void EngineDD9::DestroyPostEffect(int handle) {
  if (!postProcess_ || handle == -1) return;
  AutoArray<PostProcessHndl>& list = postProcess_->handles;
  for (int i = 0; i < list.Size(); i++)
    if (list[i].hndl == handle) {
      // Deleting moves the later records down, so the loop must not go on with its index; one
      // record per number makes the first match enough.
      list.Delete(i);
      return;
    }
}

// An unknown handle yields the blank record, which has no effect, so the call does nothing. The
// other handle functions rely on the same rule.
void EngineDD9::EnablePostEffect(int handle, bool enable) {
  PostProcessHndl& h = FindRecord(ChainIfAny(), handle);
  if (h.ppEffect) h.ppEffect->SetEnabled(enable);
}

// Answers what the effect's SetParams returns, or 0 when the handle has no effect.
int EngineDD9::AdjustPostEffect(int handle, const float* values, int count) {
  PostProcessHndl& h = FindRecord(ChainIfAny(), handle);
  return h.ppEffect ? h.ppEffect->SetParams(values, count) : 0;
}

int EngineDD9::AdjustPostEffectArray(int handle, const AutoArray<float>& values) {
  PostProcessHndl& h = FindRecord(ChainIfAny(), handle);
  return h.ppEffect ? h.ppEffect->SetParamsArray(values) : 0;
}

// For an unknown handle this is the type of a default-constructed record.
int EngineDD9::GetPostEffectType(int handle) const { return FindRecord(ChainIfAny(), handle).type; }

void EngineDD9::CommitPostEffect(int handle, float seconds) {
  PostProcessHndl& h = FindRecord(ChainIfAny(), handle);
  if (h.ppEffect) h.ppEffect->Commit(seconds);
}

// There are three answers: false for an unknown handle, the effect's own state for a normal one,
// and true for a record without an effect, which has nothing to wait for.
bool EngineDD9::IsPostEffectCommitted(int handle) const {
  PostProcessHndl& h = FindRecord(ChainIfAny(), handle);
  if (h.hndl == -1) return false;
  return h.ppEffect ? h.ppEffect->IsCommitted() : true;
}

// ---- Built-in instances

#define SIM_BUILT_IN_POST_EFFECT(Kind, type)                                  \
  void EngineDD9::Enable##Kind(bool on) {                                     \
    if (PostProcess* p = BuiltInPostEffect(type)) p->SetEnabled(on);          \
  }                                                                           \
  void EngineDD9::Commit##Kind(float seconds) {                               \
    if (PostProcess* p = BuiltInPostEffect(type)) p->Commit(seconds);         \
  }                                                                           \
  bool EngineDD9::Is##Kind##Committed() const {                               \
    PostProcess* p = BuiltInPostEffect(type);                                 \
    return p ? p->IsCommitted() : true;                                       \
  }
// Each line makes the Enable, Commit and Is...Committed functions of one kind. Without the
// instance the first two do nothing and the last answers true, unlike the handle form, which
// answers false for an unknown handle.
SIM_BUILT_IN_POST_EFFECT(SSAO, kTypeSSAO)
SIM_BUILT_IN_POST_EFFECT(FilmGrain, kTypeFilmGrain)
SIM_BUILT_IN_POST_EFFECT(RadialBlur, kTypeRadialBlur)
SIM_BUILT_IN_POST_EFFECT(ChromAber, kTypeChromAber)
SIM_BUILT_IN_POST_EFFECT(WetDistort, kTypeWetDistort)
SIM_BUILT_IN_POST_EFFECT(Colors, kTypeColors)
SIM_BUILT_IN_POST_EFFECT(DynBlur, kTypeDynamicBlur)
SIM_BUILT_IN_POST_EFFECT(ColorInversion, kTypeColorsInversion)
#undef SIM_BUILT_IN_POST_EFFECT

// The fixed-layout adjusts write the built-in instance's target record as its list does.
void EngineDD9::AdjustRadialBlur(float powerX, float powerY, float offsetX, float offsetY) {
  const float v[4] = {powerX, powerY, offsetX, offsetY};
  if (PostProcess* p = BuiltInPostEffect(kTypeRadialBlur)) p->SetParams(v, 4);
}

void EngineDD9::AdjustChromAber(float powerX, float powerY, bool aspectCorrection) {
  // The parameter list holds floats only, so the flag travels as 1 or 0.
  const float v[3] = {powerX, powerY, aspectCorrection ? 1.0f : 0.0f};
  if (PostProcess* p = BuiltInPostEffect(kTypeChromAber)) p->SetParams(v, 3);
}

// The array reference fixes the length at compile time: a caller cannot pass fewer than the 15
// values that are read.
void EngineDD9::AdjustWetDistort(const float (&values)[15]) {
  if (PostProcess* p = BuiltInPostEffect(kTypeWetDistort)) p->SetParams(values, 15);
}

void EngineDD9::AdjustColors(const float (&values)[15]) {
  if (PostProcess* p = BuiltInPostEffect(kTypeColors)) p->SetParams(values, 15);
}

void EngineDD9::AdjustDynBlur(float blurriness) {
  if (PostProcess* p = BuiltInPostEffect(kTypeDynamicBlur)) p->SetParams(&blurriness, 1);
}

void EngineDD9::AdjustColorInversion(float r, float g, float b, float a) {
  // The instance may be built on either of two base classes, and each is a separate template type,
  // so both casts are tried. Only when neither fits does the three-value list serve, and then `a`
  // is not used.
  PostProcess* p = BuiltInPostEffect(kTypeColorsInversion);
  if (!p) return;
  // All four components; the list form sets alpha 0.
  if (auto* inversion = dynamic_cast<ScriptPostEffect<PPSimpleExt, ColorInversionPar>*>(p)) {
    inversion->interp.pars.invColor = Color(r, g, b, a);
    return;
  }
  if (auto* inversion = dynamic_cast<ScriptPostEffect<PostProcess, ColorInversionPar>*>(p)) {
    inversion->interp.pars.invColor = Color(r, g, b, a);
    return;
  }
  const float v[3] = {r, g, b};
  p->SetParams(v, 3);
}

void EngineDD9::AdjustSSAO(const float* values, int count) {
  if (PostProcess* p = BuiltInPostEffect(kTypeSSAO)) p->SetParams(values, count);
}

void EngineDD9::AdjustFilmGrain(const float* values, int count) {
  if (PostProcess* p = BuiltInPostEffect(kTypeFilmGrain)) p->SetParams(values, count);
}

// ---- Special effects

void EngineDD9::CreateSpecialEffects() {
  // Each effect is made and started only if it is missing, so a second call neither replaces nor
  // restarts a running one.
  PostProcessChain& chain = Chain();
  if (!chain.hitEffect) {
    chain.hitEffect = new HitSpecEffect(*this);
    chain.hitEffect->Start();
  }
  if (!chain.movementEffect) {
    chain.movementEffect = new MovementSpecEffect(*this);
    chain.movementEffect->Start();
  }
  if (!chain.tiredEffect) {
    chain.tiredEffect = new TiredSpecEffect(*this);
    chain.tiredEffect->Start();
  }
}

void EngineDD9::UpdateSpecialEffects() {
  if (!postProcess_) return;
  if (postProcess_->hitEffect) postProcess_->hitEffect->Update();
  if (postProcess_->tiredEffect) postProcess_->tiredEffect->Update();
}

void EngineDD9::SetSpecialEffectPars(int which, const float* values, int count) {
  if (!postProcess_) return;
  // Any other value of `which` selects null and the call is ignored, as it is for an effect that
  // has not been created.
  ISpecialEffect* effect = which == kHitEffect        ? postProcess_->hitEffect.GetRef()
                           : which == kMovementEffect ? postProcess_->movementEffect.GetRef()
                           : which == kTiredEffect    ? postProcess_->tiredEffect.GetRef()
                                                      : nullptr;
  if (effect) effect->SetPars(values, count);
}

// ---- Reset

void EngineDD9::ResetPostEffects() {
  // The order matters: built-in instances first, then the special effects are reset, then the
  // custom records go, and the special effects are started last, on the cleaned state.
  PostProcessChain& chain = Chain();
  // 1. The built-in instances off with their default targets (the SSAO effect is left alone).
  const RadBlurPar radial;
  // Default-constructed parameter records are the source of the default values, so a changed
  // default in one of these types reaches the reset without an edit here.
  const ChromAberPar chrom;
  const WetDistortPar w;
  const ColorPar c;
  const FilmGrainPar g;
  // The order is the list layout that SetParams reads: blurriness, 2 powers, 4 wave speeds, 4
  // amplitudes and 4 phase coefficients, 15 in all. A swapped pair would still compile.
  const float wet[15] = {w.blurriness,  w.powerTop,     w.powerBottom,  w.waveSpeeds.x, w.waveSpeeds.y,
                         w.waveSpeeds.z, w.waveSpeeds.w, w.waveAmps.x,   w.waveAmps.y,   w.waveAmps.z,
                         w.waveAmps.w,   w.phaseCoefs.x, w.phaseCoefs.y, w.phaseCoefs.z, w.phaseCoefs.w};
  // Same rule as for `wet`: 3 single values and then three colours of 4 components, which makes
  // 15.
  const float colors[15] = {c.brightness,      c.contrast,        c.offset,          c.lerpColor.r,
                            c.lerpColor.g,     c.lerpColor.b,     c.lerpColor.a,     c.colorizeColor.r,
                            c.colorizeColor.g, c.colorizeColor.b, c.colorizeColor.a, c.rgbWeights.r,
                            c.rgbWeights.g,    c.rgbWeights.b,    c.rgbWeights.a};
  // The last value is reversed against the field: 0 stands for monochromatic and 1 for not.
  const float grain[6] = {g.intensity, g.sharpness, g.grainSize, g.intensityX0, g.intensityX1,
                          g.monochromatic ? 0.0f : 1.0f};
  for (int type : {kTypeRadialBlur, kTypeChromAber, kTypeWetDistort, kTypeColors, kTypeDynamicBlur, kTypeFilmGrain,
                   kTypeColorsInversion})
    if (PostProcess* p = BuiltInPostEffect(type)) p->SetEnabled(false);
  AdjustRadialBlur(radial.powerX, radial.powerY, radial.offsetX, radial.offsetY);
  AdjustChromAber(chrom.powerX, chrom.powerY, chrom.aspectCorrection);
  AdjustWetDistort(wet);
  AdjustColors(colors);
  AdjustDynBlur(DynamicBlurPar().blurriness);
  AdjustColorInversion(0.0f, 0.0f, 0.0f, 0.0f);
  AdjustFilmGrain(grain, 6);
  // 2.
  for (ISpecialEffect* e : {chain.hitEffect.GetRef(), chain.movementEffect.GetRef(), chain.tiredEffect.GetRef()})
    if (e) e->Reset();
  // 3.
  DestroyPostEffectHandles(*this);
  // Both lists go, as the records left by the destroy step have no effects. The handle counter is
  // not set back, so a handle kept from before the reset does not meet a new effect while the
  // counter climbs.
  chain.handles.Clear();
  chain.frameHandles.Clear();
  // 4.
  for (ISpecialEffect* e : {chain.hitEffect.GetRef(), chain.movementEffect.GetRef(), chain.tiredEffect.GetRef()})
    if (e) e->Start();
}

// ---- Save and load

namespace {

// Bounds the work a damaged save can cause. It also keeps the item names short: the highest is
// "Item4095".
constexpr int kMaxLoadedPostEffects = 4096;

// One record of "ppEffects" from `ar` (its class); the effect is made through the factory of
// the record's type.
LSError LoadPostEffectRecord(EngineDD9& engine, ParamArchive& ar, EngineDD9::PostProcessHndl& record) {
  if (LSError e = record.Serialize(ar)) return e;
  // Only numbers the counter can serve: a larger one would push the counter past its limit.
  if (record.hndl < 1 || record.hndl >= kPostEffectHandleLimit) {
    LogMessage("Post effects: saved handle %d outside 1..%d", record.hndl, kPostEffectHandleLimit - 1);
    return ar.OnError(ParamArchive::StructureError(), "hndl");
  }
  // A record saved without an effect is valid and comes back as number and type only.
  if (!ar.HasEntry("ppEffect")) return LSOK;
  // The type comes from the save, so it is checked before it picks a factory. SSAO, a number out
  // of range and a type without a factory all end in the same error.
  PostEffectFactory factory = IsCustomType(record.type) ? GetPostEffectFactory(record.type) : nullptr;
  if (!factory) return ar.OnError(ParamArchive::NoEntryError(), "type");
  // The factory is called directly, not through CreatePostEffectOfType, so the effect has no
  // shared resources yet; ReattachPostEffectHandles supplies them after the list is in place.
  Ref<EngineDD9::PostProcess> effect = factory(engine);
  if (!effect) return ar.OnError(ParamArchive::NoEntryError(), "type");
  if (LSError e = ar.Serialize("ppEffect", *effect, 1)) return e;
  // Stored only once its parameters have been read, so a failed read leaves the record without an
  // effect.
  record.ppEffect = effect;
  return LSOK;
}

// Reads two layouts: a class with an "items" count and Item0, Item1 and so on, or a plain list in
// which each entry is a record. No "ppEffects" class means no custom effects and is no error.
LSError LoadPostEffectList(EngineDD9& engine, ParamArchive& ar, AutoArray<EngineDD9::PostProcessHndl>& out) {
  ParamArchive list;
  if (!ar.OpenSubclass("ppEffects", list)) return LSOK;
  const int entries = list.GetEntryCount();
  const bool byName = list.HasEntry("items");
  int items = entries;
  if (byName) {
    // Three records and the count make 4 entries, so a count of 3 passes and 4 is refused. This is
    // tested before the loop, so a wild count cannot drive it.
    if (LSError e = list.Serialize("items", items, 1)) return e;
    // The count must fit the records present (the count itself is one entry).
    if (items < 0 || items > entries - 1 || items > kMaxLoadedPostEffects) {
      LogMessage("Post effects: %d saved records, %d present", items, entries - 1);
      return list.OnError(ParamArchive::StructureError(), "items");
    }
  } else if (items > kMaxLoadedPostEffects) {
    return list.OnError(ParamArchive::StructureError(), "ppEffects");
  }
  for (int i = 0; i < items; i++) {
    ParamArchive item;
    if (byName) {
      char name[32];
      std::snprintf(name, sizeof(name), "Item%d", i);
      if (!list.OpenSubclass(name, item)) return list.OnError(ParamArchive::NoEntryError(), name);
    } else {
      // Plain records are taken by position, as their names are not known here.
      std::unique_ptr<ClassEntry> entry = list.GetEntry() ? list.GetEntry()->GetEntry(i) : nullptr;
      if (!entry) return list.OnError(ParamArchive::NoEntryError(), "ppEffects");
      list.OpenSubEntry(item, std::move(entry));
    }
    EngineDD9::PostProcessHndl record;
    const LSError e = LoadPostEffectRecord(engine, item, record);
    // Closed before the error is tested, so that the item is closed on both paths.
    list.CloseSubclass(item);
    if (e) return e;
    out.Add(record);
  }
  ar.CloseSubclass(list);
  return LSOK;
}

LSError SavePostEffectList(ParamArchive& ar, AutoArray<EngineDD9::PostProcessHndl>& handles) {
  // Nothing is written for an empty list; the load takes the missing class as an empty list.
  if (handles.Size() == 0) return LSOK;
  ParamArchive list;
  if (!ar.OpenSubclass("ppEffects", list)) return ar.OnError(ParamArchive::NoEntryError(), "ppEffects");
  int items = handles.Size();
  // The error is kept in `result` instead of being returned at once, so that the list is closed on
  // failure as well. The loop stops at the first item that fails.
  LSError result = list.Serialize("items", items, 1);
  for (int i = 0; i < items && result == LSOK; i++) {
    char name[32];
    std::snprintf(name, sizeof(name), "Item%d", i);
    result = list.Serialize(name, handles[i], 1);
  }
  ar.CloseSubclass(list);
  return result;
}

}  // namespace

// Saves and loads through the same calls, and the sections must keep their order for both. The
// result is LSOK or the first error met, and an error ends the work there.
int EngineDD9::SerializePostEffects(ParamArchive& ar) {
  PostProcessChain& chain = Chain();
  // 1. The built-in instances (always written; a missing class loads the default target).
  const struct {
    // These names are the keys in the save, so renaming one cuts it off from existing saves. An
    // instance that does not exist is skipped in both directions.
    const char* name;
    PostProcess* effect;
  } builtIns[] = {{"filmGrain", chain.ppFilmGrain},   {"radialBlur", chain.ppRadialBlur}, {"chromAber", chain.ppChromAber},
                  {"wetDistort", chain.ppWetDistort}, {"colors", chain.ppColors},         {"dynBlur", chain.ppDynamicBlur},
                  {"clrInv", chain.ppColorsInversion}};
  for (const auto& b : builtIns)
    if (b.effect)
      if (LSError e = ar.SerializeDef(b.name, *b.effect, 1)) return e;
  // 2. The special effects.
  const struct {
    // Save keys again: "tirredSpp" must keep its spelling to match what has been saved.
    const char* name;
    ISpecialEffect* effect;
  } specials[] = {{"hitSpp", chain.hitEffect}, {"movementSpp", chain.movementEffect}, {"tirredSpp", chain.tiredEffect}};
  for (const auto& s : specials)
    if (s.effect)
      if (LSError e = ar.Serialize(s.name, *s.effect, 1)) return e;
  // 3. The custom effects.
  if (ar.IsSaving()) return SavePostEffectList(ar, chain.handles);
  // The custom effects are rebuilt in the first pass only. Running this again in a later pass
  // would destroy the effects just loaded.
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  DestroyPostEffectHandles(*this);
  chain.handles.Clear();
  chain.frameHandles.Clear();
  // Records are gathered apart from the chain, so an error halfway leaves the chain with no custom
  // effects instead of part of a list.
  AutoArray<PostProcessHndl> loaded;
  if (LSError e = LoadPostEffectList(*this, ar, loaded)) return e;
  // With the counter at 5, loaded handles 7 and 12 move it to 8 and then to 13. The largest handle
  // the load accepts is one below the limit, so adding 1 reaches the limit at most and cannot
  // overflow.
  chain.handles = loaded;
  // New handles follow the loaded ones, so that a lookup never meets two records of one number.
  for (const PostProcessHndl& h : chain.handles)
    if (h.hndl >= gNextPostEffectHandle) gNextPostEffectHandle = h.hndl + 1;
  // Loaded effects have parameters but no resources. They are attached here only if the chain
  // already has its blur; otherwise they are still unattached when this returns.
  if (chain.ppGaussianBlur) ReattachPostEffectHandles(*this);
  return LSOK;
}
