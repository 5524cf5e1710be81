#pragma once

// Weather: the sky over the landscape. The overcast with its table of sky textures, sky colours,
// cloud parameters and wave heights; the fog; the rain density and its slow random changes; the
// wind with its random walk and gusts; the thunderbolts of stormy weather; the lighting tables
// by sun height; and the air and surface temperatures over the year and the day.
//
// The landscape owns exactly one and steps it once per frame. Times are the world's clock and
// random draws the world's generator, both through the landscape's world link, so a fixed clock
// and a seeded generator repeat a run exactly.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class Landscape;
class LODShapeWithShadow;
class ParamEntry;
class Texture;

// One kind of thunderbolt: its model and the thunder heard far (beyond 1 km) and near.
struct ThunderboltType {
  Ref<LODShapeWithShadow> model;
  SoundPars soundFar;
  SoundPars soundNear;
};

// One row of the overcast table.
struct OvercastEntry {
  float overcast = 0.0f;
  Ref<Texture> sky;
  Ref<Texture> skyR;
  Ref<Texture> horizon;
  Color skyTopColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color skyHorizonColor{1.0f, 1.0f, 1.0f, 1.0f};
  float alpha = 0.0f;
  float bright = 0.0f;
  float speed = 0.0f;
  float height = 0.0f;
  float size = 0.0f;
  float through = 0.0f;
  float cloudDiffuse = 0.0f;
  float waves = 0.0f;
  float lightingOvercast = 0.0f;
};

// One row of a lighting table: the sine of the sun's elevation, six colours and one value.
// C0/C2 are the ambient colours of the two blend ends, C1/C3 the diffuse ones, C4/C5 the sky's.
struct LightingItem {
  float sunHeight = 0.0f;
  Color c[6];
  float value = 0.0f;
};

struct LightingTable {
  AutoArray<LightingItem> items;
  float overcast = 0.0f;
};

// What GetLighting answers.
struct WeatherLightingResult {
  Color ambient{1.0f, 1.0f, 1.0f, 1.0f};
  Color diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  Color third{1.0f, 1.0f, 1.0f, 1.0f};
  float value = 1.0f;
};

// Air and surface temperatures in degrees.
struct WeatherTemperature {
  float air = 0.0f;
  float blackSurface = 0.0f;
  float whiteSurface = 0.0f;
};

class Weather : public RefCount {
public:
  // Reads CfgWorlds >> DefaultWorld >> Weather of the main configuration. The owner gives the
  // clock, the generator, the terrain and the sky objects; it outlives the weather.
  explicit Weather(Landscape* owner);
  ~Weather() override;
  Weather(const Weather&) = delete;
  Weather& operator=(const Weather&) = delete;

  // Replaces the tables, the thunderbolt kinds and the temperature data (rain, wind and thunder
  // state survive). A null class reads as an empty one.
  void Load(const ParamEntry* weatherClass);

  void SetOvercast(float value, bool force);
  void SetFog(float value);
  void SetRain(float density, float time);
  void SetWind(const Vector3& wind, bool forced);
  void ResetWeatherState();
  // The per-frame step, deltaT in seconds.
  void Simulate(float deltaT);

  float GetRainDensity() const { return rainDensity_; }
  float GetRainDensityWanted() const { return rainDensityWanted_; }
  float GetOvercast() const { return overcastSky_; }
  float GetCloudOvercast() const { return overcast_; }
  float GetFog() const { return fog_; }
  float GetCloudPosition() const { return cloudPosition_; }
  float GetCloudAlpha() const { return cloudAlpha_; }
  float GetCloudBright() const { return cloudBright_; }
  float GetCloudSpeed() const { return cloudSpeed_; }
  float GetCloudHeight() const { return cloudHeight_; }
  float GetCloudSize() const { return cloudSize_; }
  float GetCloudThrough() const { return cloudThrough_; }
  const Vector3& GetWind() const { return windSmooth_; }
  const Vector3& GetWindSlow() const { return windSlow_; }
  const Vector3& GetWindWalk() const { return wind_; }
  const Vector3& GetGust() const { return gust_; }
  Time GetGustEnd() const { return gustEnd_; }
  Time GetNextThunderbolt() const { return nextThunderbolt_; }
  float GetCloudDiffuse() const;
  float GetWaves() const;
  float GetDayFactor() const { return dayFactor_; }

  WeatherLightingResult GetLighting(float sunHeight, float blend) const;
  void GetSkyLighting(float sunHeight, Color& first, Color& second) const;
  // dayOffset: days added to the clock's date and time (the world link's clock fractions).
  WeatherTemperature GetTemperature(float dayOffset);

  // The rain state: "rainDensity", "rainDensityWanted", "rainDensitySpeed", "rainNextChange"
  // (relative to now); the first error ends it.
  LSError Serialize(ParamArchive& ar);

  // The fixed lighting that replaces the tables while lightingOverride is above 0 (nothing in
  // the landscape sets it): ambient 0, diffuse 0, ambient 1, diffuse 1, sky 1, sky 2.
  void SetLightingOverride(float value, const Color colours[6]);

  const AutoArray<OvercastEntry>& OvercastTable() const { return overcastTable_; }
  const AutoArray<LightingTable>& LightingTables() const { return lightingTables_; }
  const ThunderboltType& ThunderboltNorm() const { return thunderboltNorm_; }
  const ThunderboltType& ThunderboltHeavy() const { return thunderboltHeavy_; }
  const AutoArray<float>& TemperatureDayMax() const { return temperatureDayMax_; }

private:
  Time Now() const;
  // The overcast table's row at a value (blended between neighbours).
  OvercastEntry OvercastAt(float value) const;
  void MakeThunderbolt();

  Landscape* owner_;
  float overcastSky_ = -1.0f;
  float overcast_ = -1.0f;
  float fog_ = 0.0f;
  float cloudPosition_ = 0.0f;
  float cloudAlpha_ = 0.0f;
  float cloudBright_ = 0.0f;
  float cloudSpeed_ = 0.0f;
  float cloudHeight_ = 0.0f;
  float cloudSize_ = 0.0f;
  float cloudThrough_ = 0.0f;
  float rainDensity_ = 0.0f;
  float rainDensityWanted_ = 0.0f;
  float rainDensitySpeed_ = 1.0f;
  Time rainNextChange_;
  ThunderboltType thunderboltNorm_;
  ThunderboltType thunderboltHeavy_;
  Time nextThunderbolt_;
  Vector3 wind_{0.0f, 0.0f, 0.0f};
  Time nextWindChange_;
  bool windForced_ = false;
  Vector3 windSmooth_{0.0f, 0.0f, 0.0f};
  Vector3 windSlow_{0.0f, 0.0f, 0.0f};
  Vector3 gust_{0.0f, 0.0f, 0.0f};
  Time gustEnd_;
  AutoArray<OvercastEntry> overcastTable_;
  AutoArray<LightingTable> lightingTables_;
  float dayFactor_ = 0.0f;
  float lightingOverride_ = -1.0f;
  Color override_[6];
  AutoArray<float> temperatureDayMax_;
  AutoArray<float> temperatureDayMin_;
  AutoArray<float> temperatureNightMax_;
  AutoArray<float> temperatureNightMin_;
  float overcastTemperatureFactor_ = 0.0f;
  float blackSurfaceTemperatureDelta_ = 0.0f;
  float whiteSurfaceTemperatureDelta_ = 0.0f;
};
