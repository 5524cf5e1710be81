/*
 * Picks a point by rejection sampling in a frame whose first axis is the longer one, then swaps
 * the coordinates back. Rejections change how many values are taken from the generator, which
 * later draws depend on.
 */
#include "core/math/random_shapes.hpp"

#include <cmath>

#include "core/math/random_generator.hpp"

void RandomPointInEllipse(float a, float b, float& x, float& y, RandomGenerator& random) {
  a = std::fabs(a), b = std::fabs(b);
  const bool turned = b > a;
  const float major = turned ? b : a, minor = turned ? a : b;
  float u = 0.0f, w = 0.0f;
  if (major > 0.0f) {
    // Needs major >= minor to keep the root real; axes 5 and 3 give 4.
    const float focus = std::sqrt(major * major - minor * minor);
    // Each draw lands inside with a chance of pi/4; the bound only guards the generator.
    for (int attempt = 0; attempt < 256; attempt++) {
      u = random.PlusMinus(0.0f, major);
      w = random.PlusMinus(0.0f, minor);
      const float d1 = std::sqrt((u - focus) * (u - focus) + w * w);
      const float d2 = std::sqrt((u + focus) * (u + focus) + w * w);
      if (d1 + d2 <= 2.0f * major) break;
      if (attempt == 255) u = 0.0f, w = 0.0f;
    }
  }
  x = turned ? w : u;
  y = turned ? u : w;
}
