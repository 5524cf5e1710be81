#pragma once

// HeightField: the terrain as a square grid of vertex heights (row-major, z rows of x
// columns) with a cell size; the height at a point lies on the two triangles of its cell,
// split by the diagonal from vertex (col + 1, row) to vertex (col, row + 1). Outside the grid
// the nearest edge vertex's height is taken. LOD level k reads every 2^k-th vertex (cells of
// 2^k grid cells).
//
// The form of the landscape's heights that the model code's terrain conforming reads.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "model/geometry/polygon_clip.hpp"

class HeightField : public TerrainHeights {
public:
  // size x size vertices, all at height 0, cells of `grid` metres.
  HeightField(int size, float grid);

  int Size() const { return size_; }
  // The vertex height; outside the grid the nearest edge vertex's. Inline: line-of-sight walks
  // read four corners a cell.
  float Height(int x, int z) const {
    x = x < 0 ? 0 : x >= size_ ? size_ - 1 : x;
    z = z < 0 ? 0 : z >= size_ ? size_ - 1 : z;
    return heights_[z * size_ + x];
  }
  void SetHeight(int x, int z, float h) { heights_[z * size_ + x] = h; }

  // The height at (x, z) and its gradients dy/dx and dy/dz (when asked).
  float SurfaceY(float x, float z, float* dydx, float* dydz) const { return SampleAtLevel(x, z, 0, dydx, dydz); }
  float SurfaceY(float x, float z) const override { return SampleAtLevel(x, z, 0, nullptr, nullptr); }
  float SurfaceYAtLevel(float x, float z, int k) const override { return SampleAtLevel(x, z, k, nullptr, nullptr); }
  float GridSize() const override { return grid_; }

private:
  float SampleAtLevel(float x, float z, int k, float* dydx, float* dydz) const;

  int size_;
  float grid_;
  AutoArray<float> heights_;
};
