#pragma once

// IExplosion: the explosion side of the entities that show a destruction (destruction effects,
// burning wrecks). The explosion is scheduled for a time of the world's clock and happens in the
// first step at or after it; vehicles and buildings move it earlier, and a repaired object takes
// its ruins away.
//
// Main thread only.

#include "core/math/time_values.hpp"

class IExplosion {
public:
  virtual ~IExplosion() = default;
  // Explodes when the explosion time has come and it has not exploded yet.
  virtual void ExplodeIfDue() = 0;
  // Replaces the destroyed object by its ruins at once (nothing for entities without ruins).
  virtual void CreateRuinsNow() {}
  // Deletes the ruins made so far (the destroyed object was repaired).
  virtual void RemoveRuins() {}

  // Brings the explosion forward to t when it was set more than 30 s later, then explodes if due.
  void ExplodeAt(Time t) {
    if (explosionTime > t + 30.0f) explosionTime = t;
    ExplodeIfDue();
  }
  bool IsExploded() const { return exploded; }
  Time GetExplosionTime() const { return explosionTime; }

  // The share of the object's stored explosives that goes off: between min and 2 max - min.
  float minExplosionFactor = 0.5f;
  float maxExplosionFactor = 0.75f;
  Time explosionTime{Time::kMax};
  bool exploded = false;
};
