#pragma once

// The overdraw estimate: a coarse software coverage grid over the screen, built for one
// preparation of the draw lists. Each object tested projects the faces of its bounding box that
// face away from the camera and scan-converts them into the grid; the test answers how many of
// the covered cells were already covered 0, 1, 2, 3, 4 and 5 or more times, so the preparation
// can lower the detail of objects drawn over crowded screen areas. Each result depends on the
// objects tested before it in that frame.
//
// Main thread, during the preparation of the draw lists.

#include <cstdint>

#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Camera;

// 64 x 32 cells over normalised screen x and y in [-1, 1], stored column by column; a cell holds
// how often it was covered, saturating at 5.
struct OverdrawGrid {
  static constexpr int kColumns = 64;
  static constexpr int kRows = 32;
  static constexpr int kSaturation = 5;

  uint8_t* cells = nullptr;
  int32_t columns = kColumns;
  int32_t rows = kRows;
  float xScale = 32.0f;
  float yScale = 16.0f;

  // Takes the cells from the global allocator, cleared.
  void Create();
  void Clear();
  void Free();
  uint8_t* Column(int x) { return cells + x * kRows; }
  uint8_t At(int x, int y) const { return cells[x * kRows + y]; }
};

// Cells found at coverage 0 to 5 (the value before this test covered them), and their total.
struct OverdrawHistogram {
  int32_t counts[6] = {};
  int32_t total = 0;

  void Add(const OverdrawHistogram& o) {
    for (int i = 0; i < 6; i++) counts[i] += o.counts[i];
    total += o.total;
  }
};

// A convex polygon in the camera's projection space (x and y divided by the view's extents, so
// the visible volume is |x| <= z, |y| <= z, near <= z <= far); after projection x and y are
// normalised screen coordinates. Clipping a quad by six planes leaves at most ten vertices.
struct ViewPolygon {
  static constexpr int kMaxVertices = 16;
  Vector3 vertices[kMaxVertices];
  int count = 0;
};

// The test of one object's box (lowest and highest corner in model space) with its transform:
// the faces that face away from the camera, clipped by the planes of the clip mask (the
// camera's clip bits: 1 near, 2 far, 4 and 8 the x sides, 16 and 32 the y sides) and counted.
void OverdrawBox(const Camera& camera, const Vector3& minimum, const Vector3& maximum, const Matrix4P& transform,
                 OverdrawGrid& grid, OverdrawHistogram& out, int clipMask);
// Clips (with a mask other than 0, between near 0.01 and `far`), projects and rasterises one
// polygon; a polygon clipped away counts nothing.
void OverdrawPolygon(const ViewPolygon& polygon, OverdrawHistogram& out, int clipMask, OverdrawGrid& grid, float far);
// Sutherland-Hodgman clipping by the planes of the mask, in the order 1, 2, 4, 8, 32, 16.
void ClipPolygonToView(ViewPolygon& polygon, float near, float far, int mask);
// Scan conversion of a projected polygon (x and y on the screen) in 16.16 fixed point, column
// by column; the polygon must wind counter-clockwise (x right, y up), the other winding covers
// nothing.
void RasterizeOverdraw(OverdrawGrid& grid, OverdrawHistogram& out, const ViewPolygon& polygon);
// One column's span of `count` cells from `firstRow`.
void CountCoverage(uint8_t* column, OverdrawHistogram& out, int firstRow, int count);
