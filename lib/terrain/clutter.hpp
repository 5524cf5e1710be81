#pragma once

// Ground clutter: the clutter types of the world (terrain/clutter_types.cpp), the decoded layer
// masks of the terrain materials and the clutter position maps (terrain/clutter_layers.cpp),
// the per-square instance cache and its placement (terrain/clutter_cache.cpp), the grass height
// map (terrain/clutter_grass.cpp) and the drawing of instances and rain splashes
// (terrain/clutter_draw.cpp).
//
// Everything here runs on the main thread except the drawing jobs, which only read the cache,
// the instances and the level thresholds prepared before they start.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/surface_info.hpp"

class Engine;
class Entity;
class Landscape;
class LODShape;
class LODShapeWithShadow;
class MicroJobManager;
class ParamEntry;
class Texture;

// ---- Clutter types

// The drawing proxy of one clutter type (and of the world's rain drops): never inserted into
// the world; its constant colour starts white.
class GroundClutter : public Object {
public:
  explicit GroundClutter(LODShape* model);
  void SetConstantColor(const Color& color) override { color_ = color; }
  Color GetConstantColor() const override { return color_; }
  // The model's special flags with 0x200000 added (0x200000 alone without a model).
  uint32_t GetSpecialFlags() const;

private:
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
};

struct ClutterType {
  RStringCT name;
  Ref<GroundClutter> object;
  Ref<LODShapeWithShadow> model;
  float windStart = 0.0f, windFull = 0.0f;
  float bendStart = 0.0f, bendFull = 0.0f;
  float scaleMin = 0.0f, scaleMax = 0.0f;
  float nearDistance = 0.0f, farDistance = 0.0f;
  bool hasSurfaceColor = false;
  Color surfaceColor{1.0f, 1.0f, 1.0f, 1.0f};
};

inline constexpr int kMaxClutterTypes = 127;
inline constexpr uint8_t kNoClutter = 255;

// The height of a clutter model's top above its origin (bounding-centre height plus the top of
// its box); 0.01 without a model.
float ClutterModelHeight(const LODShape* model);

// ---- Layer masks

// The top level of a texture decoded for reads on the processor.
struct DecodedTexture {
  std::vector<uint8_t> data;
  Ref<Texture> texture;
  uint16_t width = 0, height = 0, pitch = 0;
  PixelFormat format{};
  bool Loaded() const { return !data.empty(); }
  // The packed ARGB texel containing (u, v): column floor(width u), row floor(height v), both
  // clamped to the texture; -1 when not loaded.
  int64_t TexelAt(float u, float v) const;
  // Takes a level of `width` x `height` texels in `format` from `bytes` (rows `pitch` bytes
  // apart). False, and nothing kept, when the sizes do not fit the bytes or the format is not
  // one the decoder reads.
  bool Assign(const uint8_t* bytes, size_t size, int width, int height, int pitch, PixelFormat format);
};

// Reads the top mipmap level of a texture into a decoded texture; false when it cannot. The
// render front installs the reader of texture files; without one nothing is read.
using ClutterTextureReader = bool (*)(Texture& texture, DecodedTexture& out);
ClutterTextureReader SetClutterTextureReader(ClutterTextureReader reader);

// Whether the texture can be read now without waiting: no texture counts as ready; otherwise
// its headers must be loaded and its top level available.
bool ClutterTextureReady(Texture* texture);

// The layer-mask texel of a terrain material decoded into six weights.
void DecodeLayerWeights(uint32_t texel, int layerMask, float weights[6]);

class LayerMaskCacheItem : public RefCount, public LinkBidirWithFrameStore {
public:
  DecodedTexture mask;
  DecodedTexture color;
  // The layer with the largest weight at (u, v), clamped to the material's layers; -1 when the
  // mask is not loaded.
  int LayerAt(TexMaterial& material, float u, float v) const;
  // The packed ARGB colour-map texel at (u, v); -1 when the colour map is not loaded.
  int64_t ColorAt(float u, float v) const { return color.TexelAt(u, v); }
  // The surface of the chosen layer's texture, or the empty surface.
  SurfaceInfo* SurfaceAt(TexMaterial& material, float u, float v) const;
};

class LayerMaskCache : public RefCount, public MemoryFreeOnDemandHelper {
public:
  static constexpr int kMaxItems = 10;
  LayerMaskCache();
  ~LayerMaskCache() override;
  // See the readiness rules in terrain/clutter_layers.cpp. Null for materials without a mask
  // (ready set) and for textures not ready yet on a non-blocking call (ready clear).
  Ref<LayerMaskCacheItem> Get(TexMaterial* material, bool blocking, bool& ready);
  int ItemCount() const { return static_cast<int>(items_.ItemCount()); }
  void Clear();
  void NextFrame() { items_.Frame(); }

