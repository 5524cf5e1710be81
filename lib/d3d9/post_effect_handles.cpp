// The script-controllable post effects: their kinds and names, the factory of effect objects
// by type, and the custom effect records.

#include "d3d9/post_effect_handles.hpp"

namespace post_effects {

namespace {

PostEffectFactory gFactories[kTypeCount] = {};

// Script effect index -> effect type.
constexpr int kTypeOfScriptIndex[8] = {kTypeRadialBlur, kTypeFilmGrain,  kTypeSSAO,        kTypeChromAber,
                                       kTypeWetDistort, kTypeColors,     kTypeDynamicBlur, kTypeColorsInversion};

}  // namespace

uint8_t QualityMaskOfType(int type) {
  static constexpr uint8_t kMasks[kTypeCount] = {0, 2, 4, 4, 1, 2, 8, 2, 4};
  return type > 0 && type < kTypeCount ? kMasks[type] : 0;
}

bool IsCustomType(int type) { return type > 0 && type < kTypeCount && type != kTypeSSAO; }

const ValueNameEntry* PPEffectNames() {
  static const ValueNameEntry kNames[] = {
      {0, "RadialBlur"},       {1, "FilmGrain"},   {2, "SSAO"},           {3, "ChromAberration"}, {4, "WetDistortion"},
      {5, "ColorCorrections"}, {6, "DynamicBlur"}, {7, "ColorInversion"}, {}};
  return kNames;
}

int ScriptEffectIndex(const char* name) { return FindEnumValue(PPEffectNames(), name); }

int TypeOfScriptEffect(int index) { return index >= 0 && index < 8 ? kTypeOfScriptIndex[index] : kTypeNone; }

int PostEffectTypeFromName(const char* name) {
  const int index = ScriptEffectIndex(name);
  const int type = TypeOfScriptEffect(index);
  return type == kTypeSSAO ? kTypeNone : type;
}

PostEffectFactory SetPostEffectFactory(int type, PostEffectFactory factory) {
  if (type <= 0 || type >= kTypeCount) return nullptr;
  PostEffectFactory previous = gFactories[type];
  gFactories[type] = factory;
  return previous;
}

PostEffectFactory GetPostEffectFactory(int type) { return type > 0 && type < kTypeCount ? gFactories[type] : nullptr; }

}  // namespace post_effects

LSError EngineDD9::PostProcessHndl::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("hndl", hndl, 1)) return e;
  if (LSError e = ar.Serialize("type", type, 1)) return e;
  if (ppEffect)
    if (LSError e = ar.Serialize("ppEffect", *ppEffect, 1)) return e;
  return LSOK;
}
