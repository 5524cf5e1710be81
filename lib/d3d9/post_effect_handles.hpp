#pragma once

// The script-controllable post effects by kind: their effect types, names, priorities and
// quality masks, the factory that makes an effect object of a type, and the records of the
// custom instances that scripts and game code refer to by handle.
//
// Effect types: 1 radial blur, 2 chromatic aberration, 3 wet distortion, 4 colour corrections,
// 5 dynamic blur, 6 SSAO (no custom instances), 7 film grain, 8 colour inversion; 0 is no type.
//
// Each effect class registers the factory of its type (SetPostEffectFactory); custom instances
// and loaded records are made through it and attached to the built-in instance's resources
// with PostProcess::AttachResourcesOf. A type without a factory makes nothing.
//
// Main thread only.

#include <cstdint>

#include "config/strings/enum_names.hpp"
#include "d3d9/post_process.hpp"

namespace post_effects {

constexpr int kTypeNone = 0;
constexpr int kTypeRadialBlur = 1;
constexpr int kTypeChromAber = 2;
constexpr int kTypeWetDistort = 3;
constexpr int kTypeColors = 4;
constexpr int kTypeDynamicBlur = 5;
constexpr int kTypeSSAO = 6;
constexpr int kTypeFilmGrain = 7;
constexpr int kTypeColorsInversion = 8;
constexpr int kTypeCount = 9;

// The quality mask of a kind (0 for no type).
uint8_t QualityMaskOfType(int type);
// Whether scripts may create custom instances of the type (1 to 5, 7, 8).
bool IsCustomType(int type);

// The script effect table: 0 "RadialBlur", 1 "FilmGrain", 2 "SSAO", 3 "ChromAberration",
// 4 "WetDistortion", 5 "ColorCorrections", 6 "DynamicBlur", 7 "ColorInversion"; ended by -1.
const ValueNameEntry* PPEffectNames();
// The script effect index of a name (case-insensitive), or kEnumValueNotFound.
int ScriptEffectIndex(const char* name);
// The effect type of a script effect index (0 for an index outside the table).
int TypeOfScriptEffect(int index);
// The effect type of a name for creation by name: the table without "SSAO"; 0 when unlisted.
int PostEffectTypeFromName(const char* name);

// A new effect object of a type, not attached to any resources.
using PostEffectFactory = EngineDD9::PostProcess* (*)(EngineDD9& engine);
// Installs the factory of a type (1 .. 8); answers the previous one.
PostEffectFactory SetPostEffectFactory(int type, PostEffectFactory factory);
PostEffectFactory GetPostEffectFactory(int type);

}  // namespace post_effects

// One custom effect: its handle number (-1 invalid), its effect type and the effect.
struct EngineDD9::PostProcessHndl : public SerializeClass {
  int hndl = -1;
  int type = 0;
  Ref<PostProcess> ppEffect;

  PostProcessHndl() = default;
  PostProcessHndl(int h, int t, PostProcess* effect) : hndl(h), type(t), ppEffect(effect) {}
  PostProcessHndl(const PostProcessHndl& o) : SerializeClass(), hndl(o.hndl), type(o.type), ppEffect(o.ppEffect) {}
  PostProcessHndl& operator=(const PostProcessHndl& o) {
    hndl = o.hndl;
    type = o.type;
    ppEffect = o.ppEffect;
    return *this;
  }

  // "hndl", "type" and "ppEffect" (written only with an effect; read into the effect the record
  // holds). The engine's load makes the effect of a loaded record first
  // (EngineDD9::SerializePostEffects).
  LSError Serialize(ParamArchive& ar) override;
};

// A call on every custom effect record, in list order.
class EngineDD9::IPPHndlFunc {
public:
  virtual ~IPPHndlFunc() = default;
  virtual bool operator()(PostProcessHndl& record) = 0;
};
