#pragma once

// A landscape under the tests that need one: a slope y = 5 + 0.5 x, installed for the object's
// life.

#include "entity/placement/landscape_surface.hpp"

namespace entity_test {

class SlopeSurface : public LandscapeSurface {
public:
  SlopeSurface() : previous_(SetLandscapeSurface(this)) {}
  ~SlopeSurface() override { SetLandscapeSurface(previous_); }
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = 0.5f;
    if (dZ) *dZ = 0.0f;
    return 5.0f + 0.5f * x;
  }

private:
  const LandscapeSurface* previous_;
};

}  // namespace entity_test
