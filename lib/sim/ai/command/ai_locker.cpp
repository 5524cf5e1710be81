// The lock fields of standing units, the landscape's cache of them and the entity's locker.

#include "sim/ai/command/ai_locker.hpp"

#include "terrain/road.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr int kCells = LockField::kCells;
// The widest disc reaches this far (m).
constexpr float kMaxLockRadius = 50.0f;
// A locker that moved less than this share of a cell keeps its lock.
constexpr float kRelockShare = 0.4f;
// A stop within this time (s) of the last unlock is a short stop.
constexpr float kShortStopTime = 20.0f;

}  // namespace

// With a 50 m grid a cell is 1.5625 m wide: v = 10 gives 6.4 - 0.5 = 5.9, so cell 6. On a cell
// edge the half goes to the even number: 3.125 gives 1.5 and cell 2, but 1.5625 gives 0.5 and cell
// 0.
int LockCellOf(float v, float gridSize) {
  return static_cast<int>(std::nearbyint(v * kCells / gridSize - 0.5f));
}

namespace {

// LockDiscCells without the report; `bad` tells whether it would write one.
int DiscCells(float radius, float gridSize, bool& bad) {
  const int most = static_cast<int>(std::nearbyint(kMaxLockRadius * kCells / gridSize));
  const float v = radius * kCells / gridSize + 0.5f;
  // Tested on the float, before the conversion to int, which is undefined for NaN or a value too
  // large for int. With a 50 m grid `most` is 32, and a 4 m radius gives 2.56 + 0.5 = 3.06, so 3
  // cells.
  bad = std::isnan(v) || std::nearbyint(v) >= static_cast<float>(most);
  if (std::isnan(v)) return 0;
  if (bad) return most;
  const int n = static_cast<int>(std::nearbyint(v));
  return n < 0 ? 0 : n;
}

}  // namespace

int LockDiscCells(float radius, float gridSize) {
  bool bad = false;
  const int n = DiscCells(radius, gridSize, bad);
  if (bad) LogMessage("Bad lock radius %g", radius);
  return n;
}

// Must pick the same cells as ChangeDisc, because OwnLockPart uses it to tell what a placed lock
// added to a cell.
bool LockCellInDisc(int i, int j, const Vector3& p, float radius, float gridSize) {
  const int cx = LockCellOf(p.x, gridSize), cz = LockCellOf(p.z, gridSize);
  // A 1 m disc can miss every cell centre: from the corner of a 1.5625 m cell the centre is 1.1 m
  // away. Counting p's own cell keeps such a lock from being empty.
  if (i == cx && j == cz) return true;
  bool bad = false;
  const int n = DiscCells(radius, gridSize, bad);
  if (i < cx - n || i > cx + n || j < cz - n || j > cz + n) return false;
  const float cell = gridSize / kCells;
  const float dx = (i + 0.5f) * cell - p.x, dz = (j + 0.5f) * cell - p.z;
  return dx * dx + dz * dz < radius * radius;
}

// ---- LockField

LockField::~LockField() {
  // The cache's map holds plain pointers, so a dying field takes its own entry out.
  if (cache_) cache_->RemoveField(squareX_, squareZ_);
}

void LockField::Change(int x, int z, bool outer, bool lock) {
  uint8_t& b = locks_[z * kCells + x];
  const int shift = outer ? 0 : 4;
  int nibble = (b >> shift) & 0xF;
  // Without the stop at 15 an outer count of 16 would spill into the inner nibble. Adding an inner
  // lock to 0x21 gives 0x31.
  if (lock && nibble < 15) nibble++;
  if (!lock && nibble > 0) nibble--;
  b = static_cast<uint8_t>((b & ~(0xF << shift)) | (nibble << shift));
}

void LockField::RemoveHolder(const AILocker* locker) {
  const auto it = std::find(holders_.begin(), holders_.end(), locker);
  if (it != holders_.end()) holders_.erase(it);
}

// ---- LockCache

LockCache::~LockCache() {
  // Lockers may still hold fields when the cache goes; once detached, those fields no longer call
  // back into it.
  for (auto& entry : fields_) entry.second->Detach();
}

int LockCache::GetSquares() const { return landscape_ ? landscape_->GetLandRange() : 32; }

float LockCache::GetGridSize() const { return landscape_ ? landscape_->GetLandGrid() : 50.0f; }

const RoadNet* LockCache::GetRoadNet() const {
  if (roads_) return roads_;
  return landscape_ ? landscape_->GetRoadNet() : nullptr;
}

int LockCache::IsLocked(int x, int z, bool innerOnly) const {
  // Comes before the division, which rounds toward zero: cell -1 would land in square 0 with
  // remainder -1. Cell 70 is cell 6 of square 2.
  if (x < 0 || z < 0) return 0;
  const int sx = x / kCells, sz = z / kCells;
  if (!InsideSquare(sx, sz)) return 0;
  const auto it = fields_.find(Key(sx, sz));
  if (it == fields_.end()) return 0;
  return it->second->Get(x % kCells, z % kCells, innerOnly);
}

