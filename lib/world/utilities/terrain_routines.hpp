#pragma once

// Small routines of the terrain code kept beside the world: the slope and depth levels of the
// landscape analysis, the fade of ground clutter, the clutter arena and the record pool, the
// texture layout period of terrain materials and the size of the segment cache, and a few
// lookups of the clutter and landscape caches.
//
// The pools are single-threaded (one per drawing task); the rest are pure functions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/math/vector3.hpp"

class LODShape;
class Object;
class TexMaterial;
class Texture;

// ---- Landscape analysis levels
// 0..7 by the absolute slope (thresholds 0.05, 0.1, 0.15, 0.25, 0.4, 0.6, 0.95).
int GradientLevel(float slope);
// The largest of a, b and (a + b) / 2 x sqrt(2).
float CombinedSlope(float a, float b);
// 0..3 by the height relative to the sea surface (below -0.5, -1, -2.5).
int DepthLevel(float height);
// The geography flags with the two depth levels (bits 0-1 and 5-6) and the gradient level
// (bits 11-13, cleared when the first depth level is not 0).
uint16_t SetGeographyLevels(uint16_t flags, int depth0, int depth1, int gradient);

// ---- Ground clutter
// The fade of clutter for the camera's speed (m/s; only x and z count) and its height above
// the surface against the height limit H: the smaller of the speed fade (1 below 20 m/s, 0
// above 75) and the height fade (1 below 0.5 H, 0 above 1.2 H), each linear between.
float ClutterFadeFactor(const Vector3& cameraSpeed, float cameraHeight, float surfaceY, float heightLimit);
// P3 (1 - a)(1 - b) + P2 (1 - a) b + P1 a (1 - b) + P0 a b.
Vector3 BilinearBlend(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float a, float b);
// The index of the last entry of an ascending table not above x (0 below the first or empty).
int IntervalIndex(const float* table, int count, float x);

// The arena of clutter items (three floats each): 65,536 bytes served from the top; requests
// that do not fit go to the global allocator. Only the topmost block grows or gives its room
// back (freeing it makes the block below topmost); other blocks stay until Reset.
class ClutterArena {
public:
  static constexpr int kBytes = 65536;
  static constexpr int kItemBytes = 12;

  float* Allocate(int items);
  // The block grown in place to `items`; null when it cannot (the caller allocates anew).
  // Blocks outside the arena are reallocated by the global allocator.
  float* Grow(float* block, int items);
  void Free(float* block);
  void Reset() {
    top_ = 0;
    blocks_ = 0;
  }
  int Top() const { return top_; }
  bool Contains(const void* p) const {
    return p >= storage_ && p < storage_ + kBytes;
  }

private:
  // The offsets of the blocks in the arena, oldest first: the last is the topmost.
  static constexpr int kMaxBlocks = kBytes / kItemBytes;
  int Offset(const float* block) const {
    return static_cast<int>(reinterpret_cast<const unsigned char*>(block) - storage_);
  }
  bool IsTopmost(int offset) const { return blocks_ > 0 && starts_[blocks_ - 1] == offset; }

  alignas(16) unsigned char storage_[kBytes];
  uint16_t starts_[kMaxBlocks];
  int top_ = 0;
  int blocks_ = 0;
};

// A pool of 32-byte records: 16 bytes cleared, then a member of 16 bytes with its own
// constructor and destructor. 20,000 bytes are served from the top; more come from the global
// allocator.
template <class Member>
class RecordPool {
public:
  static constexpr int kBytes = 20000;
  static constexpr int kRecordBytes = 32;
  struct Record {
    unsigned char cleared[16];
    Member member;
  };
  static_assert(sizeof(Member) <= 16, "a pooled record member takes 16 bytes");

