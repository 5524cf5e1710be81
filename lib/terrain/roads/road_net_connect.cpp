// The joins of the road network: connection points of neighbouring pieces are joined exactly
// (less than 1 m apart) and, for a network built from objects, open ends are drawn to the nearest
// open end or piece within 10 m.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/road.hpp"

namespace {

constexpr float kExactJoin2 = 1.0f;
constexpr float kNearJoin2 = 100.0f;
constexpr float kNearJoinHeight = 1.0f;

float Distance2(const Vector3& a, const Vector3& b) { return (a - b).SquareSize(); }

}  // namespace

// The height is the middle of the extremes, not an average: points at 2, 3 and 10 give 6. A link
// without points gives its plain position.
Vector3 RoadLink::GetCenter() const {
  const Vector3 p = transform.Position();
  if (points.Size() == 0) return p;
  float lo = points[0].y, hi = points[0].y;
  for (int i = 1; i < points.Size(); i++) {
    lo = std::min(lo, points[i].y);
    hi = std::max(hi, points[i].y);
  }
  return Vector3(p.x, 0.5f * (lo + hi), p.z);
}

// The result tells which points exist: 1 none, 2 only a start, 3 only an end, 4 start and end, 5
// those plus side 3, 6 those plus side 2, 7 four points whatever their types. Any other
// arrangement gives 0. The tests rely on the slot order that AddConnection keeps.
int RoadLink::GetShapeType() const {
  const int n = points.Size();
  const auto type = [this](int i) { return i < pointTypes.Size() ? pointTypes[i] : int8_t(-1); };
  if (n == 0) return 1;
  if (n == 1) return type(0) == 0 ? 2 : type(0) == 1 ? 3 : 0;
  if (n == 4) return 7;
  if (type(0) != 0 || type(1) != 1) return 0;
  if (n == 2) return 4;
  return type(2) == 3 ? 5 : type(2) == 2 ? 6 : 0;
}

// Depth 1 looks at the direct neighbours only, depth 2 also at theirs. Visited links are not
// remembered, so the depth is what ends the search on a ring of roads. A null `other` matches an
// open end.
bool RoadLink::IsConnected(const RoadLink* other, int depth) const {
  depth--;
  for (int i = 0; i < points.Size() && i < kMaxPoints; i++) {
    if (connections[i] == other) return true;
  }
  if (depth <= 0) return false;
  for (int i = 0; i < points.Size() && i < kMaxPoints; i++) {
    if (connections[i] && connections[i]->IsConnected(other, depth)) return true;
  }
  return false;
}

void RoadLink::AddConnection(const Vector3& point, RoadLink* other) {
  const int n = points.Size();
  if (n >= kMaxPoints) {
    const Vector3 at = transform.Position();
    ReportMessage("No more slot to add connection at %s (%.1f,%.1f)", model.IsEmpty() ? "road" : model.CStr(), at.x,
                  at.z);
    return;
  }
  while (pointTypes.Size() < n) pointTypes.Add(-1);
  points.Resize(n + 1);
  pointTypes.Resize(n + 1);
  // Point, type and neighbour move together to keep the arrays in step. The neighbours need no
  // change, as they point at the link and not at a slot.
  const auto move = [this](int from, int to) {
    points[to] = points[from];
    pointTypes[to] = pointTypes[from];
    connections[to] = connections[from];
  };
  int index = n;
  int8_t type = -1;
  if (n == 0) {
    index = 0;
    type = 0;
  } else if (n == 1) {
    // A lone point that is not a start moves to slot 1, which frees slot 0 for the new start.
    if (pointTypes[0] != 0) {
      move(0, 1);
      index = 0;
      type = 0;
    } else {
      index = 1;
      type = 1;
    }
  } else if (n == 2 && pointTypes[0] == 0 && pointTypes[1] == 1) {
    const Vector3 &s = points[0], &e = points[1];
    const Vector3 self = transform.Position(), to = other ? other->transform.Position() : self;
    // The sign tells on which side of the line from start to end the neighbour lies. With the
    // start at (0, 0), the end at (0, 10) in x and z, and a neighbour 5 m towards +x, it is 10 x 5
    // = 50, so side 3; towards -x it is -50, so side 2.
    const float cross = (e.z - s.z) * (to.x - self.x) - (e.x - s.x) * (to.z - self.z);
    index = 2;
    type = cross <= 0.0f ? 2 : 3;
  } else if (n == 3 && pointTypes[0] == 0 && pointTypes[1] == 1 && pointTypes[2] == 2) {
    index = 3;
    type = 3;
  } else if (n == 3 && pointTypes[0] == 0 && pointTypes[1] == 1 && pointTypes[2] == 3) {
    move(2, 3);
    index = 2;
    type = 2;
  }
  points[index] = point;
  pointTypes[index] = type;
  connections[index] = other;
}

