#include "ai/path.hpp"

Vector3 Path::PosAtCost(float x) const {
  const int n = points_.Size();
  if (n == 0) return Vector3(0.0f, 0.0f, 0.0f);
  if (!(x > points_[0].cost)) return points_[0].pos;
  for (int i = 1; i < n; i++) {
    const OperInfoResult& b = points_[i];
    if (b.cost < x) continue;
    const OperInfoResult& a = points_[i - 1];
    const float span = b.cost - a.cost;
    const float t = span > 0.0f ? (x - a.cost) / span : 1.0f;
    return a.pos + (b.pos - a.pos) * t;
  }
  return points_[n - 1].pos;
}

float Path::DistanceAlong(float x) const {
  const int count = points_.Size();
  if (count < 2) return 0.0f;
  // The first point from the second on that is reached at cost x or later (at most the last).
  int n = 1;
  while (n < count - 1 && points_[n].cost < x) n++;
  float distance = 0.0f;
  for (int i = 1; i < n; i++) distance += points_[i].pos.Distance(points_[i - 1].pos);
  return distance + PosAtCost(x).Distance(points_[n - 1].pos);
}