const LockField* LockCache::FieldOfCell(int x, int z) const {
  if (x < 0 || z < 0) return nullptr;
  const int sx = x / kCells, sz = z / kCells;
  if (!InsideSquare(sx, sz)) return nullptr;
  const auto it = fields_.find(Key(sx, sz));
  return it == fields_.end() ? nullptr : it->second;
}

Ref<LockField> LockCache::GetField(int squareX, int squareZ, bool create) {
  if (!InsideSquare(squareX, squareZ)) return Ref<LockField>();
  const auto it = fields_.find(Key(squareX, squareZ));
  if (it != fields_.end()) return Ref<LockField>(it->second);
  if (!create) return Ref<LockField>();
  auto* field = new LockField(this, squareX, squareZ);
  // The map does not own the field, the returned Ref does; when the last Ref goes, the field's
  // destructor calls RemoveField.
  fields_[Key(squareX, squareZ)] = field;
  fieldCount_++;
  return Ref<LockField>(field);
}

void LockCache::RemoveField(int squareX, int squareZ) {
  if (!InsideSquare(squareX, squareZ)) return;
  if (fields_.erase(Key(squareX, squareZ)) > 0) fieldCount_--;
}

// ---- AILocker

AILocker::~AILocker() { ReleaseFields(); }

void AILocker::ReleaseFields() {
  // The field must forget this locker while the Ref still keeps the field alive; a holder left
  // behind would become a dangling pointer.
  for (const Ref<LockField>& f : fields_) f->RemoveHolder(this);
  fields_.clear();
}

float AILocker::GetInnerRadius() const {
  if (soldier_) return 1.0f;
  const float r = 0.6f * size_;
  // Size 10 gives 6 m; size 5 gives 3 and is raised to 4 m. Below size 4 the inner disc is the
  // wider one.
  return r > 4.0f ? r : 4.0f;
}

LockField* AILocker::FieldOf(int squareX, int squareZ) const {
  for (const Ref<LockField>& f : fields_) {
    if (f->SquareX() == squareX && f->SquareZ() == squareZ) return f.GetRef();
  }
  return nullptr;
}

// Works from the stored position_, gridSize_ and squares_, so an unlock visits the cells its lock
// visited as long as these stay unchanged in between. Only locking reports a bad radius; unlocking
// uses the silent DiscCells.
void AILocker::ChangeDisc(LockCache* cache, float radius, bool outer, bool lock) {
  bool bad = false;
  const int n = lock ? LockDiscCells(radius, gridSize_) : DiscCells(radius, gridSize_, bad);
  const int cx = LockCellOf(position_.x, gridSize_), cz = LockCellOf(position_.z, gridSize_);
  const int cells = squares_ * kCells;
  const float cell = gridSize_ / kCells;
  for (int i = cx - n; i <= cx + n; i++) {
    for (int j = cz - n; j <= cz + n; j++) {
      const float dx = (i + 0.5f) * cell - position_.x, dz = (j + 0.5f) * cell - position_.z;
      if (!(dx * dx + dz * dz < radius * radius) && !(i == cx && j == cz)) continue;
      if (i < 0 || j < 0 || i >= cells || j >= cells) continue;
      LockField* field = FieldOf(i / kCells, j / kCells);
      // The first cell locked in a square fetches or makes its field and enters this locker as
      // holder once; later cells find it through FieldOf. Unlocking passes no cache and so creates
      // nothing.
      if (!field && lock && cache) {
        Ref<LockField> made = cache->GetField(i / kCells, j / kCells, true);
        if (made) {
          made->AddHolder(this);
          fields_.push_back(made);
          field = made.GetRef();
        }
      }
      if (!field) {
        if (!lock) LogMessage("%s", "Cannot unlock item that was not locked.");
        continue;
      }
      field->Change(i % kCells, j % kCells, outer, lock);
    }
  }
}

