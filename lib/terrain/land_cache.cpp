/*
 * Hands out land segments by cell rectangle, building a segment or a missing level through the
 * landscape when asked and evicting the oldest to keep to a capacity set from the drawing
 * distance. A land segment joins the list and the hash together and leaves both through Drop,
 * which keeps their two references in step. Prefetch fills the cache outward from the camera by
 * way of GetSegmentPair. Rectangles are derived from the segment size, so SetLayout comes before
 * requests in a new layout and discards what the old one cached. SegmentWalk stands apart and only
 * lists segment origins.
 */
#include "terrain/land_cache.hpp"

#include <algorithm>
#include <cmath>

#include "app/diagnostics/progress.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "model/materials/tex_material.hpp"
#include "terrain/landscape.hpp"
#include "terrain/water_segment.hpp"

namespace {

// The rounding of the terrain code: to the nearest integer, halves to even.
int CacheRoundEven(float v) { return static_cast<int>(std::nearbyint(v)); }

// A non-negative remainder, also of negative values.
int CachePositiveMod(int a, int b) {
  // The remainder takes the sign of a: -3 % 8 is -3, corrected to 5. Subtracting 5 puts square -3
  // in the segment starting at -8; the bare remainder would give 0.
  const int m = a % b;
  return m < 0 ? m + b : m;
}

}  // namespace

LandCache::LandCache(const Landscape& landscape) : landscape_(landscape) {
  landHash_.Reset(SegmentHash::kInitialBuckets);
  water.hash.Reset(SegmentHash::kInitialBuckets);
  water.waterCapacity = 150;
  // Registered after both hashes are set up, since FreeOneItem reads their counts.
  RegisterFreeOnDemandMemory(this);
}

LandCache::~LandCache() {
  mergedMaterialGrid_.Clear();
  ClearList(landList_, landHash_);
  water.Clear();
}

void LandCache::LinkLast(TListBidir<LandSegmentBase>& list, LandSegmentBase* segment) {
  // The list's reference is counted by hand. Drop's Release is its counterpart, so a land segment
  // must not be unlinked any other way.
  segment->AddRef();
  list.Insert(segment);
}

void LandCache::Drop(TListBidir<LandSegmentBase>& list, SegmentHash& hash, LandSegmentBase* segment) {
  // The hash's reference keeps the segment while the list lets go of it.
  list.Delete(segment);
  // Holds the segment until the function returns: after the Release the hash may own the last
  // other reference, and Remove is still given the segment's own rectangle.
  const Ref<LandSegmentBase> keep(segment);
  segment->Release();
  hash.Remove(segment->Rect());
}

void LandCache::ClearList(TListBidir<LandSegmentBase>& list, SegmentHash& hash) {
  while (LandSegmentBase* s = list.First()) Drop(list, hash, s);
  hash.Clear();
}

void LandCache::Clear() {
  ClearList(landList_, landHash_);
  water.Clear();
}

void LandCache::SetLayout(int size, int offset, int levels, int waterSize, bool merged) {
  size = std::max(size, 1);
  levels = std::clamp(levels, 1, LandSegment::kLevels);
  waterSize = std::max(waterSize, 1);
  // The level count and the merged flag matter too: segments are found by rectangle alone, so one
  // built under the old settings would otherwise be returned as current.
  const bool changed = size != segmentSize_ || offset != segmentOffset_ || levels != segmentLevels_ ||
                       merged != mergedMaterials_;
  const bool waterChanged = waterSize != water.waterSegmentSize;
  segmentSize_ = size;
  segmentOffset_ = offset;
  segmentLevels_ = levels;
  water.waterSegmentSize = waterSize;
  mergedMaterials_ = merged;
  invSegmentSize_ = 1.0f / static_cast<float>(size);
  if (changed) {
    Clear();
  } else if (waterChanged) {
    water.Clear();
  }
}

// ---- Levels

float LandCache::LevelValue(float distance) const {
  return SegmentLevelValue(distance, segmentLevels_, landscape_.GetTerrainLodBias());
}

void LandCache::LevelPair(float distance, int& drawn, int& coarser) const {
  SegmentLevelPair(LevelValue(distance), segmentLevels_, drawn, coarser);
}

