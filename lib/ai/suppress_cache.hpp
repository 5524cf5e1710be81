#pragma once

// SuppressCache: the AI's suppression cache, where fire that keeps an area suppressed is kept
// for the path planning to avoid. Least form: the items it holds (where and how strongly an
// area is suppressed, and until when) with their count; the AI path planning grows it with
// its queries.
//
// Main thread only. The landscape owns one cache (through ISuppressCache) and makes it again
// when the world changes.

#include "core/containers/auto_array.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "terrain/landscape_ai_caches.hpp"

struct SuppressItem {
  Vector3 position;
  float radius = 0.0f;
  float strength = 0.0f;
  Time until;
};

class SuppressCache : public ISuppressCache {
public:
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
};
