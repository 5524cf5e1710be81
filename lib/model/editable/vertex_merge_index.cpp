#include "model/editable/vertex_merge_index.hpp"

#include "model/shape.hpp"

namespace {

// Cells this many tolerances wide: a query inside a cell rarely needs its neighbours, and
// vertices of real models (centimetres apart and more) rarely share one.
constexpr float kCellsPerTolerance = 32.0f;
constexpr float kLargestCell = 1e15f;
constexpr size_t kFirstSlots = 1024;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

void VertexMergeIndex::Reset(const AutoArray<int16_t>* map, float tolerance) {
  map_ = map;
  byPoint_ = map != nullptr;
  tolerance_ = tolerance;
  invCell_ = tolerance > 0.0f ? 1.0f / (tolerance * kCellsPerTolerance) : 0.0f;
  indexed_ = 0;
  slots_.assign(kFirstSlots, Slot{kEmptyKey, -1});
  used_ = 0;
  next_.clear();
  vertexKey_.clear();
  wild_.clear();
}

bool VertexMergeIndex::Groupable(const Vector3& pos) const {
  // Also false for NaN (no report: the merge itself decides what such a vertex matches).
  for (int axis = 0; axis < 3; axis++) {
    if (!(std::fabs(pos[axis] * invCell_) <= kLargestCell)) return false;
  }
  return true;
}

uint32_t VertexMergeIndex::CellKey(int64_t x, int64_t y, int64_t z) {
  const uint64_t h = Mix(static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                         static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ static_cast<uint64_t>(z) * 0x165667B19E3779F9ull);
  const uint32_t k = static_cast<uint32_t>(h >> 32);
  // The two reserved keys are never produced.
  return k >= kWildKey ? k - 2 : k;
}

// Point keys are small integers and want mixing; cell keys are mixed already.
uint32_t VertexMergeIndex::SlotHash(uint32_t key) const {
  return byPoint_ ? static_cast<uint32_t>(Mix(key)) : key;
}

uint32_t VertexMergeIndex::KeyOf(const Shape& level, int vertex) const {
  if (byPoint_) {
    if (vertex >= map_->Size()) return kWildKey;
    return PointKey((*map_)[vertex]);
  }
  const Vector3& p = level.Pos(vertex);
  if (!Groupable(p)) return kWildKey;
  return CellKey(Floor(p.x * invCell_), Floor(p.y * invCell_), Floor(p.z * invCell_));
}

size_t VertexMergeIndex::Find(uint32_t key) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = SlotHash(key) & mask;
  while (slots_[slot].key != kEmptyKey && slots_[slot].key != key) slot = (slot + 1) & mask;
  return slot;
}

void VertexMergeIndex::Insert(uint32_t key, int vertex) {
  if (key == kWildKey) {
    wild_.push_back(vertex);
    return;
  }
  if (4 * (used_ + 1) > 3 * static_cast<int>(slots_.size())) {
    // Grown to keep the probes short; the groups keep their chains.
    std::vector<Slot> old(slots_.size() * 2, Slot{kEmptyKey, -1});
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.key != kEmptyKey) slots_[Find(s.key)] = s;
    }
  }
  Slot& s = slots_[Find(key)];
  if (s.key == kEmptyKey) {
    s.key = key;
    s.head = -1;
    used_++;
  }
  // In front: a group is searched whole, so its order does not matter.
  next_[vertex] = s.head;
  s.head = vertex;
}

void VertexMergeIndex::Unlink(uint32_t key, int vertex) {
  if (key == kWildKey) return;  // wild vertices are checked against their key
  Slot& s = slots_[Find(key)];
  if (s.key != key) return;
  if (s.head == vertex) {
    s.head = next_[vertex];
    return;
  }
  for (int v = s.head; v >= 0; v = next_[v]) {
    if (next_[v] == vertex) {
      next_[v] = next_[vertex];
      return;
    }
  }
}

void VertexMergeIndex::TakeIn(const Shape& level) {
  const int n = level.NVertices();
  if (n < indexed_) Reset(map_, tolerance_);
  if (indexed_ == n) return;
  vertexKey_.resize(n, kEmptyKey);
  next_.resize(n, -1);
  for (; indexed_ < n; indexed_++) {
    const uint32_t key = KeyOf(level, indexed_);
    vertexKey_[indexed_] = key;
    Insert(key, indexed_);
  }
}

void VertexMergeIndex::Moved(const Shape& level, int vertex) {
  if (vertex >= indexed_ || slots_.empty()) return;
  const uint32_t key = KeyOf(level, vertex);
  const uint32_t old = vertexKey_[vertex];
  if (key == old) return;
  Unlink(old, vertex);
  vertexKey_[vertex] = key;
  Insert(key, vertex);
}

void Shape::BeginVertexMerging() {
  if (!mergeIndex_) mergeIndex_.reset(new VertexMergeIndex);
}

void Shape::EndVertexMerging() { mergeIndex_.reset(); }

void Shape::MergeIndexDelete::operator()(VertexMergeIndex* index) const { delete index; }
