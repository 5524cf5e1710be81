#pragma once

// SunMoonLight: the natural light of a world. Where the sun and the moon stand for the world's
// latitude and the clock's date and time, which of them is the main light this frame, the
// colours of the main light and of the sun and moon discs, the moon's phase, and two factors
// that say how dark it is.
//
// Directions are unit vectors the way the light travels (x east, y up, z north): a body above
// the horizon has a negative y.
//
// A plain record (no virtuals). The world creates one and hands it to the scene, which deletes
// it. Main thread only.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"

class ParamEntry;
class Scene;
struct MaterialLighting;

class SunMoonLight {
public:
  // Latitude of a place without a world: 40 degrees south (radians).
  static constexpr float kDefaultLatitude = -0.6981317f;

  SunMoonLight();

  // The "Lighting" keys of the world's class (colours and angles in degrees); missing keys keep
  // their values.
  void Load(const ParamEntry& worldClass);
  void SetDefaults();

  // Directions, moon phase, moon colours and the two factors for the clock's year, fraction of
  // the year and fraction of the day at the latitude (radians).
  void Recalculate(int year, float timeInYear, float timeOfDay, float latitude = kDefaultLatitude);
  // This frame's main light: the weather's ambient, diffuse and sun colours and the day factor
  // (below 0.5 the moon is the main light).
  void SetMainLight(const Color& ambient, const Color& diffuse, const Color& sun, float dayFactor);

  // ambient + x * diffuse, per channel.
  Color GetLitColor(float x) const;
  void PrepareMaterial(const MaterialLighting& material, const Color& factor);
  Color GetPreparedLitColor(float x) const;
  // How bright the scene looks along `direction` (unit) from the scene's camera
  // (MainLightEyeAccommodation, entity/eye_accommodation.hpp), with the sky colour of the
  // scene's landscape at the light's elevation. Unless `sunVisible` says the sun is seen, a sun
  // above the horizon is seen when neither the terrain nor an object with a model (the camera's
  // object passed over; the query radius widens the segment) lies within the view distance
  // towards it. `ignored` is not read.
  float EyeAccommodation(const Scene& scene, float queryRadius, const Vector3& direction, float ignored,
                         float heightScale, bool sunVisible) const;
  // The range the world keeps the eye accommodation in.
  static float GetMinEyeAccommodation() { return 0.0003f; }
  static float GetMaxEyeAccommodation() { return 4.0f; }

  const Vector3& SunDirection() const { return sunDirection_; }
  const Vector3& LightDirection() const { return lightDirection_; }
  const Vector3& ShadowDirection() const { return shadowDirection_; }
  const Vector3& SkySunDirection() const { return skySunDirection_; }
  const Vector3& MoonDirection() const { return moonDirection_; }
  const Vector3& MoonUp() const { return moonUp_; }
  const Matrix3& StarsRotation() const { return starsRotation_; }
  const Color& GetDiffuse() const { return diffuse_; }
  const Color& GetAmbient() const { return ambient_; }
  const Color& GetSunObjectColor() const { return sunObjectColor_; }
  const Color& GetSunHaloObjectColor() const { return sunHaloObjectColor_; }
  const Color& GetMoonObjectColor() const { return moonObjectColor_; }
  const Color& GetMoonHaloObjectColor() const { return moonHaloObjectColor_; }
  const Color& GetGroundReflection() const { return groundReflection_; }
  float GetMoonPhase() const { return moonPhase_; }
  // 1 below the horizon, falling to 0 as the sun climbs to the night angle: artificial lights
  // show while it is above 0.01.
  float GetLightVisibility() const { return lightVisibility_; }
  // 0 above the horizon, rising to 1 as the sun sinks to the end-of-sunset angle.
  float GetDarkness() const { return darkness_; }
  float GetSunWeight() const { return sunWeight_; }
  // The sun's share of the light: |sun weight - 0.5| x 2, at most 1 - the light visibility.
  float SunStrength() const;
  // The sun's glow seen without the lens-flare chain (an outside view) is kept to twice this;
  // 0.5 keeps it to the sun's full visibility.
  float GetFlareLimit() const { return flareLimit_; }
  void SetFlareLimit(float limit) { flareLimit_ = limit; }
  // The sun stands above the horizon.
  bool IsDay() const { return sunDirection_.y < 0.0f; }
  // Completed recalculations since construction.
  int GetRecalculationCount() const { return recalculations_; }

private:
  void UpdateAngleSines();

  Vector3 sunDirection_{0.0f, -1.0f, 0.0f};
  Vector3 lightDirection_{0.0f, -1.0f, 0.0f};
  Vector3 shadowDirection_{0.0f, -1.0f, 0.0f};
  Vector3 skySunDirection_{0.0f, -1.0f, 0.0f};
  Vector3 moonDirection_{0.0f, 1.0f, 0.0f};
  Vector3 moonUp_{0.0f, 0.0f, 1.0f};
  Matrix3 starsRotation_{Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
  Color diffuse_{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient_{1.0f, 1.0f, 1.0f, 1.0f};
  Color sunObjectColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Color sunHaloObjectColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Color moonObjectColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Color moonHaloObjectColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Color preparedAmbient_{0.0f, 0.0f, 0.0f, 1.0f};
  Color preparedDiffuse_{0.0f, 0.0f, 0.0f, 1.0f};
  float moonPhase_ = 0.0f;
  float lightVisibility_ = 0.0f;
  float darkness_ = 0.0f;
  float sunWeight_ = 1.0f;
  float flareLimit_ = 0.5f;
  Color groundReflection_;
  Color moonObjectColorFull_;
  Color moonHaloObjectColorFull_;
  Color moonsetObjectColor_;
  Color moonsetHaloObjectColor_;
  float sunSunset_ = 0.0f;
  float endSunset_ = 0.0f;
  float nightAngle_ = 0.0f;
  float sinSunSunset_ = 0.0f, invSinSunSunset_ = 0.0f;
  float sinEndSunset_ = 0.0f, invSinEndSunset_ = 0.0f;
  float sinNightAngle_ = 0.0f, invSinNightAngle_ = 0.0f;
  int recalculations_ = 0;
};

// The scene camera's accommodation: its sun-and-moon light's for a look along the camera's
// direction. A scene without that light or a camera gives 1.
float EyeAccommodationFromLight(const Scene& scene);
