// The blending weights of the terrain layers, the clamp of a layer index to a material's stages
// and the order of {index, value} pairs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "app/tools/engine_helpers.hpp"

namespace {

TEST(TerrainLayerWeights, LayersCoverTheOnesBelow) {
  struct Case {
    uint32_t color;
    int mask;
    float w[6];
  } cases[] = {
      // No layer present: nothing.
      {0xFF8040C0u, 0, {0, 0, 0, 0, 0, 0}},
      // Only layer 3: it takes everything, whatever the colour.
      {0x00FFFFFFu, 1 << 3, {0, 0, 0, 1, 0, 0}},
      {0xFF000000u, 1 << 3, {0, 0, 0, 1, 0, 0}},
      // Alpha 0 and full blue: raw values 4 and 5 are both 1, so layer 5 covers all.
      {0x000000FFu, 63, {0, 0, 0, 0, 0, 1}},
      // Alpha 255 leaves layers 4 and 5 nothing; blue full covers 0..2.
      {0xFFFFFFFFu, 63, {0, 0, 0, 1, 0, 0}},
      // Layers 0 and 2 present: the first present one counts 1, layer 1 counts 0; green half.
      {0xFF008000u, 0b000101, {1.0f - 128.0f / 255.0f, 0, 128.0f / 255.0f, 0, 0, 0}},
      // Alpha 128 (a = 127/255) and full blue over everything: layer 4 takes 2a of it.
      {0x800000FFu, 0b010001, {1.0f - 2.0f * 127.0f / 255.0f, 0, 0, 0, 2.0f * 127.0f / 255.0f, 0}},
  };
  for (const Case& c : cases) {
    float w[6];
    TerrainLayerWeights(c.color, c.mask, w);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(w[i], c.w[i], 1e-6f) << std::hex << c.color << " mask " << c.mask << " layer " << i;
  }
}

TEST(TerrainLayerWeights, ClampKeepsLayersWhoseFirstStageExists) {
  // Two layers: stages 3, 4 and 5, 6 (last stage 6).
  EXPECT_EQ(ClampTerrainLayer(6, 0), 0);
  EXPECT_EQ(ClampTerrainLayer(6, 1), 1);
  EXPECT_EQ(ClampTerrainLayer(6, 2), 2);  // (6 - 2) / 2: one past the last layer
  EXPECT_EQ(ClampTerrainLayer(6, 5), 2);
  EXPECT_EQ(ClampTerrainLayer(3, 1), 0);  // rounded toward zero
}

TEST(TerrainLayerWeights, PairsSortByUnsignedValue) {
  IndexValuePair pairs[] = {{0, 0x80000000u}, {1, 5}, {2, 0xFFFFFFFFu}, {3, 0}};
  std::sort(std::begin(pairs), std::end(pairs),
            [](const IndexValuePair& a, const IndexValuePair& b) { return CompareIndexValuePairs(&a, &b) < 0; });
  EXPECT_EQ(pairs[0].index, 3);
  EXPECT_EQ(pairs[1].index, 1);
  EXPECT_EQ(pairs[2].index, 0);
  EXPECT_EQ(pairs[3].index, 2);
  EXPECT_EQ(CompareIndexValuePairs(&pairs[0], &pairs[0]), 0);
}

}  // namespace
