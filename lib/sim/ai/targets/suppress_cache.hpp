#pragma once

// SuppressCache: the AI's suppression cache, where fire that keeps an area suppressed is kept
// for the path planning to avoid and for soldiers to feel. Each landscape square low bullets
// crossed has a field: 32 source slots (who fired, from where, which way, when, how strongly)
// and, for each of its 32 x 32 operative cells, the mask of the slots whose bullets passed low
// over it. A unit reads the field back weighted by how much it fears each shooter.
//
// Main thread only. The landscape owns one cache (through ISuppressCache) and makes it again
// when the world changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "entity/object.hpp"
#include "terrain/landscape_ai_caches.hpp"

struct SuppressItem {
  Vector3 position;
  float radius = 0.0f;
  float strength = 0.0f;
  Time until;
};

// A line a weapon covers: who covers it, how strongly (a share of the ammunition's hit), its
// length and ends, and when it was registered.
struct FireLine {
  SoftLink<Object> shooter;
  float strength = 0.0f;
  float length = 0.0f;
  Vector3 from;
  Vector3 to;
  Time time;
};

class AIBrain;
class Landscape;

// One source of a source list: a shooter's fire in one direction from one place.
struct SuppressSource {
  int32_t state = 0;  // 2 in use, 0 free
  int32_t sourceId = 0;
  Vector3 shooterPos{0.0f, 0.0f, 0.0f};
  Vector3 direction{0.0f, 0.0f, 0.0f};
  Time time;
  float factor = 0.0f;
  float strength = 0.0f;
};

// What a querying unit makes of each shooter's fire: (object id, factor) pairs.
class SuppressFactors {
public:
  void Clear() { pairs_.Clear(); }
  void Add(int32_t id, float factor) { pairs_.Add(Pair{id, factor}); }
  // The factor of the id (0 when not listed).
  float Find(int32_t id) const;
  int Size() const { return pairs_.Size(); }
  // The brain's own vehicle counts almost nothing; every known combat unit of its group's target
  // list counts 1000 when an enemy, else almost nothing, less the more fire it lays down itself.
  void Build(const AIBrain& brain);

private:
  struct Pair {
    int32_t id;
    float factor;
  };
  AutoArray<Pair> pairs_;
};

// How much a source of that age counts: fully for 5 s, then falling to 0.01 at 60 s.
float SuppressAgeFactor(float seconds);

// Exactly 32 source slots.
class SupressIdList {
public:
  static constexpr int kSlots = 32;
  virtual ~SupressIdList() = default;
  // The slot the shot is merged into or takes (-1: no shooter, or weaker than every kept one).
  int AddSource(const Object* shooter, const Vector3& shooterPos, const Vector3& direction, float factor, float range);
  int AddSource(int32_t shooterId, const Vector3& shooterPos, const Vector3& direction, float factor, float range);
  float SourceValue(int slot, const SuppressFactors& factors) const;
  float TotalValue(const SuppressFactors& factors) const;
  const SuppressSource& Source(int slot) const { return slots_[slot]; }
  // The square size the merge's 3-cell distance is measured in.
  float landGrid = 50.0f;

protected:
  // A slot about to be reused.
  virtual void OnReuse(int slot) {}
  SuppressSource slots_[kSlots];
};

// The field of one landscape square.
class SuppressFieldFull : public SupressIdList {
public:
  static constexpr int kCells = 32;
  SuppressFieldFull(int x, int z) : x(x), z(z) {}
  // The strongest source passing over the cell, for the querier's factors.
  float GetCellValue(int cellX, int cellZ, const SuppressFactors& factors) const;
  // Every slot of the object's is freed.
  void RemoveSource(const Object* object);
  uint32_t CellMask(int cellX, int cellZ) const { return cells[cellX + kCells * cellZ]; }

  int x, z;
  Time lastUse;
  uint32_t cells[kCells * kCells] = {};

protected:
  void OnReuse(int slot) override;
};

