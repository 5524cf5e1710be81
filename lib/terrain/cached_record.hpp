#pragma once

// The fields a record of the landscape's list caches (terrain/list_cache.hpp) carries for the
// cache: the age-list links first, then the registered size and the generation at which the
// record entered the newest list. A record outside the cache has size 0 and the smallest
// generation.

#include <climits>
#include <cstdint>

struct CachedRecord {
  static constexpr int32_t kNotCached = INT32_MIN;
  CachedRecord* cacheNext = nullptr;
  CachedRecord* cachePrev = nullptr;
  int32_t cacheSize = 0;
  int32_t cacheGeneration = kNotCached;
  bool IsInCache() const { return cacheGeneration != kNotCached; }
};
