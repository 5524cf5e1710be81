#pragma once

// Where a boat can stop for its crew to get out: the nearest water cell beside land, searched
// in square rings around the boat's cell on the terrain's height grid.

#include <algorithm>
#include <cmath>

// The result of a search: whether a stop was found, whether the boat's own cell is land (it
// then stops where it is) and the stop cell.
struct ShipStopCell {
  bool found = false;
  bool onLand = false;
  int i = 0, j = 0;
};

// The search on a grid of `size` vertices a side and cells of `cellSize` metres, `height(x, z)`
// giving a vertex's height. A cell (i, j) is land when the mean of its vertices (i, j + 1) and
// (i + 1, j) is at least the sea level; cells off the grid are not land. Rings r = 1, 2, ... go
// out to the farthest grid edge, at most 500 m; within a ring, for k = -r .. r - 1, the cells
// (ix + k, iz - r), (ix + r, iz + k), (ix - k, iz + r), (ix - r, iz - k) are tried in this order.
// The stop cell is the land cell's neighbour one cell toward the boat across the ring, and one
// more cell along the side toward the boat for a corner (k = -r).
template <class HeightAt>
ShipStopCell FindShipStopCell(int size, float cellSize, float seaLevel, float x, float z, const HeightAt& height) {
  ShipStopCell result;
  if (!(cellSize > 0.0f) || size < 2 || !std::isfinite(x) || !std::isfinite(z)) return result;
  const auto land = [&](int i, int j) {
    if (i < 0 || j < 0 || i + 1 >= size || j + 1 >= size) return false;
    return (height(i, j + 1) + height(i + 1, j)) * 0.5f >= seaLevel;
  };
  // A position far off the grid searches from the nearest cell a ring can still reach.
  const float limit = static_cast<float>(size) + 1000.0f / cellSize;
  const int ix = static_cast<int>(std::floor(std::clamp(x / cellSize, -limit, limit)));
  const int iz = static_cast<int>(std::floor(std::clamp(z / cellSize, -limit, limit)));
  if (land(ix, iz)) {
    result.found = result.onLand = true;
    result.i = ix;
    result.j = iz;
    return result;
  }
  int rings = std::max({ix, iz, size - 2 - ix, size - 2 - iz});
  if (static_cast<float>(rings) * cellSize > 500.0f) rings = static_cast<int>(500.0f / cellSize);
  // The nearest ring holding land decides, so the square is first scanned row by row (the
  // cheap way through the grid) for that ring; only that ring is then walked in its order.
  const int i0 = std::max(ix - rings, 0), i1 = std::min(ix + rings, size - 2);
  const int j0 = std::max(iz - rings, 0), j1 = std::min(iz + rings, size - 2);
  const float twiceSea = 2.0f * seaLevel;
  int nearest = rings + 1;
  for (int j = j0; j <= j1; j++) {
    const int dj = j > iz ? j - iz : iz - j;
    if (dj >= nearest) continue;
    int landCells = 0;
    for (int i = i0; i <= i1; i++) landCells += height(i, j + 1) + height(i + 1, j) >= twiceSea ? 1 : 0;
    if (landCells == 0) continue;
    for (int i = i0; i <= i1; i++) {
      if (!(height(i, j + 1) + height(i + 1, j) >= twiceSea) || !land(i, j)) continue;
      const int di = i > ix ? i - ix : ix - i;
      nearest = std::min(nearest, std::max(di, dj));
    }
  }
  if (nearest > rings) return result;
  const int r = nearest;
  for (int k = -r; k < r; k++) {
    const int corner = k == -r ? 1 : 0;
    const int cells[4][4] = {{ix + k, iz - r, ix + k + corner, iz - r + 1},
                             {ix + r, iz + k, ix + r - 1, iz + k + corner},
                             {ix - k, iz + r, ix - k - corner, iz + r - 1},
                             {ix - r, iz - k, ix - r + 1, iz - k - corner}};
    for (const auto& c : cells) {
      if (!land(c[0], c[1])) continue;
      result.found = true;
      result.i = c[2];
      result.j = c[3];
      return result;
    }
  }
  return result;
}
