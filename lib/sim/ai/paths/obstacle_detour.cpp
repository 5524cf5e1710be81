#include "sim/ai/paths/obstacle_detour.hpp"

#include <algorithm>
#include <cmath>

namespace {

// The points beside a circle lie this much farther out than its widened circle, and this far
// before and past its centre along the way (both in its widened radius).
constexpr float kBeside = 1.15f;
constexpr float kAlong = 0.7f;
// The corners a box is gone round by lie this far (m) outside the widened box; a start within
// them steps this much farther out.
constexpr float kCornerRoom = 0.5f;
constexpr float kStepOut = 0.05f;

// A point in the box's frame: along its length (u) and to its right (v).
struct Local {
  float u = 0.0f;
  float v = 0.0f;
};

Local ToLocal(const DetourObstacle& o, float x, float z) {
  const float dx = x - o.centre.x, dz = z - o.centre.z;
  return Local{dx * o.axis.x + dz * o.axis.z, dx * o.axis.z - dz * o.axis.x};
}

Vector3 ToWorld(const DetourObstacle& o, const Local& l, float y) {
  return Vector3(o.centre.x + o.axis.x * l.u + o.axis.z * l.v, y, o.centre.z + o.axis.z * l.u - o.axis.x * l.v);
}

// Where the segment a-b (in the box's frame) first enters the box of half extents ea, eb: its
// parameter in [0, 1], or -1 when it misses it.
float EnterBox(const Local& a, const Local& b, float ea, float eb) {
  float t0 = 0.0f, t1 = 1.0f;
  const float from[2] = {a.u, a.v};
  const float delta[2] = {b.u - a.u, b.v - a.v};
  const float extent[2] = {ea, eb};
  for (int k = 0; k < 2; k++) {
    if (std::fabs(delta[k]) < 1e-9f) {
      if (std::fabs(from[k]) >= extent[k]) return -1.0f;
      continue;
    }
    float lo = (-extent[k] - from[k]) / delta[k];
    float hi = (extent[k] - from[k]) / delta[k];
    if (lo > hi) std::swap(lo, hi);
    t0 = std::max(t0, lo);
    t1 = std::min(t1, hi);
    if (t0 >= t1) return -1.0f;
  }
  return t0;
}

// Moves a point within the box of half extents ea, eb straight out across its nearest face, or
// across the other face turned toward it when `across` (its end for one beside a long side).
Local StepOut(Local l, float ea, float eb, bool across = false) {
  if ((ea - std::fabs(l.u) < eb - std::fabs(l.v)) != across) {
    l.u = (l.u < 0.0f ? -1.0f : 1.0f) * (ea + kStepOut);
  } else {
    l.v = (l.v < 0.0f ? -1.0f : 1.0f) * (eb + kStepOut);
  }
  return l;
}

float Cross(const Local& o, const Local& a, const Local& b) { return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u); }

float Span(const Local& a, const Local& b) { return std::hypot(b.u - a.u, b.v - a.v); }

// The corners between `s` and `g` (both outside the box of half extents ea, eb) on the shorter
// way round it, in order, into `corners` (at most 4); gives the way's length from s to g.
float CornersBetween(const Local& s, const Local& g, float ea, float eb, Local* corners, int& count) {
  count = 0;
  // The hull of the two ends and the corners (counter-clockwise, no point on an edge): of its
  // two chains between the ends, the shorter is the way round.
  Local all[6] = {s, g, {-ea, -eb}, {ea, -eb}, {ea, eb}, {-ea, eb}};
  int order[6] = {0, 1, 2, 3, 4, 5};
  std::sort(order, order + 6, [&](int a, int b) { return all[a].u < all[b].u || (all[a].u == all[b].u && all[a].v < all[b].v); });
  int hull[12];
  int n = 0;
  for (int pass = 0; pass < 2; pass++) {
    const int base = n;
    for (int k = 0; k < 6; k++) {
      const int i = order[pass == 0 ? k : 5 - k];
      while (n >= base + 2 && Cross(all[hull[n - 2]], all[hull[n - 1]], all[i]) <= 0.0f) n--;
      hull[n++] = i;
    }
    n--;
  }
  int at = -1, end = -1;
  for (int k = 0; k < n; k++) {
    if (hull[k] == 0) at = k;
    if (hull[k] == 1) end = k;
  }
  // An end off the hull lies in the box's shadow of the other: the way between them is clear.
  if (at < 0 || end < 0) return Span(s, g);
  float length[2] = {0.0f, 0.0f};
  for (int dir = 0; dir < 2; dir++) {
    const int step = dir == 0 ? 1 : n - 1;
    for (int k = at; k != end; k = (k + step) % n) length[dir] += Span(all[hull[k]], all[hull[(k + step) % n]]);
  }
  const int step = length[0] <= length[1] ? 1 : n - 1;
  for (int k = (at + step) % n; k != end; k = (k + step) % n) {
    if (hull[k] >= 2 && count < 4) corners[count++] = all[hull[k]];
  }
  return std::min(length[0], length[1]);
}

