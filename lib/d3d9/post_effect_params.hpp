#pragma once

// The parameters of the script-controlled post effects and the interpolation behind a commit.
//
// Every such effect keeps two records of its kind: the target (`pars`), written by adjust calls,
// and the last committed record (`lastPars`), which is what is drawn. A commit of t seconds moves
// the drawn values from `lastPars` to `pars` over t seconds of game time (`::now`); the commit
// completes, and `lastPars` takes the target, only when the effect is evaluated after the end of
// that time (that is when it is drawn) or when it is committed with a zero time. A disabled
// effect is never drawn and so never completes a pending commit.
//
// Each record gives:
//   kParamCount          the count a list of numbers must have (0: any count, applied in order);
//   SetFromList(v, n)    fills the fields from a list by position; 0 when accepted, else the count
//                        the record expects (nothing is changed then);
//   Lerp(last, target, f) last + (target - last) * f for the interpolated fields, the other
//                        fields from `last`;
//   Clear()              every field 0 (false);
//   SerializeFields(ar)  one key per field (floats left out when 0, flags when false, colours
//                        when all four are 0; four-component vectors always written).
// and the keys its effect is saved under: kEnabledKey (the on/off flag) and kInterpKey (the
// interpolator's class).
//
// Main thread only (the game time).

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector4.hpp"

namespace post_effect_params {

// v clamped to lo..hi; NaN gives lo.
inline float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
inline float Lerp(float a, float b, float f) { return a + (b - a) * f; }
Color Lerp(const Color& a, const Color& b, float f);
Vector4 Lerp(const Vector4& a, const Vector4& b, float f);

LSError SerializeFloat(ParamArchive& ar, const char* name, float& value);
LSError SerializeFlag(ParamArchive& ar, const char* name, bool& value);
// An array of r, g, b, a; a missing key or an empty array loads (0, 0, 0, 0), a shorter array its
// numbers and 0 for the rest.
LSError SerializeColor(ParamArchive& ar, const char* name, Color& value);
// An array of x, y, z, w; a missing key or fewer than four numbers loads (0, 0, 0, 0).
LSError SerializeVector(ParamArchive& ar, const char* name, Vector4& value);

}  // namespace post_effect_params

// Radial blur: exactly 4 numbers.
struct RadBlurPar {
  static constexpr int kParamCount = 4;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "interp";

  float powerX = 0.01f;
  float powerY = 0.01f;
  float offsetX = 0.06f;
  float offsetY = 0.06f;

  int SetFromList(const float* v, int count);
  static RadBlurPar Lerp(const RadBlurPar& last, const RadBlurPar& target, float f);
  void Clear() { *this = RadBlurPar{0.0f, 0.0f, 0.0f, 0.0f}; }
  LSError SerializeFields(ParamArchive& ar);
};

// Chromatic aberration: exactly 3 numbers; the flag is on for a number above 0 and does not fade.
struct ChromAberPar {
  static constexpr int kParamCount = 3;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "interp";

  float powerX = 0.005f;
  float powerY = 0.005f;
  bool aspectCorrection = false;

  int SetFromList(const float* v, int count);
  static ChromAberPar Lerp(const ChromAberPar& last, const ChromAberPar& target, float f);
  void Clear() { *this = ChromAberPar{0.0f, 0.0f, false}; }
  LSError SerializeFields(ParamArchive& ar);
};

// Wet distortion: exactly 15 numbers.
struct WetDistortPar {
  static constexpr int kParamCount = 15;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "pInterp";

  float blurriness = 1.0f;
  float powerTop = 1.0f;
  float powerBottom = 1.0f;
  Vector4 waveSpeeds{4.1f, 3.7f, 2.5f, 1.85f};
  Vector4 waveAmps{0.0054f, 0.0041f, 0.009f, 0.007f};
  Vector4 phaseCoefs{0.5f, 0.3f, 10.0f, 6.0f};