  size_t FreeOneItem() override;
  float Priority() const override { return 0.03f; }
  RStringCT GetDebugName() const override { return RStringCT("LayerMask"); }
  size_t MemoryControlled() const override { return items_.MemoryControlled(); }
  size_t MemoryUsedRecently() const override { return items_.MemoryControlledRecent(); }
  void NewUsagePeriod() override {}

private:
  FramedMemoryControlledList<LayerMaskCacheItem> items_;
  AutoArray<Ref<LayerMaskCacheItem>> held_;
  void Drop(LayerMaskCacheItem* item);
};

// The index of the material's first texture generator whose source is WorldPos; -1 for none.
int WorldPosTexGen(TexMaterial& material);
// The number of layers of a terrain material: (last stage - 2) / 2, at most 6.
int TerrainLayerCount(TexMaterial& material);
// The texture of a layer's second stage.
Texture* TerrainLayerTexture(TexMaterial& material, int layer);

// ---- Position maps

class Scene;
class PosMapCache;

class GroundClutterPosMap : public RefCount, public LinkBidirWithFrameStore {
public:
  bool generated = false;
  std::vector<float> offsets;  // W x H pairs (x, z)
  std::vector<uint8_t> types;  // W x H, row pitch W
  int width = 0, height = 0;
  int32_t seed = 0;
  AutoArray<SurfaceClutterType> list;
  // With a texture wanted (the tallest model more than 0.1 m high).
  bool wantsTexture = false;

  void Generate();
  void Discard();
  size_t Bytes() const { return static_cast<size_t>(width) * height * 8 + types.size() + 4; }
  uint8_t TypeAt(int col, int row) const { return types[static_cast<size_t>(row) * width + col]; }
  float OffsetX(int col, int row) const { return offsets[2 * (static_cast<size_t>(row) * width + col)]; }
  float OffsetZ(int col, int row) const { return offsets[2 * (static_cast<size_t>(row) * width + col) + 1]; }
  // The texture of the map: texel value for a level of w x h texels, each value repeated into
  // every byte of the texel (`bytesPerTexel` 2 or 4). Only types whose entry in `tall` (256
  // entries, see TallClutterTypes) is set count.
  void FillTexture(int w, int h, int bytesPerTexel, uint8_t* out, const bool* tall) const;
};

// Which type indices have a model at least 0.1 m high (256 entries; 255 never).
void TallClutterTypes(const AutoArray<ClutterType>& types, bool tall[256]);

// The texture size of a position map: the smallest powers of two at least 3 W and 3 H, and
// the mipmap value floor(log2(max)).
void PosMapTextureSize(int w, int h, int& texW, int& texH, int& mips);

// A position map with the texture made from it (null while none was made).
class GroundClutterPosMapWithTex : public GroundClutterPosMap {
public:
  Ref<Texture> texture;
};

// Makes the texture of a position map that wants one, on the main thread while the surfaces
// are bound (the render front installs the maker of its procedural clutter texture, which
// generates the map and touches it in the cache first); without a maker, or null from it, the
// map has no texture.
using ClutterPosMapTextureMaker = Ref<Texture> (*)(GroundClutterPosMap& map, PosMapCache& cache,
                                                   const AutoArray<ClutterType>& types);
ClutterPosMapTextureMaker SetClutterPosMapTextureMaker(ClutterPosMapTextureMaker maker);
ClutterPosMapTextureMaker GetClutterPosMapTextureMaker();

class GroundClutterPosMaps : public TexMaterial::CustomData {
public:
  Ref<GroundClutterPosMap> layers[6];
};

class PosMapCache : public MemoryFreeOnDemandHelper {
public:
  PosMapCache();
  ~PosMapCache() override;
  void Touch(GroundClutterPosMap* map);
  void Forget(GroundClutterPosMap* map);
  void Clear();
  int Count() const { return static_cast<int>(list_.ItemCount()); }
  void NextFrame() { list_.Frame(); }

  size_t FreeOneItem() override;
  float Priority() const override { return 0.005f; }
  RStringCT GetDebugName() const override { return RStringCT("Clutter Map"); }
  size_t MemoryControlled() const override { return list_.MemoryControlled(); }
  size_t MemoryUsedRecently() const override { return list_.MemoryControlledRecent(); }
  void NewUsagePeriod() override {}

private:
  FramedMemoryControlledList<GroundClutterPosMap> list_;
  AutoArray<Ref<GroundClutterPosMap>> held_;
};

// ---- Instances and the cache

