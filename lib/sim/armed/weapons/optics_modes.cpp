/*
 * Reads optics settings from config classes and uses them to drive the zoom, the vision mode and
 * the view limits. The loaders fill effect, optics mode and view records, with effect names
 * resolved through one shared config table. Zoom::Update runs per time step: it picks a wanted
 * field of view from keys, toggles and the current optics mode, then moves the shown value towards
 * it at a bounded rate. The vision mode lists are filled at load time, and the stepping code
 * afterwards walks them without changing them. A smaller field of view means a stronger zoom
 * throughout.
 */
#include "sim/armed/weapons/optics_modes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

using namespace armed_config;

// The empty entry ends the table. VisionModeNames hands out a bare pointer with no count, so new
// names must go before it.
const ValueNameEntry kVisionModeNames[] = {{VMNormal, "Normal"}, {VMNvg, "NVG"}, {VMTi, "Ti"}, ValueNameEntry()};

constexpr float kDegToRad = 0.017453292f;

// Clears first, so a missing or non-array entry leaves an empty list rather than old values.
void ReadFloats(const ParamEntryPtr& e, AutoArray<float>& out) {
  out.Clear();
  if (e.IsNull() || !e->IsArray()) return;
  for (int i = 0; i < e->GetSize(); i++) out.Add((*e)[i].GetFloat());
}

}  // namespace

const ValueNameEntry* VisionModeNames() { return kVisionModeNames; }

// The range check turns whatever the lookup gives for an unknown name into VMNormal, so callers
// always get a value from VMNormal to VMTi.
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

// Keeps one effect per name, in the same order. If the second of three names is not found, the
// result still has three effects and the second is a default one.
void LoadOpticsEffects(AutoArray<OpticsEffectPars>& effects, const ParamEntryPtr& names) {
  effects.Clear();
  if (names.IsNull() || !names->IsArray()) return;
  const ParamEntryPtr table = MainConfig().FindEntry("CfgOpticsEffect");
  for (int i = 0; i < names->GetSize(); i++) {
    const ParamEntryPtr effect = table && table->IsClass() ? table->FindEntry((*names)[i].GetValue().CStr()) : ParamEntryPtr();
    effects.Add(effect && effect->IsClass() ? LoadOpticsEffect(effect) : OpticsEffectPars());
  }
}

LSError Zoom::Serialize(ParamArchive& ar) {
  if (const LSError r = ar.SerializeFloatDef("fovWanted", fovWanted, 1, 0.5f)) return r;
  // Only fovWanted is stored. Copying it to the current and old values makes a loaded view start
  // at its zoom instead of gliding there.
  if (ar.IsLoading()) fov = fovOld = fovWanted;
  return LSOK;
}

