/*
 * Fills, blends and saves the parameter sets of the post effect kinds. A flat list of floats
 * enters through a set's SetFromList, which answers 0 when the list is taken or the expected count
 * when the length is refused. The static Lerp builds a new set between two others and changes
 * neither. SerializeFields runs the same calls for saving and loading, through shared helpers that
 * stop a load at a number that is not finite. Flags are not blended: they keep the value of the
 * set being left.
 */
#include "d3d9/post_effect_params.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"

namespace post_effect_params {

Color Lerp(const Color& a, const Color& b, float f) {
  // All four components are blended alike, alpha included.
  return Color(Lerp(a.r, b.r, f), Lerp(a.g, b.g, f), Lerp(a.b, b.b, f), Lerp(a.a, b.a, f));
}

Vector4 Lerp(const Vector4& a, const Vector4& b, float f) {
  return Vector4(Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f), Lerp(a.w, b.w, f));
}

// A saved number that is not finite would spread through every blend and shader constant that
// reads it: the load refuses it.
LSError RefuseNonFinite(ParamArchive& ar, const char* name, const float* values, int count) {
  // Stops at the first bad value, which is logged under the entry's name and turned into a
  // structure error through the archive. A count of 0 passes, so an empty array is not an error.
  for (int i = 0; i < count; i++) {
    if (std::isfinite(values[i])) continue;
    LogMessage("Post effects: saved value %s is not a finite number", name);
    return ar.OnError(ParamArchive::StructureError(), name);
  }
  return LSOK;
}

LSError SerializeFloat(ParamArchive& ar, const char* name, float& value) {
  // LSOK tests as false, so this form returns only on a real error; the serializers below all rely
  // on it. The default given to the archive is 0.
  if (LSError e = ar.SerializeFloatDef(name, value, 1, 0.0f)) return e;
  // Only loads are checked. The number has already been read into the field at this point, so a
  // refused load leaves it there and the caller has to act on the error.
  return ar.IsLoading() ? RefuseNonFinite(ar, name, &value, 1) : LSOK;
}

LSError SerializeFlag(ParamArchive& ar, const char* name, bool& value) {
  return ar.SerializeBoolDef(name, value, 1, false);
}

LSError SerializeColor(ParamArchive& ar, const char* name, Color& value) {
  AutoArray<float> items;
  if (ar.IsSaving()) {
    // An all-zero colour is left out (an empty array is not written).
    if (!(value == Color(0.0f, 0.0f, 0.0f, 0.0f))) {
      items.Add(value.r);
      items.Add(value.g);
      items.Add(value.b);
      items.Add(value.a);
    }
    // For the all-zero colour this hands over an empty array; the load below turns an empty array
    // back into four zeros, so the round trip holds.
    return ar.SerializeFloatArray(name, items, 1);
  }
  // The colour is taken in the first pass only. The array is local and starts empty on each call,
  // so going on in another pass could replace the loaded colour with zeros.
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  if (LSError e = ar.SerializeFloatArray(name, items, 1)) return e;
  // Checked before anything is copied, so a refused array leaves the colour as it was. Items past
  // the fourth are checked too, though they are not used.
  if (LSError e = RefuseNonFinite(ar, name, items.Data(), items.Size())) return e;
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // A short array fills the leading components and the rest stay 0: items 0.5 and 0.2 give (0.5,
  // 0.2, 0, 0).
  for (int i = 0; i < 4 && i < items.Size(); i++) c[i] = items[i];
  value = Color(c[0], c[1], c[2], c[3]);
  return LSOK;
}

LSError SerializeVector(ParamArchive& ar, const char* name, Vector4& value) {
  AutoArray<float> items;
  // Unlike a colour, a vector is written even when all its components are zero.
  if (ar.IsSaving()) {
    items.Add(value.x);
    items.Add(value.y);
    items.Add(value.z);
    items.Add(value.w);
    return ar.SerializeFloatArray(name, items, 1);
  }
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  if (LSError e = ar.SerializeFloatArray(name, items, 1)) return e;
  if (LSError e = RefuseNonFinite(ar, name, items.Data(), items.Size())) return e;
  // All or nothing: with fewer than four items the whole vector becomes a default Vector4, where a
  // short colour would keep the items it has. Items past the fourth are ignored.
  value = items.Size() >= 4 ? Vector4(items[0], items[1], items[2], items[3]) : Vector4();
  return LSOK;
}

}  // namespace post_effect_params

using namespace post_effect_params;

namespace {

// The caller must have at least four floats readable from v. The length check at the top of each
// SetFromList that uses these two helpers stands for that.
Color ColorAt(const float* v) { return Color(v[0], v[1], v[2], v[3]); }
Vector4 VectorAt(const float* v) { return Vector4(v[0], v[1], v[2], v[3]); }
// A flag given as a number: on for a magnitude below 0.01.
bool SmallNumberFlag(float v) { return std::fabs(v) < 0.01f; }

}  // namespace

