/*
 * Answers the environment script commands from a World, through one static object that stands in
 * for whatever EnvironmentServices was current. Installing points that object at a world and keeps
 * the services it displaced; removing puts them back, provided the same world is still the
 * installed one. Date, fog, overcast and view distance go through that world, while the time of
 * day comes from the global clock and rain from the global landscape.
 */
#include "world/scripts/environment_services.hpp"

#include "script_commands/environment/environment_services.hpp"
#include "terrain/landscape.hpp"
#include "world/time/clock.hpp"
#include "world/world.hpp"

namespace {

class WorldEnvironmentServices : public EnvironmentServices {
public:
  float TimeOfDay() const override { return GClock.GetTimeOfDay(); }
  EnvironmentDate Date() const override {
    EnvironmentDate d;
    world->GetDate(d.year, d.month, d.day, d.hour, d.minute);
    return d;
  }
  void SetDate(const EnvironmentDate& d) override { world->SetDate(d.year, d.month, d.day, d.hour, d.minute); }
  void SkipTime(float hours) override { world->SkipTime(hours); }
  float Overcast() const override { return world->GetActualOvercast(); }
  float OvercastForecast() const override { return world->GetWantedOvercast(); }
  float Fog() const override { return world->GetActualFog(); }
  float FogForecast() const override { return world->GetWantedFog(); }
  float NextWeatherChange() const override {
    // The subtraction comes before the cast, so just the remaining time is rounded to float, not
    // the two clock values.
    return static_cast<float>(world->GetNextWeatherChange() - world->GetWeatherTime());
  }
  void SetWeather(float overcast, float fog, float time) override { world->SetWeather(overcast, fog, time); }
  // Without a landscape it reads as dry, and SetRain does nothing.
  float Rain() const override { return TheLandscape != nullptr ? TheLandscape->GetRainDensity() : 0.0f; }
  void SetRain(float density, float time) override {
    if (TheLandscape != nullptr) TheLandscape->SetRain(density, time);
  }
  float ViewDistance() const override {
    float distance = 0.0f;
    float grid = 0.0f;
    // The call fills both outputs for the world's current mode; the grid is dropped here.
    world->GetViewSettings(distance, grid, world->GetMode());
    return distance;
  }
  void SetViewDistance(float distance) override { world->SetScriptViewDistance(distance); }

  World* world = nullptr;
  EnvironmentServices* previous = nullptr;
};

WorldEnvironmentServices gEnvironmentServices;

}  // namespace

void InstallEnvironmentServices(World& world) {
  gEnvironmentServices.world = &world;
  // Installing again for another world just redirects the object. Going on would store the object
  // as its own predecessor, and removal could then never restore the earlier services.
  if (&GEnvironment() == &gEnvironmentServices) return;
  gEnvironmentServices.previous = SetEnvironmentServices(&gEnvironmentServices);
}

void RemoveEnvironmentServices(World& world) {
  if (&GEnvironment() != &gEnvironmentServices || gEnvironmentServices.world != &world) return;
  SetEnvironmentServices(gEnvironmentServices.previous);
  gEnvironmentServices.world = nullptr;
  gEnvironmentServices.previous = nullptr;
}
