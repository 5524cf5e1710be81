#pragma once

// DrawGroupSet: one frame's grouping of the draw list for the level-of-detail budget. Records
// are grouped by key (shape, level word, transition word, parent) and, inside a group, into 40
// coverage bins; levels are chosen per (group, bin), so the budget's cost grows with the number
// of distinct shapes, level requests and bins rather than with the number of objects.
//
// The per-frame storage (bin arrays, record lists) comes from a 512 KiB bump arena inside the
// set, with the heap only as overflow. The set is a local of the main thread's list
// preparation (its stack holds it); it is never built on a worker.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/mem_alloc.hpp"

class LODShape;
class Object;
class SortObject;

// A bump arena: a block is cut from the top when it fits, else taken from the heap. Only the
// last block cut goes back (and only it grows in place); the rest stays until the reset.
class FrameArena {
public:
  static constexpr size_t kBytes = 524288;

  void Reset() { top_ = 0; }
  size_t Top() const { return top_; }
  bool Owns(const void* p) const {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    return c >= bytes_ && c < bytes_ + kBytes;
  }
  void* Allocate(size_t n);
  void Free(void* p, size_t n);
  // The block p of n bytes made m bytes long: in place when it ends at the top and fits, else a
  // new block with the old contents (the old one freed).
  void* Grow(void* p, size_t n, size_t m);

private:
  size_t top_ = 0;
  alignas(16) unsigned char bytes_[kBytes];
};

// An array of bitwise-relocatable elements in a frame arena (capacity: the needed count plus 16,
// or plus half the capacity once the capacity is 32 or more).
template <class T>
class ArenaArray {
public:
  ArenaArray() = default;
  explicit ArenaArray(FrameArena* arena) : arena_(arena) {}
  ArenaArray(const ArenaArray&) = delete;
  ArenaArray& operator=(const ArenaArray&) = delete;
  ArenaArray(ArenaArray&& o) noexcept : arena_(o.arena_), data_(o.data_), n_(o.n_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.n_ = o.capacity_ = 0;
  }
  ~ArenaArray() {
    for (int i = 0; i < n_; i++) data_[i].~T();
    if (data_) arena_->Free(data_, capacity_ * sizeof(T));
  }

  // The arena of an array that holds nothing yet.
  void SetArena(FrameArena* arena) { arena_ = arena; }
  int Size() const { return n_; }
  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + n_; }
  void Reserve(int n) {
    if (n <= capacity_) return;
    const size_t old = capacity_ * sizeof(T);
    data_ = static_cast<T*>(data_ ? arena_->Grow(data_, old, n * sizeof(T)) : arena_->Allocate(n * sizeof(T)));
    capacity_ = n;
  }
  // A new element, default-constructed (or given).
  T& Append() {
    if (n_ >= capacity_) Reserve(capacity_ >= 32 ? n_ + 1 + capacity_ / 2 : n_ + 1 + 16);
    return *new (data_ + n_++) T();
  }
  void Add(const T& value) { Append() = value; }

private:
  FrameArena* arena_ = nullptr;
  T* data_ = nullptr;
  int n_ = 0;
  int capacity_ = 0;
};

// The 40 coverage bins: bin i holds the targets near 1.5^i.
struct CoverageBinTable {
  static constexpr int kBins = 40;
  float base = 1.5f;
  float stepFactor = 1.0f;
  float logOffset = 0.0f;
  float scale = 0.0f;
  float values[kBins] = {};

  void Compute();
  // round((ln t - 0) / ln 1.5), ln 1e-20 for t <= 1e-20, clamped to 0..39.
  int BinIndex(float target) const;
};

// A group's key; compared as unsigned shape, level word, transition word, then parent.
struct DrawGroupKey {
  const LODShape* shape = nullptr;
  // Bytes from the least significant: drawn, shadow-buffer, shadow-volume, requested level.
  uint32_t levelWord = 0;
  // The two transition bytes in the low 16 bits, the overdraw factor (truncated) in the high.
  uint32_t transitionWord = 0;
  const Object* parent = nullptr;

