#pragma once

// Path: a planned path, its points in order from the start, each with the cost (the time) of
// reaching it, the marks at which a new plan is asked for, the time of its search and the cover
// it leads to. The path planner and the operative search fill it; the pilots read its queries.
// Its save form is Serialize (path.cpp); one point travels as message 114 (path_message.hpp).
//
// Main thread only.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/containers/auto_array.hpp"
#include "core/io/lserror.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class ParamArchive;
struct RoadLink;

// One point of a planned path.
struct OperInfoResult {
  Vector3 pos;
  float cost = 0.0f;  // of reaching the point from the start; ascending along the path
  // The road link of a road or bridge point (not owned; the landscape's), else null.
  const RoadLink* road = nullptr;
  // What the point is (OperItemType of ai_enums.hpp: 0 road, 1 bridge, 2 house, 3 open cell,
  // 4 error).
  int32_t type = 3;
  // The clearance class of the point's cell.
  int32_t clearance = 1;

  LSError Serialize(ParamArchive& ar);
};

// The cover a path leads to; a heading of the largest float means none.
struct CoverInfo {
  Vector3 pos{0.0f, 0.0f, 0.0f};
  float heading = std::numeric_limits<float>::max();
  int8_t operX = 0;
  int8_t operZ = 0;
  uint8_t kind = 0;
  uint8_t penalty = 0;
};

class Path {
public:
  // Drops the points and the cover; the path counts as completed again. The marks and the
  // progress go back to their cleared values too.
  void Clear() {
    points_.Clear();
    replanCost_ = nextWaypointCost_ = -1.0f;
    forceReplanCost_ = 0.0f;
    progressCost_ = 0.0f;
    cover_ = CoverInfo();
    openCover_ = false;
    completed_ = true;
  }
  void Add(const Vector3& pos, float cost) { points_.Add(OperInfoResult{pos, cost}); }
  int Size() const { return points_.Size(); }
  bool Empty() const { return points_.Size() == 0; }
  const OperInfoResult& operator[](int i) const { return points_[i]; }
  // When the path was planned (its age is read from this; a path given no time counts as
  // planned at the start of the game).
  void SetSearchTime(Time at) { searchTime_ = at; }
  Time GetSearchTime() const { return searchTime_; }
  // The marks the steering reads as it passes them (a path parameter, the cost; negative: no
  // mark): past the replan mark the unit asks for a new plan, past the next-waypoint mark it
  // goes on to the next leg of its way. Clear drops both.
  void SetReplanCost(float cost) { replanCost_ = cost; }
  float GetReplanCost() const { return replanCost_; }
  void SetNextWaypointCost(float cost) { nextWaypointCost_ = cost; }
  float GetNextWaypointCost() const { return nextWaypointCost_; }
  // The cost from which a new plan is required.
  void SetForceReplanCost(float cost) { forceReplanCost_ = cost; }
  float GetForceReplanCost() const { return forceReplanCost_; }
  // The highest cost the unit has reached on the path (not saved).
  void SetProgressCost(float cost) { progressCost_ = cost; }
  float GetProgressCost() const { return progressCost_; }
  // The cover target and the open flag handed over with it; the path is then not completed.
  void SetCover(const CoverInfo& cover, bool open) {
    cover_ = cover;
    openCover_ = open;
    completed_ = false;
  }
  const CoverInfo& GetCover() const { return cover_; }
  bool IsOpenCover() const { return openCover_; }
  bool IsCompleted() const { return completed_; }
  OperInfoResult& Point(int i) { return points_[i]; }

