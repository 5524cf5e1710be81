#pragma once

// Cover and light around a soldier: two small caches that answer, cheaply and often, how much
// the surroundings hide him and how much light falls on him. Cover is recomputed only once the
// soldier has moved more than 5 m; light once he has moved more than 5 m or 5 s have passed.
// Visibility tests run for many observer-target pairs every frame: the caches keep them from
// scanning the object grid or the light list each time.
//
// InstallSoldierCaches puts these estimates behind the soldier's hidden-value and light-level
// queries (sim/soldier/soldier_surroundings.hpp).
//
// Main thread only.

#include <functional>

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class Object;

// What the caches read of the world: the landscape's objects and cover, the scene's lights and
// the world clock. The default reads TheLandscape, TheScene and the entity services' clock.
class SoldierCacheSource {
public:
  virtual ~SoldierCacheSource() = default;
  // Every object filed in the object-grid cells that cover `radius` metres around `position`.
  virtual void ForObjectsNear(const Vector3& position, float radius, const std::function<void(Object&)>& visit) const;
  // The terrain's cover value at a position, 0 to 1.
  virtual float TerrainCover(const Vector3& position) const;
  // The scene's lights at a position: the sum of their illumination times the lighting factor.
  virtual float LightAt(const Vector3& position) const;
  virtual Time Now() const;
};

class CoverCache {
public:
  // Viewers closer than this see the near cover, farther than kFar the far cover.
  static constexpr float kNear = 50.0f;
  static constexpr float kFar = 300.0f;

  // The cover of `soldier` at `position` against a viewer at `distance` metres, recomputed when
  // the position lies more than 5 m from the cached one.
  float Get(const Object& soldier, const Vector3& position, float distance, const SoldierCacheSource& source);
  // Cover at a viewing distance from the cached values: near below 50 m, far above 300 m, a
  // straight line between.
  float CoverAt(float distance) const;

  void Recompute(const Object& soldier, const Vector3& position, const SoldierCacheSource& source);
  float NearCover() const { return nearCover_; }
  float FarCover() const { return farCover_; }
  const Vector3& Position() const { return position_; }
  Time ComputedAt() const { return time_; }

private:
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Time time_;
  float nearCover_ = 0.0f;
  float farCover_ = 0.0f;
};

class LightLevelCache {
public:
  // The light level at `position`, recomputed when it lies more than 5 m from the cached one or
  // more than 5 s have passed.
  float Get(const Vector3& position, const SoldierCacheSource& source);
  float Level() const { return level_; }

private:
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Time time_;
  float level_ = 0.0f;
};

// Puts the caches behind every soldier's hidden-value and light-level queries (idempotent).
void InstallSoldierCaches();
// The source the installed estimates read; a test may put another in place (null: default).
const SoldierCacheSource* SetSoldierCacheSource(const SoldierCacheSource* source);
// The source in force (the world's own unless another is installed).
const SoldierCacheSource& GSoldierCacheSource();
