#pragma once

// HeightField: the terrain as a square grid of vertex heights (row-major, z rows of x
// columns) with a cell size; the height at a point lies on the two triangles of its cell,
// split by the diagonal from vertex (col + 1, row) to vertex (col, row + 1). Outside the grid
// the nearest edge vertex's height is taken. LOD level k reads every 2^k-th vertex (cells of
// 2^k grid cells).
//
// The landscape keeps its heights in one of these and answers every height query through the
// cell location and triangle rule below; the model code's terrain conforming reads it through
// TerrainHeights.
//
// Main thread and drawing-preparation jobs read it; only loading and the editor write it.

#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "core/containers/auto_array.hpp"
#include "model/geometry/polygon_clip.hpp"

namespace terrain_cells {

// v bounded to [-limit, limit] (a NaN stays): one maxss and one minss, never a branch.
inline float Bound(float v, float limit) {
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(limit), _mm_max_ss(_mm_set_ss(-limit), _mm_set_ss(v))));
}

// Nearest integer, ties to even, by adding 1.5 x 2^23 and reading the low mantissa bits, for
// |v| < 2^22 (no conversion instruction on the hot path).
inline int RoundSmallToInt(float v) {
  const float biased = v + 12582912.0f;
  uint32_t bits;
  std::memcpy(&bits, &biased, sizeof bits);
  return static_cast<int>(bits & 0x7fffffu) - 0x400000;
}

// The same for any value: larger ones are bounded first so that far-off values keep their side.
inline int RoundToInt(float v) { return RoundSmallToInt(Bound(v, 4194000.0f)); }

// The cell of a point and the fractions inside it: col = round(x * inv - 0.5), u = x * inv - col
// (in [0, 1]; at an exact vertex the lower cell with a fraction of 1 is as good).
struct Location {
  int col, row;
  float u, w;
};
inline Location Locate(float x, float z, float inverseCell) {
  // Far off the grid every corner is an edge vertex: a bounded coordinate keeps the fractions
  // finite (an infinite one would turn the zero height differences into NaN).
  constexpr float kFar = 4194000.0f;
  const float fx = Bound(x * inverseCell, kFar), fz = Bound(z * inverseCell, kFar);
  const int col = RoundSmallToInt(fx - 0.5f), row = RoundSmallToInt(fz - 0.5f);
  return {col, row, fx - static_cast<float>(col), fz - static_cast<float>(row)};
}

// The height on the cell's triangles from its corners (u + w <= 1: lower-left; a NaN fraction
// takes the upper-right one).
inline float TriangleY(float h00, float h10, float h01, float h11, float u, float w) {
  if (u + w <= 1.0f) return h00 + (h10 - h00) * u + (h01 - h00) * w;
  return h10 + h01 - h11 + (h11 - h01) * u + (h11 - h10) * w;
}

// The same with the triangle's slopes in height per cell (the gradient variants test u <= 1 - w).
inline float TriangleYWithSlopes(float h00, float h10, float h01, float h11, float u, float w, float& sx,
                                 float& sz) {
  if (u <= 1.0f - w) {
    sx = h10 - h00;
    sz = h01 - h00;
    return h00 + sx * u + sz * w;
  }
  sx = h11 - h01;
  sz = h11 - h10;
  return h10 + h01 - h11 + sx * u + sz * w;
}

}  // namespace terrain_cells

class HeightField : public TerrainHeights {
public:
  // size x size vertices, all at height 0, cells of `grid` metres.
  HeightField(int size, float grid);

  int Size() const { return size_; }
  // The heights, row-major (Size() values a row).
  const float* Data() const { return heights_.Data(); }
  // The vertex height; outside the grid the nearest edge vertex's. Inline: line-of-sight walks
  // read four corners a cell.
  float Height(int x, int z) const {
    x = x < 0 ? 0 : x >= size_ ? size_ - 1 : x;
    z = z < 0 ? 0 : z >= size_ ? size_ - 1 : z;
    return heights_[z * size_ + x];
  }
  void SetHeight(int x, int z, float h) { heights_[z * size_ + x] = h; }
  bool Inside(int x, int z) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(size_) &&
           static_cast<unsigned>(z) < static_cast<unsigned>(size_);
  }
  // For a point in grid units (x and z times the inverse cell size) whose cell has four grid
  // vertices: the cell's corners and the fractions in it (the point's cell as Locate gives it;
  // at an exact vertex the upper cell). False, with nothing read, for a cell reaching past the
  // edge or a NaN. Two float compares and a truncation a coordinate: the common path of every
  // height query, kept inline.
  bool InsideCell(float fx, float fz, float& u, float& w, float& h00, float& h01, float& h10, float& h11) const {
    // Truncation is the cell for the coordinates from 0 on (cvttss2si gives INT_MIN for a NaN
    // or a value beyond the int range); a coordinate in (-1, 0) truncates to 0 as well, so its
    // sign bit is tested too (a -0 goes the outside way, which gives the same height). One test
    // of all the conditions, on integers.
    const int col = _mm_cvttss_si32(_mm_set_ss(fx)), row = _mm_cvttss_si32(_mm_set_ss(fz));
    const unsigned cells = static_cast<unsigned>(size_ - 1);
    uint32_t bitsX, bitsZ;
    std::memcpy(&bitsX, &fx, sizeof bitsX);
    std::memcpy(&bitsZ, &fz, sizeof bitsZ);
    const unsigned far = static_cast<unsigned>(col) > static_cast<unsigned>(row) ? static_cast<unsigned>(col)
                                                                                 : static_cast<unsigned>(row);
    const bool inside = (far < cells) & (static_cast<int32_t>(bitsX | bitsZ) >= 0);
    if (!inside) return false;
    u = fx - static_cast<float>(col);
    w = fz - static_cast<float>(row);
    const float* p = heights_.Data() + row * size_ + col;
    h00 = p[0];
    h10 = p[1];
    h01 = p[size_];
    h11 = p[size_ + 1];
    return true;
  }
  // The heights of (col, row), (col, row + sz), (col + sx, row) and (col + sx, row + sz): one
  // test of the near and the far corner, then straight reads; else each corner on its own.
  void Corners(int col, int row, int sx, int sz, float& h00, float& h01, float& h10, float& h11) const {
    if (Inside(col, row) && Inside(col + sx, row + sz)) {
      const float* p = heights_.Data() + row * size_ + col;
      h00 = p[0];
      h10 = p[sx];
      h01 = p[sz * size_];
      h11 = p[sz * size_ + sx];
      return;
    }
    h00 = Height(col, row);
    h01 = Height(col, row + sz);
    h10 = Height(col + sx, row);
    h11 = Height(col + sx, row + sz);
  }

  // The height at (x, z) and its gradients dy/dx and dy/dz (when asked).
  float SurfaceY(float x, float z, float* dydx, float* dydz) const { return SampleAtLevel(x, z, 0, dydx, dydz); }
  float SurfaceY(float x, float z) const override;
  float SurfaceYAtLevel(float x, float z, int k) const override { return SampleAtLevel(x, z, k, nullptr, nullptr); }
  float GridSize() const override { return grid_; }
  float InverseGridSize() const { return inverseGrid_; }

private:
  float SampleAtLevel(float x, float z, int k, float* dydx, float* dydz) const;

  int size_;
  float grid_;
  float inverseGrid_;
  AutoArray<float> heights_;
};
