// Shared helpers of the terrain layers and the clutter sort.

#include "app/tools/engine_helpers.hpp"

#include <algorithm>

#include "model/materials/tex_material.hpp"

void TerrainLayerWeights(uint32_t color, int layerMask, float weights[6]) {
  constexpr float k = 1.0f / 255.0f;
  // Alpha counts inverted: 0xFF gives a = 0 and hides layers 4 and 5, while 0 gives a = 1 and both
  // take the full blue value. Near 0x80 layer 4 is almost full and layer 5 still 0.
  const float a = 1.0f - static_cast<float>(color >> 24) * k;
  const float blue = static_cast<float>(color & 0xFF) * k;
  const float green = static_cast<float>((color >> 8) & 0xFF) * k;
  const float red = static_cast<float>((color >> 16) & 0xFF) * k;
  float x[6] = {1.0f,
                red,
                green,
                blue,
                std::clamp(2.0f * a, 0.0f, 1.0f) * blue,
                std::clamp(2.0f * (a - 0.5f), 0.0f, 1.0f) * blue};
  bool first = true;
  for (int i = 0; i < 6; i++) {
    if (!(layerMask >> i & 1)) {
      x[i] = 0.0f;
    } else if (first) {
      // The lowest present layer is made opaque so that it takes up whatever remains.
      x[i] = 1.0f;
      first = false;
    }
  }
  // From the top down: what the layers above leave.
  float left = 1.0f;
  // With mask 3 and red 0x40, layer 1 gets about 0.25 and layer 0 the other 0.75.
  for (int i = 5; i >= 0; i--) {
    weights[i] = x[i] * left;
    left *= 1.0f - x[i];
  }
}

int ClampTerrainLayer(int lastStage, int layer) {
  // With lastStage 7, layer 2 passes (7 < 8), while layer 4 (11 < 8 fails) becomes 5 / 2 = 2.
  if (2 * layer + 3 < lastStage + 1) return layer;
  return (lastStage - 2) / 2;
}

int ClampTerrainLayer(TexMaterial& material, int layer) { return ClampTerrainLayer(material.LastStage(), layer); }

int CompareIndexValuePairs(const IndexValuePair* a, const IndexValuePair* b) {
  if (a->value < b->value) return -1;
  if (a->value > b->value) return 1;
  return 0;
}
