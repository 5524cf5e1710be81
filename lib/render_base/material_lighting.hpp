#pragma once

// MaterialLighting: the colours a material draws with, for one draw. Lights and the sun and moon
// light multiply their colours by it (PrepareMaterial); materials fill it.

#include <cstdint>

#include "core/math/color.hpp"

struct MaterialLighting {
  Color emissive;
  Color ambient;
  Color diffuse;
  Color specular;
  Color forcedDiffuse;
  uint32_t value = 0;  // passed through from the object's record
  int specularPower = 0;
};