  static DrawGroupKey Of(const SortObject& record);
  int8_t DrawnLevel() const { return static_cast<int8_t>(levelWord & 0xff); }
  int8_t ShadowBufferLevel() const { return static_cast<int8_t>((levelWord >> 8) & 0xff); }
  int8_t ShadowVolumeLevel() const { return static_cast<int8_t>((levelWord >> 16) & 0xff); }
  int8_t RequestedLevel() const { return static_cast<int8_t>(levelWord >> 24); }
};
// Negative, 0 or positive.
int CompareDrawGroupKeys(const DrawGroupKey& a, const DrawGroupKey& b);

struct DrawBin {
  DrawGroupKey key;
  int index = 0;
  float minDistance2 = 3.4028235e38f;
  int8_t level = kChoose;
  int8_t shadowBufferLevel = kChoose;
  int8_t shadowVolumeLevel = kChoose;
  int8_t requestedLevel = kChoose;
  // 128: unset.
  int passType = 128;
  ArenaArray<SortObject*> records;
  // Summed while the records are grouped, each record read once while it is at hand: the
  // budget's passes then read no record or object again (with many objects those reads miss
  // the cache, walked in bin order). Sum of (end - first) over the records, and, when the key
  // requests a drawn level, of (end - first) x the object's face count of that level.
  int instances = 0;
  int64_t requestedFaces = 0;

  static constexpr int8_t kChoose = -1;
  int Instances() const { return instances; }
  float Value(const CoverageBinTable& table) const { return table.values[index]; }
};

struct DrawGroup {
  DrawGroupKey key;
  // The parent held while the group lives.
  Ref<Object> parentHold;
  // Bins in the order they were first filled; binOf[i] is the position of bin i, -1 when empty.
  ArenaArray<DrawBin> bins;
  int8_t binOf[CoverageBinTable::kBins];
};

class DrawGroupSet {
public:
  enum PassList {
    nearOpaqueGroups,
    farOpaqueGroups,
    nearSemiGroups,
    farSemiGroups,
    surfaceGroups,
    alphaGroups,
    pass3Groups,
    pass4Groups,
    shadowVolumeGroups,
    shadowBufferGroups,
    kPassLists
  };

  DrawGroupSet() { Reset(); }
  ~DrawGroupSet();
  DrawGroupSet(const DrawGroupSet&) = delete;
  DrawGroupSet& operator=(const DrawGroupSet&) = delete;

  // Both group arrays and the ten lists empty, the arena's top 0, the bin table computed.
  void Reset();
  // Groups the records (each into its group's bin by its level-of-detail target).
  void AddSortObjects(const Ref<SortObject>* records, int count, bool proxies = false);
  // The bin into the pass lists by its chosen bytes (near: within max(near distance, 100)^2).
  void AddToPassLists(DrawBin& bin, float nearObjectDistance);

  // Group lookup: the index where the key is or belongs, and whether it is there.
  int FindGroup(const DrawGroupKey& key, bool& found, bool proxies = false) const;

  int GroupCount(bool proxies = false) const { return Groups(proxies).Size(); }
  DrawGroup& Group(int i, bool proxies = false) { return *Groups(proxies)[i]; }
  const AutoArray<DrawBin*>& List(PassList which) const { return lists_[which]; }
  // The list itself, for sorting its groups in place.
  AutoArray<DrawBin*>& List(PassList which) { return lists_[which]; }
  const CoverageBinTable& BinTable() const { return binTable_; }
  FrameArena& Arena() { return arena_; }

private:
  using GroupArray = AutoArray<DrawGroup*, MemAllocLocal<DrawGroup*, 256>>;
  GroupArray& Groups(bool proxies) { return proxies ? proxyGroups_ : groups_; }
  const GroupArray& Groups(bool proxies) const { return proxies ? proxyGroups_ : groups_; }
  void ReleaseGroups();

  GroupArray groups_;
  GroupArray proxyGroups_;
  AutoArray<DrawBin*> lists_[kPassLists];
  CoverageBinTable binTable_;
  FrameArena arena_;
};
