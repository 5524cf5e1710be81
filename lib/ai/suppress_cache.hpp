#pragma once

// SuppressCache: the AI's suppression cache, where fire that keeps an area suppressed is kept
// for the path planning to avoid. Least form: the items it holds (where and how strongly an
// area is suppressed, and until when) with their count; the AI path planning grows it with
// its queries.
//
// Main thread only. The landscape owns one cache (through ISuppressCache) and makes it again
// when the world changes.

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

class SuppressCache : public ISuppressCache {
public:
  // The newest lines kept; an older one makes room for a new one.
  static constexpr int kMaxFireLines = 1024;
  // Registers a covered line at the current time.
  void AddFireLine(Object* shooter, float strength, float length, const Vector3& from, const Vector3& to) {
    if (fireLines_.Size() >= kMaxFireLines) fireLines_.Delete(0);
    fireLines_.Add(FireLine{SoftLink<Object>(shooter), strength, length, from, to, now});
  }
  int FireLineCount() const { return fireLines_.Size(); }
  const FireLine& FireLineAt(int index) const { return fireLines_[index]; }
  // Registers a piece of a bullet's path from `from` to `to` at the current time: its shooter, its
  // weight (the ammunition's hit) and the suppressing length the bullet had left before it. The
  // newest kMaxFireLines pieces are kept.
  void AddShot(Object* shooter, float weight, float lengthLeft, const Vector3& from, const Vector3& to) {
    if (shots_.Size() >= kMaxFireLines) shots_.Delete(0);
    shots_.Add(FireLine{SoftLink<Object>(shooter), weight, lengthLeft, from, to, now});
  }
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
  AutoArray<SuppressItem> items_;
  AutoArray<FireLine> fireLines_;
  AutoArray<FireLine> shots_;
};
