#pragma once

// The objects along a line segment: the object-grid cells that the segment's neighbourhood
// touches, visited either as the whole box around a short segment or as a band of cells walked
// along a long one, and the collector that keeps the objects the segment passes near.
//
// Main thread only (the walk files the registered entities again before it reads the cells).

#include <cmath>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"

class Object;
class ObjectVisualState;

// One object the segment passes within reach of: the state it was tested in and the segment
// parameter (0 at `from`, 1 at `to`) of the point nearest to it.
struct SegmentObjectHit {
  Ref<Object> object;
  const ObjectVisualState* state = nullptr;
  float t = 0.0f;
};

// The record a segment query hands from cell to cell.
struct SegmentQuery {
  Vector3 from;
  Vector3 to;
  Vector3 middle;
  float halfLength = 0.0f;
  float radius = 0.0f;
  // Never collected (the querying object itself, as a rule).
  const Object* filter = nullptr;
  int filterValue = 0;
  int filterFlags = 0;
  // The visual-state age the objects are tested at.
  float age = 0.0f;
  AutoArray<SegmentObjectHit>* results = nullptr;
};

// Segments at least this long (half length, metres) walk a band instead of the box.
inline constexpr float kSegmentBoxHalfLength = 50.0f;

// The band walk over grid cells of a long segment: calls visit(x, z) for each cell of a band
// A = 50 m / cell + 1 cells either side of the line, from e = round(A - 0.5) cells before the
// cell of `from` to e cells past the cell of `to`, along the major axis. A segment whose two
// ends share a cell visits the (2e + 1)^2 cells around it. Cells outside the grid are visited
// too; the visitor skips them. Rounding is to the nearest integer, halves to even.
template <class Visit>
void WalkSegmentBand(const Vector3& from, const Vector3& to, float invCell, Visit&& visit) {
  const float band = 50.0f * invCell + 1.0f;
  const int e = static_cast<int>(std::nearbyint(band - 0.5f));
  const int xa = static_cast<int>(std::nearbyint(from.x * invCell - 0.5f));
  const int za = static_cast<int>(std::nearbyint(from.z * invCell - 0.5f));
  const int xb = static_cast<int>(std::nearbyint(to.x * invCell - 0.5f));
  const int zb = static_cast<int>(std::nearbyint(to.z * invCell - 0.5f));
  const int dx = xb - xa, dz = zb - za;
  const int adx = dx < 0 ? -dx : dx, adz = dz < 0 ? -dz : dz;
  if (dx == 0 && dz == 0) {
    for (int x = xb - e; x <= xb + e; x++) {
      for (int z = zb - e; z <= zb + e; z++) visit(x, z);
    }
    return;
  }
  // Major axis along x, or the axes exchanged; the minor coordinate follows the line.
  const bool xMajor = adz < adx;
  const int major0 = xMajor ? xa : za;
  const int minor0 = xMajor ? za : xa;
  const int majorDelta = xMajor ? dx : dz;
  const int steps = xMajor ? adx : adz;
  const int sign = majorDelta < 0 ? -1 : 1;
  const float slope = static_cast<float>(xMajor ? dz : dx) / static_cast<float>(steps);
  int major = major0 - e * sign;
  float minor = static_cast<float>(minor0) - static_cast<float>(e) * slope;
  for (int i = 0; i < steps + 2 * e + 1; i++) {
    const int lo = static_cast<int>(std::nearbyint(minor - band - 0.5f));
    const int hi = static_cast<int>(std::nearbyint(minor + band - 0.5f));
    for (int m = lo; m <= hi; m++) {
      if (xMajor) {
        visit(major, m);
      } else {
        visit(m, major);
      }
    }
    major += sign;
    minor += slope;
  }
}

// The collector of a segment query: keeps the object unless it is the query's filter object and
// unless the segment passes farther from the object's position (in the given state) than the
// object's radius plus the query's radius.
void CollectSegmentObject(SegmentQuery& query, Object* object, const ObjectVisualState& state);