// Works in three stages: the analog input gives a scale relative to the initial value, the keys
// and toggles give fovTarget, and the last part moves fov towards their product. noInput blocks
// just the held zoom keys in the optics branch.
void Zoom::Update(float dt, ZoomContext& context, bool noInput) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  const int camera = context.CameraType();
  const float init = context.InitialFov();
  // These are the values the zoom toggles jump to. The extremes are safe to pass on because
  // LimitedFov cuts them to the real limits later.
  float lower = 0.0f, upper = kLargest;
  bool smooth = true;
  // The analog zoom moves the value between the initial one and the limits.
  const float analog = context.Value(ZKZoomContIn) - context.Value(ZKZoomContOut);
  float limited = init;
  if (!discrete) {
    if (camera == 0 || camera == 1 || camera == 2) {
      if (analog >= 0.0f) {
        const float least = context.LimitedFov(0.0f);
        // With init 0.7, least 0.3 and analog 0.5 this gives 0.5; full input reaches the limit
        // exactly.
        limited = init + (least - init) * analog;
        lower = least;
      } else {
        const float most = context.LimitedFov(kLargest);
        // Here analog is negative, so the difference is reversed: init 0.7, most 1.1 and analog
        // -0.5 give 0.9.
        limited = init + (init - most) * analog;
        upper = most;
      }
    } else if (camera == 3 && analog >= 0.75f) {
      limited = kLargest;
    }
  } else if (!context.GlobalZoom()) {
    limited = 0.0f;
  }
  limited = context.LimitedFov(limited);

  fovTarget = fovWanted;
  bool zoomedIn = false, zoomedOut = false, wantedChanged = false;
  if (!context.HasContinuousZoom() && !context.HasOptics()) {
    // Without optics the keys zoom by a factor 4 while they are held.
    const bool in = context.Value(ZKZoomIn) > 0.0f, out = context.Value(ZKZoomOut) > 0.0f;
    fovTarget = init;
    if (in || (out && discrete)) fovTarget = init * 0.25f;
    else if (out) fovTarget = init * 4.0f;
    if (in || out) upper = std::max(upper, fovTarget);
  } else if (context.HasOptics()) {
    if (!noInput) {
      const float d = context.Value(ZKZoomOut) - context.Value(ZKZoomIn);
      if (d != 0.0f) {
        // Scaling by a power makes the speed independent of the frame rate. Holding zoom in fully
        // (d = -1) for a third of a second halves the value.
        fovWanted *= std::pow(8.0f, d * dt);
        wantedChanged = true;
        (d > 0.0f ? zoomedOut : zoomedIn) = true;
      }
    }
    fovWanted = context.LimitedFov(fovWanted);
    fovTarget = fovWanted;
    if (const OpticsModePars* mode = context.OnFootOptics()) {
      // Zooming out past the initial value shows the widest view while the key is held.
      if (fovWanted > mode->opticsZoomInit) {
        // Pulling the wanted value back to the initial one means the wide view ends by itself: on
        // the next update without the key, the value is no longer above the initial one.
        fovWanted = mode->opticsZoomInit;
        fovTarget = mode->opticsZoomMax;
        upper = mode->opticsZoomMax;
      }
      const int count = mode->discreteFov.Size();
      if (count > 0) {
        int index = context.DiscreteIndex();
        if (context.Triggered(ZKZoomIn)) index++;
        if (context.Triggered(ZKZoomOut)) index--;
        // Stepping stops at the ends instead of wrapping: with three entries, zooming in at index
        // 2 stays at 2.
        index = std::min(std::max(index, 0), count - 1);
        context.SetDiscreteIndex(index);
        // Discrete steps set the shown value directly, and clearing smooth skips the gradual
        // approach below.
        fov = fovWanted = fovTarget = mode->discreteFov[index];
        smooth = false;
        discrete = false;
      }
    }
  }

  if (context.PersonOnFoot() && (camera == 0 || camera == 1 || camera == 2)) {
    // Using a held zoom key cancels the matching toggle before the toggle key is looked at. The
    // zoom-in toggle is handled last, so it wins when both are on.
    if (zoomedOut) context.ResetZoomOut();
    if (context.Triggered(ZKZoomOutToggle)) context.ToggleZoomOut();
    if (context.ZoomOutToggled()) fovWanted = fovTarget = upper;
    if (zoomedIn) context.ResetZoomIn();
    if (context.Triggered(ZKZoomInToggle)) context.ToggleZoomIn();
    if (context.ZoomInToggled()) fovWanted = fovTarget = lower;
  }

  if (context.Triggered(ZKLookCenter)) {
    context.ResetLook();
    // fovTarget is already chosen at this point, so the initial value takes effect from the next
    // update.
    fovWanted = init;
  }

  if (!smooth) return;
  if (wantedChanged && discrete) limited = 0.001f;
  // limited / init is the analog scale, 1 when there is no analog input and init lies within the
  // limits. The test avoids dividing by zero.
  const float goal = init > 0.0f ? context.LimitedFov(fovTarget) * limited / init : context.LimitedFov(fovTarget);
  if (fov > 0.0f && std::isfinite(fov)) {
    // At most a factor 8 per second either way.
    const float most = std::pow(8.0f, std::max(dt, 0.0f));
    // Limits the ratio, not the difference, so zooming feels even at every level. With dt of a
    // third of a second, most is 2: from 0.8 towards 0.2 the ratio 0.25 is raised to 0.5 and fov
    // becomes 0.4.
    fov *= std::min(std::max(goal / fov, 1.0f / most), most);
  } else {
    fov = goal;  // nothing to smooth from yet
  }
  fov = context.LimitedFov(fov);
  fovTarget = context.LimitedFov(fovTarget);
  fovWanted = context.LimitedFov(fovWanted);
}

