#pragma once

// The landscape's ground-clutter state, shared by the clutter sources only
// (terrain/clutter*.cpp).

#include <vector>

#include "model/lod_shape.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape.hpp"

struct Landscape::ClutterState {
  AutoArray<ClutterType> types;
  Ref<LODShapeWithShadow> rainModel;
  Ref<GroundClutter> rainObject;
  Ref<LayerMaskCache> layerMasks;
  Ref<GroundClutterCache> cache;
  // The grass height map as built (the landscape's live copy is grassMapData_).
  std::vector<uint8_t> builtGrass;
};

// The terrain squares per land square (2^s) of the landscape.
inline int ClutterSquaresPerLand(const Landscape& land) {
  const int shift = land.GetTerrainRangeLog() - land.GetLandRangeLog();
  return shift > 0 ? 1 << shift : 1;
}
