#pragma once

// The visible grid region: which cells of a square grid (the landscape's object grid, the light
// grid) the scene camera can see out to a distance, as a rectangle and as one span of columns
// per row, rows ordered from the camera outward. Scene::VisibleGridRect and
// Scene::ComputeVisibleGridSpans fill them (visible_grid.cpp).
//
// Plain values; main thread.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "core/memory/mem_alloc.hpp"

class Object;
template <class T>
class Ref;

// Four cell indices, inclusive; empty when a maximum is below its minimum.
struct GridRect {
  int32_t xMin = 0;
  int32_t zMin = 0;
  int32_t xMax = -1;
  int32_t zMax = -1;
};

// The cells [first, end) of one row.
struct GridSpan {
  int32_t first = 0;
  int32_t end = 0;
};

// One span per row, in ascending row order from the base row. Walking from the first row toward
// the end row (exclusive) in the given direction visits the rows nearest the camera first. When
// rows run along z a row is a z index and the columns are x indices, else the reverse.
struct VisibleGridSpans {
  AutoArray<GridSpan, MemAllocLocal<GridSpan, 256>> spans;
  int32_t firstRow = 0;
  int32_t endRow = 0;
  int32_t baseRow = 0;
  int32_t direction = 1;
  bool rowsAlongZ = true;

  // The span of a row of the walk (base row + index).
  const GridSpan& Row(int row) const { return spans[row - baseRow]; }
};

// A run of objects of one landscape cell's object list that may be drawn as one group: the
// list (kept in the entry as its instance list), its object array and reference point, and the
// range [first, end) of the array.
struct ObjectListRange {
  const void* list = nullptr;
  const Ref<Object>* objects = nullptr;
  Vector3 referencePoint;
  int32_t first = 0;
  int32_t end = 0;
};

// The seven dither steps of a group fading out by size (one to seven of seven bits set).
inline constexpr uint8_t kGroupFadeSteps[7] = {1, 17, 21, 85, 87, 119, 127};
