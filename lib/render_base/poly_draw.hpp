#pragma once

// What a screen polygon laid into the 3-D scene carries (Engine::DrawPoly): the plane's
// transform (the polygon's x and y become the plane's local x and z), and the drawing context
// with the light set and the section flags of the draw. Without a viewport the polygon is
// drawn flat on the screen.

#include <cstdint>

#include "core/math/matrix4p.hpp"

class LightList;

struct PolyViewport {
  Matrix4P transform = Matrix4P(M3Identity, VZero);
};

struct PolyDrawData {
  int context = -1;
  const LightList* lights = nullptr;
  uint32_t materialFlags = 0;
};
