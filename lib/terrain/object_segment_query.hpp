#pragma once

// The objects along a line segment: the object-grid cells that the segment's neighbourhood
// touches, visited either as the whole box around a short segment or as a band of cells walked
// along a long one, and the test that keeps the objects the segment enters.
//
// Main thread only (the walk files the registered entities again before it reads the cells).

#include <cmath>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "terrain/object_queries.hpp"

class ObjectVisualState;

// One object the segment enters: the state it was tested in, the parameter (0 at `from`, 1 at
// `to`) of the entry and its point.
struct SegmentHit {
  Ref<Object> object;
  const ObjectVisualState* state = nullptr;
  float t = 0.0f;
  Vector3 point;
};

// The record a segment query hands from cell to cell, and the test of each object there.
struct SegmentQuery {
  Vector3 from;
  Vector3 to;
  Vector3 middle;
  float halfLength = 0.0f;
  float radius = 0.0f;
  // Never collected, nor what is attached to it or what it rides on (the querying object, as a
  // rule); `ignore2` is a second such object.
  const Object* filter = nullptr;
  const Object* ignore2 = nullptr;
  int filterValue = 0;
  int filterFlags = 0;
  // A caller filter (null: every object) and the level kind tested (view, fire or collision
  // geometry; the geometry level stands in for a missing one).
  bool (*accept)(const Object& object) = nullptr;
  int levelKind = kContainingGeometry;
  // The visual-state age the objects are tested at.
  float age = 0.0f;
  AutoArray<SegmentHit>* results = nullptr;

  // Fills the end points, the midpoint and the half length.
  void SetSegment(const Vector3& start, const Vector3& end) {
    from = start;
    to = end;
    middle = (start + end) * 0.5f;
    halfLength = (end - start).Size() * 0.5f;
  }
  // Tests one object in the state: passes over the ignored objects and their attached pairs,
  // the temporary kinds and what the caller filter turns down, then objects whose bounding
  // sphere lies beyond half length + radius of the midpoint; appends the entry into the level
  // of the query's kind when the segment enters it.
  void TestObject(Object* object, const ObjectVisualState& state);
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
