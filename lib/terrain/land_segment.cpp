/*
 * Keeps land segments findable by rectangle and works out how large segments are, how many to
 * cache and which level suits a distance. Add holds one counted reference per rectangle, and Find
 * returns the address of that stored reference, so the pointer lasts only until the hash next
 * changes. Buckets are allocated on the first Add, which is why lookups test for an empty array.
 * SegmentLevelValue turns a distance into a number that SegmentLevelPair rounds into two levels.
 */
#include "terrain/land_segment.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

LandSegmentBase::LandSegmentBase(const LandCellRect& rect, float landGrid)
    : rect_(rect),
      centre_(static_cast<float>(rect.xMin + rect.xMax) * landGrid * 0.5f, 0.0f,
              static_cast<float>(rect.zMin + rect.zMax) * landGrid * 0.5f) {}

// ---- SegmentHash

int SegmentHash::BucketOf(const LandCellRect& rect, int bucketCount) {
  // Only the low corner goes into the key, so Remove, which compares just that corner, searches
  // the right bucket. Unsigned arithmetic keeps negative coordinates from giving a negative index.
  const uint32_t key = static_cast<uint32_t>(rect.zMin) * 33u + static_cast<uint32_t>(rect.xMin);
  return static_cast<int>(key % static_cast<uint32_t>(bucketCount));
}

Ref<LandSegmentBase>* SegmentHash::Find(const LandCellRect& rect) {
  static Ref<LandSegmentBase> none;
  // The null reference is shared by all calls, so anything assigned through an earlier result is
  // dropped here.
  none = Ref<LandSegmentBase>();
  if (buckets_.Size() == 0 || bucketCount_ <= 0) return &none;
  AutoArray<Ref<LandSegmentBase>>& bucket = buckets_[BucketOf(rect)];
  for (Ref<LandSegmentBase>& item : bucket) {
    if (item->SameRect(rect)) return &item;
  }
  return &none;
}

void SegmentHash::Rehash(int bucketCount) {
  AutoArray<AutoArray<Ref<LandSegmentBase>>> old = std::move(buckets_);
  buckets_ = AutoArray<AutoArray<Ref<LandSegmentBase>>>();
  buckets_.Resize(bucketCount);
  // The new count must be set before the loop, because BucketOf reads it.
  bucketCount_ = bucketCount;
  for (AutoArray<Ref<LandSegmentBase>>& bucket : old) {
    for (Ref<LandSegmentBase>& item : bucket) buckets_[BucketOf(item->Rect())].Add(item);
  }
}

int SegmentHash::Add(LandSegmentBase* segment) {
  if (!segment) return -1;
  const LandCellRect& rect = segment->Rect();
  if (buckets_.Size() > 0) {
    const int b = BucketOf(rect);
    for (Ref<LandSegmentBase>& item : buckets_[b]) {
      if (item->SameRect(rect)) {
        item = segment;
        return b;
      }
    }
  }
  // With 15 buckets the 61st item triggers growth: i is 16, and 2 x 16 - 1 gives 31.
  if (4 * bucketCount_ < items_ + 1) {
    int i = bucketCount_ + 1;
    while (8 * i - 4 < items_ + 1) i *= 2;
    Rehash(2 * i - 1);
  }
  if (buckets_.Size() == 0) {
    if (bucketCount_ <= 0) return -1;
    buckets_.Resize(bucketCount_);
  }
  // Computed afresh, as a rehash changes the bucket.
  const int b = BucketOf(rect);
  buckets_[b].Add(Ref<LandSegmentBase>(segment));
  items_++;
  return b;
}

bool SegmentHash::Remove(const LandCellRect& rect) {
  if (buckets_.Size() == 0 || bucketCount_ <= 0) return false;
  AutoArray<Ref<LandSegmentBase>>& bucket = buckets_[BucketOf(rect)];
  for (int i = 0; i < bucket.Size(); i++) {
    const LandCellRect& r = bucket[i]->Rect();
    if (r.xMin != rect.xMin || r.zMin != rect.zMin) continue;
    bucket.Delete(i);
    // Reset frees the array that bucket refers to, so it must not be used afterwards.
    if (--items_ == 0) Reset(kInitialBuckets);
    return true;
  }
  return false;
}

