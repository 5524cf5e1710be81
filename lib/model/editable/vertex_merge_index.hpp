#pragma once

// VertexMergeIndex: what lets Shape::AddVertexMerged find an equal vertex among many without
// looking at every one, while a level is being built (Shape::BeginVertexMerging). Vertices are
// grouped by their point (when the caller gives a vertex-to-point map) or by a grid cell of
// their position much larger than the tolerance; a query visits the groups that may hold a
// match (the point's, or the cells within the tolerance) and answers the lowest matching index,
// which is what a scan from the first vertex answers.
//
// Vertices are indexed lazily: those added since the last query are taken in at the next one.
// A vertex whose point or position may not be grouped (beyond the map, not finite) is checked
// by every query. The index assumes that vertices already taken in change only through
// AddVertexMerged (which tells it, see Moved). Main thread only, like its level.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

class Shape;

class VertexMergeIndex {
public:
  // The lowest vertex index for which `matches(i)` holds among the vertices that can lie within
  // `tolerance` of pos (for a map: whose map entry is `point`); -1 when none.
  template <class Matches>
  int FindFirst(const Shape& level, const Vector3& pos, const AutoArray<int16_t>* map, int point, float tolerance,
                Matches&& matches);
  // The vertex's point or position was rewritten: it moves to its new group.
  void Moved(const Shape& level, int vertex);

private:
  // One slot per group: its key and its first vertex (the rest chained through next_).
  struct Slot {
    uint32_t key;
    int32_t head;
  };
  static constexpr uint32_t kEmptyKey = ~0u;
  static constexpr uint32_t kWildKey = ~0u - 1;

  void Reset(const AutoArray<int16_t>* map, float tolerance);
  // Whether a position has a grid cell (finite and not so far out that the cell overflows).
  bool Groupable(const Vector3& pos) const;
  void TakeIn(const Shape& level);
  uint32_t KeyOf(const Shape& level, int vertex) const;
  static uint32_t CellKey(int64_t x, int64_t y, int64_t z);
  static uint32_t PointKey(int point) { return static_cast<uint32_t>(point) + 1u; }
  // floor for the values Groupable lets through (a library call otherwise).
  static int64_t Floor(float x) {
    const int64_t i = static_cast<int64_t>(x);
    return x < static_cast<float>(i) ? i - 1 : i;
  }
  uint32_t SlotHash(uint32_t key) const;
  // The slot of the key: its own, or the empty one where it would go.
  size_t Find(uint32_t key) const;
  void Insert(uint32_t key, int vertex);
  void Unlink(uint32_t key, int vertex);
  // The first vertex of the group, -1 when it has none.
  int Head(uint32_t key) const {
    const Slot& s = slots_[Find(key)];
    return s.key == key ? s.head : -1;
  }
  template <class Matches>
  void VisitGroup(uint32_t key, int& best, Matches& matches) const;

  const AutoArray<int16_t>* map_ = nullptr;
  bool byPoint_ = false;
  float tolerance_ = -1.0f;
  float invCell_ = 0.0f;
  int indexed_ = 0;
  // Open addressing, a power of two long. Distinct groups may share a key (keys are hashes):
  // every candidate is checked in full anyway.
  std::vector<Slot> slots_;
  int used_ = 0;
  std::vector<int32_t> next_;        // per vertex: the next vertex of its group, -1 at the end
  std::vector<uint32_t> vertexKey_;  // per vertex: the group it is in now
  std::vector<int32_t> wild_;
};

// ---------------------------------------------------------------------------------------------

template <class Matches>
void VertexMergeIndex::VisitGroup(uint32_t key, int& best, Matches& matches) const {
  for (int v = Head(key); v >= 0; v = next_[v]) {
    if ((best < 0 || v < best) && matches(v)) best = v;
  }
}

template <class Matches>
int VertexMergeIndex::FindFirst(const Shape& level, const Vector3& pos, const AutoArray<int16_t>* map, int point,
                                float tolerance, Matches&& matches) {
  if (map != map_ || (map != nullptr) != byPoint_ || tolerance != tolerance_ || slots_.empty()) Reset(map, tolerance);
  TakeIn(level);
  int best = -1;
  for (int v : wild_) {
    if (vertexKey_[v] == kWildKey && (best < 0 || v < best) && matches(v)) best = v;
  }
  if (byPoint_) {
    VisitGroup(PointKey(point), best, matches);
    return best;
  }
  if (!Groupable(pos)) {
    // Only a scan answers like a scan for such a query.
    for (int v = 0; v < indexed_; v++) {
      if ((best < 0 || v < best) && matches(v)) best = v;
    }
    return best;
  }
  int64_t lo[3], hi[3];
  const float margin = tolerance * invCell_ * 1.01f;
  for (int axis = 0; axis < 3; axis++) {
    const float scaled = pos[axis] * invCell_;
    lo[axis] = Floor(scaled - margin);
    hi[axis] = Floor(scaled + margin);
  }
  for (int64_t x = lo[0]; x <= hi[0]; x++) {
    for (int64_t y = lo[1]; y <= hi[1]; y++) {
      for (int64_t z = lo[2]; z <= hi[2]; z++) VisitGroup(CellKey(x, y, z), best, matches);
    }
  }
  return best;
}
