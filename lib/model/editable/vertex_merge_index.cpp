#include "model/editable/vertex_merge_index.hpp"

#include "model/shape.hpp"

namespace {

// Cells this many tolerances wide: a query inside a cell rarely needs its neighbours, and
// vertices of real models (centimetres apart and more) rarely share one.
constexpr float kCellsPerTolerance = 32.0f;
constexpr float kLargestCell = 1e15f;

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
  keys_.assign(1024, kEmptyKey);
  heads_.assign(1024, -1);
  tails_.assign(1024, -1);
  used_ = 0;
  nodes_.clear();
  vertexKey_.clear();
  wild_.clear();
}

bool VertexMergeIndex::Groupable(const Vector3& pos) const {
  if (!pos.IsFinite()) return false;
  for (int axis = 0; axis < 3; axis++) {
    if (std::fabs(pos[axis] * invCell_) > kLargestCell) return false;
  }
  return true;
}

uint64_t VertexMergeIndex::CellKey(int64_t x, int64_t y, int64_t z) const {
  // Distinct cells may share a key: every candidate is checked in full anyway. The two
  // reserved keys are never produced.
  const uint64_t k = Mix(static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ Mix(static_cast<uint64_t>(y)) ^
                         (Mix(static_cast<uint64_t>(z)) << 1));
  return k >= kWildKey ? k - 2 : k;
}

uint64_t VertexMergeIndex::KeyOf(const Shape& level, int vertex) const {
  if (byPoint_) {
    if (vertex >= map_->Size()) return kWildKey;
    return static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int>((*map_)[vertex])));
  }
  const Vector3& p = level.Pos(vertex);
  if (!Groupable(p)) return kWildKey;
  return CellKey(static_cast<int64_t>(std::floor(p.x * invCell_)), static_cast<int64_t>(std::floor(p.y * invCell_)),
                 static_cast<int64_t>(std::floor(p.z * invCell_)));
}

int VertexMergeIndex::Head(uint64_t key) const {
  const size_t mask = keys_.size() - 1;
  for (size_t slot = Mix(key) & mask;; slot = (slot + 1) & mask) {
    if (keys_[slot] == key) return heads_[slot];
    if (keys_[slot] == kEmptyKey) return -1;
  }
}

void VertexMergeIndex::Insert(uint64_t key, int vertex) {
  if (key == kWildKey) {
    wild_.push_back(vertex);
    return;
  }
  if (2 * (used_ + 1) > static_cast<int>(keys_.size())) {
    // Grown to keep the probes short; the groups keep their node chains.
    std::vector<uint64_t> keys(keys_.size() * 2, kEmptyKey);
    std::vector<int32_t> heads(keys.size(), -1), tails(keys.size(), -1);
    const size_t mask = keys.size() - 1;
    for (size_t i = 0; i < keys_.size(); i++) {
      if (keys_[i] == kEmptyKey) continue;
      size_t slot = Mix(keys_[i]) & mask;
      while (keys[slot] != kEmptyKey) slot = (slot + 1) & mask;
      keys[slot] = keys_[i];
      heads[slot] = heads_[i];
      tails[slot] = tails_[i];
    }
    keys_.swap(keys);
    heads_.swap(heads);
    tails_.swap(tails);
  }
  const size_t mask = keys_.size() - 1;
  size_t slot = Mix(key) & mask;
  while (keys_[slot] != kEmptyKey && keys_[slot] != key) slot = (slot + 1) & mask;
  const int node = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{vertex, -1});
  if (keys_[slot] == kEmptyKey) {
    keys_[slot] = key;
    heads_[slot] = node;
    used_++;
  } else {
    nodes_[tails_[slot]].next = node;
  }
  tails_[slot] = node;
}

void VertexMergeIndex::TakeIn(const Shape& level) {
  const int n = level.NVertices();
  if (n < indexed_) {
    Reset(map_, tolerance_);
  }
  vertexKey_.resize(n, kEmptyKey);
  for (; indexed_ < n; indexed_++) {
    const uint64_t key = KeyOf(level, indexed_);
    vertexKey_[indexed_] = key;
    Insert(key, indexed_);
  }
}

void VertexMergeIndex::Moved(const Shape& level, int vertex) {
  if (vertex >= indexed_ || keys_.empty()) return;
  const uint64_t key = KeyOf(level, vertex);
  if (key == vertexKey_[vertex]) return;
  vertexKey_[vertex] = key;
  Insert(key, vertex);
}

void Shape::BeginVertexMerging() {
  if (!mergeIndex_) mergeIndex_.reset(new VertexMergeIndex);
}

void Shape::EndVertexMerging() { mergeIndex_.reset(); }

void Shape::MergeIndexDelete::operator()(VertexMergeIndex* index) const { delete index; }
