#pragma once

// Landscape: the terrain and its object grid. Least form: a flat, empty landscape with no cells
// (every height is 0, no static object exists) and the 32-bit object-id counter from which the
// world gives dynamic ids. The terrain subsystem grows it into the landscape grid with its
// world files, caches and drawing.
//
// Main thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/containers/object_id.hpp"
#include "entity/object.hpp"

class Engine;
class Entity;
class ParamEntryPtr;
class World;

class Landscape {
public:
  Landscape(Engine* engine, World* world) : engine_(engine), world_(world) {}
  virtual ~Landscape() = default;

  // The object-id counter: the next dynamic id is the counter plus one; the world advances the
  // counter by one before it gives that id, so ids are never reused within a landscape's life.
  Engine* GetEngine() const { return engine_; }
  World* GetWorld() const { return world_; }

  int32_t NextObjectId() const { return objectIdCounter_; }
  int32_t AdvanceObjectId() { return ++objectIdCounter_; }

  // A link to the static object with a negative id; this landscape holds none, so the link only
  // carries the id.
  OLinkObject StaticObjectLink(ObjectId id) const { return OLinkObject::FromStaticId(id); }

  // Adds an entity to, or removes it from, the object grid. There are no cells here; the counts
  // are what the grid would hold.
  void RegisterEntity(Entity* entity) { registered_++; }
  void UnregisterEntity(Entity* entity) { registered_--; }
  int RegisteredEntities() const { return registered_; }

  // Terrain height at (x, z): the landscape is flat at 0.
  float SurfaceY(float x, float z) const { return 0.0f; }

  // Reloads the cell grid around a position after a long jump of the camera; counted here.
  void RefreshAround(const Vector3& position) { refreshCount_++; }
  int RefreshCount() const { return refreshCount_; }

  // The wind vector at a position (m/s); there is no weather here, so no wind.
  Vector3 GetWind(const Vector3& position) const { return Vector3(0.0f, 0.0f, 0.0f); }

  // Resets the landscape to a "CfgWorlds" class; counted so the world's tear-down can be seen.
  void Reset(const ParamEntryPtr& worldClass) { resetCount_++; }
  int ResetCount() const { return resetCount_; }

  // Weather the world hands over each step: overcast (with a flag for the sky's immediate
  // change), fog and the landscape's own weather step of `seconds`.
  void SetOvercast(float overcast, int flag) { overcast_ = overcast; }
  void SetFog(float fog) { fog_ = fog; }
  void SimulateWeather(float seconds) { weatherSeconds_ += seconds; }
  float GetOvercast() const { return overcast_; }
  float GetFog() const { return fog_; }
  float GetWeatherSeconds() const { return weatherSeconds_; }

  // Temperatures at a time of day (the fraction of the day; the world adds its day offset to
  // the clock's), in degrees C: the air A and the sunlit surfaces B and C of the two surface
  // kinds. Least form: a day cycle of the air around 15 (warmest at 14:00) with the sun heating
  // the surfaces from 6:00 to 18:00, reduced by overcast. Counted for the world's thermal
  // rebuild.
  void GetTemperatures(float timeOfDay, float& a, float& b, float& c) const {
    temperatureQueries_++;
    const float kTwoPi = 6.2831853f;
    const float day = timeOfDay - std::floor(timeOfDay);
    a = 15.0f + 5.0f * std::cos((day - 14.0f / 24.0f) * kTwoPi);
    const float sun = std::max(0.0f, -std::cos(day * kTwoPi)) * (1.0f - 0.8f * overcast_);
    b = a + 20.0f * sun;
    c = a + 10.0f * sun;
  }
  int TemperatureQueries() const { return temperatureQueries_; }

private:
  Engine* engine_;
  World* world_;
  int32_t objectIdCounter_ = 0;
  int32_t registered_ = 0;
  int32_t resetCount_ = 0;
  int32_t refreshCount_ = 0;
  float overcast_ = 0.0f;
  float fog_ = 0.0f;
  float weatherSeconds_ = 0.0f;
  mutable int32_t temperatureQueries_ = 0;
};