void AILocker::LockAt(LockCache& cache, const Vector3& p, float size, bool soldier, bool shortStopCandidate,
                      float tolerance) {
  const bool shortStop = shortStopCandidate && now - unlockTime_ < kShortStopTime;
  if (locked_) {
    const float cell = gridSize_ / kCells;
    if (shortStop == shortStop_ && (p - position_).SquareSizeXZ() < (kRelockShare * cell) * (kRelockShare * cell)) return;
    // A lock that moved counts as unlocked just now, so a candidate's calls in the next 20 s see a
    // short stop. When the kind changed, as when the 20 s ran out, the time stays: renewing it
    // would make the stop short again at the next call.
    if (shortStop == shortStop_) unlockTime_ = now;
    // Has to run before the members below are overwritten, since it takes back the cells and road
    // counts of the old position, size and kind.
    Unlock();
  }
  position_ = p;
  size_ = size;
  shortStop_ = shortStop;
  tolerance_ = tolerance;
  soldier_ = soldier;
  gridSize_ = cache.GetGridSize();
  squares_ = cache.GetSquares();
  cache_ = &cache;
  ChangeDisc(&cache, size_, true, true);
  outerRoads_.clear();
  innerRoads_.clear();
  if (const RoadNet* roads = cache.GetRoadNet()) roads->FindRoadsAt(p, tolerance_, gridSize_, outerRoads_);
  ChangeRoads(outerRoads_, false, true);
  ChangeDisc(&cache, GetInnerRadius(), false, true);
  if (!soldier_) {
    innerRoads_ = outerRoads_;
    ChangeRoads(innerRoads_, true, true);
  }
  locked_ = true;
}

void AILocker::ChangeRoads(const std::vector<const RoadLink*>& roads, bool inner, bool lock) const {
  for (const RoadLink* link : roads) link->ChangeLock(inner, shortStop_, lock);
}

// Position, size and kind stay stored for Relock. unlockTime_ is not touched, so lifting a lock
// for a while does not by itself begin a short stop.
void AILocker::Unlock(AILockState* state) {
  if (!locked_) return;
  ChangeDisc(nullptr, GetInnerRadius(), false, false);
  ChangeRoads(innerRoads_, true, false);
  ChangeDisc(nullptr, size_, true, false);
  ChangeRoads(outerRoads_, false, false);
  // Only after both discs are removed, because ChangeDisc finds the fields through fields_.
  ReleaseFields();
  if (state) {
    state->innerRoads = std::move(innerRoads_);
    state->outerRoads = std::move(outerRoads_);
  }
  innerRoads_.clear();
  outerRoads_.clear();
  locked_ = false;
}

void AILocker::Relock(const AILockState& state) {
  if (locked_ || !cache_) return;
  ChangeDisc(cache_, size_, true, true);
  // Copied from the state, not searched again, so the links that lost a count get it back.
  outerRoads_ = state.outerRoads;
  ChangeRoads(outerRoads_, false, true);
  ChangeDisc(cache_, GetInnerRadius(), false, true);
  innerRoads_ = state.innerRoads;
  ChangeRoads(innerRoads_, true, true);
  locked_ = true;
}

int AILocker::OwnLockPart(int x, int z, bool innerOnly) const {
  if (!locked_) return 0;
  int v = LockCellInDisc(x, z, position_, GetInnerRadius(), gridSize_) ? 16 : 0;
  if (!innerOnly && LockCellInDisc(x, z, position_, size_, gridSize_)) v += 1;
  return v;
}

bool AILocker::TakesPoint(const Vector3& point, bool innerOnly) const {
  return OwnLockPart(LockCellOf(point.x, gridSize_), LockCellOf(point.z, gridSize_), innerOnly) != 0;
}

bool IsLockCellLockedAgainst(const LockCache& cache, const AILocker* own, int x, int z, bool onFoot) {
  const int v = cache.IsLocked(x, z, onFoot);
  if (v == 0) return false;
  // A byte of 17 (one inner, one outer) made wholly by the unit's own lock does not block it; 18
  // holds a second outer lock and does. On foot both sides leave out the outer part, so 16 is
  // compared with 16.
  if (own && (v & 0xF0) < 32 && (v & 0x0F) < 2 && v == own->OwnLockPart(x, z, onFoot)) return false;
  return true;
}

bool IsPointLockedAgainst(const LockCache& cache, const AILocker* own, const Vector3& point, bool onFoot) {
  const float grid = cache.GetGridSize();
  return IsLockCellLockedAgainst(cache, own, LockCellOf(point.x, grid), LockCellOf(point.z, grid), onFoot);
}

bool IsLockCellAShortStopAgainst(const LockCache& cache, const AILocker* own, int x, int z, bool onFoot) {
  const LockField* field = cache.FieldOfCell(x, z);
  if (!field || field->Get(x % LockField::kCells, z % LockField::kCells, onFoot) == 0) return false;
  for (const AILocker* holder : field->Holders()) {
    // The counters do not tell whose locks they are, and a holder may stand elsewhere in the
    // square, so each one is asked for its part of this very cell.
    if (holder != own && holder->IsLocked() && holder->IsShortStop() && holder->OwnLockPart(x, z, onFoot) != 0) return true;
  }
  return false;
}

bool IsPointAShortStopAgainst(const LockCache& cache, const AILocker* own, const Vector3& point, bool onFoot) {
  const float grid = cache.GetGridSize();
  return IsLockCellAShortStopAgainst(cache, own, LockCellOf(point.x, grid), LockCellOf(point.z, grid), onFoot);
}
