#pragma once

// The land cache's water part: the water segments built so far, found by rectangle and aged by
// a recently-used list, and the shared grid mesh of each water level of detail. The land cache
// holds one as its member `water`; the landscape's sea drawing fetches segments through it.
//
// Main thread only (drawing jobs hold counted references to segments and meshes).

#include "core/containers/list_links.hpp"
#include "core/containers/ref_count.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/land_segments.hpp"

class Landscape;
class Shape;
class WaterSegment;

// Set to rebuild every water segment when it is next fetched (editing the terrain).
extern bool GWaterRebuild;

struct LandCacheWater {
  // Least recently used first; the hash holds the references.
  TListBidir<LandSegmentBase> recentlyUsed;
  SegmentHash hash;
  int waterCapacity = 64;
  // Water cells of 50 m per segment side.
  int waterSegmentSize = kWaterSegmentSize;
  // The shared grid mesh of each water level of detail (null until prepared).
  Ref<Shape> grids[4];

  LandCacheWater();
  ~LandCacheWater();
  LandCacheWater(const LandCacheWater&) = delete;
  LandCacheWater& operator=(const LandCacheWater&) = delete;

  // The segment of the rectangle (water cells): the cached one, moved to the recent end,
  // unless the rebuild switch is on; else built, dropping the least recently used segment
  // first when the cache holds waterCapacity segments or more.
  Ref<WaterSegment> GetWaterSegment(Landscape& landscape, const LandCellRect& rect);
  // Drops the least recently used segment; false when there is none.
  bool DropOldest();
  // Empties the list and the hash and drops the four meshes.
  void Clear();
  int Count() const { return hash.ItemCount(); }
};