  Record* Allocate() {
    void* p;
    if (top_ + kRecordBytes <= kBytes) {
      p = storage_ + top_;
      top_ += kRecordBytes;
    } else {
      p = GMemFunctions->New(kRecordBytes);
    }
    Record* r = static_cast<Record*>(p);
    std::memset(r->cleared, 0, sizeof r->cleared);
    new (&r->member) Member();
    return r;
  }
  void Release(Record* r) {
    if (!r) return;
    r->member.~Member();
    unsigned char* p = reinterpret_cast<unsigned char*>(r);
    if (p >= storage_ && p < storage_ + kBytes) {
      if (p - storage_ == top_ - kRecordBytes) top_ -= kRecordBytes;
      return;
    }
    GMemFunctions->Delete(p);
  }
  void Reset() { top_ = 0; }
  int Top() const { return top_; }

private:
  alignas(16) unsigned char storage_[kBytes];
  int top_ = 0;
};

// sin(i x 2 pi / 256) for i in 0..255, filled once.
const float* TerrainSineTable();

// The clutter names of a terrain material: each non-empty name is looked up among the
// landscape's clutter types (`find` gives the index, or -1 when unknown) and the entry keeps
// the index found; an unknown name leaves the entry as it was. Reset sets every index to -1.
struct ClutterName {
  int reserved = 0;
  const char* name = "";
  int clutter = -1;
};
void ResolveClutterNames(ClutterName* names, int count, const std::function<int(const char* name)>& find);
void ResetClutterNames(ClutterName* names, int count);
// Whether a clutter type counts as low: no model at that index (`height` gives a negative
// value) or a model less than 0.1 high.
bool IsLowClutter(float modelHeight);
// What a terrain texture's clutter position map is made with: the hash of its resolved
// clutter types (hash x 33 + index from 0), the grid side (terrain cell over clutter cell,
// rounded), and whether it gets a texture (the highest model above 0.1). `made` is false when
// no name resolves to an existing type (`height` of the type below 0: none); then there is no map.
struct ClutterMapPlan {
  bool made = false;
  uint32_t hash = 0;
  int cells = 0;
  bool textured = false;
};
ClutterMapPlan PlanClutterMap(const ClutterName* names, int count, float terrainCell, float clutterCell,
                              const std::function<float(int clutter)>& height);
// The size of a clutter map's texture: each side 3 x the map's rounded up to a power of two,
// and log2 of the larger side as its level count.
void ClutterTextureSize(int mapWidth, int mapHeight, int& width, int& height, int& levels);

// The height of grid point (r, c) at levels 0..2 from the first level k: level 0 is the grid
// value; level i interpolates in the 2^i cell holding the point (the triangle by f + g <= 1);
// levels below k take level k's value. `at(r, c)` reads the grid.
void SampleHeightLevels(int r, int c, int k, const std::function<float(int r, int c)>& at, float out[3]);

// The filter of landscape object queries: an object is taken when it exists, its kind bits
// meet the mask, (with the radius test) the squared distance is within its model's radius
// times its scale, and it is not the ignored one.
struct LandscapeObjectFilter {
  const Object* ignored = nullptr;
  bool radiusTest = false;
  int kindMask = 0xFF;
};
bool AcceptsLandscapeObject(const Object* object, float distance2, const LandscapeObjectFilter& filter);

// The order objects are drawn in: entries whose flag word has its top bit set come first;
// entries of the same model are equal; otherwise by the objects' sort value, larger first (0
// without a model), then by model address, lower first. Negative when a goes first.
struct DrawSortEntry {
  uint32_t flags = 0;
  const Object* object = nullptr;
};
int CompareDrawOrder(const DrawSortEntry& a, const DrawSortEntry& b);

// ---- Terrain segments and materials
// The repeat of terrain textures along row 0: the run a of cells from column 0 with the first
// cell's stage-0 texture, the run b after it; period max(a, b), offset a mod period. Period 1
// and offset 0 unless cell (0, 0) has a terrain material ("Terrain1".."Terrain15", "TerrainX").
void TextureLayoutPeriod(int columns, const std::function<TexMaterial*(int column)>& materialAt, int& period,
                         int& offset);
