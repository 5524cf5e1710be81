/*
 * Serves water segments by rectangle, building through the landscape on a miss and dropping the
 * least recently used one at capacity. The hash owns the segments while the list only orders them,
 * so a segment is unlinked from the list before the hash lets it go.
 */
#include "terrain/land_cache_water.hpp"

#include "model/shape.hpp"
#include "terrain/landscape.hpp"
#include "terrain/water_segment.hpp"

bool GWaterRebuild = false;

LandCacheWater::LandCacheWater() = default;

LandCacheWater::~LandCacheWater() { Clear(); }

Ref<WaterSegment> LandCacheWater::GetWaterSegment(Landscape& landscape, const LandCellRect& rect) {
  Ref<LandSegmentBase>* found = hash.Find(rect);
  if (found->NotNull()) {
    LandSegmentBase* segment = found->GetRef();
    recentlyUsed.Insert(segment);
    if (!GWaterRebuild) return Ref<WaterSegment>(static_cast<WaterSegment*>(segment));
  } else if (hash.ItemCount() >= waterCapacity) {
    DropOldest();
  }
  Ref<WaterSegment> built;
  // If a forced rebuild yields nothing, null is returned and the old segment stays cached.
  landscape.BuildWaterSegment(built, rect);
  if (built.IsNull()) return built;
  // A rebuilt segment replaces the old one under the same rectangle; the old one leaves the list
  // when its last holder lets it go.
  if (Ref<LandSegmentBase>* old = hash.Find(rect); old->NotNull()) recentlyUsed.Delete(old->GetRef());
  hash.Add(built.GetRef());
  recentlyUsed.Insert(built.GetRef());
  return built;
}

bool LandCacheWater::DropOldest() {
  LandSegmentBase* oldest = recentlyUsed.First();
  if (!oldest) return false;
  // Copied because the segment holding the rectangle may be destroyed when the hash drops its
  // reference.
  const LandCellRect dropped = oldest->Rect();
  recentlyUsed.Delete(oldest);
  hash.Remove(dropped);
  return true;
}

void LandCacheWater::Clear() {
  recentlyUsed.Clear();
  hash.Clear();
  for (Ref<Shape>& grid : grids) grid = Ref<Shape>();
}