// ---- Radial blur

int RadBlurPar::SetFromList(const float* v, int count) {
  // The length must match exactly. On a mismatch no field is touched and the answer is the count
  // the caller should have passed.
  if (count != kParamCount) return kParamCount;
  powerX = v[0];
  powerY = v[1];
  offsetX = v[2];
  offsetY = v[3];
  return 0;
}

RadBlurPar RadBlurPar::Lerp(const RadBlurPar& last, const RadBlurPar& target, float f) {
  RadBlurPar r = last;
  // The namespace has to be spelled out: inside this member function a plain Lerp would find the
  // static member, which hides the free functions for floats, vectors and colours.
  r.powerX = post_effect_params::Lerp(last.powerX, target.powerX, f);
  r.powerY = post_effect_params::Lerp(last.powerY, target.powerY, f);
  r.offsetX = post_effect_params::Lerp(last.offsetX, target.offsetX, f);
  r.offsetY = post_effect_params::Lerp(last.offsetY, target.offsetY, f);
  return r;
}

LSError RadBlurPar::SerializeFields(ParamArchive& ar) {
  // The strings are the entry names in the saved data, so renaming one cuts it off from data saved
  // earlier. The first error ends the sequence and later fields are not processed.
  if (LSError e = SerializeFloat(ar, "powerX", powerX)) return e;
  if (LSError e = SerializeFloat(ar, "powerY", powerY)) return e;
  if (LSError e = SerializeFloat(ar, "offsetX", offsetX)) return e;
  return SerializeFloat(ar, "offsetY", offsetY);
}

// ---- Chromatic aberration

int ChromAberPar::SetFromList(const float* v, int count) {
  if (count != kParamCount) return kParamCount;
  powerX = v[0];
  powerY = v[1];
  // Any number above zero turns the flag on; zero and negative numbers turn it off.
  aspectCorrection = v[2] > 0.0f;
  return 0;
}

ChromAberPar ChromAberPar::Lerp(const ChromAberPar& last, const ChromAberPar& target, float f) {
  // Starting from a copy of last carries aspectCorrection over, since an on/off value has no
  // halfway state.
  ChromAberPar r = last;
  r.powerX = post_effect_params::Lerp(last.powerX, target.powerX, f);
  r.powerY = post_effect_params::Lerp(last.powerY, target.powerY, f);
  return r;
}

LSError ChromAberPar::SerializeFields(ParamArchive& ar) {
  if (LSError e = SerializeFloat(ar, "powerX", powerX)) return e;
  if (LSError e = SerializeFloat(ar, "powerY", powerY)) return e;
  return SerializeFlag(ar, "aspectCorrection", aspectCorrection);
}

// ---- Wet distortion

int WetDistortPar::SetFromList(const float* v, int count) {
  if (count != kParamCount) return kParamCount;
  blurriness = v[0];
  powerTop = v[1];
  powerBottom = v[2];
  // The three vectors follow the three single numbers in steps of four: items 3 to 6, 7 to 10 and
  // 11 to 14, so the list is read up to v[14].
  waveSpeeds = VectorAt(v + 3);
  waveAmps = VectorAt(v + 7);
  phaseCoefs = VectorAt(v + 11);
  return 0;
}

WetDistortPar WetDistortPar::Lerp(const WetDistortPar& last, const WetDistortPar& target, float f) {
  // Starts from defaults, not from last, so a field added to this type needs its own line here or
  // every blend will reset it.
  WetDistortPar r;
  r.blurriness = post_effect_params::Lerp(last.blurriness, target.blurriness, f);
  r.powerTop = post_effect_params::Lerp(last.powerTop, target.powerTop, f);
  r.powerBottom = post_effect_params::Lerp(last.powerBottom, target.powerBottom, f);
  r.waveSpeeds = post_effect_params::Lerp(last.waveSpeeds, target.waveSpeeds, f);
  r.waveAmps = post_effect_params::Lerp(last.waveAmps, target.waveAmps, f);
  r.phaseCoefs = post_effect_params::Lerp(last.phaseCoefs, target.phaseCoefs, f);
  return r;
}

LSError WetDistortPar::SerializeFields(ParamArchive& ar) {
  if (LSError e = SerializeFloat(ar, "blurriness", blurriness)) return e;
  if (LSError e = SerializeFloat(ar, "powerTop", powerTop)) return e;
  if (LSError e = SerializeFloat(ar, "powerBottom", powerBottom)) return e;
  if (LSError e = SerializeVector(ar, "waveSpeeds", waveSpeeds)) return e;
  if (LSError e = SerializeVector(ar, "waveAmps", waveAmps)) return e;
  return SerializeVector(ar, "phaseCoefs", phaseCoefs);
}

