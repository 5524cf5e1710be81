#pragma once

// Small functions the AI units, the crewed vehicles and the path planners share: distances to a
// segment, angle differences and the cover weight of a direction, the fine cells of the
// landscape grid, the order of records by a first float, and the look-up of a configuration
// entry in the mission's, the campaign's and the main configuration.
//
// No state of their own. Main thread only (FindConfigEntry reads the loaded configurations).

#include "config/tree/param_entry.hpp"
#include "core/math/math_utils.hpp"  // AngleDifference
#include "core/math/vector3.hpp"

// The distance from `point` to the segment from `start` to `end` (argument order as the callers
// pass it). A segment of no length measures to `start`.
float SegmentPointDistance(const Vector3& end, const Vector3& point, const Vector3& start);
// Both points closer than `limit` to the segment from `start` to `end`.
bool ArePointsNearSegment(const Vector3& p1, const Vector3& start, const Vector3& end, const Vector3& p2, float limit);
// How well direction c lies in the angular interval from a to b: 1 inside, falling linearly to 0
// at pi/8 outside the nearer edge.
float AngleCoverWeight(float a, float b, float c);

// The fine cells of the landscape grid: 32 x 32 per grid square of `gridSize` metres, a fine
// index being floor(coordinate x 32 / gridSize); a block holds 32 x 32 fine cells.
struct FineCellRange {
  int ax = 0, az = 0, bx = 0, bz = 0;  // fine indices of the two positions
  int blockX0 = 0, blockX1 = 0, blockZ0 = 0, blockZ1 = 0;  // blocks holding them, smaller first
};
FineCellRange GetFineCellBlockRange(const Vector3& a, const Vector3& b, float gridSize);
// The fine cell of `position` relative to the block; true when both indices lie in 0 .. 31.
bool GetFineCellInBlock(const Vector3& position, int blockX, int blockZ, float gridSize, int& x, int& z);

// For records whose first field is a float: 1 when b's is greater, -1 when smaller, else 0 (the
// descending order of a sort that takes a negative, zero or positive answer).
template <class Record>
int CompareByFirstValueDescending(const Record& a, const Record& b) {
  if (b.value > a.value) return 1;
  if (b.value < a.value) return -1;
  return 0;
}

// The entry `entryName` of the class `className` in the first of the mission's description, the
// campaign's description and the main configuration that has it; otherwise the report line
// "Class %s.%s not found" and a null entry.
ParamEntryPtr FindConfigEntry(const char* className, const char* entryName);
