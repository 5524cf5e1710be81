/*
 * Fills and reads a fog table indexed by squared distance, so the square root and exponential are
 * paid once in Build. Lookup relies on the scale set there.
 */
#include "render/fog_table.hpp"

#include <algorithm>
#include <cmath>

void FogTable::Build(float start, float end, float c) {
  startSquared = start * start;
  endSquared = end * end;
  scale = 255.0f / endSquared;
  const float step = 1.0f / 255.0f;
  for (int i = 0; i < 256; i++) {
    const float r = std::sqrt(static_cast<float>(i) * step * endSquared);
    const float fade = std::clamp((end - r) / (end - start), 0.0f, 1.0f);
    const float f = 1.0f - std::exp(r * c) * fade;
    table[i] = static_cast<uint8_t>(std::clamp(std::lrint(f * 255.0f), 0L, 255L));
  }
  // The end of the range is always fully fogged, whatever the exponent left there.
  table[255] = 255;
}

uint8_t FogTable::Lookup(float distance2) const {
  const float position = scale * distance2;
  if (position >= 256.0f) return table[255];
  // Taking off 0.5 before rounding selects the entry below: position 10.7 gives 10.
  const long i = std::lrint(position - 0.5f);
  if (i <= 0) return table[0];
  if (i < 256) return table[i];
  return table[255];
}