void SegmentHash::Reset(int bucketCount) {
  buckets_.Clear();
  items_ = 0;
  bucketCount_ = bucketCount;
}

// ---- Layout and levels

int SegmentCacheLimit(float drawDistance, float segmentWidth) {
  // Made-up configuration (a tiny grid, an infinite or NaN distance) must not overflow the
  // count: more than 1,000 segments out from the camera is never drawn anyway.
  float rings = drawDistance / segmentWidth + 0.5f;
  // NaN fails the comparison and becomes 0, which gives the minimum of 150 segments.
  rings = rings >= 0.0f ? std::min(rings, 1000.0f) : 0.0f;
  const int k = static_cast<int>(std::nearbyint(rings));
  const int side = 2 * k + 1;
  return 3 * std::max(side * side, 50);
}

float SegmentLevelValue(float distance, int segmentLevels, float lodBias) {
  // Each doubling of the distance adds one level: 2048 m with three levels, no bias and the
  // default offset gives 2.
  return std::log2(distance) + static_cast<float>(segmentLevels - 1) + lodBias + SegmentLevelOffset;
}

void SegmentLevelPair(float levelValue, int segmentLevels, int& drawn, int& coarser) {
  const int n = static_cast<int>(std::nearbyint(levelValue - 0.5f));
  const int top = std::max(segmentLevels - 1, 0);
  // At the top level both results are equal: a value of 2 with three levels gives 2 and 2.
  drawn = std::clamp(n, 0, top);
  coarser = std::clamp(n + 1, 0, top);
}

SegmentLayout ChooseSegmentSize(int terrainPerLand, float invLandGrid, float viewDistance, int tileSize,
                                int tileOffset) {
  const int a = std::max(terrainPerLand, 1);
  // A level-0 segment never holds more than 8,192 grid squares, nor more than 12 a side.
  int m = static_cast<int>(std::nearbyint(std::sqrt(8192.0f / static_cast<float>(a * a)) - 0.5f));
  m = std::clamp(m, 1, 12);
  const float wanted = viewDistance > 1200.0f ? viewDistance * 0.41666666f : 500.0f;
  // The grid and view distance come from configuration: a made-up value (a tiny grid, an
  // infinite distance, NaN) must not overflow the count, which is cut to m below anyway.
  float cells = invLandGrid * wanted;
  cells = cells >= 0.0f ? std::min(cells, 1e6f) : 0.0f;
  int c = static_cast<int>(std::nearbyint(cells));
  // Rounds to the nearest multiple of 4 before the cut: 10 becomes 12, but 11 if m is 11.
  c = std::min((c + 2) & ~3, m);
  const int t = std::max(tileSize, 1);
  int e = c;
  if (t < c) {
    e = std::max(t * (c / t), t);
    if (e + t <= m && std::abs(e + t - c) < std::abs(e - c)) e += t;
  } else if (c < t && t > 1) {
    int best = -1;
    // Tries the whole tile, its half and its third: a tile of 16 with m = 12 gives 8.
    for (int i = 1; i <= 3 && i < t; i++) {
      const int d = t / i;
      if (t % i != 0 || d > m) continue;
      if (best < 0 || std::abs(d - c) < std::abs(best - c)) best = d;
    }
    if (best > 0) e = best;
  }
  e = std::max(e, 1);
  SegmentLayout layout;
  layout.segmentSize = e;
  // The second remainder brings negative offsets into [0, e): -3 with size 8 gives 5.
  layout.segmentOffset = ((tileOffset % e) + e) % e;
  layout.segmentLevels = e % 4 == 0 ? 3 : e % 2 == 0 ? 2 : 1;
  layout.waterSegmentSize = viewDistance > 3000.0f ? 8 : 4;
  layout.mergedMaterials = t % e == 0;
  return layout;
}
