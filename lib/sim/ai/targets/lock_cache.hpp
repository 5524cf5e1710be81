#pragma once

// LockCache: the landscape's cache of the lock fields of standing units, one per landscape
// square that holds a lock. The lockers own the fields (sim/ai/command/ai_locker.hpp); the cache only finds
// them by square. Lock cells are the landscape's squares cut into 32 x 32; cells outside the
// map are never locked.
//
// Main thread only.

#include <unordered_map>

#include "core/containers/ref_count.hpp"
#include "terrain/landscape_ai_caches.hpp"

class LockField;
class RoadNet;

class LockCache : public ILockCache {
public:
  // The map's squares and their size are read from the landscape (none: 32 squares of 50 m).
  explicit LockCache(const Landscape* landscape = nullptr) : landscape_(landscape) {}
  // Fields still held by lockers forget the cache.
  ~LockCache() override;
  LockCache(const LockCache&) = delete;
  LockCache& operator=(const LockCache&) = delete;

  // A lock cell's byte: 0 outside the map or when its square has no field; with innerOnly only
  // the inner counter (the high nibble, still shifted).
  int IsLocked(int x, int z, bool innerOnly) const;
  // The square's field (null outside the map); a new empty one when it has none and `create`.
  Ref<LockField> GetField(int squareX, int squareZ, bool create);
  // The field of the square that holds lock cell (x, z); null outside the map or when none.
  const LockField* FieldOfCell(int x, int z) const;
  bool IsEmpty() const override { return fieldCount_ == 0; }
  // A field whose last holder went leaves the cache.
  void RemoveField(int squareX, int squareZ);
  int GetFieldCount() const { return fieldCount_; }
  // Squares per side and their size in metres.
  int GetSquares() const;
  float GetGridSize() const;
  // The road network the locks count on: the one set, else the landscape's (null for none).
  const RoadNet* GetRoadNet() const;
  void SetRoadNet(const RoadNet* roads) { roads_ = roads; }

private:
  bool InsideSquare(int x, int z) const {
    const int n = GetSquares();
    return x >= 0 && z >= 0 && x < n && z < n;
  }
  int Key(int x, int z) const { return x * GetSquares() + z; }

  const Landscape* landscape_;
  const RoadNet* roads_ = nullptr;
  std::unordered_map<int, LockField*> fields_;
  int fieldCount_ = 0;
};