bool PlanBoxDetour(const DetourObstacle& o, const Vector3& from, const Vector3& to, float clearance,
                   AutoArray<Vector3>& points, int& exit) {
  const float ea = o.halfLength + clearance + kCornerRoom, eb = o.halfWidth + clearance + kCornerRoom;
  const float y = from.y + (to.y - from.y) * 0.5f;
  points.Clear();
  points.Add(from);
  // The way's ends outside the corners' box: the start steps out to one first, the end is
  // reached from one.
  const Local start = ToLocal(o, from.x, from.z);
  Local s = start, g = ToLocal(o, to.x, to.z);
  // (On its edge counts as within: the hull below keeps no point lying on one.)
  const bool startWithin = std::fabs(s.u) <= ea && std::fabs(s.v) <= eb;
  const bool goalWithin = std::fabs(g.u) <= ea && std::fabs(g.v) <= eb;
  if (goalWithin) g = StepOut(g, ea, eb);
  Local corners[4];
  int count = 0;
  if (startWithin) {
    // Straight out across the face of the shorter way on: the nearest, or the other turned
    // toward him (near the end of a long side, out past that end when the way goes on round it).
    s = StepOut(start, ea, eb);
    const float length = Span(start, s) + CornersBetween(s, g, ea, eb, corners, count);
    const Local other = StepOut(start, ea, eb, true);
    Local otherCorners[4];
    int otherCount = 0;
    const float otherLength = Span(start, other) + CornersBetween(other, g, ea, eb, otherCorners, otherCount);
    if (otherLength < length) {
      s = other;
      count = otherCount;
      for (int k = 0; k < count; k++) corners[k] = otherCorners[k];
    }
    points.Add(ToWorld(o, s, from.y));
  } else {
    CornersBetween(s, g, ea, eb, corners, count);
  }
  for (int k = 0; k < count; k++) points.Add(ToWorld(o, corners[k], y));
  if (goalWithin) points.Add(ToWorld(o, g, to.y));
  exit = std::max(1, points.Size() - 1);
  points.Add(to);
  return true;
}

}  // namespace

bool ObstacleHolds(const DetourObstacle& o, const Vector3& point, float clearance, float* depth) {
  float inside = 0.0f;
  if (HasBox(o)) {
    const Local l = ToLocal(o, point.x, point.z);
    inside = std::min(o.halfLength + clearance - std::fabs(l.u), o.halfWidth + clearance - std::fabs(l.v));
  } else {
    const float dx = point.x - o.centre.x, dz = point.z - o.centre.z;
    inside = o.radius + clearance - std::sqrt(dx * dx + dz * dz);
  }
  if (depth) *depth = inside;
  return inside > 0.0f;
}

