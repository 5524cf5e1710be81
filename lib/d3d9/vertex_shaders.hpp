#pragma once

// The vertex shaders of one device: a pool of variants of the entry "VSShaderPool" (21 pool
// shaders x 2 texture-coordinate maps x 4 main lights x 5 rendering modes x 3 plain, skinned
// or instanced), the terrain and terrain-grass shaders per rendering mode, the special
// shaders (water, shore, sprites, points, calm water), the shadow-volume shaders and the
// shader of pre-transformed vertices; and the per-draw choice among them.
//
// A material names its shader by a VertexShaderID (model/materials/material_enums.hpp);
// vertexShaderPoolIndex and vertexShaderSpecialIndex map ids to the tables.
//
// The programs that light with the local lights (pool shaders of main light none or sun, and the
// terrain programs, in rendering modes 0, 3 and 4) have a second form that runs the light loops
// ("PRGDEFLocalLights" 1); the table entries run none. The selection takes that form for draws
// whose lights were uploaded (VertexShaderDrawInputs::localLights).
//
// Creation issues its compile requests in one fixed order, which is the record order of the
// vertex shader cache (the local-light forms last). Identical requests (same entry and defines) are compiled once: the
// global VertexShaderMap hands the shader of the first to every later one and keeps its own
// reference, so that after a plain device reset creation compiles nothing. The map is emptied
// only before shader generation, when the device is re-created and at shutdown
// (ForgetVertexShaders).
//
// Main thread only (creation and release); the selection only reads the tables.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/strings/rstring.hpp"
#include "d3d9/vertex_formats.hpp"
#include "platform/gpu/device.hpp"

struct ValueNameEntry;
class ShaderSourceCompiler;

namespace platform::gpu {
struct ShaderMacro;
}

constexpr int kVertexShaderPools = 21;
constexpr int kNoPoolShader = 21;
constexpr int kNoSpecialShader = 6;
constexpr int kVertexShaderPoolSlots = 2520;
constexpr int kPoolUVMaps = 2, kPoolMainLights = 4, kPoolRenderingModes = 5, kPoolSkinInst = 3;

// Per VertexShaderID: the pool index (kNoPoolShader for none) and the special index 0..5
// (kNoSpecialShader for none).
extern const uint8_t vertexShaderPoolIndex[33];
extern const uint8_t vertexShaderSpecialIndex[33];

// The pool names (value = pool index; the values of "PRGDEFName") and the pool's define names
// (0 "PRGDEFName" .. 5 "PRGDEFInstancing").
const ValueNameEntry* GetVertexShaderPoolNames();
const ValueNameEntry* GetVertexShaderPoolDefineNames();

// Whether the variants of a main light (0..3) and rendering mode (0..4) have a local-light form
// (the terrain programs: main light 1).
constexpr bool VertexShaderHasLocalLightForm(int mainLight, int renderingMode) {
  return (mainLight == 0 || mainLight == 1) && (renderingMode == 0 || renderingMode == 3 || renderingMode == 4);
}

// The pool slot of a variant.
constexpr int VertexShaderPoolSlot(int pool, int uv, int mainLight, int renderingMode, int skinInst) {
  return (((pool * kPoolUVMaps + uv) * kPoolMainLights + mainLight) * kPoolRenderingModes + renderingMode) *
             kPoolSkinInst +
         skinInst;
}

// The sharing key: the entry and the texts of the defines (name, value, ...) in order.
struct VertexShaderKey {
  RStringCT entry;
  AutoArray<RStringCT> defines;

  VertexShaderKey() = default;
  VertexShaderKey(const char* entryName, const platform::gpu::ShaderMacro* macros);
  // h = h * 33 + character over the entry, then every define text, 32-bit.
  uint32_t Hash() const;
  bool operator==(const VertexShaderKey& o) const;
};

struct VertexShaderMapItem {
  VertexShaderKey key;
  platform::gpu::ComRef<platform::gpu::VertexShader> shader;
};

struct VertexShaderMapTraits {
  using KeyType = const VertexShaderKey*;
  static KeyType GetKey(const VertexShaderMapItem& item) { return &item.key; }
  static unsigned int CalculateHashValue(KeyType key) { return key ? key->Hash() : 0u; }
  static int CmpKey(KeyType a, KeyType b) { return (a == b || (a && b && *a == *b)) ? 0 : 1; }
};

using VertexShaderMap = MapStringToClass<VertexShaderMapItem, AutoArray<VertexShaderMapItem>, VertexShaderMapTraits>;

// The one map of the process (15 buckets while empty).
VertexShaderMap& GetVertexShaderMap();
// Releases every shader the map holds and gives it back its 15 buckets.
void ForgetVertexShaders();

