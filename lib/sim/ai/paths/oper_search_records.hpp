#pragma once

// The small records the cover search and the local path planner share: a cover point with the
// fine cell it belongs to and its order, the search node key, the cell index tree's node
// look-up, and the cover query of an operative field.
//
// Main thread only.

#include <bit>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

// One cover point found near an obstacle, in the fine cell (x, z) of its landscape square.
struct OperCoverRecord {
  Vector3 position;
  float direction = 0.0f;  // atan2(x, z) of the cover's direction
  uint8_t cellX = 0;
  uint8_t cellZ = 0;
  uint8_t kind = 0;  // 9 high wall, 7 medium, 8 low (as the cover scan sets it)
  uint8_t tag = 0;

  OperCoverRecord() = default;
  OperCoverRecord(const Vector3& position, int kind, int tag, float direction, int cellX, int cellZ)
      : position(position),
        direction(direction),
        cellX(static_cast<uint8_t>(cellX)),
        cellZ(static_cast<uint8_t>(cellZ)),
        kind(static_cast<uint8_t>(kind)),
        tag(static_cast<uint8_t>(tag)) {}
};

// Row by row, each row by column (bytes read as signed): the records of one cell are contiguous.
inline int CompareCoverRecords(const OperCoverRecord& a, const OperCoverRecord& b) {
  const int dz = static_cast<int8_t>(a.cellZ) - static_cast<int8_t>(b.cellZ);
  if (dz != 0) return dz;
  return static_cast<int8_t>(a.cellX) - static_cast<int8_t>(b.cellX);
}

// The key of a search node: kinds 0 and 1 a point (second) on the path of object (first),
// kinds 2 and 3 a fine cell (first, second), 4 no node.
struct ASOField {
  static constexpr uint32_t kCostMarkerBits = 0x7F887F88u;
  int16_t first = 0;
  int16_t second = 0;
  uint8_t extra = 0;
  uint8_t spare = 0;
  uint8_t kind = 4;
  float cost = std::bit_cast<float>(kCostMarkerBits);

  ASOField() = default;
  ASOField(int x, int z, int extraByte) : ASOField(3, x, z, extraByte) {}
  ASOField(int x, int z) : ASOField(2, x, z, 0) {}
  ASOField(int kindValue, int firstIndex, int secondIndex, int extraByte)
      : first(static_cast<int16_t>(firstIndex)),
        second(static_cast<int16_t>(secondIndex)),
        extra(static_cast<uint8_t>(extraByte)),
        kind(static_cast<uint8_t>(kindValue)) {}

  // The object's number for a path node, else -1.
  int GetObjectIndex() const { return kind <= 1 ? first : -1; }
};

// The nodes a search has still to expand, cheapest first (equal costs in the order added).
class ASOOpenList {
public:
  void Add(const ASOField& node) {
    int at = nodes_.Size();
    while (at > 0 && nodes_[at - 1].cost > node.cost) at--;
    nodes_.Insert(at, node);
  }
  // The entry the search takes next; false (and `node` untouched) when the list is empty.
  bool GetFirst(ASOField& node) const {
    if (nodes_.Size() == 0) return false;
    node = nodes_[0];
    return true;
  }
  // Takes the first entry out; false when the list is empty.
  bool RemoveFirst() {
    if (nodes_.Size() == 0) return false;
    nodes_.Delete(0);
    return true;
  }
  int Size() const { return nodes_.Size(); }

private:
  AutoArray<ASOField> nodes_;
};

// The nodes a search has expanded, in the order it closed them.
class ASOClosedList {
public:
  void Add(const ASOField& node) { nodes_.Add(node); }
  int Size() const { return nodes_.Size(); }
  // The first entry, null when the list is empty; the entry after `node`, null after the last.
  const ASOField* First() const { return nodes_.Size() > 0 ? &nodes_[0] : nullptr; }
  const ASOField* Next(const ASOField* node) const {
    if (!node || nodes_.Size() == 0) return nullptr;
    const ASOField* last = &nodes_[nodes_.Size() - 1];
    return node >= &nodes_[0] && node < last ? node + 1 : nullptr;
  }

private:
  AutoArray<ASOField> nodes_;
};

// A walk over a closed list, from its first entry.
class ASOClosedListIterator {
public:
  explicit ASOClosedListIterator(const ASOClosedList& list) : list_(list) { current_ = list_.First(); }
  // The current entry; null once the walk has passed the last one (or the list is empty).
  const ASOField* Get() const { return current_; }
  void Advance() { current_ = list_.Next(current_); }

private:
  const ASOField* current_ = nullptr;
  const ASOClosedList& list_;
};

// Where a cover search starts: two pairs of values and a block of five, copied in this order.
struct CoverSearchStart {
  int32_t first[2] = {};
  int32_t second[2] = {};
  int32_t block[5] = {};

  CoverSearchStart(const int32_t (&firstPair)[2], const int32_t (&secondPair)[2], const int32_t (&values)[5]) {
    for (int i = 0; i < 2; i++) first[i] = firstPair[i];
    for (int i = 0; i < 2; i++) second[i] = secondPair[i];
    for (int i = 0; i < 5; i++) block[i] = values[i];
  }
};

// The operative state of an A* search (its context between steps).
class IAStarOperative {
public:
  virtual ~IAStarOperative() = default;
};

// The cover search's context: its search entries and one counter (0 at the start).
class AStarCoverContext : public IAStarOperative {
public:
  struct Entry {
    ASOField node;
    float cost = 0.0f;
  };
  // Empties the entries and gives their storage back.
  ~AStarCoverContext() override { entries.Clear(); }
  AutoArray<Entry> entries;
  int32_t counter = 0;
};

// A quad tree of 32-bit entries in one array, four consecutive entries per node, and a root.
struct CellIndexTree {
  AutoArray<int32_t> nodes;
  int32_t root = 0;
  int depth = 0;

  // The root for a negative index, else the entry at the index.
  int32_t GetNode(int index) const { return index < 0 ? root : nodes[index]; }
};

// An operative field's covers of one fine cell: the address of its first record and the count,
// or null and 0.
class OperField {
public:
  virtual ~OperField() = default;
  virtual const OperCoverRecord* GetCellCovers(int x, int z, int& count) const = 0;
};

// A field with one uniform cost: no covers anywhere.
class OperFieldSimple : public OperField {
public:
  const OperCoverRecord* GetCellCovers(int x, int z, int& count) const override {
    count = 0;
    return nullptr;
  }
};

// A field with its cover records sorted by cell and, per fine cell of its 32 x 32, the range
// [begin, end) of that cell's records.
class OperFieldFull : public OperField {
public:
  // Sorts the records by CompareCoverRecords and indexes them by cell (cells outside 0 .. 31
  // are not indexed).
  void SetCovers(const AutoArray<OperCoverRecord>& records);
  const OperCoverRecord* GetCellCovers(int x, int z, int& count) const override;
  const AutoArray<OperCoverRecord>& Covers() const { return covers_; }

private:
  AutoArray<OperCoverRecord> covers_;
  int32_t begin_[32 * 32] = {};
  int32_t end_[32 * 32] = {};
};
