/*
 * Loads the optics settings of weapons and views from config classes, and answers for them at run
 * time. A mode or view is filled entry by entry, with its vision and thermal modes read by the
 * shared LoadVisionModes, whose result tells the loader to log a warning. Afterwards
 * InitVisionMode and NextVisionMode pick from those lists, while GetInitView and LimitView turn
 * the loaded degrees into radians for the caller.
 */
#include "armed/optics_modes.hpp"

#include <algorithm>
#include <cmath>

#include "armed/config_reads.hpp"
#include "armed/weapon_types.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"

namespace {

using namespace armed_config;

// The default entry at the end closes the table.
const ValueNameEntry kVisionModeNames[] = {{VMNormal, "Normal"}, {VMNvg, "NVG"}, {VMTi, "Ti"}, ValueNameEntry()};

constexpr float kDegToRad = 0.017453292f;

// Clears the output first, so a missing entry or one that is not an array gives an empty list.
void ReadFloats(const ParamEntryPtr& e, AutoArray<float>& out) {
  out.Clear();
  if (e.IsNull() || !e->IsArray()) return;
  for (int i = 0; i < e->GetSize(); i++) out.Add((*e)[i].GetFloat());
}

}  // namespace

const ValueNameEntry* VisionModeNames() { return kVisionModeNames; }

// A null or unknown name, or a value outside VMNormal to VMTi, gives VMNormal, so a misspelt
// config entry still yields a usable mode.
int VisionModeOfName(const char* name) {
  const int v = FindEnumValue(kVisionModeNames, name ? name : "");
  return v >= VMNormal && v <= VMTi ? v : VMNormal;
}

OpticsEffectPars LoadOpticsEffect(const ParamEntryPtr& cls) {
  OpticsEffectPars pars;
  pars.type = ReqString(cls, "type");
  pars.priority = ReqInt(cls, "priority");
  const ParamEntryPtr params = cls >> "params";
  if (!params->IsError()) ReadFloats(params, pars.params);
  return pars;
}

// Keeps one effect per name in the same order: a name without a class in the table adds a default
// effect, so the indices still match the names.
void LoadOpticsEffects(AutoArray<OpticsEffectPars>& effects, const ParamEntryPtr& names) {
  effects.Clear();
  if (names.IsNull() || !names->IsArray()) return;
  const ParamEntryPtr table = MainConfig().FindEntry("CfgOpticsEffect");
  for (int i = 0; i < names->GetSize(); i++) {
    const ParamEntryPtr effect = table && table->IsClass() ? table->FindEntry((*names)[i].GetValue().CStr()) : ParamEntryPtr();
    effects.Add(effect && effect->IsClass() ? LoadOpticsEffect(effect) : OpticsEffectPars());
  }
}

// Only the wanted field of view is archived. On loading, the current and previous values are set
// to it, so the zoom is at rest and does not run on from stale values.
LSError Zoom::Serialize(ParamArchive& ar) {
  if (const LSError r = ar.SerializeFloatDef("fovWanted", fovWanted, 1, 0.5f)) return r;
  if (ar.IsLoading()) fov = fovOld = fovWanted;
  return LSOK;
}

// Without vision modes the mode is 0; a thermal value of -1 means that there are no thermal modes.
void VisionModeLists::InitVisionMode(int& mode, int& thermal) const {
  mode = visionModes.Size() > 0 ? visionModes[0] : 0;
  thermal = thermalModes.Size() > 0 ? thermalModes[0] : -1;
}

// Thermal modes are stepped through before the vision mode changes. With Normal and Ti and thermal
// modes 0 and 1, the steps from Normal are Ti with 0, Ti with 1, then Normal with thermal back at
// 0.
void VisionModeLists::NextVisionMode(int& mode, int& thermal) const {
  if (visionModes.Size() == 0) return;
  if (mode == VMTi) {
    int at = 0;
    for (int i = 0; i < thermalModes.Size(); i++) {
      if (thermalModes[i] == thermal) {
        at = i;
        break;
      }
    }
    if (at + 1 < thermalModes.Size()) {
      thermal = thermalModes[at + 1];
      return;
    }
    thermal = thermalModes.Size() > 0 ? thermalModes[0] : -1;
  }
  int at = 0;
  for (int i = 0; i < visionModes.Size(); i++) {
    if (visionModes[i] == mode) {
      at = i;
      break;
    }
  }
  mode = visionModes[(at + 1) % visionModes.Size()];
}

