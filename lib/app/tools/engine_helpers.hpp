#pragma once

// Small operations that the terrain, the ground clutter and the model code share: the blending
// weights of a terrain material's surface layers at a point, the clamping of a layer index to
// a terrain material, and the order of {index, value} pairs that the clutter sorts with.

#include <cstdint>

class TexMaterial;

// The six layer weights of a packed ARGB layer-mask texel under a six-bit layer mask. Each
// layer covers the ones below it: the top layer 5 takes its raw value, each lower one what the
// layers above leave of its own. The first present layer has raw value 1, absent layers 0, so
// the weights add up to 1 whenever the mask has a bit set (all 0 for mask 0).
void TerrainLayerWeights(uint32_t color, int layerMask, float weights[6]);

// A layer index of a material whose last stage is `lastStage`: the index itself while its
// first stage (3 + 2 a) exists, else (lastStage - 2) / 2 rounded toward zero.
int ClampTerrainLayer(int lastStage, int layer);
int ClampTerrainLayer(TexMaterial& material, int layer);

// {index, value} pairs by value, ascending, the values compared as unsigned.
struct IndexValuePair {
  int32_t index;
  uint32_t value;
};
int CompareIndexValuePairs(const IndexValuePair* a, const IndexValuePair* b);