// A thermal value of -1 means that no thermal modes are listed.
void VisionModeLists::InitVisionMode(int& mode, int& thermal) const {
  mode = visionModes.Size() > 0 ? visionModes[0] : 0;
  thermal = thermalModes.Size() > 0 ? thermalModes[0] : -1;
}

// Steps through all thermal modes before leaving VMTi. With vision modes normal and Ti and thermal
// modes 2 and 5, the sequence is normal, Ti with 2, Ti with 5, then normal again.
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
    // Goes back to the first thermal mode, so the next visit to VMTi starts from the beginning of
    // the list.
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

// The result is not a success flag. It is true only when VMTi is listed without a thermalMode
// entry, which the callers report as a warning.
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

// entryOrder swaps the order in which two entries are read; the stored values come from the same
// keys either way.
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
  // The start index is required only when the list entry exists; otherwise both fields keep their
  // defaults.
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
    mode.ppEffects.Resize(effects->GetSize());
    const ParamEntryPtr table = MainConfig().FindEntry("CfgOpticsEffect");
    for (int i = 0; i < effects->GetSize(); i++) {
      // Each slot starts as a default effect, so an unknown name leaves a placeholder and later
      // effects keep their positions.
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

// Appends to modes without clearing it. Entries that are not classes are skipped, so an index
// counts loaded modes, not config entries.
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
  // Widens the limits to include the initial value: with initFov 0.9 and maxFov 0.7, maxFov
  // becomes 0.9.
  maxFov = std::max(maxFov, initFov);
  minFov = std::min(minFov, initFov);
  // The negated comparison is also true for NaN, so the lower limit always ends up positive.
  if (!(minFov > 0.0001f)) minFov = 0.0001f;
  if (!(maxFov > 0.0001f)) maxFov = 0.0001f;
  const ParamEntryPtr stabilized = cls->FindEntry("directionStabilized");
  directionStabilized = stabilized.NotNull() && stabilized->GetBool();
  const ParamEntryPtr name = cls->FindEntry("opticsDisplayName");
  // Must be set before the vision modes are loaded, because the warning prints it.
  opticsDisplayName = name.NotNull() ? name->GetValue() : RStringCT();
  if (LoadVisionModes(cls)) {
    LogMessage("Warning: Thermal vision mode defined, but thermal modes not. Optics: %s", opticsDisplayName.CStr());
  }
}

// X angles are pitch and Y angles are heading, turned from degrees to radians. The parameter order
// differs from LimitView, and since all are floats the compiler will not catch a mix-up.
void ViewPars::GetInitView(float& fov, float& pitch, float& heading) const {
  fov = initFov;
  pitch = initAngleX * kDegToRad;
  heading = initAngleY * kDegToRad;
}

void ViewPars::LimitView(float& heading, float& pitch, float& fov) const {
  const float init = initAngleY * kDegToRad;
  const float lo = minAngleY * kDegToRad;
  const float hi = maxAngleY * kDegToRad;
  // Ranges of about 337.5 degrees or more leave the heading free. Narrower ones are limited as
  // offsets from the initial angle: with init 10, limits -20 to 40 and heading 60, the offset 50
  // is cut to 30 and the heading becomes 40.
  if (hi - lo < 5.8904862f) {
    float r = AngleDifference(heading, init);
    r = std::max(r, AngleDifference(lo, init));
    r = std::min(r, AngleDifference(hi, init));
    heading = r + init;
  }
  pitch = std::min(std::max(pitch, minAngleX * kDegToRad), maxAngleX * kDegToRad);
  fov = std::min(std::max(fov, minFov), maxFov);
}
