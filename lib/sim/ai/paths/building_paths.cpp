#include "sim/ai/paths/building_paths.hpp"

#include <cfloat>
#include <cmath>
#include <vector>

#include "entity/placement/landscape_surface.hpp"

namespace {

// A node this close to the terrain under it (m) stands on the ground.
constexpr float kGroundNodeReach = 1.0f;
// The most nodes a building's graph is searched over.
constexpr int kNodeLimit = 4096;

bool OnGround(const Vector3& point) {
  return std::fabs(point.y - GLandscapeSurface().SurfaceY(point.x, point.z, nullptr, nullptr)) <= kGroundNodeReach;
}

}  // namespace

bool FindWayToGround(const IPaths& paths, int start, const Vector3& to, AutoArray<Vector3>& way) {
  way.Clear();
  const int n = paths.GetNodeCount();
  if (n <= 0 || n > kNodeLimit || start < 0 || start >= n) return false;
  std::vector<Vector3> at(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) at[i] = paths.GetNodePosition(i);
  // Shortest ways from the start along the edges (a few nodes: the plain search will do).
  std::vector<float> cost(static_cast<size_t>(n), FLT_MAX);
  std::vector<int> from(static_cast<size_t>(n), -1);
  std::vector<char> done(static_cast<size_t>(n), 0);
  cost[start] = 0.0f;
  int best = -1;
  float bestTotal = FLT_MAX;
  for (;;) {
    int next = -1;
    for (int i = 0; i < n; i++) {
      if (!done[i] && cost[i] < FLT_MAX && (next < 0 || cost[i] < cost[next])) next = i;
    }
    if (next < 0) break;
    done[next] = 1;
    if (OnGround(at[next])) {
      const float total = cost[next] + at[next].DistanceXZ(to);
      if (total < bestTotal) {
        bestTotal = total;
        best = next;
      }
      // The way goes no further than where it reaches the ground.
      continue;
    }
    const int neighbours = paths.GetNeighbourCount(next);
    for (int k = 0; k < neighbours; k++) {
      const int m = paths.GetNeighbour(next, k);
      if (m < 0 || m >= n || done[m]) continue;
      const float c = cost[next] + at[next].Distance(at[m]);
      if (c < cost[m]) {
        cost[m] = c;
        from[m] = next;
      }
    }
  }
  if (best < 0) return false;
  int length = 0;
  for (int i = best; i >= 0; i = from[i]) length++;
  way.Resize(length);
  for (int i = best, k = length - 1; i >= 0; i = from[i], k--) way[k] = at[i];
  return true;
}
