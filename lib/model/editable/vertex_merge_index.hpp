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
  struct Node {
    int32_t vertex;
    int32_t next;
  };
  static constexpr uint64_t kEmptyKey = ~0ull;
  static constexpr uint64_t kWildKey = ~0ull - 1;

  void Reset(const AutoArray<int16_t>* map, float tolerance);
  // Whether a position has a grid cell (finite and not so far out that the cell overflows).
  bool Groupable(const Vector3& pos) const;
  void TakeIn(const Shape& level);
  uint64_t KeyOf(const Shape& level, int vertex) const;
  uint64_t CellKey(int64_t x, int64_t y, int64_t z) const;
  void Insert(uint64_t key, int vertex);
  // The first node of the group, -1 when it has none.
  int Head(uint64_t key) const;
  template <class Matches>
  void VisitGroup(uint64_t key, int& best, Matches& matches) const;

  const AutoArray<int16_t>* map_ = nullptr;
  bool byPoint_ = false;
  float tolerance_ = -1.0f;
  float invCell_ = 0.0f;
  int indexed_ = 0;
  // Open addressing: keys_[slot] and the first and last node of its group.
  std::vector<uint64_t> keys_;
  std::vector<int32_t> heads_;
  std::vector<int32_t> tails_;
  int used_ = 0;
  std::vector<Node> nodes_;
  std::vector<uint64_t> vertexKey_;  // the group each vertex is in now
  std::vector<int32_t> wild_;
};

// ---------------------------------------------------------------------------------------------

template <class Matches>
void VertexMergeIndex::VisitGroup(uint64_t key, int& best, Matches& matches) const {
  for (int n = Head(key); n >= 0; n = nodes_[n].next) {
    const int v = nodes_[n].vertex;
    // A node left behind by a vertex that moved to another group.
    if (vertexKey_[v] != key) continue;
    if ((best < 0 || v < best) && matches(v)) best = v;
  }
}

template <class Matches>
int VertexMergeIndex::FindFirst(const Shape& level, const Vector3& pos, const AutoArray<int16_t>* map, int point,
                                float tolerance, Matches&& matches) {
  if (map != map_ || (map != nullptr) != byPoint_ || tolerance != tolerance_ || keys_.empty()) Reset(map, tolerance);
  TakeIn(level);
  int best = -1;
  for (int v : wild_) {
    if (vertexKey_[v] == kWildKey && (best < 0 || v < best) && matches(v)) best = v;
  }
  if (byPoint_) {
    VisitGroup(static_cast<uint64_t>(static_cast<uint32_t>(point)), best, matches);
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
  for (int axis = 0; axis < 3; axis++) {
    const float scaled = pos[axis] * invCell_;
    const float margin = tolerance * invCell_ * 1.01f;
    lo[axis] = static_cast<int64_t>(std::floor(scaled - margin));
    hi[axis] = static_cast<int64_t>(std::floor(scaled + margin));
  }
  for (int64_t x = lo[0]; x <= hi[0]; x++) {
    for (int64_t y = lo[1]; y <= hi[1]; y++) {
      for (int64_t z = lo[2]; z <= hi[2]; z++) VisitGroup(CellKey(x, y, z), best, matches);
    }
  }
  return best;
}
