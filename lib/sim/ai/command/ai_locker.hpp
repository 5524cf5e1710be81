#pragma once

// Position locks: an entity that stands marks the lock cells of ground under it so that other
// units' path following does not drive into it. Each landscape square holding a lock has a
// LockField of 32 x 32 lock cells; each cell byte holds two 4-bit counters (low nibble: outer
// locks, high nibble: inner locks), saturating at 15 and never below 0. The entity's AILocker
// places two discs: the outer one of the lock size, the inner one of 1 m for a soldier on foot,
// else 0.6 x the size but at least 4 m. Units on foot see only inner locks.
//
// A lock also counts on the road links whose roadway holds the entity (the outer lock always,
// the inner one unless a soldier), so that drivers see a road ahead taken. A planner that must
// not see its own unit's lock unlocks it into an AILockState and relocks from it, which puts
// back the same cells and road links. The building positions a soldier's lock takes are not
// kept.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class AILocker;
class LockCache;
struct RoadLink;

// The road links of a lock taken away for a while (AILocker::Unlock into it, Relock from it).
struct AILockState {
  std::vector<const RoadLink*> outerRoads;
  std::vector<const RoadLink*> innerRoads;
};

// The lock cell of a coordinate: the integer nearest to v x 32 / grid - 0.5, halves to even.
int LockCellOf(float v, float gridSize);
// The half width in cells of a disc of radius r: the integer nearest to r x 32 / grid + 0.5
// (halves to even, negative 0), cut to the cells in 50 m with "Bad lock radius %g" written
// when it reaches them (or the radius is no number).
int LockDiscCells(float radius, float gridSize);
// Whether lock cell (i, j) lies in the disc of radius r around p: within the half width and
// with its centre nearer than r, or p's own cell.
bool LockCellInDisc(int i, int j, const Vector3& p, float radius, float gridSize);

class LockField : public RefCount {
public:
  static constexpr int kCells = 32;
  LockField(LockCache* cache, int squareX, int squareZ) : cache_(cache), squareX_(squareX), squareZ_(squareZ) {}
  ~LockField() override;

  // The byte of cell (x, z) within the square, or only its high nibble.
  int Get(int x, int z, bool innerOnly) const {
    const int b = locks_[z * kCells + x];
    return innerOnly ? b & 0xF0 : b;
  }
  // Adds or removes one lock in the outer (low) or inner (high) nibble, saturating.
  void Change(int x, int z, bool outer, bool lock);
  int SquareX() const { return squareX_; }
  int SquareZ() const { return squareZ_; }
  // The cache went before the field.
  void Detach() { cache_ = nullptr; }
  // The lockers whose locks reach into this square (each holds the field while it is there).
  const std::vector<const AILocker*>& Holders() const { return holders_; }
  void AddHolder(const AILocker* locker) { holders_.push_back(locker); }
  void RemoveHolder(const AILocker* locker);

private:
  LockCache* cache_;
  int16_t squareX_, squareZ_;
  uint8_t locks_[kCells * kCells] = {};
  std::vector<const AILocker*> holders_;
};

class AILocker : public RefCount {
public:
  AILocker() = default;
  // Releases its fields without changing their counters: the owner unlocks first. The fields
  // forget it as a holder.
  ~AILocker() override;
  AILocker(const AILocker&) = delete;
  AILocker& operator=(const AILocker&) = delete;

  // Locks the discs around p in the cache's fields. A candidate (the entity has a driver and is
  // not destroyed) that unlocked less than 20 s ago makes a short stop. An entity already
  // locked within 0.4 x the cell size of p with the same kind of stop keeps its lock.
  void LockAt(LockCache& cache, const Vector3& p, float size, bool soldier, bool shortStopCandidate, float tolerance);
  // Removes the lock placed by LockAt ("Cannot unlock item that was not locked." for a square
  // it never locked); its road links go into `state` when one is given, else are forgotten.
  void Unlock(AILockState* state = nullptr);
  // Puts back a lock removed by Unlock at the same place and of the same kind, with the road
  // links of the state (nothing when locked or never locked).
  void Relock(const AILockState& state);
  // The entity unlocked to move.
  void MarkUnlockTime() { unlockTime_ = now; }

  bool IsLocked() const { return locked_; }
  bool IsShortStop() const { return shortStop_; }
  bool IsSoldier() const { return soldier_; }
  float GetSize() const { return size_; }
  float GetInnerRadius() const;
  const Vector3& GetPosition() const { return position_; }
  const std::vector<const RoadLink*>& OuterRoads() const { return outerRoads_; }
  const std::vector<const RoadLink*>& InnerRoads() const { return innerRoads_; }
  // The part of cell (x, z)'s byte this locker's lock makes: 0 unlocked; else 16 for the inner
  // disc (the lock's own cell counts) plus 1 for the outer disc unless innerOnly.
  int OwnLockPart(int x, int z, bool innerOnly) const;
  // Whether this lock takes the lock cell under a point (only the inner disc with innerOnly).
  bool TakesPoint(const Vector3& point, bool innerOnly) const;

private:
  void ChangeDisc(LockCache* cache, float radius, bool outer, bool lock);
  LockField* FieldOf(int squareX, int squareZ) const;
  void ReleaseFields();

  void ChangeRoads(const std::vector<const RoadLink*>& roads, bool inner, bool lock) const;

  std::vector<Ref<LockField>> fields_;
  std::vector<const RoadLink*> outerRoads_;
  std::vector<const RoadLink*> innerRoads_;
  // The cache of the last LockAt, for Relock (the landscape's, which outlives its lockers).
  LockCache* cache_ = nullptr;
  bool locked_ = false;
  bool soldier_ = false;
  bool shortStop_ = false;
  float size_ = 0.0f;
  float tolerance_ = 0.0f;
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Time unlockTime_{-2147483647};
  // The map the lock was placed in.
  float gridSize_ = 50.0f;
  int squares_ = 32;
};

// Whether lock cell (x, z) is locked against a unit whose own locker is `own` (may be null):
// the cell's byte (only the inner locks for a unit on foot) when it is not the unit's own lock
// alone.
bool IsLockCellLockedAgainst(const LockCache& cache, const AILocker* own, int x, int z, bool onFoot);
// The same for the lock cell under a point.
bool IsPointLockedAgainst(const LockCache& cache, const AILocker* own, const Vector3& point, bool onFoot);
// Whether a lock other than the unit's own that takes lock cell (x, z) (its inner disc only, for
// a unit on foot) is a short stop: a vehicle with a living driver that stopped soon after it
// last moved, and will drive on by itself. A unit waits behind such a lock rather than going
// round it.
bool IsLockCellAShortStopAgainst(const LockCache& cache, const AILocker* own, int x, int z, bool onFoot);
// The same for the lock cell under a point.
bool IsPointAShortStopAgainst(const LockCache& cache, const AILocker* own, const Vector3& point, bool onFoot);
