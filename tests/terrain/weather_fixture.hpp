#pragma once

// A landscape's surroundings for the weather and world-configuration tests: a main
// configuration from text, a world link with a clock the test moves, a seeded generator, a
// camera position, and records of what the weather hands the world (fog, sky colours, entities,
// lights, sounds). The configuration and the log are put back afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "core/containers/ref_array.hpp"
#include "entity/entity.hpp"
#include "render_base/light.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"

namespace weather_test {

class TestLink : public LandscapeWorldLink {
public:
  // The entity type bank is there before anything is simulated, as the world makes sure.
  TestLink() { VehicleTypes(); }
  Time Now() const override { return now; }
  void ClockFractions(float& yearFraction, float& dayFraction) const override {
    yearFraction = year;
    dayFraction = day;
  }
  RandomGenerator& Random() const override { return random; }
  Vector3 CameraPosition() const override { return camera; }
  float ViewDistance() const override { return viewDistance; }
  float SunMoonBrightness() const override { return brightness; }
  void SunMoonHeights(float& s, float& m) const override {
    s = sunY;
    m = moonY;
  }
  void SetSceneFog(float v, float d) const override {
    fog = v;
    fogForDistances = d;
  }
  void SetSkyColors(const Color& s, const Color& r) const override {
    sky = s;
    skyReflected = r;
  }
  void AddEntity(Entity* entity) const override { entities.Add(Ref<Entity>(entity)); }
  void AddLight(Light* light) const override { lights.Add(Ref<Light>(light)); }
  void RemoveLight(Light* light) const override { lights.RemoveValue(light); }
  void PlaySoundOnce(const SoundPars& s, const Vector3& p, const Vector3& v, float volume, float frequency,
                     float distance) const override {
    sounds.push_back({s.name.CStr(), p, volume, frequency, distance});
  }

  struct Sound {
    std::string name;
    Vector3 position;
    float volume, frequency, distance;
  };

  Time now{100000};
  float year = 0.0f;
  float day = 0.5f;
  mutable RandomGenerator random{12345};
  Vector3 camera{0.0f, 0.0f, 0.0f};
  float viewDistance = 1200.0f;
  float brightness = 1.0f;
  float sunY = 0.0f, moonY = 0.0f;
  mutable float fog = -1.0f, fogForDistances = -1.0f;
  mutable Color sky, skyReflected;
  mutable RefArray<Entity> entities;
  mutable RefArray<Light> lights;
  mutable std::vector<Sound> sounds;
};

// A weather class body with a four-row overcast table, a two-table lighting class, monthly
// temperatures and both thunderbolt kinds.
inline const char* kWeatherClass =
    "class Weather {"
    " class Overcast {"
    "  class W1 { overcast = 0; sky = \"Sky_Clear.taa\"; skyR = \"skyr_clear.taa\"; horizon = \"hor_clear.taa\";"
    "   alpha = 0; bright = 0.5; speed = 0.1; size = 0.5; height = 1.0; through = 1.0; cloudDiffuse = 1;"
    "   lightingOvercast = 0; waves = 0.1; };"
    "  class W2 { overcast = 0.5; sky = \"sky_half.taa\"; skyR = \"skyr_half.taa\"; horizon = \"hor_half.taa\";"
    "   alpha = 0.5; bright = 0.5; speed = 0.5; through = 0.5; cloudDiffuse = 0.5; lightingOvercast = 0.5;"
    "   waves = 0.3; };"
    "  class W3 { overcast = 1; alpha = 1; bright = 0.2; speed = 1; size = 2; height = 0.5; through = 0;"
    "   cloudDiffuse = 0; lightingOvercast = 1; waves = 1.1; };"
    " };"
    " class Lighting {"
    "  class Clear { overcast = 0;"
    "   deep[] = {-30, {0.1,0.1,0.1}, {0.05,0.05,0.05}, {0.2,0.2,0.2}, {0.1,0.1,0.1}, {0,0,0.1}, {0,0,0.2}, 0};"
    "   noon[] = {30, {1,1,1}, {0.4,0.4,0.4}, {0.8,0.8,0.8}, {0.3,0.3,0.3}, {0.5,0.6,1}, {2,2,2}, 1};"
    "  };"
    "  class Cloudy { overcast = 1;"
    "   only[] = {0, {{1,1,0}, 0.5}, {0.2,0.2,0.2}, {0.6,0.6,0.6}, {0.1,0.1,0.1}, {0.3,0.3,0.3}, {0.4,0.4,0.4}, 0.5};"
    "  };"
    " };"
    " class ThunderboltNorm { model = \"\"; soundFar[] = {\"thunder_far\", 1, 1, 3000};"
    "  soundNear[] = {\"thunder_near\", 1, 1, 1000}; };"
    " class ThunderboltHeavy { model = \"\"; soundFar[] = {\"heavy_far\", 1, 1, 3000};"
    "  soundNear[] = {\"heavy_near\", 1, 1, 1000}; };"
    " temperatureDayMax[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};"
    " temperatureDayMin[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};"
    " temperatureNightMax[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};"
    " temperatureNightMin[] = {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8};"
    " overcastTemperatureFactor = 0.5; blackSurfaceTemperatureDelta = 20; whiteSurfaceTemperatureDelta = 10;"
    "};";

// The main configuration holds the text while the test runs.
class ConfigTest : public ::testing::Test {
protected:
  void TearDown() override { MainConfig().Clear(); }
  void UseConfig(const std::string& text) {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), text), 0);
  }
  // A landscape over the configuration with the test's link installed (the landscape's
  // construction itself reads through its default link).
  std::unique_ptr<Landscape> MakeLandscape() {
    auto landscape = std::make_unique<Landscape>(nullptr, nullptr);
    landscape->SetWorldLink(&link_);
    return landscape;
  }
  test_support::RecordingFrameFunctions log_;
  TestLink link_;
};

}  // namespace weather_test