bool VisionModeLists::HasVisionMode(int mode) const {
  for (int m : visionModes) {
    if (m == mode) return true;
  }
  return false;
}

// The result is a warning flag, not success: true only when Ti is listed and there is no
// thermalMode entry. Both lists are cleared first, so loading again does not add to old values.
bool VisionModeLists::LoadVisionModes(const ParamEntryPtr& cls) {
  visionModes.Clear();
  thermalModes.Clear();
  const ParamEntryPtr modes = cls->FindEntry("visionMode");
  if (modes.IsNull() || !modes->IsArray()) return false;
  for (int i = 0; i < modes->GetSize(); i++) visionModes.Add(VisionModeOfName((*modes)[i].GetValue().CStr()));
  if (!HasVisionMode(VMTi)) return false;
  const ParamEntryPtr thermal = cls->FindEntry("thermalMode");
  if (thermal.IsNull()) return true;
  if (thermal->IsArray()) {
    for (int i = 0; i < thermal->GetSize(); i++) thermalModes.Add((*thermal)[i].GetInt());
  }
  return false;
}

// entryOrder only swaps the order in which the flare and peripheral vision entries are read; the
// values stored are the same. The initial index of a discrete list is read only when that list is
// present.
void LoadOpticsModeFirst(OpticsModePars& mode, const ParamEntryPtr& cls, bool entryOrder) {
  mode.opticsZoomMin = ReqFloat(cls, "opticsZoomMin");
  mode.opticsZoomMax = ReqFloat(cls, "opticsZoomMax");
  mode.opticsZoomInit = ReqFloat(cls, "opticsZoomInit");
  mode.distanceZoomMin = ReqFloat(cls, "distanceZoomMin");
  mode.distanceZoomMax = ReqFloat(cls, "distanceZoomMax");
  if (const ParamEntryPtr name = cls->FindEntry("opticsDisplayName")) mode.opticsDisplayName = name->GetValue();
  if (entryOrder) {
    mode.opticsFlare = ReqBool(cls, "opticsFlare");
    mode.opticsDisablePeripherialVision = ReqFloat(cls, "opticsDisablePeripherialVision");
  } else {
    mode.opticsDisablePeripherialVision = ReqFloat(cls, "opticsDisablePeripherialVision");
    mode.opticsFlare = ReqBool(cls, "opticsFlare");
  }
  mode.opticsID = ReqInt(cls, "opticsID");
  if (const ParamEntryPtr fov = cls->FindEntry("discretefov")) {
    ReadFloats(fov, mode.discreteFov);
    mode.discreteInitIndex = ReqInt(cls, "discreteInitIndex");
  }
  if (const ParamEntryPtr distance = cls->FindEntry("discreteDistance")) {
    ReadFloats(distance, mode.discreteDistance);
    mode.discreteDistanceInitIndex = ReqInt(cls, "discreteDistanceInitIndex");
  }
}

void LoadOpticsModeSecond(OpticsModePars& mode, const ParamEntryPtr& cls, const WeaponType* weapon) {
  mode.ppEffects.Clear();
  if (const ParamEntryPtr effects = cls >> "opticsPPEffects"; effects->IsArray()) {
    // Sized up front, so an effect that cannot be found stays a default at its own index and the
    // later ones do not shift.
    mode.ppEffects.Resize(effects->GetSize());
    const ParamEntryPtr table = MainConfig().FindEntry("CfgOpticsEffect");
    for (int i = 0; i < effects->GetSize(); i++) {
      mode.ppEffects[i] = OpticsEffectPars();
      if (table.IsNull() || !table->IsClass()) continue;
      const ParamEntryPtr effect = table->FindEntry((*effects)[i].GetValue().CStr());
      if (effect.NotNull() && effect->IsClass()) mode.ppEffects[i] = LoadOpticsEffect(effect);
    }
  }
  if (mode.LoadVisionModes(cls)) {
    LogMessage("Warning: Thermal vision mode defined, but modes not. WeaponType: %s",
               weapon ? weapon->GetName().CStr() : "");
  }
}