// What the draw gives the selection.
struct VertexShaderDrawInputs {
  int mainLight = 0;          // EMainLight
  int fogMode = 0;            // EFogMode
  int vertexShaderId = 0;     // VertexShaderID
  bool texGenSkipUV = false;  // the first texture map needs no coordinates of its own
  bool skinned = false;
  bool instanced = false;        // an instance count above 0
  bool receivesShadows = false;  // shadow receive mode 1 or 2
  int renderMode = 0;            // 0 normal, 1 shadow buffer, 2 depth pre-pass, 3 colour after it
  bool stencilBackFaces = false;
  int craterIndex = 0;  // 0: no crater
  int shadowBufferTechnique = 0;
  // The draw's local lights were uploaded (to the vertex or the pixel shader's loops): it takes
  // the local-light form where its program has one.
  bool localLights = false;
};

// What the draw sets. With `single` (or render mode 1) `shaders[2]` is set alone; otherwise
// the block of pass variant i sets `shaders[i]` (0 and 1 the depth variant, 2 the chosen one).
struct VertexShaderSelection {
  bool valid = false;  // false: the id was out of range and nothing is set
  int passVariant = 2;
  int renderingModeIndex = 0;
  // b0, b1 (fog), b4 (shadows received), b5 (technique 0), b6 (stencil back faces).
  uint8_t fogBools[2] = {0, 0};
  uint8_t shadowBools[3] = {0, 0, 0};
  bool single = false;
  platform::gpu::VertexShader* shaders[3] = {nullptr, nullptr, nullptr};
};

class VertexShaderTables {
public:
  VertexShaderTables() = default;
  ~VertexShaderTables() {
    Release();
    ReleaseDeclarations();
  }
  VertexShaderTables(const VertexShaderTables&) = delete;
  VertexShaderTables& operator=(const VertexShaderTables&) = delete;

  // Every vertex shader in the cache's record order, with `profile` ("vs_3_0").
  void Create(platform::gpu::Device* device, ShaderSourceCompiler& compiler, const char* profile);
  // Fills `slot` with the shader of the request: shared from the map, or compiled, created and
  // entered in the map. A null `defines` is a request without any define.
  void CompileVertexShader(platform::gpu::Device* device, ShaderSourceCompiler& compiler, const char* fileName,
                           const platform::gpu::ShaderMacro* defines, const char* entry, const char* profile,
                           uint32_t flags, platform::gpu::ComRef<platform::gpu::VertexShader>& slot);
  // Every table but the shader of pre-transformed vertices.
  void Release();

  // The nineteen declarations; false (nothing kept) when one cannot be created.
  bool CreateDeclarations(platform::gpu::Device* device);
  // The declarations and the shader of pre-transformed vertices.
  void ReleaseDeclarations();

  VertexShaderSelection Select(const VertexShaderDrawInputs& in) const;

  platform::gpu::VertexShader* Pool(int slot) const { return pool_[slot].Get(); }
  platform::gpu::VertexShader* ShadowVolume(int i) const { return shadowVolume_[i].Get(); }
  platform::gpu::VertexShader* Special(int i) const { return special_[i].Get(); }
  platform::gpu::VertexShader* Terrain(int mode) const { return terrain_[mode].Get(); }
  platform::gpu::VertexShader* TerrainGrass(int mode) const { return terrainGrass_[mode].Get(); }
  // The local-light forms (null where a variant has none).
  platform::gpu::VertexShader* PoolLocalLights(int slot) const { return poolLocal_[slot].Get(); }
  platform::gpu::VertexShader* TerrainLocalLights(int mode) const { return terrainLocal_[mode].Get(); }
  platform::gpu::VertexShader* TerrainGrassLocalLights(int mode) const { return terrainGrassLocal_[mode].Get(); }
  platform::gpu::VertexShader* NonTL() const { return nonTL_.Get(); }
  const VertexDeclarationTable& Declarations() const { return declarations_; }

private:
  platform::gpu::ComRef<platform::gpu::VertexShader> pool_[kVertexShaderPoolSlots];
  platform::gpu::ComRef<platform::gpu::VertexShader> shadowVolume_[3];
  platform::gpu::ComRef<platform::gpu::VertexShader> special_[6];
  platform::gpu::ComRef<platform::gpu::VertexShader> terrain_[5];
  platform::gpu::ComRef<platform::gpu::VertexShader> terrainGrass_[5];
  platform::gpu::ComRef<platform::gpu::VertexShader> nonTL_;
  platform::gpu::ComRef<platform::gpu::VertexShader> poolLocal_[kVertexShaderPoolSlots];
  platform::gpu::ComRef<platform::gpu::VertexShader> terrainLocal_[5];
  platform::gpu::ComRef<platform::gpu::VertexShader> terrainGrassLocal_[5];
  VertexDeclarationTable declarations_;
};