Vector3 FreePointBeside(const DetourObstacle& o, const Vector3& place, const Vector3& side, float clearance,
                        float margin) {
  if (!ObstacleHolds(o, place, clearance)) return place;
  if (HasBox(o)) {
    const float ea = o.halfLength + clearance, eb = o.halfWidth + clearance;
    Local l = ToLocal(o, place.x, place.z);
    const Local by = ToLocal(o, side.x, side.z);
    // Of the end and the long side turned toward him, the nearer: a place crossing the box stays
    // on his side of it. Beside a long side both ends are his, and off an end both sides are:
    // there the place's own end or side is taken.
    // (Beside it counts from the box itself: he may stand within his room of it. The box may
    // also reach past the body he stands against: within it, the face nearest him is his.)
    bool hisEnd = std::fabs(by.u) > o.halfLength, hisSide = std::fabs(by.v) > o.halfWidth;
    if (!hisEnd && !hisSide) {
      if (o.halfLength - std::fabs(by.u) < o.halfWidth - std::fabs(by.v)) {
        hisEnd = true;
      } else {
        hisSide = true;
      }
    }
    const float su = hisEnd ? (by.u < 0.0f ? -1.0f : 1.0f) : (l.u < 0.0f ? -1.0f : 1.0f);
    const float sv = hisSide ? (by.v < 0.0f ? -1.0f : 1.0f) : (l.v < 0.0f ? -1.0f : 1.0f);
    const float toEnd = std::fabs(su * (ea + margin) - l.u), toSide = std::fabs(sv * (eb + margin) - l.v);
    if (toSide <= toEnd) {
      l.v = sv * (eb + margin);
    } else {
      l.u = su * (ea + margin);
    }
    return ToWorld(o, l, place.y);
  }
  const float r = o.radius + clearance;
  Vector3 out(place.x - o.centre.x, 0.0f, place.z - o.centre.z);
  if (out.SizeXZ() < 0.01f) {
    // The place at its very centre: out on the side the unit stands.
    out = Vector3(side.x - o.centre.x, 0.0f, side.z - o.centre.z);
    if (out.SizeXZ() < 0.01f) out = Vector3(0.0f, 0.0f, -1.0f);
  }
  out = out * ((r + margin) / out.SizeXZ());
  return Vector3(o.centre.x + out.x, place.y, o.centre.z + out.z);
}

Vector3 SlideBeside(const DetourObstacle& o, const Vector3& at, const Vector3& velocity, float clearance) {
  if (!ObstacleHolds(o, at, clearance)) return velocity;
  Vector3 out(0.0f, 0.0f, 0.0f);
  if (HasBox(o)) {
    const Local l = ToLocal(o, at.x, at.z);
    const float ea = o.halfLength + clearance, eb = o.halfWidth + clearance;
    // Out across the face he is nearest: along the length past an end, or across a long side.
    const float su = l.u < 0.0f ? -1.0f : 1.0f, sv = l.v < 0.0f ? -1.0f : 1.0f;
    out = ea - std::fabs(l.u) < eb - std::fabs(l.v) ? o.axis * su : Vector3(o.axis.z, 0.0f, -o.axis.x) * sv;
  } else {
    out = Vector3(at.x - o.centre.x, 0.0f, at.z - o.centre.z);
    const float size = out.SizeXZ();
    if (!(size > 0.01f)) return velocity;
    out = out * (1.0f / size);
  }
  const float into = velocity.x * out.x + velocity.z * out.z;
  if (into >= 0.0f) return velocity;
  return Vector3(velocity.x - out.x * into, velocity.y, velocity.z - out.z * into);
}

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
    if (!HasBox(o) && !(r > 0.0f)) continue;
    // The goal inside it: no way round leads there.
    if (ObstacleHolds(o, to, clearance)) continue;
    const float ox = o.centre.x - from.x, oz = o.centre.z - from.z;
    float t = (ox * dx + oz * dz) / length2;
    // Behind the start the way leaves it, unless the unit stands against it (within it, where
    // its body may reach past the unit along the way).
    if (t <= 0.0f) {
      if (!ObstacleHolds(o, from, 0.0f)) continue;
      t = 0.0f;
    }
    if (HasBox(o)) {
      t = EnterBox(ToLocal(o, from.x, from.z), ToLocal(o, to.x, to.z), o.halfLength + clearance, o.halfWidth + clearance);
      if (t < 0.0f) continue;
    } else {
      const float ct = t > 1.0f ? 1.0f : t;
      const float px = from.x + dx * ct - o.centre.x, pz = from.z + dz * ct - o.centre.z;
      if (px * px + pz * pz >= r * r) continue;
    }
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
  if (HasBox(o)) return PlanBoxDetour(o, from, to, clearance, points, exit);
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
