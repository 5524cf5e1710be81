#pragma once

// The spans of object-grid cells that the view can see within a radius: one span per grid
// line, the lines ordered from near to far along the camera's major horizontal axis (z when the
// direction's |z| exceeds its |x|, else x), with the rectangle that encloses them.
//
// The footprint is the view's horizontal wedge: the camera position and the two far corners at
// the radius along the wedge's edges (half-angle from the horizontal field-of-view tangent); a
// camera looking straight up or down sees the square around it. A footprint with no area
// covers no grid line.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "world/frame/preload_region.hpp"

struct CellSpan {
  // Index of the grid line along the major axis, and the first and last cells on it.
  int32_t line;
  int32_t first;
  int32_t last;
};

struct ViewCellSpans {
  AutoArray<CellSpan> spans;  // kept between frames: Resize(0) keeps the block
  bool majorZ = true;
  // Whether lines run towards larger indices (the view looks along +major).
  bool ascending = true;
  CellRect rect;  // cells of all spans (ends exclusive)

  // Cell (x, z) of position i along a span.
  void Cell(const CellSpan& s, int i, int& x, int& z) const {
    if (majorZ) {
      x = i;
      z = s.line;
    } else {
      x = s.line;
      z = i;
    }
  }
};

// Fills spans for the camera; false when there are none.
bool ComputeViewCellSpans(const Vector3& position, const Vector3& direction, float cLeft, float radius,
                          float cellSize, int gridSize, ViewCellSpans& out);