struct GroundClutterInstance {
  Vector3 position;
  Matrix3 orientation;
  float radius = 0.0f;
  int32_t seed = 0;
  float slopeX = 0.0f, slopeZ = 0.0f;
  Vector3 normal;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t random[4] = {};
  float scale = 1.0f;
  float bendX = 0.0f, bendZ = 0.0f;
  int32_t bendTime = static_cast<int32_t>(0x80000001u);

  // The seed and the four random bytes: round(RandomFromSeed(seed + 5 + i) x 255), 0..255.
  void InitColor(int32_t seed, const Landscape* landscape = nullptr);
  // Takes an entity's push (x, z) with its strength at time `now` (ms).
  void ApplyPush(float pushX, float pushZ, float strength, int32_t now);
};

class GroundClutterCacheItem : public RefCount, public LinkBidirWithFrameStore {
public:
  int x = 0, z = 0;
  AutoArray<int> typeIndices;
  AutoArray<AutoArray<GroundClutterInstance>> instances;
  Vector3 boxMin, boxMax;
  Vector3 sphereCentre;
  float sphereRadius = 0.0f;
  AutoArray<GroundClutterInstance>& ArrayFor(int type);
  int InstanceCount() const;
};

class GroundClutterCache : public RefCount, public MemoryFreeOnDemandHelper {
public:
  GroundClutterCache();
  ~GroundClutterCache() override;

  // Brings the grid to the rectangle of land squares (inclusive); true.
  bool Build(Landscape& land, int x0, int z0, int x1, int z1, float distance);
  // Bends the instances within the radius of the centre by the entity's push.
  void BendAround(Landscape& land, const Scene& scene, Entity* entity, const Vector3& centre, float radius);
  void InvalidateSquare(Landscape& land, int x, int z);
  void Clear();
  // Terrain squares covered by the grid (land rectangle x 2^s).
  GroundClutterCacheItem* GridItem(int x, int z) const;
  int ReserveCount() const { return static_cast<int>(reserve_.ItemCount()); }
  int GeneratedCount() const { return generated_; }

  size_t FreeOneItem() override;
  float Priority() const override { return 0.01f; }
  RStringCT GetDebugName() const override { return RStringCT("Clutter"); }
  size_t MemoryControlled() const override { return reserve_.MemoryControlled(); }
  size_t MemoryUsedRecently() const override { return reserve_.MemoryControlledRecent(); }
  void NewUsagePeriod() override {}

  // Fields the per-frame preparation and the drawing read.
  bool ready = false;
  float distance = 0.0f;
  int levelBias = 0;
  int rx0 = 0, rz0 = 0, rx1 = 0, rz1 = 0;  // stored rectangle in land squares, exclusive end
  bool hasRect = false;
  int gridW = 0, gridH = 0, gridX0 = 0, gridZ0 = 0;  // in terrain squares
  AutoArray<int> presentTypes;  // type indices present, ordered by the type table
  AutoArray<Entity*> cameraEntities;
  PosMapCache posMaps;

private:
  friend class Landscape;
  void ToReserve(GroundClutterCacheItem* item);
  Ref<GroundClutterCacheItem> TakeReserved(int x, int z);
  void ReleaseReserved(GroundClutterCacheItem* item);
  static int64_t Key(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }
  std::vector<Ref<GroundClutterCacheItem>> grid_;
  FramedMemoryControlledList<GroundClutterCacheItem> reserve_;
  std::unordered_map<int64_t, Ref<GroundClutterCacheItem>> keys_;
  int generated_ = 0;
};

// ---- What the clutter draws

// The instances of one instanced batch at most.
constexpr int kClutterBatch = 128;

// One instance as drawn: transform, colour factors, alpha, light value and the proxy object.
struct ClutterDrawRecord {
  Matrix4P transform;
  float r = 1.0f, g = 1.0f, b = 1.0f, alpha = 1.0f;
  float light = 1.0f;
  Object* object = nullptr;
  Object* object2 = nullptr;
};

// What the clutter reads of the drawing scene, the world and its entities goes through the
// landscape's scene services (terrain/landscape_scene_services.hpp).
class Scene;

// The rectangle (inclusive) of land squares (cellSize = the land grid) or of 1 m cells seen
// within the distance: the square around the scene's camera, clamped to `limit` cells when it
// is positive.
void ClutterRectWithin(const Scene& scene, float distance, float cellSize, int limit, int& x0, int& z0, int& x1,
                       int& z1);

// The 256 sines of the clutter wind: S[k] = sin(k x 0.024543693).
const float* ClutterSineTable();
// The fast inverse square root: 0x5F3759DF with one Newton step.
float ClutterFastInvSqrt(float x);
