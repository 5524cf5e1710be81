#pragma once

// IExplosion: the explosion side of an effect entity (destruction effects): its effects start
// at once, and can be stopped when the destroyed object is brought back.
//
// Main thread only.

#include "core/math/time_values.hpp"

class IExplosion {
public:
  virtual ~IExplosion() = default;
  // Starts every effect at once.
  virtual void Start() = 0;
  // Stops the effects (they end without their remaining lifetime).
  virtual void Stop() = 0;
  virtual bool IsStarted() const = 0;
  // Lets the effects end at the time at the latest (an end already earlier stays); effects
  // without an end of their own ignore it.
  virtual void EndBy(Time time) {}
};