  int SetFromList(const float* v, int count);
  static WetDistortPar Lerp(const WetDistortPar& last, const WetDistortPar& target, float f);
  void Clear() { *this = WetDistortPar{0.0f, 0.0f, 0.0f, {}, {}, {}}; }
  LSError SerializeFields(ParamArchive& ar);
};

// Colour corrections: exactly 15 numbers.
struct ColorPar {
  static constexpr int kParamCount = 15;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "pInterp";

  float brightness = 1.0f;
  float contrast = 1.0f;
  float offset = 0.0f;
  Color lerpColor{0.0f, 0.0f, 0.0f, 0.0f};
  Color colorizeColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color rgbWeights{0.299f, 0.587f, 0.114f, 1.0f};

  int SetFromList(const float* v, int count);
  static ColorPar Lerp(const ColorPar& last, const ColorPar& target, float f);
  void Clear() { *this = ColorPar{0.0f, 0.0f, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}; }
  LSError SerializeFields(ParamArchive& ar);
};

// Colour inversion: exactly 3 numbers (r, g, b; a becomes 0).
struct ColorInversionPar {
  static constexpr int kParamCount = 3;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "interp";

  Color invColor{0.0f, 0.0f, 0.0f, 0.0f};

  int SetFromList(const float* v, int count);
  static ColorInversionPar Lerp(const ColorInversionPar& last, const ColorInversionPar& target, float f);
  void Clear() { invColor = Color(0.0f, 0.0f, 0.0f, 0.0f); }
  LSError SerializeFields(ParamArchive& ar);
};

// Dynamic blur: exactly 1 number. Its effect names the on/off flag "enable".
struct DynamicBlurPar {
  static constexpr int kParamCount = 1;
  static constexpr const char* kEnabledKey = "enable";
  static constexpr const char* kInterpKey = "pInterp";

  float blurriness = 0.0f;

  int SetFromList(const float* v, int count);
  static DynamicBlurPar Lerp(const DynamicBlurPar& last, const DynamicBlurPar& target, float f);
  void Clear() { blurriness = 0.0f; }
  LSError SerializeFields(ParamArchive& ar);
};

// Film grain: any count, each present number in order (extra ones ignored), with the ranges
// intensity 0..1, sharpness 0..20, grainSize 1..8; monochromatic when the sixth number's
// magnitude is below 0.01.
struct FilmGrainPar {
  static constexpr int kParamCount = 0;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "interp";

  float intensity = 0.1f;
  float sharpness = 1.5f;
  float grainSize = 1.7f;
  float intensityX0 = 0.2f;
  float intensityX1 = 1.0f;
  bool monochromatic = true;

  int SetFromList(const float* v, int count);
  static FilmGrainPar Lerp(const FilmGrainPar& last, const FilmGrainPar& target, float f);
  void Clear() { *this = FilmGrainPar{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false}; }
  LSError SerializeFields(ParamArchive& ar);
};

// SSAO: any count, each present number in order (extra ones ignored), clamped per field; the
// blur passes truncated to a whole number 0..4 (the default 6 is above what a list can set); the
// two resolution flags on for a magnitude below 0.01. A list whose first number is negative
// sets nothing: it asks the effect to toggle its occlusion-only display
// (TogglesOcclusionDisplay).
struct SSAOPar {
  static constexpr int kParamCount = 0;
  static constexpr const char* kEnabledKey = "enabled";
  static constexpr const char* kInterpKey = "interp";

  float intensity = 2.0f;
  float treshold0 = 0.125f;
  float treshold1 = 1.0f;
  float nearradius = 40.0f;
  float farradius = 7.0f;
  float neardist = 0.1f;
  float fardist = 75.0f;
  float depthblurdist = -1.0f;
  float ssaoblurpasses = 6.0f;
  bool halfres = false;
  bool blurhalfres = false;

