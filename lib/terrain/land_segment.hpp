#pragma once

// Land segments: square pieces of the terrain, each built once per level of detail as a ready
// shape and kept in the land cache until memory runs short. Level k takes every 2^k-th terrain
// grid point; every vertex also carries its heights at the coarser levels (so that the vertex
// program can blend levels without cracks) and the grass detail.
//
// - LandSegmentBase: what land and water segments share (count, recently-used link, rectangle
//   in landscape squares, centre in metres; vertex positions are relative to the centre).
// - LandSegment: three levels, each a terrain shape with its section ranges and a road shape.
// - SegmentHash: segments by rectangle, in 2^n - 1 buckets.
// - The layout and level choices: the segment size and level count, the cache capacity and the
//   level drawn for a distance.
//
// Main thread only, but for the counts: drawing tasks hold references on worker threads.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/list_links.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "model/shape.hpp"
#include "terrain/land_segments.hpp"
#include "terrain/segment_textures.hpp"

class Landscape;

class LandSegmentBase : public RefCount, public TLinkBidir<>, public NoCopy {
public:
  // The rectangle, valid = 1 and the centre ((x0 + x1) / 2, 0, (z0 + z1) / 2) x landGrid.
  LandSegmentBase(const LandCellRect& rect, float landGrid);

  const LandCellRect& Rect() const { return rect_; }
  bool SameRect(const LandCellRect& r) const {
    return r.xMin == rect_.xMin && r.zMin == rect_.zMin && r.xMax == rect_.xMax && r.zMax == rect_.zMax;
  }
  int Valid() const { return valid_; }
  const Vector3& Centre() const { return centre_; }

private:
  LandCellRect rect_;
  int32_t valid_ = 1;
  Vector3 centre_;
};

// A range [begin, end) of a shape's sections; -1 before the level is built.
struct SegmentSectionRange {
  int32_t begin = -1;
  int32_t end = -1;
  bool IsEmpty() const { return begin >= end; }
};

// A segment level's shape keeps its vertices and faces once its vertex buffer is made: the
// drawing tests its faces and the shore passes draw its section ranges every frame.
class LandSegmentShape : public Shape {
public:
  bool CanDropGeometry() const override { return false; }
};

struct LandSegmentLevel {
  Ref<Shape> terrainShape;
  SegmentSectionRange terrainSections;
  SegmentSectionRange simpleSections;
  SegmentSectionRange shoreSections;
  SegmentSectionRange shoreFoamSections;
  SegmentSectionRange shoreWetSections;
  Ref<Shape> roadShape;
  bool roadsBuilt = false;
  // The shape of the second texture pass (null: none).
  Ref<Shape> secondPassShape;

  LandSegmentLevel() : terrainShape(new LandSegmentShape), roadShape(new LandSegmentShape) {}
  bool IsBuilt() const { return terrainShape->NVertices() > 0; }
};

class LandSegment : public LandSegmentBase {
public:
  static constexpr int kLevels = 3;
  LandSegment(const LandCellRect& rect, float landGrid) : LandSegmentBase(rect, landGrid) {}

  LandSegmentLevel& Level(int k) { return levels_[k]; }
  const LandSegmentLevel& Level(int k) const { return levels_[k]; }

  // ---- Materials and textures (terrain/terrain_materials.cpp)
  // The vertices of a level are relative to the centre: the terrain materials of the level's
  // sections become their model-space variants for the centre (shared through the material
  // bank, so segments with one origin share them). A section whose material is not drawn with
  // the terrain vertex shader keeps it ("Unknown terrain material").
  void AssignModelSpaceMaterials(const Landscape& landscape, int level);
  // The model-space variant of a terrain material for the centre; a material not drawn with the
  // terrain vertex shader stays as it is (reported when asked).
  Ref<TexMaterial> ModelSpaceMaterial(TexMaterial* material, bool report) const;
  // Fills the list from the materials of the segment's squares: each stage texture with its
  // density, and each square's list of the textures it uses.
  void RegisterTerrainTextures(SegmentTextureList& list, const Landscape& landscape) const;
  // Adds the textures of a road mesh to the list of square (x, z) (clamped into the segment).
  void RegisterRoadTextures(SegmentTextureList& list, int x, int z, const Shape& road) const;
  // The terrain pass's list and the second pass's.
  SegmentTextureList& TerrainTextures() { return terrainTextures_; }
  const SegmentTextureList& TerrainTextures() const { return terrainTextures_; }
  // The road shapes' list, filled while the roads are built.
  SegmentTextureList& RoadTextures() { return roadTextures_; }
  const SegmentTextureList& RoadTextures() const { return roadTextures_; }
  SegmentTextureList& SecondPassTextures() { return secondPassTextures_; }
  const SegmentTextureList& SecondPassTextures() const { return secondPassTextures_; }

private:
  LandSegmentLevel levels_[kLevels];
  SegmentTextureList terrainTextures_;
  SegmentTextureList secondPassTextures_;
  SegmentTextureList roadTextures_;
};

// Segments by rectangle. A rectangle's bucket is (z0 x 33 + x0) mod the bucket count, computed
// unsigned; the bucket count starts at 15 and grows to 2^n - 1 as items come.
class SegmentHash {
public:
  static constexpr int kInitialBuckets = 15;

  // The reference of the segment with this rectangle, or the address of a null reference.
  Ref<LandSegmentBase>* Find(const LandCellRect& rect);
  // Replaces the reference of a segment with the same rectangle, else adds it (growing the
  // buckets when 4 x buckets < items + 1); the bucket index, -1 with no buckets to add to.
  int Add(LandSegmentBase* segment);
  // Removes the first segment of the key's bucket whose x0 and z0 match; the last item out
  // frees the buckets and the count goes back to 15.
  bool Remove(const LandCellRect& rect);
  // Empties the hash and sets the bucket count (no buckets are allocated until the first add).
  void Reset(int bucketCount);
  void Clear() { Reset(kInitialBuckets); }

  int ItemCount() const { return items_; }
  int BucketCount() const { return bucketCount_; }
  int BucketOf(const LandCellRect& rect) const { return BucketOf(rect, bucketCount_); }

private:
  static int BucketOf(const LandCellRect& rect, int bucketCount);
  void Rehash(int bucketCount);

  AutoArray<AutoArray<Ref<LandSegmentBase>>> buckets_;
  int items_ = 0;
  int bucketCount_ = kInitialBuckets;
};

// Segments a land cache keeps: 3 x max((2k + 1)^2, 50) with k = round(drawDistance / width
// + 0.5), halves to even.
int SegmentCacheLimit(float drawDistance, float segmentWidth);

// The level value of a distance: log2 d + (levels - 1) + lodBias + levelOffset.
inline float SegmentLevelOffset = -11.0f;
float SegmentLevelValue(float distance, int segmentLevels, float lodBias);
// The level drawn and the next coarser one for a level value: n = round(L - 0.5) (halves to
// even), each clamped to [0, levels - 1].
void SegmentLevelPair(float levelValue, int segmentLevels, int& drawn, int& coarser);

// The segment layout for a view distance.
struct SegmentLayout {
  int segmentSize = 8;
  int segmentOffset = 0;
  int segmentLevels = 1;
  int waterSegmentSize = 4;
  bool mergedMaterials = false;
};
// terrainPerLand: terrain squares per landscape square; tileSize and tileOffset: the material
// tiles of multi-layer terrain (1 and 0 without).
SegmentLayout ChooseSegmentSize(int terrainPerLand, float invLandGrid, float viewDistance, int tileSize,
                                int tileOffset);
