#pragma once

// Path: a planned path, its points in order from the start, each with the cost (the time) of
// reaching it. Least form: the points and the two queries the entity code asks of a path; the
// path planner fills it.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

// One point of a planned path.
struct OperInfoResult {
  Vector3 pos;
  float cost = 0.0f;  // of reaching the point from the start; ascending along the path
};

class Path {
public:
  void Clear() { points_.Clear(); }
  void Add(const Vector3& pos, float cost) { points_.Add(OperInfoResult{pos, cost}); }
  int Size() const { return points_.Size(); }
  const OperInfoResult& operator[](int i) const { return points_[i]; }

  // Where the path is at cost x: between the two points whose costs hold x, in proportion;
  // the first point for a cost below it, the last for one beyond it; the zero vector for an
  // empty path.
  Vector3 PosAtCost(float x) const;
  // The length of the path from its start to where it is at cost x (0 for a path of fewer
  // than two points).
  float DistanceAlong(float x) const;

private:
  AutoArray<OperInfoResult> points_;
};