// ---- Colour corrections

int ColorPar::SetFromList(const float* v, int count) {
  if (count != kParamCount) return kParamCount;
  brightness = v[0];
  contrast = v[1];
  offset = v[2];
  // Same layout as the wet distortion list: three single numbers, then three groups of four
  // starting at 3, 7 and 11, each in red, green, blue, alpha order.
  lerpColor = ColorAt(v + 3);
  colorizeColor = ColorAt(v + 7);
  rgbWeights = ColorAt(v + 11);
  return 0;
}

ColorPar ColorPar::Lerp(const ColorPar& last, const ColorPar& target, float f) {
  ColorPar r;
  r.brightness = post_effect_params::Lerp(last.brightness, target.brightness, f);
  r.contrast = post_effect_params::Lerp(last.contrast, target.contrast, f);
  r.offset = post_effect_params::Lerp(last.offset, target.offset, f);
  r.lerpColor = post_effect_params::Lerp(last.lerpColor, target.lerpColor, f);
  r.colorizeColor = post_effect_params::Lerp(last.colorizeColor, target.colorizeColor, f);
  r.rgbWeights = post_effect_params::Lerp(last.rgbWeights, target.rgbWeights, f);
  return r;
}

LSError ColorPar::SerializeFields(ParamArchive& ar) {
  if (LSError e = SerializeFloat(ar, "brightness", brightness)) return e;
  if (LSError e = SerializeFloat(ar, "contrast", contrast)) return e;
  if (LSError e = SerializeFloat(ar, "offset", offset)) return e;
  // The colours go through SerializeColor, so one that is all zero is left out of the save and
  // comes back as zeros.
  if (LSError e = SerializeColor(ar, "lerpColor", lerpColor)) return e;
  if (LSError e = SerializeColor(ar, "colorizeColor", colorizeColor)) return e;
  return SerializeColor(ar, "rgbWeights", rgbWeights);
}

// ---- Colour inversion

int ColorInversionPar::SetFromList(const float* v, int count) {
  if (count != kParamCount) return kParamCount;
  // The list carries no alpha, so it is fixed at 0. An input of 0, 0, 0 therefore gives the
  // all-zero colour that SerializeColor leaves out.
  invColor = Color(v[0], v[1], v[2], 0.0f);
  return 0;
}

ColorInversionPar ColorInversionPar::Lerp(const ColorInversionPar& last, const ColorInversionPar& target, float f) {
  ColorInversionPar r;
  r.invColor = post_effect_params::Lerp(last.invColor, target.invColor, f);
  return r;
}

LSError ColorInversionPar::SerializeFields(ParamArchive& ar) { return SerializeColor(ar, "invColor", invColor); }

// ---- Dynamic blur

int DynamicBlurPar::SetFromList(const float* v, int count) {
  if (count != kParamCount) return kParamCount;
  blurriness = v[0];
  return 0;
}

DynamicBlurPar DynamicBlurPar::Lerp(const DynamicBlurPar& last, const DynamicBlurPar& target, float f) {
  DynamicBlurPar r;
  r.blurriness = post_effect_params::Lerp(last.blurriness, target.blurriness, f);
  return r;
}

LSError DynamicBlurPar::SerializeFields(ParamArchive& ar) { return SerializeFloat(ar, "blurriness", blurriness); }

// ---- Film grain

int FilmGrainPar::SetFromList(const float* v, int count) {
  // A partial list is accepted here: each value is used only if the list reaches it, and the
  // remaining fields keep their current values. Out-of-range numbers are clamped, not refused, so
  // the answer is always 0. With the list {1.5, 4}, intensity becomes 1, sharpness becomes 4 and
  // the rest is unchanged.
  if (count > 0) intensity = Clamp(v[0], 0.0f, 1.0f);
  if (count > 1) sharpness = Clamp(v[1], 0.0f, 20.0f);
  if (count > 2) grainSize = Clamp(v[2], 1.0f, 8.0f);
  // These two are taken as given, without a range.
  if (count > 3) intensityX0 = v[3];
  if (count > 4) intensityX1 = v[4];
  // The number works the opposite way to the chromatic aberration flag: 0 turns monochromatic on
  // and 1 turns it off.
  if (count > 5) monochromatic = SmallNumberFlag(v[5]);
  return 0;
}

FilmGrainPar FilmGrainPar::Lerp(const FilmGrainPar& last, const FilmGrainPar& target, float f) {
  // The copy keeps monochromatic from last; the five numbers are then blended over it.
  FilmGrainPar r = last;
  r.intensity = post_effect_params::Lerp(last.intensity, target.intensity, f);
  r.sharpness = post_effect_params::Lerp(last.sharpness, target.sharpness, f);
  r.grainSize = post_effect_params::Lerp(last.grainSize, target.grainSize, f);
  r.intensityX0 = post_effect_params::Lerp(last.intensityX0, target.intensityX0, f);
  r.intensityX1 = post_effect_params::Lerp(last.intensityX1, target.intensityX1, f);
  return r;
}