// 3 x max((2n + 1)^2, 50) entries with n = D / s + 0.5 rounded to nearest (halves up). A side
// that is not positive, or a ratio past the largest cache, gives the largest cache (n = 1024).
int SegmentCacheSize(float drawDistance, float segmentSide);
// The stage count a mask keeps: all for 63, else the set bits among the lowest n (with a log
// line that old staging is not supported).
int CheckStageMask(int stages, int mask);
// The grid entry of (x, z) in cells of 16 x 16 units from (x0, z0).
int CoarseGridEntry(int x, int z, int x0, int z0, int rowWidth);
// The weather colour record (c0, c1 + 1 - c3, c2, 1).
void WeatherColor(const float in[4], float out[4]);

// The texture test of terrain texture building: exactly one mipmap level, wanted and actual
// formats both of the format class 0x800 (bits 0xF00), and not the engine's default texture.
bool IsSingleLevelClass800Texture(int levels, uint32_t wantedFormat, uint32_t format, bool isDefaultTexture);

// The end of the landscape's drawing step. When the landscape records its drawing (the global
// switch), the buffer goes to the engine between its begin call, with min(level + 1, limit) and
// the count, and its end call, and is cleared; otherwise only the engine's end call runs.
extern bool GLandscapeRecordsDrawing;
class DrawCommandBuffer;
void FlushLandscapeDrawing(DrawCommandBuffer& buffer, int count, int level, int levelLimit);

// Merges a second terrain material into the first when both use "TerrainX" (the second is
// checked first): every stage pair (3, 4) .. (13, 14) whose first stage has no texture in the
// first material takes both stages of the second, and the first's last used stage rises to the
// pair's second stage. The first's render flags become the union of both (whatever the shaders).
// Unloaded materials are loaded first.
void MergeTerrainMaterials(TexMaterial& first, TexMaterial& second);
// Overrides a terrain material's texture: the material is loaded, its render flag of value 4
// set, and `texture` (or, when null, `fallback`, the engine's default texture) becomes its
// stage 2 texture; every stage texture from 0 to the last used stage is asked to reload.
void OverrideTerrainTexture(TexMaterial& material, Texture* texture, Texture* fallback);
// A sky layer blending texture A into B by x: when the layer's model has levels, B becomes the
// material's stage 1 texture, the material's diffuse colour (1, 1, 1, 1 - x), and every section
// of the model's levels takes texture A and the material.
void SetSkyLayerMaterial(LODShape* layer, TexMaterial& material, Texture* a, Texture* b, float x);

// The memory bookkeeping of the ground-clutter cache as these routines see it. In a namespace
// of its own: the landscape's clutter cache itself (terrain/clutter.hpp) has the same name.
namespace clutter_routines {

// One cached ground-clutter item (a drawn segment of clutter): what its memory estimate is
// made of and what the cache stored with it.
struct GroundClutterItem : RefCount {
  int positions = 0;
  // Drawn instances per clutter type.
  AutoArray<int> instances;
  int estimate = 0;
  int frame = 0;
};
// The cache of ground-clutter items: items are linked at the tail (the cache holds a counted
// reference); each insertion adds the item's whole memory estimate (a fixed part, a part per
// clutter position and a part per drawn instance) to each of the three running totals and
// raises each total's item count.
class GroundClutterCache {
public:
  static constexpr int kFixedBytes = 64;
  static constexpr int kBytesPerPosition = 12;
  static constexpr int kBytesPerInstance = 48;
  struct Total {
    int bytes = 0;
    int items = 0;
  };
  void Insert(GroundClutterItem* item);
  void SetFrame(int frame) { frame_ = frame; }
  int Size() const { return items_.Size(); }
  GroundClutterItem* Item(int i) const { return items_[i]; }
  // The three running totals (0..2).
  const Total& Totals(int which) const { return totals_[which]; }

private:
  AutoArray<Ref<GroundClutterItem>> items_;
  Total totals_[3];
  int frame_ = 0;
};

}  // namespace clutter_routines
