#include "terrain/height_field.hpp"

HeightField::HeightField(int size, float grid)
    : size_(size > 0 ? size : 1),
      grid_(grid),
      inverseGrid_(grid > 0.0f ? 1.0f / grid : 0.0f) {
  heights_.Resize(size_ * size_);
  for (float& h : heights_) h = 0.0f;
}

float HeightField::SurfaceY(float x, float z) const {
  const terrain_cells::Location at = terrain_cells::Locate(x, z, inverseGrid_);
  float h00, h01, h10, h11;
  Corners(at.col, at.row, 1, 1, h00, h01, h10, h11);
  return terrain_cells::TriangleY(h00, h10, h01, h11, at.u, at.w);
}

float HeightField::SampleAtLevel(float x, float z, int k, float* dydx, float* dydz) const {
  const int level = k < 0 ? 0 : k > 20 ? 20 : k;
  const int step = 1 << level;
  const float cell = grid_ * static_cast<float>(step);
  const terrain_cells::Location at = terrain_cells::Locate(x, z, inverseGrid_ / static_cast<float>(step));
  // Cells beyond the edge read edge heights in both columns (or rows) alike, so a far-off cell
  // may stand in for one just past the edge: the vertex indices then stay in range.
  const int last = size_ / step + 1;
  const int col = at.col < -1 ? -1 : at.col > last ? last : at.col;
  const int row = at.row < -1 ? -1 : at.row > last ? last : at.row;
  float h00, h01, h10, h11;
  Corners(col * step, row * step, step, step, h00, h01, h10, h11);
  if (!dydx && !dydz) return terrain_cells::TriangleY(h00, h10, h01, h11, at.u, at.w);
  float sx, sz;
  const float h = terrain_cells::TriangleYWithSlopes(h00, h10, h01, h11, at.u, at.w, sx, sz);
  if (dydx) *dydx = sx / cell;
  if (dydz) *dydz = sz / cell;
  return h;
}