OpticsModePars LoadOpticsMode(const ParamEntryPtr& cls, const WeaponType* weapon) {
  OpticsModePars mode;
  LoadOpticsModeFirst(mode, cls, true);
  LoadOpticsModeSecond(mode, cls, weapon);
  return mode;
}

// Appends to the list without clearing it; entries that are not classes are skipped.
void LoadOpticsModes(AutoArray<OpticsModePars>& modes, const ParamEntryPtr& muzzleClass, const WeaponType* weapon) {
  const ParamEntryPtr list = muzzleClass->FindEntry("OpticsModes");
  if (list.IsNull() || !list->IsClass()) return;
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr entry = list->GetEntry(i);
    if (entry.NotNull() && entry->IsClass()) modes.Add(LoadOpticsMode(entry, weapon));
  }
}

void ViewPars::Load(const ParamEntryPtr& cls) {
  initAngleY = ReqFloat(cls, "initAngleY");
  minAngleY = ReqFloat(cls, "minAngleY");
  maxAngleY = ReqFloat(cls, "maxAngleY");
  initAngleX = ReqFloat(cls, "initAngleX");
  minAngleX = ReqFloat(cls, "minAngleX");
  maxAngleX = ReqFloat(cls, "maxAngleX");
  initFov = ReqFloat(cls, "initFov");
  minFov = ReqFloat(cls, "minFov");
  maxFov = ReqFloat(cls, "maxFov");
  // The limits are widened to take in the initial value: with initFov 0.7 and maxFov 0.5, maxFov
  // becomes 0.7.
  maxFov = std::max(maxFov, initFov);
  minFov = std::min(minFov, initFov);
  // The negated test also replaces a NaN, which a plain less-than would let through.
  if (!(minFov > 0.0001f)) minFov = 0.0001f;
  if (!(maxFov > 0.0001f)) maxFov = 0.0001f;
  const ParamEntryPtr stabilized = cls->FindEntry("directionStabilized");
  directionStabilized = stabilized.NotNull() && stabilized->GetBool();
  const ParamEntryPtr name = cls->FindEntry("opticsDisplayName");
  opticsDisplayName = name.NotNull() ? name->GetValue() : RStringCT();
  if (LoadVisionModes(cls)) {
    LogMessage("Warning: Thermal vision mode defined, but thermal modes not. Optics: %s", opticsDisplayName.CStr());
  }
}

// The X angle is the pitch and the Y angle the heading.
void ViewPars::GetInitView(float& fov, float& pitch, float& heading) const {
  fov = initFov;
  pitch = initAngleX * kDegToRad;
  heading = initAngleY * kDegToRad;
}

void ViewPars::LimitView(float& heading, float& pitch, float& fov) const {
  const float init = initAngleY * kDegToRad;
  const float lo = minAngleY * kDegToRad;
  const float hi = maxAngleY * kDegToRad;
  // A heading range of 337.5 degrees or more counts as all round and leaves the heading alone. A
  // narrower one clamps the heading as an offset from the initial angle: with limits of -30 and 30
  // around 0, a heading of 50 becomes 30.
  if (hi - lo < 5.8904862f) {
    float r = AngleDifference(heading, init);
    r = std::max(r, AngleDifference(lo, init));
    r = std::min(r, AngleDifference(hi, init));
    heading = r + init;
  }
  pitch = std::min(std::max(pitch, minAngleX * kDegToRad), maxAngleX * kDegToRad);
  fov = std::min(std::max(fov, minFov), maxFov);
}