  // Where the path is at cost x: between the two points whose costs hold x, in proportion;
  // the first point for a cost below it, the last for one beyond it; the zero vector for an
  // empty path.
  // (Inline: the entity steering of the armed layer, below this library, reads paths too.)
  Vector3 PosAtCost(float x) const {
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
  // The length of the path from its start to where it is at cost x (0 for a path of fewer
  // than two points).
  float DistanceAlong(float x) const {
    const int count = points_.Size();
    if (count < 2) return 0.0f;
    // The first point from the second on that is reached at cost x or later (at most the last).
    int n = 1;
    while (n < count - 1 && points_[n].cost < x) n++;
    float distance = 0.0f;
    for (int i = 1; i < n; i++) distance += points_[i].pos.Distance(points_[i - 1].pos);
    return distance + PosAtCost(x).Distance(points_[n - 1].pos);
  }

  // The squared distance from pos to segment i (point i to point i + 1), the projection clamped
  // to the segment; a segment of no length gives the distance to point i.
  float DistanceToSegment2(int i, const Vector3& pos) const {
    const Vector3& a = points_[i].pos;
    const Vector3 ab = points_[i + 1].pos - a;
    const float length2 = ab.SquareSize();
    float t = length2 > 0.0f ? (pos - a).DotProduct(ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return (a + ab * t - pos).SquareSize();
  }
  // The index of the end point of the segment nearest to pos (at least 1); of nearly equally
  // near segments (within 0.1 m squared) the later one, so that a run of them moves the choice
  // to its last. With skipPassed the segments that end below the progress are not looked at.
  int FindNextIndex(const Vector3& pos, bool skipPassed = false) const {
    float best = 1e10f;
    int chosen = 0;
    for (int i = 0; i + 1 < points_.Size(); i++) {
      if (skipPassed && progressCost_ > points_[i + 1].cost) continue;
      const float d = DistanceToSegment2(i, pos);
      if (best >= d - 0.1f) {
        chosen = i;
        best = d;
      }
    }
    return chosen + 1;
  }
  // The point `distance` metres farther along the path than the projection of pos on its
  // nearest segment; past the end the last point; a path of fewer than two points gives its
  // first point (the zero vector when empty).
  Vector3 PositionAhead(const Vector3& pos, float distance) const {
    const int n = points_.Size();
    if (n == 0) return Vector3(0.0f, 0.0f, 0.0f);
    if (n < 2) return points_[0].pos;
    const int k = FindNextIndex(pos);
    const Vector3& a = points_[k - 1].pos;
    const Vector3 ab = points_[k].pos - a;
    const float length2 = ab.SquareSize();
    float t = length2 > 0.0f ? (pos - a).DotProduct(ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    float left = std::sqrt(length2) * t + distance;
    for (int i = k - 1; i + 1 < n; i++) {
      const Vector3 segment = points_[i + 1].pos - points_[i].pos;
      const float length = segment.Size();
      if (left <= length) return length > 0.0f ? points_[i].pos + segment * (left / length) : points_[i + 1].pos;
      left -= length;
    }
    return points_[n - 1].pos;
  }
  // The cost at pos: interpolated along the nearest segment by pos's projection on it (clamped
  // to the segment), measured back from the segment's end (a segment of no length gives its
  // end's cost); a path of one point gives its cost, an empty one 0. With clampToProgress the
  // passed segments are skipped and the result is at least the progress.
  float CostAtPosition(const Vector3& pos, bool clampToProgress) const {
    const int n = points_.Size();
    if (n == 0) return 0.0f;
    if (n < 2) return points_[0].cost;
    const int k = FindNextIndex(pos, clampToProgress);
    const OperInfoResult& a = points_[k];
    const OperInfoResult& b = points_[k - 1];
    const Vector3 ab = b.pos - a.pos;
    const float length2 = ab.SquareSize();
    float t = length2 > 0.0f ? (pos - a.pos).DotProduct(ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const float cost = a.cost + (b.cost - a.cost) * t;
    return clampToProgress && cost < progressCost_ ? progressCost_ : cost;
  }
  float CostAt(const Vector3& pos) const { return CostAtPosition(pos, false); }
  // With n points: n - 1 when that is at most 1; else the first index from 1 to n - 2 whose cost
  // is at least c, else n - 1.
  int FindIndexByCost(float c) const {
    const int n = points_.Size();
    if (n - 1 <= 1) return n - 1;
    for (int i = 1; i <= n - 2; i++) {
      if (c <= points_[i].cost) return i;
    }
    return n - 1;
  }
  // Where the path is at cost c, not clamped: a cost beyond the last point extrapolates along
  // the last segment. The path must not be empty.
  Vector3 PositionAtCost(float c) const {
    const int k = FindIndexByCost(c);
    if (k > 0) {
      const OperInfoResult& a = points_[k - 1];
      const OperInfoResult& b = points_[k];
      const float span = b.cost - a.cost;
      if (span > 0.0f) return a.pos + (b.pos - a.pos) * ((c - a.cost) / span);
    }
    return points_[k].pos;
  }
  // The projection of pos on the nearest segment; a path of fewer than two points gives its
  // last point. The path must not be empty.
  Vector3 NearestPosition(const Vector3& pos) const {
    const int n = points_.Size();
    if (n < 2) return points_[n - 1].pos;
    const int k = FindNextIndex(pos);
    const Vector3& a = points_[k - 1].pos;
    const Vector3 ab = points_[k].pos - a;
    const float length2 = ab.SquareSize();
    float t = length2 > 0.0f ? (pos - a).DotProduct(ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return a + ab * t;
  }
  // The same projected in the horizontal plane; the height is the segment end's. A segment of
  // no horizontal length gives its end point.
  Vector3 NearestPositionXZ(const Vector3& pos) const {
    const int n = points_.Size();
    if (n < 2) return points_[n - 1].pos;
    const int k = FindNextIndex(pos);
    const Vector3& a = points_[k - 1].pos;
    const Vector3& b = points_[k].pos;
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float length2 = dx * dx + dz * dz;
    if (!(length2 > 0.0f)) return b;
    float t = ((pos.x - a.x) * dx + (pos.z - a.z) * dz) / length2;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return Vector3(a.x + dx * t, b.y, a.z + dz * t);
  }
  // The last point and its cost; the path must not be empty.
  const Vector3& EndPosition() const { return points_[points_.Size() - 1].pos; }
  float EndCost() const { return points_[points_.Size() - 1].cost; }

  // The save form: the class "Path" of points, the marks (an archive of version 20 or older
  // holds "maxIndex" instead), the search time, the cover and the two flags.
  LSError Serialize(ParamArchive& ar);

private:
  AutoArray<OperInfoResult> points_;
  Time searchTime_;
  float replanCost_ = -1.0f;
  float nextWaypointCost_ = -1.0f;
  float forceReplanCost_ = 0.0f;
  float progressCost_ = 0.0f;
  CoverInfo cover_;
  bool openCover_ = false;
  bool completed_ = true;
};
