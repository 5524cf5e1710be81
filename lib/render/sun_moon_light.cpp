/*
 * Places the sun and moon for the clock and latitude, then turns the weather's colours into the
 * frame's main light. Load sets colours and threshold angles; Recalculate derives directions,
 * factors and moon colours from them. SetMainLight scales the light by those directions, so it
 * belongs after Recalculate, and the weight it stores decides which body the next Recalculate
 * takes as the light. GetLitColor and PrepareMaterial read the ambient and diffuse it leaves.
 */
#include "render/sun_moon_light.hpp"

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "model/materials/tex_material.hpp"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kDegrees = 0.017453292f;

Matrix3 Transposed(const Matrix3& m) {
  Matrix3 t;
  t.SetTranspose(m);
  return t;
}

Color Lerp(const Color& a, const Color& b, float t) { return a + (b - a) * t; }

// A colour entry: four numbers, or three with alpha 1; any other form is white.
void ReadColor(const ParamEntry& lighting, const char* name, Color& out) {
  const ParamEntryPtr entry = lighting.FindEntry(name);
  if (entry.IsNull()) return;
  if (!entry->IsArray()) {
    out = Color(1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
  const int n = entry->GetSize();
  if (n == 4) {
    out = Color((*entry)[0].GetFloat(), (*entry)[1].GetFloat(), (*entry)[2].GetFloat(), (*entry)[3].GetFloat());
  } else if (n == 3) {
    out = Color((*entry)[0].GetFloat(), (*entry)[1].GetFloat(), (*entry)[2].GetFloat(), 1.0f);
  } else {
    out = Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

void ReadAngle(const ParamEntry& lighting, const char* name, float& out) {
  const ParamEntryPtr entry = lighting.FindEntry(name);
  // A class or array keeps the old angle, whereas ReadColor turns a wrong form into white.
  if (entry.NotNull() && !entry->IsClass() && !entry->IsArray()) out = entry->GetFloat() * kDegrees;
}

}  // namespace

SunMoonLight::SunMoonLight() { SetDefaults(); }

void SunMoonLight::SetDefaults() {
  groundReflection_ = Color(0.085f, 0.068f, 0.034f, 1.0f);
  moonObjectColorFull_ = Color(0.9f, 0.9f, 1.0f, 0.7f);
  moonHaloObjectColorFull_ = Color(0.9f, 0.9f, 1.0f, 0.05f);
  moonsetObjectColor_ = Color(0.9f, 0.75f, 0.4f, 1.0f);
  moonsetHaloObjectColor_ = Color(0.9f, 0.5f, 0.2f, 1.0f);
  sunSunset_ = 20.0f * kDegrees;
  endSunset_ = 10.0f * kDegrees;
  nightAngle_ = 5.0f * kDegrees;
  UpdateAngleSines();
}

// The vertical part of a unit direction is the sine of the elevation, so Recalculate can compare
// it with these sines directly. Call this after any change of the angles, or the ramps keep their
// old limits.
void SunMoonLight::UpdateAngleSines() {
  sinSunSunset_ = std::sin(sunSunset_);
  invSinSunSunset_ = 1.0f / sinSunSunset_;
  sinEndSunset_ = std::sin(endSunset_);
  invSinEndSunset_ = 1.0f / sinEndSunset_;
  sinNightAngle_ = std::sin(nightAngle_);
  invSinNightAngle_ = 1.0f / sinNightAngle_;
}

void SunMoonLight::Load(const ParamEntry& worldClass) {
  const ParamEntryPtr lighting = worldClass.FindEntry("Lighting");
  if (lighting.IsNull() || !lighting->IsClass()) return;
  ReadColor(*lighting, "groundReflection", groundReflection_);
  ReadColor(*lighting, "moonObjectColorFull", moonObjectColorFull_);
  ReadColor(*lighting, "moonHaloObjectColorFull", moonHaloObjectColorFull_);
  ReadColor(*lighting, "moonsetObjectColor", moonsetObjectColor_);
  ReadColor(*lighting, "moonsetHaloObjectColor", moonsetHaloObjectColor_);
  ReadAngle(*lighting, "sunSunset", sunSunset_);
  ReadAngle(*lighting, "endSunset", endSunset_);
  ReadAngle(*lighting, "nightAngle", nightAngle_);
  UpdateAngleSines();
}

void SunMoonLight::Recalculate(int year, float timeInYear, float timeOfDay, float latitude) {
  // Returns before anything is written, so the last good directions stay and the count does not
  // rise.
  if (!std::isfinite(timeInYear) || !std::isfinite(timeOfDay) || !std::isfinite(latitude)) return;
  static const Matrix3 inclination = Matrix3::RotationZ(0.0872665f);
  static const Matrix3 axialTilt = Matrix3::RotationX(0.40142575f);
  static const Matrix3 turn = Matrix3::RotationX(static_cast<float>(-kTwoPi / 4.0));

  // 13.035714 lunar months of 28 days a year; the moon's count starts 3 days into 1985. The
  // years are subtracted before the fraction is added: a float of 1985.x keeps too few digits.
  // In double: a saved clock may hold any 32-bit year, whose difference overflows an int.
  const double years = (static_cast<double>(year) - 1985.0) + timeInYear - 0.008219179;
  // Narrowed to float only after the product: 40 years give about 3279 radians, where neighbouring
  // floats still lie only 0.00024 apart.
  const float moonAngle = static_cast<float>((years * 13.035714 + 0.5) * kTwoPi);
  const Matrix3 moonOrbit = inclination * Matrix3::RotationY(moonAngle);
  // The year's count starts 11 days before 1 January (the winter solstice).
  const Matrix3 yearRotation = Matrix3::RotationY(static_cast<float>((timeInYear - 0.030136988) * kTwoPi));
  const Matrix3 dayRotation = Matrix3::RotationY(static_cast<float>(timeOfDay * kTwoPi));
  const Matrix3 latitudeRotation = Matrix3::RotationX(latitude);

  const Matrix3 place = dayRotation * yearRotation * latitudeRotation;
  // The transpose of a rotation is its inverse, so this carries sky directions into the frame of
  // the place. The stars use the same frame without the axial tilt.
  const Matrix3 sunFrame = turn * Transposed(axialTilt * place);
  const Matrix3 starFrame = turn * Transposed(place);

  Vector3 sun = sunFrame * yearRotation.Direction();
  Vector3 moon = sunFrame * moonOrbit.Direction();
  sun = Vector3(-sun.x, sun.y, -sun.z).Normalized();
  moon = Vector3(-moon.x, moon.y, -moon.z);
  sunDirection_ = sun;
  moonDirection_ = moon;
  starsRotation_ = starFrame;
  for (int c = 0; c < 3; c++) {
    // The same half turn about the vertical as for the sun and moon above. Both sets must change
    // sign together; negating one alone would mirror the sky.
    starsRotation_.Set(0, c, -starFrame.Get(0, c));
    starsRotation_.Set(2, c, -starFrame.Get(2, c));
  }

  Matrix3 moonFrame;
  // Both vectors point the way light travels, so moon - sun leads from the moon's place in the sky
  // towards the sun's, and the disc's up follows it.
  moonFrame.SetDirectionAndUp(moon, moon - sun);
  moonUp_ = moonFrame.Up();

  // Rounding can push the product just past 1, where acos gives NaN. The phase runs from 0.5 with
  // the bodies opposite (dot -1), through 0.75 at right angles, to 1 with both in one direction.
  const float dot = std::clamp(sun.DotProduct(moon), -1.0f, 1.0f);
  moonPhase_ = static_cast<float>(std::acos(-dot) / kTwoPi + 0.5);

  // Sine of the sun's elevation. With the default angles, 5 degrees below the horizon gives
  // darkness 0.5, and 2.5 degrees above gives light visibility 0.5; at the horizon both ramps meet
  // at 0 and 1.
  const float h = -sun.y;
  if (h < 0.0f) {
    lightVisibility_ = 1.0f;
    darkness_ = -h > sinEndSunset_ ? 1.0f : -h * invSinEndSunset_;
  } else {
    darkness_ = 0.0f;
    lightVisibility_ = h > sinNightAngle_ ? 0.0f : 1.0f - h * invSinNightAngle_;
  }

  lightDirection_ = sunWeight_ >= 0.5f ? sun : moon;

  const float m = -moon.y;
  if (m < 0.0f) {
    moonObjectColor_ = moonsetObjectColor_;
    moonHaloObjectColor_ = moonsetHaloObjectColor_;
  } else if (m > sinSunSunset_) {
    moonObjectColor_ = moonObjectColorFull_;
    moonHaloObjectColor_ = moonHaloObjectColorFull_;
  } else {
    // With the default 20 degrees, a moon at 10 degrees has t of about 0.49, nearly halfway to the
    // moonset colour.
    const float t = 1.0f - m * invSinSunSunset_;
    moonObjectColor_ = Lerp(moonObjectColorFull_, moonsetObjectColor_, t);
    moonHaloObjectColor_ = Lerp(moonHaloObjectColorFull_, moonsetHaloObjectColor_, t);
  }
  // The disc fades when the moon stands near the sun; the halo grows toward full moon.
  moonObjectColor_.a = moonObjectColorFull_.a * std::min(1.0f - dot, 1.0f);
  // Both alphas replace the blended ones, so the alpha of the moonset colours has no effect. At
  // dot 0 the disc is already at its full alpha and the halo at half.
  moonHaloObjectColor_.a = moonHaloObjectColorFull_.a * (1.0f - dot) * 0.5f;

  skySunDirection_ = sun;
  shadowDirection_ = lightDirection_;
  // Keeps the shadow light pointing down, even for a body below the horizon, and limits a shadow
  // to about five times the caster's height. A level light ends with y of about -0.196 after
  // normalising.
  if (shadowDirection_.y > -0.2f) {
    shadowDirection_.y = -0.2f;
    shadowDirection_ = shadowDirection_.Normalized();
  }
  recalculations_++;
}

void SunMoonLight::SetMainLight(const Color& ambient, const Color& diffuse, const Color& sun, float x) {
  const float my = moonDirection_.y;
  float g;
  if (my < -0.07f) {
    g = 1.0f;
  } else if (my > 0.006f) {
    g = 0.0f;
  } else {
    // The factor is 1 / 0.076, the width of the ramp from -0.07 to 0.006, so the moon's light
    // fades without a jump; y = -0.032 gives 0.5.
    g = 1.0f - (my + 0.07f) * 13.157895f;
  }
  const float c = (1.0f - sunDirection_.DotProduct(moonDirection_)) * g * 0.5f;
  // At x = 1 the weather's ambient passes unchanged. At x = 0 a high full moon (c = 1) gives 1.1
  // of it, and a moonless night still keeps 0.1.
  ambient_ = ambient * ((c + 0.1f) * (1.0f - x) + x);
  if (x < 0.5f) {
    diffuse_ = diffuse * c;
    lightDirection_ = moonDirection_;
  } else {
    diffuse_ = diffuse;
    lightDirection_ = sunDirection_;
  }
  sunWeight_ = x;
  sunObjectColor_ = Color(sun.r * 1.2f, sun.g * 1.2f, sun.b * 1.2f, sun.a);
  sunHaloObjectColor_ = Color(sun.r * 0.7f, sun.g * 0.7f, sun.b * 0.7f, sun.a);
}

Color SunMoonLight::GetLitColor(float x) const { return ambient_ + diffuse_ * x; }

void SunMoonLight::PrepareMaterial(const MaterialLighting& material, const Color& factor) {
  // Forced diffuse joins the constant part, so it lights the material whatever x is. The products
  // are fixed here: prepare again after SetMainLight changes the light.
  preparedAmbient_ = factor * (material.ambient * ambient_ + material.forcedDiffuse * diffuse_);
  preparedDiffuse_ = factor * material.diffuse * diffuse_;
}

Color SunMoonLight::GetPreparedLitColor(float x) const { return preparedAmbient_ + preparedDiffuse_ * x; }

float SunMoonLight::SunStrength() const {
  // The main light's share away from the even blend; the sun's share (above the blend) fades
  // as artificial lights come up, the moon's does not.
  const float s = std::fabs(sunWeight_ - 0.5f) * 2.0f;
  // Weight 0.9 with light visibility 0.7 gives min(0.8, 0.3) = 0.3; weight 0.1 gives 0.8 at any
  // visibility.
  return sunWeight_ > 0.5f ? std::min(s, 1.0f - lightVisibility_) : s;
}
