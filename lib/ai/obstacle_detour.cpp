#include "ai/obstacle_detour.hpp"

#include <cmath>

namespace {

// The points beside the obstacle lie this much farther out than its widened circle, and this
// far before and past its centre along the way (both in its widened radius).
constexpr float kBeside = 1.15f;
constexpr float kAlong = 0.7f;

}  // namespace

int FirstObstacleOnWay(const Vector3& from, const Vector3& to, const AutoArray<DetourObstacle>& obstacles,
                       float clearance) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float length2 = dx * dx + dz * dz;
  if (!(length2 > 1e-6f)) return -1;
  int first = -1;
  float firstT = 0.0f;
  for (int i = 0; i < obstacles.Size(); i++) {
    const DetourObstacle& o = obstacles[i];
    const float r = o.radius + clearance;
    if (!(r > 0.0f)) continue;
    const float ox = o.centre.x - from.x, oz = o.centre.z - from.z;
    // The goal inside it: no way round leads there.
    const float gx = o.centre.x - to.x, gz = o.centre.z - to.z;
    if (gx * gx + gz * gz <= r * r) continue;
    float t = (ox * dx + oz * dz) / length2;
    // Behind the start the way leaves it, unless the unit stands against it (within its own
    // radius, where its body may reach past the unit along the way).
    if (t <= 0.0f) {
      if (ox * ox + oz * oz >= o.radius * o.radius) continue;
      t = 0.0f;
    }
    const float ct = t > 1.0f ? 1.0f : t;
    const float px = from.x + dx * ct - o.centre.x, pz = from.z + dz * ct - o.centre.z;
    if (px * px + pz * pz >= r * r) continue;
    if (first < 0 || t < firstT) {
      first = i;
      firstT = t;
    }
  }
  return first;
}

bool PlanDetour(const Vector3& from, const Vector3& to, const AutoArray<DetourObstacle>& obstacles, float clearance,
                AutoArray<Vector3>& points, int& exit) {
  const int i = FirstObstacleOnWay(from, to, obstacles, clearance);
  if (i < 0) return false;
  const DetourObstacle& o = obstacles[i];
  const float r = o.radius + clearance;
  Vector3 along(to.x - from.x, 0.0f, to.z - from.z);
  along = along * (1.0f / along.SizeXZ());
  // The right of the way (x, z) -> (z, -x); the obstacle's centre to the left of the way sends
  // it round the right side and the other way.
  const Vector3 right(along.z, 0.0f, -along.x);
  const float offset = (o.centre.x - from.x) * right.x + (o.centre.z - from.z) * right.z;
  const Vector3 side = offset > 0.0f ? right * -1.0f : right;
  const Vector3 base(o.centre.x, from.y + (to.y - from.y) * 0.5f, o.centre.z);
  points.Clear();
  points.Add(from);
  points.Add(base + side * (kBeside * r) - along * (kAlong * r));
  points.Add(base + side * (kBeside * r) + along * (kAlong * r));
  points.Add(to);
  exit = 2;
  return true;
}
