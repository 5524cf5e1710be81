#pragma once

// The landscape's ground-clutter state, shared by the clutter sources only
// (terrain/clutter*.cpp).

#include <cmath>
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

// Clutter cells per land square side: round(land grid / clutterGrid); 0 (no clutter) for a
// clutterGrid that is not positive or finer than kMaxClutterCells per land square, which would
// make position maps and grass samples of unbounded size.
inline constexpr int kMaxClutterCells = 1024;
inline int ClutterCellsPerLand(const Landscape& land) {
  const float c = land.GetClutterGrid();
  if (!(c > 0.0f)) return 0;
  const float n = land.GetLandGrid() / c;
  if (!(n < static_cast<float>(kMaxClutterCells) + 0.5f)) return 0;
  return static_cast<int>(std::lrint(n));
}
