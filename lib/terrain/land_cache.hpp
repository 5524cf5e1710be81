#pragma once

// LandCache: the landscape's cache of land and water segments. Each segment is kept in a
// recently-used list (the oldest follows the head) and in a hash by rectangle, each holding one
// counted reference; callers receive further references. Its capacity is raised by every frame
// to the number of segments in view, so that a frame never evicts a segment it still draws;
// beyond the capacity the oldest segment goes. Segment levels are built lazily, and whole
// segments are given back one at a time, oldest first, when the allocator runs short.
//
// Main thread; the drawing tasks only hold references to the segments they draw.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/list_links.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "model/shape.hpp"
#include "terrain/land_cache_water.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/terrain_materials.hpp"

class Landscape;
class TexMaterial;
class WaterSegment;
class Vector3;

// The segment walk over a rectangle of land squares: the origins of its segments (steps of the
// segment size) for a view direction, nearest the camera first. A negative direction component
// walks from the high edge down; the outer loop runs along z when |dir z| > |dir x|.
struct SegmentOrigin {
  int x, z;
};
void SegmentWalk(const LandCellRect& rect, int segmentSize, float directionX, float directionZ,
                 AutoArray<SegmentOrigin>& out);

class LandCache : public MemoryFreeOnDemandHelper {
public:
  // Both lists empty, both hashes with 15 buckets, registered with the allocator; the layout
  // is 8 squares a side (the three levels that size takes) until the landscape chooses one.
  explicit LandCache(const Landscape& landscape);
  // Every segment is released and the cache leaves the allocator's list.
  ~LandCache() override;
  LandCache(const LandCache&) = delete;
  LandCache& operator=(const LandCache&) = delete;

  // ---- Land segments
  // The segment of the rectangle with the level built: found (and made the most recent, its
  // level completed in place when missing) or built, evicting the oldest segment when the cache
  // holds its capacity.
  Ref<LandSegment> GetSegment(const LandCellRect& rect, int level);
  // The segment starting at square (x, z) ready at the level drawn for the camera and the next
  // coarser one, with their roads when nearer than the object view distance.
  void GetSegmentPair(int x, int z, const Vector3& camera, float objectViewDistance);
  // Sets the capacities for the drawing distance, then prepares the segments around the camera
  // ring by ring (at least two rings) until the capacity is reached; the cells prepared.
  int Prefetch(const Vector3& camera, float drawDistance, float objectViewDistance);
  // The level's roads are built once the segment comes nearer than the object view distance.
  void EnsureSegmentRoads(LandSegment& segment, int level, float distance, float objectViewDistance);
  // Empties both lists and hashes.
  void Clear();
  // Removes the land segment holding landscape square (x, z), so that it is built again; true
  // when there was one.
  bool FlushSegmentAt(int x, int z);

  // ---- Layout and levels
  // A new land layout empties the cache; a new water segment size alone empties its water
  // part (segments and meshes).
  void SetLayout(int size, int offset, int levels, int waterSize, bool merged);
  int SegmentSize() const { return segmentSize_; }
  int SegmentOffset() const { return segmentOffset_; }
  int WaterSegmentSize() const { return water.waterSegmentSize; }
  int SegmentLevels() const { return segmentLevels_; }
  bool MergedMaterials() const { return mergedMaterials_; }
  float InvSegmentSize() const { return invSegmentSize_; }
  // The material tiles of multi-layer terrain (1 and 0 without).
  int MaterialTileSize() const { return materialTileSize_; }
  int MaterialTileOffset() const { return materialTileOffset_; }
  // log2 d + (levels - 1) + the landscape's terrain bias + the level offset.
  float LevelValue(float distance) const;
  // The level drawn for a distance and the next coarser one.
  void LevelPair(float distance, int& drawn, int& coarser) const;
  int LevelDrawn(float distance) const;

  // ---- Capacities
  // Both capacities from the drawing distance, each at least `landAtLeast` / `waterAtLeast`.
  void SetCapacities(float drawDistance, int landAtLeast = 0, int waterAtLeast = 0);
  int LandCapacity() const { return landCapacity_; }
  int WaterCapacity() const { return water.waterCapacity; }
  int LandSegments() const { return landHash_.ItemCount(); }
  int WaterSegments() const { return water.Count(); }
  // The cached land segment of a rectangle, or null (the recently-used order stays).
  LandSegment* FindLandSegment(const LandCellRect& rect);
  // The oldest land segment, or null.
  LandSegment* OldestLandSegment() const;

  // ---- Water and distant terrain
  // The water segment of a rectangle of 50 m cells: found (made the most recent) or built by
  // the landscape, evicting the oldest water segment at capacity.
  Ref<WaterSegment> GetWaterSegment(Landscape& landscape, const LandCellRect& rect);
  // Rebuilds the simple-terrain materials for the current segment layout.
  void BuildSimpleTerrainMaterials(const Landscape& landscape) {
    simpleTerrain.Build(landscape, segmentSize_, segmentOffset_);
  }

  // The water segments with their list and the shared water meshes.
  LandCacheWater water;
  // One combined material per segment-sized block of distant terrain.
  SimpleTerrainMaterials simpleTerrain;

  // ---- Memory on demand
  float Priority() const override { return 0.25f; }
  RStringCT GetDebugName() const override;
  size_t MemoryControlled() const override;
  size_t MemoryUsedRecently() const override { return 0; }
  // The oldest land segment when the water list is shorter, else the oldest water segment; its
  // estimated bytes, 0 when the chosen list is empty.
  size_t FreeOneItem() override;

private:
  // Appends to a list with the list's reference.
  static void LinkLast(TListBidir<LandSegmentBase>& list, LandSegmentBase* segment);
  // Takes the segment out of its list and its hash, dropping both references.
  static void Drop(TListBidir<LandSegmentBase>& list, SegmentHash& hash, LandSegmentBase* segment);
  static void ClearList(TListBidir<LandSegmentBase>& list, SegmentHash& hash);

  const Landscape& landscape_;
  TListBidir<LandSegmentBase> landList_;
  SegmentHash landHash_;
  int32_t landCapacity_ = 150;
  int32_t materialTileSize_ = 1;
  int32_t materialTileOffset_ = 0;
  int32_t segmentSize_ = 8;
  int32_t segmentOffset_ = 0;
  int32_t segmentLevels_ = 3;
  bool mergedMaterials_ = false;
  float invSegmentSize_ = 0.125f;
  AutoArray<Ref<TexMaterial>> mergedMaterialGrid_;
};