int LandCache::LevelDrawn(float distance) const {
  int drawn = 0, coarser = 0;
  LevelPair(distance, drawn, coarser);
  return drawn;
}

// Only the limits change here. Nothing is evicted until a later miss, which drops one segment.
// Without a positive land grid the land limit starts from 150.
void LandCache::SetCapacities(float drawDistance, int landAtLeast, int waterAtLeast) {
  const float landWidth = static_cast<float>(segmentSize_) * landscape_.GetLandGrid();
  const float waterWidth = static_cast<float>(water.waterSegmentSize) * 50.0f;
  landCapacity_ = std::max(landWidth > 0.0f ? SegmentCacheLimit(drawDistance, landWidth) : 150, landAtLeast);
  water.waterCapacity = std::max(SegmentCacheLimit(drawDistance, waterWidth), waterAtLeast);
}

// ---- Land segments
bool LandCache::FlushSegmentAt(int x, int z) {
  // Rounds down to the segment's origin; the offset shifts rows only. With size 8 and offset 4, z
  // = 3 gives a remainder of 7 and an origin of -4, so the segment covers rows -4 to 3.
  x -= CachePositiveMod(x, segmentSize_);
  z -= CachePositiveMod(z - segmentOffset_, segmentSize_);
  LandSegment* segment = FindLandSegment(LandCellRect{x, z, x + segmentSize_, z + segmentSize_});
  if (!segment) return false;
  Drop(landList_, landHash_, segment);
  return true;
}

LandSegment* LandCache::FindLandSegment(const LandCellRect& rect) {
  return static_cast<LandSegment*>(landHash_.Find(rect)->GetRef());
}

LandSegment* LandCache::OldestLandSegment() const { return static_cast<LandSegment*>(landList_.First()); }

Ref<LandSegment> LandCache::GetSegment(const LandCellRect& rect, int level) {
  level = std::clamp(level, 0, LandSegment::kLevels - 1);
  Ref<LandSegment> found(FindLandSegment(rect));
  if (found.NotNull()) {
    // Moved to the most recent end; the list keeps its one reference.
    landList_.Insert(found.GetRef());
    if (found->Level(level).IsBuilt()) return found;
  } else if (landHash_.ItemCount() >= landCapacity_) {
    if (LandSegmentBase* oldest = landList_.First()) Drop(landList_, landHash_, oldest);
  }
  // A found segment is passed in to gain the missing level and is already linked, so only a new
  // one is added below. When a miss builds nothing, null is returned and nothing is cached.
  Ref<LandSegment> segment = landscape_.BuildSegment(rect, found.GetRef(), level);
  if (found.IsNull() && segment.NotNull()) {
    LinkLast(landList_, segment.GetRef());
    landHash_.Add(segment.GetRef());
  }
  return segment;
}

void LandCache::EnsureSegmentRoads(LandSegment& segment, int level, float distance, float objectViewDistance) {
  level = std::clamp(level, 0, LandSegment::kLevels - 1);
  if (segment.Level(level).roadsBuilt || distance >= objectViewDistance) return;
  landscape_.BuildSegmentRoads(segment, level);
}

void LandCache::GetSegmentPair(int x, int z, const Vector3& camera, float objectViewDistance) {
  const LandCellRect rect{x, z, x + segmentSize_, z + segmentSize_};
  const float d = landscape_.DistanceToCellRect(camera, 1.0f, rect);
  int a = 0, b = 0;
  LevelPair(d, a, b);
  Ref<LandSegment> first = GetSegment(rect, a);
  Ref<LandSegment> second = GetSegment(rect, b);
  if (first.NotNull()) EnsureSegmentRoads(*first, a, d, objectViewDistance);
  // With equal levels both references name the same level, whose roads the line above has handled.
  if (b != a && second.NotNull()) EnsureSegmentRoads(*second, b, d, objectViewDistance);
}