int RoadNet::SquareOf(float v, float landGrid) const {
  // With a 50 m grid, 120 gives 1.9 and so square 2. Exact borders go to the even square: 50 gives
  // 0.5 and so 0, 100 gives 1.5 and so 2.
  const float s = std::nearbyint(v / landGrid - 0.5f);
  // Written as a negation so that NaN also ends in square 0. The cap at 1e9 below keeps the
  // conversion to int in range.
  if (!(s > 0.0f)) return 0;
  return std::min(static_cast<int>(std::min(s, 1e9f)), std::max(landRange_ - 1, 0));
}

void RoadNet::Connect(bool loaded) {
  // Calls f for the links of up to nine cells, cut off at the grid's edge, until f returns true;
  // the return leaves all three loops at once.
  const auto around = [this](int cx, int cz, auto&& f) {
    for (int z = std::max(cz - 1, 0); z <= std::min(cz + 1, landRange_ - 1); z++) {
      for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, landRange_ - 1); x++) {
        AutoArray<RoadLink>& links = cells_[z * landRange_ + x];
        for (int i = 0; i < links.Size(); i++) {
          if (f(links[i])) return;
        }
      }
    }
  };
  // 1. Exact joins.
  for (int x = 0; x < landRange_; x++) {
    for (int z = 0; z < landRange_; z++) {
      AutoArray<RoadLink>& links = cells_[z * landRange_ + x];
      for (int l = 0; l < links.Size(); l++) {
        RoadLink& p = links[l];
        for (int i = 0; i < p.PointCount() && i < RoadLink::kMaxPoints; i++) {
          if (p.connections[i]) continue;
          around(x, z, [&](RoadLink& u) {
            if (&u == &p) return false;
            for (int k = 0; k < u.PointCount() && k < RoadLink::kMaxPoints; k++) {
              if (Distance2(u.points[k], p.points[i]) < kExactJoin2) {
                p.connections[i] = &u;
                u.connections[k] = &p;
                return true;
              }
            }
            return false;
          });
        }
      }
    }
  }
  // A loaded network keeps its points where they are and gains none; the passes below move and add
  // points.
  if (loaded) return;
  // 2. Near joins of the points still open.
  for (int x = 0; x < landRange_; x++) {
    for (int z = 0; z < landRange_; z++) {
      AutoArray<RoadLink>& links = cells_[z * landRange_ + x];
      for (int l = 0; l < links.Size(); l++) {
        RoadLink& self = links[l];
        for (int i = 0; i < self.PointCount() && i < RoadLink::kMaxPoints; i++) {
          if (self.connections[i]) continue;
          const Vector3 p = self.points[i];
          RoadLink* best = nullptr;
          int bestPoint = -1;
          float best2 = kNearJoin2;
          // The search centres on the square of the open point, which may differ from the one the
          // link is filed in. The callback always returns false, so every candidate is compared.
          around(SquareOf(p.x, landGrid_), SquareOf(p.z, landGrid_), [&](RoadLink& s) {
            if (&s == &self || self.IsConnected(&s, 1)) return false;
            int open = -1, anyOpen = 0;
            float open2 = 0.0f;
            for (int k = 0; k < s.PointCount() && k < RoadLink::kMaxPoints; k++) {
              if (s.connections[k]) continue;
              // Counted before the height test: an open point more than 1 m higher or lower is no
              // candidate, yet still rules out joining to the middle.
              anyOpen++;
              if (std::fabs(s.points[k].y - p.y) > kNearJoinHeight) continue;
              const float d2 = Distance2(s.points[k], p);
              if (open < 0 || d2 < open2) {
                open = k;
                open2 = d2;
              }
            }
            if (open < 0 && anyOpen == 0 && s.PointCount() < RoadLink::kMaxPoints) {
              const Vector3 c = s.GetCenter();
              // The index kMaxPoints is no real slot; it marks a join to the middle, for which a
              // new point is added later.
              if (std::fabs(c.y - p.y) <= kNearJoinHeight) open2 = Distance2(c, p), open = RoadLink::kMaxPoints;
            }
            if (open >= 0 && open2 < best2) {
              best = &s;
              bestPoint = open;
              best2 = open2;
            }
            return false;
          });
          if (!best) continue;
          self.connections[i] = best;
          if (bestPoint < RoadLink::kMaxPoints) {
            best->connections[bestPoint] = &self;
            // Both ends move to the midpoint so that the two centre lines meet: ends at x 0 and 4
            // both become 2.
            const Vector3 mid = (self.points[i] + best->points[bestPoint]) * 0.5f;
            self.points[i] = mid;
            best->points[bestPoint] = mid;
          } else {
            best->AddConnection(p, &self);
          }
        }
      }
    }
  }
  // 3. Every join both ways.
  for (AutoArray<RoadLink>& links : cells_) {
    for (int l = 0; l < links.Size(); l++) {
      RoadLink& q = links[l];
      for (int i = 0; i < q.PointCount() && i < RoadLink::kMaxPoints; i++) {
        RoadLink* r = q.connections[i];
        // A one-way join can remain when a later exact join took over the neighbour's slot. `r`
        // cannot be `q` here, because a link joined to itself passes IsConnected, so the point
        // passed by reference stays valid while r's list grows.
        if (r && !r->IsConnected(&q, 1)) r->AddConnection(q.points[i], &q);
      }
    }
  }
}