  static bool TogglesOcclusionDisplay(const float* v, int count) { return count > 0 && v[0] < 0.0f; }
  int SetFromList(const float* v, int count);
  static SSAOPar Lerp(const SSAOPar& last, const SSAOPar& target, float f);
  void Clear() { *this = SSAOPar{0, 0, 0, 0, 0, 0, 0, 0, 0, false, false}; }
  LSError SerializeFields(ParamArchive& ar);
};

// A record that can be saved as a class.
template <class P>
struct ParsExt : P, SerializeClass {
  ParsExt() = default;
  ParsExt(const P& p) : P(p) {}
  ParsExt& operator=(const P& p) {
    static_cast<P&>(*this) = p;
    return *this;
  }
  LSError Serialize(ParamArchive& ar) override { return P::SerializeFields(ar); }
};

// The two records of one effect and the commit that moves between them.
template <class P>
class PPEParsInterpolator : public SerializeClass {
public:
  // Game time of the last commit, and that plus its duration.
  Time startTime;
  Time endTime;
  // The last commit has completed.
  bool commitDone = true;
  // 1 / the commit's duration in seconds; 0 for a zero duration.
  float timeRange = 0.0f;
  ParsExt<P> pars;
  ParsExt<P> lastPars;

  // Target and last record the defaults (initialisation with the create flag, attaching with
  // reset).
  void ResetPars() {
    pars = P();
    lastPars = pars;
  }

  // Starts moving towards the target over t seconds; t <= 0 completes at once.
  void Commit(float t) {
    startTime = now;
    endTime = now.AddSeconds(t);
    commitDone = false;
    timeRange = t > 0.0f ? 1.0f / t : 0.0f;
    if (t <= 0.0f) GetCurrentPars();
  }

  // The record to draw; completes a commit whose time is over.
  P GetCurrentPars() {
    if (commitDone) return lastPars;
    if (now < endTime) {
      const float f = (now - startTime) * timeRange;
      return P::Lerp(lastPars, pars, f);
    }
    static_cast<P&>(lastPars) = static_cast<const P&>(pars);
    commitDone = true;
    return lastPars;
  }

  // "lastPars", "pars", "commitDone", "timeRange", then "saveTime", "startTime", "endTime" as
  // times relative to the game time (left out when zero). A load moves the two commit times on
  // by the game time passed since "saveTime", so that a commit continues with the time it had
  // left.
  LSError Serialize(ParamArchive& ar) override {
    if (LSError e = ar.Serialize("lastPars", lastPars, 1)) return e;
    if (LSError e = ar.Serialize("pars", pars, 1)) return e;
    if (LSError e = ar.Serialize("commitDone", commitDone, 1)) return e;
    if (LSError e = ar.Serialize("timeRange", timeRange, 1)) return e;
    // The rate of a commit: a negative or non-finite one would blend past either record.
    if (ar.IsLoading() && !(timeRange >= 0.0f && timeRange <= 3.4e38f)) {
      timeRange = 0.0f;
      return ar.OnError(ParamArchive::StructureError(), "timeRange");
    }
    Time saveTime = ar.IsSaving() ? now : Time();
    if (LSError e = ar.SerializeTimeDef("saveTime", saveTime, 1, Time())) return e;
    if (LSError e = ar.SerializeTimeDef("startTime", startTime, 1, Time())) return e;
    if (LSError e = ar.SerializeTimeDef("endTime", endTime, 1, Time())) return e;
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
      const int64_t elapsed = int64_t(now.Ms()) - saveTime.Ms();
      startTime = ShiftedTime(startTime, elapsed);
      endTime = ShiftedTime(endTime, elapsed);
    }
    return LSOK;
  }

private:
  static Time ShiftedTime(Time t, int64_t ms) {
    const int64_t v = int64_t(t.Ms()) + ms;
    return Time(static_cast<int32_t>(v > Time::kMax ? Time::kMax : v < Time::kMin ? Time::kMin : v));
  }
};