LSError FilmGrainPar::SerializeFields(ParamArchive& ar) {
  if (LSError e = SerializeFloat(ar, "intensity", intensity)) return e;
  if (LSError e = SerializeFloat(ar, "sharpness", sharpness)) return e;
  if (LSError e = SerializeFloat(ar, "grainSize", grainSize)) return e;
  if (LSError e = SerializeFloat(ar, "intensityX0", intensityX0)) return e;
  if (LSError e = SerializeFloat(ar, "intensityX1", intensityX1)) return e;
  return SerializeFlag(ar, "monochromatic", monochromatic);
}

// ---- SSAO

int SSAOPar::SetFromList(const float* v, int count) {
  // This test has to come first: when it answers true, the list counts as handled and none of its
  // numbers reach the fields below.
  if (TogglesOcclusionDisplay(v, count)) return 0;
  // Partial lists work as for film grain: only the values present are assigned, each clamped to
  // its own range.
  if (count > 0) intensity = Clamp(v[0], 0.0f, 10.0f);
  if (count > 1) treshold0 = Clamp(v[1], 0.0f, 1.0f);
  if (count > 2) treshold1 = Clamp(v[2], 0.0f, 1.0f);
  if (count > 3) nearradius = Clamp(v[3], 0.0f, 200.0f);
  if (count > 4) farradius = Clamp(v[4], 0.0f, 200.0f);
  if (count > 5) neardist = Clamp(v[5], 0.0f, 200.0f);
  if (count > 6) fardist = Clamp(v[6], 0.0f, 200.0f);
  // The one range here that allows negative values.
  if (count > 7) depthblurdist = Clamp(v[7], -200.0f, 200.0f);
  // Truncated to a whole number before clamping: 2.9 gives 2, and 7.5 gives 7 and then 4.
  if (count > 8) ssaoblurpasses = Clamp(std::trunc(v[8]), 0.0f, 4.0f);
  // Both half-resolution flags are on for a number near 0 and off for 1.
  if (count > 9) halfres = SmallNumberFlag(v[9]);
  if (count > 10) blurhalfres = SmallNumberFlag(v[10]);
  return 0;
}

SSAOPar SSAOPar::Lerp(const SSAOPar& last, const SSAOPar& target, float f) {
  // The copy brings halfres and blurhalfres over from last.
  SSAOPar r = last;
  r.intensity = post_effect_params::Lerp(last.intensity, target.intensity, f);
  r.treshold0 = post_effect_params::Lerp(last.treshold0, target.treshold0, f);
  r.treshold1 = post_effect_params::Lerp(last.treshold1, target.treshold1, f);
  r.nearradius = post_effect_params::Lerp(last.nearradius, target.nearradius, f);
  r.farradius = post_effect_params::Lerp(last.farradius, target.farradius, f);
  r.neardist = post_effect_params::Lerp(last.neardist, target.neardist, f);
  r.fardist = post_effect_params::Lerp(last.fardist, target.fardist, f);
  r.depthblurdist = post_effect_params::Lerp(last.depthblurdist, target.depthblurdist, f);
  // Blended as a plain float, so a result between two whole counts can be fractional: halfway from
  // 1 to 4 is 2.5.
  r.ssaoblurpasses = post_effect_params::Lerp(last.ssaoblurpasses, target.ssaoblurpasses, f);
  return r;
}

LSError SSAOPar::SerializeFields(ParamArchive& ar) {
  if (LSError e = SerializeFloat(ar, "intensity", intensity)) return e;
  // The spelling "treshold" is part of the saved entry name, here and in the next line, so
  // correcting it would no longer match existing saves.
  if (LSError e = SerializeFloat(ar, "treshold0", treshold0)) return e;
  if (LSError e = SerializeFloat(ar, "treshold1", treshold1)) return e;
  if (LSError e = SerializeFloat(ar, "nearradius", nearradius)) return e;
  if (LSError e = SerializeFloat(ar, "farradius", farradius)) return e;
  if (LSError e = SerializeFloat(ar, "neardist", neardist)) return e;
  if (LSError e = SerializeFloat(ar, "fardist", fardist)) return e;
  if (LSError e = SerializeFloat(ar, "depthblurdist", depthblurdist)) return e;
  if (LSError e = SerializeFloat(ar, "ssaoblurpasses", ssaoblurpasses)) return e;
  if (LSError e = SerializeFlag(ar, "halfres", halfres)) return e;
  return SerializeFlag(ar, "blurhalfres", blurhalfres);
}