int LandCache::Prefetch(const Vector3& camera, float drawDistance, float objectViewDistance) {
  SetCapacities(drawDistance);
  const float invLandGrid = landscape_.GetLandGrid() > 0.0f ? 1.0f / landscape_.GetLandGrid() : 0.0f;
  // Adding a half before rounding covers a partly reached segment: 1000 m over 10 m squares, 8 a
  // side, is 12.5 segments, and 13.0 gives 13 rings.
  int r = CacheRoundEven(drawDistance * invLandGrid / static_cast<float>(segmentSize_) + 0.5f);
  if (r < 2) r = 2;
  int x = CacheRoundEven(camera.x * invLandGrid - 0.5f);
  int z = CacheRoundEven(camera.z * invLandGrid - 0.5f);
  x -= CachePositiveMod(x, segmentSize_);
  z -= CachePositiveMod(z - segmentOffset_, segmentSize_);
  int prepared = 0;
  for (int u = 0; u <= r; u++) {
    for (int i = -u; i <= u; i++) {
      for (int j = -u; j <= u; j++) {
        // Skips the inside of the square, which smaller u have visited, leaving its border: 1
        // cell, then 8, then 16.
        if (i != -u && i != u && j != -u && j != u) continue;
        // Going on past the capacity would evict the nearer segments prepared first.
        if (prepared >= landCapacity_) return prepared;
        MemoryBudgetCheck();
        GlobalAlive();
        ProgressRefresh();
        GetSegmentPair(x + i * segmentSize_, z + j * segmentSize_, camera, objectViewDistance);
        prepared++;
      }
    }
  }
  return prepared;
}

// ---- Water segments

Ref<WaterSegment> LandCache::GetWaterSegment(Landscape& landscape, const LandCellRect& rect) {
  return water.GetWaterSegment(landscape, rect);
}

// ---- Memory on demand

RStringCT LandCache::GetDebugName() const {
  return FormatRString("Terrain %g", static_cast<double>(landscape_.GetTerrainVertexSpacing()));
}

size_t LandCache::MemoryControlled() const {
  const size_t perLand = static_cast<size_t>(segmentSize_) * static_cast<size_t>(segmentSize_) * 36u + 2392u;
  return perLand * static_cast<size_t>(landHash_.ItemCount()) + 1344u * static_cast<size_t>(water.Count());
}

// Returns the same per-segment estimate that MemoryControlled sums, so the two must change
// together: with 8 squares a side, 64 * 36 + 2392 = 4696 bytes. A segment that a drawing task
// still references stays in memory until the task lets go.
size_t LandCache::FreeOneItem() {
  const int land = landHash_.ItemCount(), waterCount = water.Count();
  // Land only while the water holds fewer; with both as long the water goes first.
  if (waterCount < land) {
    LandSegmentBase* oldest = landList_.First();
    if (!oldest) return 0;
    Drop(landList_, landHash_, oldest);
    return static_cast<size_t>(segmentSize_) * static_cast<size_t>(segmentSize_) * 36u + 2392u;
  }
  if (!water.DropOldest()) return 0;
  return 1344u;
}

// ---- The segment walk

void SegmentWalk(const LandCellRect& rect, int segmentSize, float directionX, float directionZ,
                 AutoArray<SegmentOrigin>& out) {
  out.Clear();
  if (segmentSize <= 0 || rect.xMax <= rect.xMin || rect.zMax <= rect.zMin) return;
  const int sx = directionX < 0.0f ? -segmentSize : segmentSize;
  const int sz = directionZ < 0.0f ? -segmentSize : segmentSize;
  // A negative step starts at the high edge's last segment and runs down to the low edge.
  const int x0 = sx < 0 ? rect.xMax + sx : rect.xMin;
  // For rows 0 to 32 and size 8 a negative direction visits 24, 16, 8, 0. Both directions give the
  // same origins only when the rectangle's sides are multiples of the segment size.
  const int z0 = sz < 0 ? rect.zMax + sz : rect.zMin;
  auto insideX = [&](int x) { return sx < 0 ? x >= rect.xMin : x < rect.xMax; };
  auto insideZ = [&](int z) { return sz < 0 ? z >= rect.zMin : z < rect.zMax; };
  if (std::fabs(directionZ) > std::fabs(directionX)) {
    for (int z = z0; insideZ(z); z += sz) {
      for (int x = x0; insideX(x); x += sx) out.Add(SegmentOrigin{x, z});
    }
  } else {
    for (int x = x0; insideX(x); x += sx) {
      for (int z = z0; insideZ(z); z += sz) out.Add(SegmentOrigin{x, z});
    }
  }
}