class SuppressCache : public ISuppressCache {
public:
  // The height of the ground at a point.
  using SurfaceFunction = std::function<float(float x, float z)>;
  // Without a landscape: no squares (shots leave no fields).
  SuppressCache() = default;
  // Over a landscape's grid (`range` squares of `grid` metres a side) and its surface.
  SuppressCache(float grid, int range, SurfaceFunction surface);
  explicit SuppressCache(const Landscape& landscape);
  ~SuppressCache() override;

  // The square's field: null outside the grid; flag 0x20 only looks it up (its use time kept);
  // a missing one is made unless flag 8 is given.
  static constexpr int kLookOnly = 0x20;
  static constexpr int kNoCreate = 8;
  SuppressFieldFull* GetField(int x, int z, int flags);
  void Invalidate(int x, int z);
  int GetFieldCount() const { return static_cast<int>(fields_.size()); }
  // The amount of fire the brain fears within the radius of the position, nearer cells counting
  // more.
  float GetSuppression(const Vector3& position, float radius, const AIBrain& brain) const;
  float GetSuppression(const Vector3& position, float radius, const SuppressFactors& factors) const;

  // The newest lines kept; an older one makes room for a new one.
  static constexpr int kMaxFireLines = 1024;
  // Registers a covered line at the current time.
  void AddFireLine(Object* shooter, float strength, float length, const Vector3& from, const Vector3& to) {
    fireLines_.Add(FireLine{SoftLink<Object>(shooter), strength, length, from, to, now});
  }
  int FireLineCount() const { return fireLines_.Size(); }
  const FireLine& FireLineAt(int index) const { return fireLines_[index]; }
  // Registers a piece of a bullet's path from `from` to `to` at the current time: its shooter, its
  // weight (the ammunition's hit) and the suppressing length the bullet had left before it. The
  // newest kMaxFireLines pieces are kept.
  // The piece also marks the fields of the squares it crosses (see AddShotToFields).
  void AddShot(Object* shooter, float weight, float lengthLeft, const Vector3& from, const Vector3& to) {
    shots_.Add(FireLine{SoftLink<Object>(shooter), weight, lengthLeft, from, to, now});
    AddShotToFields(shooter, weight, lengthLeft, from, to);
  }
  // Records the piece in each square it crosses: its source in the square's field, and that
  // source's bit in every cell the bullet leaves within 2 m of the ground.
  void AddShotToFields(const Object* shooter, float factor, float range, const Vector3& from, const Vector3& to);
  void AddShotToFields(int32_t shooterId, const Vector3& shooterPos, float factor, float range, const Vector3& from,
                       const Vector3& to);
  int ShotCount() const { return shots_.Size(); }
  const FireLine& ShotAt(int index) const { return shots_[index]; }

  // Adds an item; its index.
  int AddItem(const SuppressItem& item) { return items_.Add(item); }
  // Removes the item at the index (nothing for an index outside the cache).
  void RemoveItem(int index) {
    if (index >= 0 && index < items_.Size()) items_.Delete(index);
  }
  // The number of items held (0 when created).
  int ItemCount() const { return items_.Size(); }
  const SuppressItem& Item(int index) const { return items_[index]; }

private:
  // The newest kMaxFireLines lines, oldest first: once full, a new line takes the oldest's place
  // (no record moves).
  class FireLineRing {
  public:
    void Add(const FireLine& line) {
      if (lines_.Size() < kMaxFireLines) {
        lines_.Add(line);
        return;
      }
      lines_[oldest_] = line;
      oldest_ = (oldest_ + 1) % kMaxFireLines;
    }
    int Size() const { return lines_.Size(); }
    const FireLine& operator[](int index) const { return lines_[(oldest_ + index) % lines_.Size()]; }

  private:
    AutoArray<FireLine> lines_;
    int oldest_ = 0;
  };

  float Grid() const;
  int Range() const;
  const Landscape* landscape_ = nullptr;
  float grid_ = 0.0f;
  int range_ = 0;
  SurfaceFunction surface_;
  std::unordered_map<int64_t, std::unique_ptr<SuppressFieldFull>> fields_;
  AutoArray<SuppressItem> items_;
  FireLineRing fireLines_;
  FireLineRing shots_;
};
