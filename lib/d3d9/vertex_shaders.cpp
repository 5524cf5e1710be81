/*
 * Builds the vertex shader tables of a device and picks from them for a draw. Create turns a
 * variant into a defines list and hands it to CompileVertexShader, which looks in the process-wide
 * map first and compiles on a miss. Select later works out the same table indices from the draw's
 * state, so the loops in Create and the choices in Select have to agree. A variant that was
 * skipped or failed leaves its slot null, and Select passes that null on. Release drops the
 * tables' references, while the map keeps its own until ForgetVertexShaders.
 */
#include "d3d9/vertex_shaders.hpp"

#include <cstring>
#include <vector>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/shader_sources.hpp"
#include "model/materials/material_enums.hpp"

namespace gpu = platform::gpu;

constexpr uint8_t N = kNoPoolShader;
// Indexed by VertexShaderID; the values index kPoolNames, so id 11 gives 4, "NormalMapThrough". An
// id without a pool falls through to Select's tests for the shadow volume, the special table and
// the terrain ids.
const uint8_t vertexShaderPoolIndex[33] = {0, 1, 2, 3, N,  N,  N,  N,  N,  N,  N,  4,  N,  N,  5,  6,  7,
                                           8, 9, 10, 11, N, N, 12, 13, 14, 15, 16, 17, 18, N, 19, 20};
constexpr uint8_t S = kNoSpecialShader;
// The values index special_, whose order Create fixes: 0 and 1 water, 2 sprite, 3 shore, 4 point,
// 5 calm water. Id 10 therefore gives 4, the point shader, and id 21 gives 3, the shore shader.
const uint8_t vertexShaderSpecialIndex[33] = {S, S, S, S, S, S, S, 0, 1, 2, 4, S, S, S, S, S, S,
                                              S, S, S, S, 3, S, S, S, S, S, S, S, S, 5, S, S};
// The elements are single bytes, so sizeof is the number of rows, and a new id without a row stops
// the build.
static_assert(sizeof(vertexShaderPoolIndex) == NVertexShaderID);

namespace {

// The position is the pool index that vertexShaderPoolIndex and PoolVariantExists rely on. Moving
// an entry means changing both of them.
const char* const kPoolNames[kVertexShaderPools] = {
    "Basic",         "NormalMap",     "NormalMapDiffuse",
    "Grass",         "NormalMapThrough",
    "BasicAS",       "NormalMapAS",   "NormalMapDiffuseAS",
    "Glass",         "NormalMapSpecularThrough",
    "NormalMapThroughNoFade",         "NormalMapSpecularThroughNoFade",
    "Super",         "Multi",         "Tree",
    "TreeNoFade",    "TreePRT",       "TreePRTNoFade",
    "Skin",          "TreeAdv",       "TreeAdvTrunk"};

const char* const kDefineNames[6] = {"PRGDEFName",          "PRGDEFUVMapTex1", "PRGDEFMainLight",
                                     "PRGDEFRenderingMode", "PRGDEFSkinning",  "PRGDEFInstancing"};

const char* const kLocalLightsDefine = "PRGDEFLocalLights";
const char* const kUVMaps[kPoolUVMaps] = {"TEXCOORD0", "TEXCOORD1"};
const char* const kDigits[5] = {"0", "1", "2", "3", "4"};
// Read with kInstancing by one shared index: 0 plain, 1 skinned, 2 instanced. No index gives
// "true" in both, the combination that Select refuses.
const char* const kSkinning[kPoolSkinInst] = {"false", "true", "false"};
const char* const kInstancing[kPoolSkinInst] = {"false", "false", "true"};

// A defines list: the shader-model defines, then the ones added, then the null record.
struct Defines {
  ShaderDefines list;
  Defines() { AddShaderModelDefines(list, true); }
  void Add(const char* name, const char* value) {
    // Overwrites the closing null record and appends a new one, so the list is terminated again
    // after the call. The records hold bare pointers: name and value must outlive the list, which
    // literals and the static tables do.
    list[list.Size() - 1] = gpu::D3DXMACRO{name, value};
    list.Add(gpu::D3DXMACRO{nullptr, nullptr});
  }
  const gpu::D3DXMACRO* records() const { return list.Data(); }
};

std::vector<ValueNameEntry> BuildNames(const char* const* names, int count) {
  std::vector<ValueNameEntry> table;
  for (int i = 0; i < count; i++) table.emplace_back(i, names[i]);
  // The default entry closes the table, because callers receive a pointer without a count.
  table.emplace_back();
  return table;
}

// The "Through" pools have no skinned and no second-map variants.
bool PoolVariantExists(int pool, int uv, int skinInst) {
  // Leaves the four pools with 1 map x 4 lights x 5 modes x 2 forms = 40 variants instead of 120,
  // so 2200 of the 2520 slots are requested. The skipped slots stay null.
  const bool through = pool == 4 || pool == 9 || pool == 10 || pool == 11;
  return !through || (uv == 0 && skinInst != 1);
}

}  // namespace

const ValueNameEntry* GetVertexShaderPoolNames() {
  // Built on the first call and not changed afterwards, so the returned pointer stays valid.
  static const std::vector<ValueNameEntry> table = BuildNames(kPoolNames, kVertexShaderPools);
  return table.data();
}

const ValueNameEntry* GetVertexShaderPoolDefineNames() {
  static const std::vector<ValueNameEntry> table = BuildNames(kDefineNames, 6);
  return table.data();
}

// A null macro list gives a key without defines. A null definition is stored as an empty text, so
// it equals a define whose value is "".
VertexShaderKey::VertexShaderKey(const char* entryName, const gpu::ShaderMacro* macros) : entry(entryName) {
  for (const gpu::ShaderMacro* m = macros; m && m->Name; ++m) {
    defines.Add(RStringCT(m->Name));
    defines.Add(RStringCT(m->Definition ? m->Definition : ""));
  }
}

uint32_t VertexShaderKey::Hash() const {
  uint32_t h = 0;
  auto add = [&h](const RStringCT& s) {
    // The cast keeps the hash independent of whether char is signed. "ab" gives 97 * 33 + 98 =
    // 3299. No separator is mixed in, so "ab","c" and "a","bc" collide, and operator== tells them
    // apart.
    for (const char* p = s.CStr(); *p; ++p) h = h * 33u + static_cast<unsigned char>(*p);
  };
  add(entry);
  for (int i = 0; i < defines.Size(); i++) add(defines[i]);
  return h;
}

// Compares text by text in order, so the same defines added in another sequence make a different
// key and are compiled again.
bool VertexShaderKey::operator==(const VertexShaderKey& o) const {
  if (std::strcmp(entry.CStr(), o.entry.CStr()) != 0 || defines.Size() != o.defines.Size()) return false;
  for (int i = 0; i < defines.Size(); i++)
    if (std::strcmp(defines[i].CStr(), o.defines[i].CStr()) != 0) return false;
  return true;
}

VertexShaderMap& GetVertexShaderMap() {
  static VertexShaderMap map;
  return map;
}

void ForgetVertexShaders() { GetVertexShaderMap().Clear(true); }

// The key holds neither file name, profile nor flags. An entry name must therefore belong to one
// source file, and a change of profile needs an emptied map, or the shader of the earlier request
// is returned.
void VertexShaderTables::CompileVertexShader(gpu::Device* device, ShaderSourceCompiler& compiler, const char* fileName,
                                             const gpu::ShaderMacro* defines, const char* entry, const char* profile,
                                             uint32_t flags, gpu::ComRef<gpu::VertexShader>& slot) {
  VertexShaderKey key(entry, defines);
  VertexShaderMap& map = GetVertexShaderMap();
  const VertexShaderMapItem& found = map.Find(&key);
  if (VertexShaderMap::NotNull(found)) {
    slot = found.shader;
    return;
  }
  gpu::ComRef<gpu::Buffer> code, errors;
  const gpu::Result r = compiler.Compile(fileName, defines, entry, profile, flags, code, errors);
  if (gpu::Succeeded(r) && code) {
    gpu::ComRef<gpu::VertexShader> shader;
    // The compile request has already gone out at this point, so a null device still runs the
    // compiler and fails here with D3DERR_INVALIDCALL.
    const gpu::Result created = device ? device->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                                                    code->GetBufferSize(), shader.Out())
                                       : gpu::D3DERR_INVALIDCALL;
    if (gpu::Succeeded(created) && shader) {
      slot = shader;
      // Entered after successful creation, so a failed request is tried again the next time it
      // comes up.
      map.Add(VertexShaderMapItem{std::move(key), shader});
    } else {
      LogMessage("Cannot create vertex shader %s, error %x", entry, static_cast<uint32_t>(created));
    }
  } else if (errors && !slot) {
    ErrorMessage("Error compiling vertex shader %s", entry);
  }
}

void VertexShaderTables::Create(gpu::Device* device, ShaderSourceCompiler& compiler, const char* profile) {
  for (int m = 0; m < kPoolRenderingModes; m++) {
    Defines d;
    d.Add("PRGDEFRenderingMode", kDigits[m]);
    CompileVertexShader(device, compiler, "VSTerrain.hlsl", d.records(), "VSTerrain", profile, 0, terrain_[m]);
  }
  for (int m = 0; m < kPoolRenderingModes; m++) {
    Defines d;
    d.Add("PRGDEFRenderingMode", kDigits[m]);
    CompileVertexShader(device, compiler, "VSTerrainGrass.hlsl", d.records(), "VSTerrainGrass", profile, 0,
                        terrainGrass_[m]);
  }
  {
    const Defines d;
    CompileVertexShader(device, compiler, "VSSprite.hlsl", d.records(), "VSSprite", profile, 0, special_[2]);
    CompileVertexShader(device, compiler, "VSWater.hlsl", d.records(), "VSWater", profile, 0, special_[0]);
    // Same entry and defines as the request before it, so once that one has succeeded the map
    // supplies the shader and both slots share it.
    CompileVertexShader(device, compiler, "VSWater.hlsl", d.records(), "VSWater", profile, 0, special_[1]);
    CompileVertexShader(device, compiler, "VSShore.hlsl", d.records(), "VSShore", profile, 0, special_[3]);
    CompileVertexShader(device, compiler, "VSPoint.hlsl", d.records(), "VSPoint", profile, 0, special_[4]);
    CompileVertexShader(device, compiler, "VSShadowVolume.hlsl", d.records(), "VSShadowVolume", profile, 0,
                        shadowVolume_[0]);
    CompileVertexShader(device, compiler, "VSShadowVolume.hlsl", d.records(), "VSShadowVolumeSkinned", profile, 0,
                        shadowVolume_[1]);
    CompileVertexShader(device, compiler, "VSShadowVolume.hlsl", d.records(), "VSShadowVolumeInstanced", profile, 0,
                        shadowVolume_[2]);
    CompileVertexShader(device, compiler, "VSCalmWater.hlsl", d.records(), "VSCalmWater", profile, 0, special_[5]);
  }
  // The nesting runs through the slots in ascending order. With local lights, 2 of 4 main lights
  // and 3 of 5 modes remain, which makes 660 requests out of 2200.
  auto pool = [&](bool localLights) {
    for (int p = 0; p < kVertexShaderPools; p++) {
      for (int uv = 0; uv < kPoolUVMaps; uv++) {
        for (int light = 0; light < kPoolMainLights; light++) {
          for (int mode = 0; mode < kPoolRenderingModes; mode++) {
            if (localLights && !VertexShaderHasLocalLightForm(light, mode)) continue;
            for (int si = 0; si < kPoolSkinInst; si++) {
              if (!PoolVariantExists(p, uv, si)) continue;
              Defines d;
              d.Add(kDefineNames[0], kPoolNames[p]);
              d.Add(kDefineNames[1], kUVMaps[uv]);
              d.Add(kDefineNames[2], kDigits[light]);
              d.Add(kDefineNames[3], kDigits[mode]);
              d.Add(kDefineNames[4], kSkinning[si]);
              d.Add(kDefineNames[5], kInstancing[si]);
              if (localLights) d.Add(kLocalLightsDefine, "1");
              // Pool 2, map 1, light 1, mode 0, instanced: (((2 * 2 + 1) * 4 + 1) * 5 + 0) * 3 + 2
              // = 317. The largest arguments give 2519, the last slot.
              const int slot = VertexShaderPoolSlot(p, uv, light, mode, si);
              CompileVertexShader(device, compiler, "VS.hlsl", d.records(), "VSShaderPool", profile, 0,
                                  localLights ? poolLocal_[slot] : pool_[slot]);
            }
          }
        }
      }
    }
  };
  pool(false);
  // Null defines leave out even the shader-model defines that a Defines list starts with.
  CompileVertexShader(device, compiler, "FPShaders.hlsl", nullptr, "VSNonTL", profile, 0, nonTL_);
  // The local-light forms, after every table shader.
  for (int m = 0; m < kPoolRenderingModes; m++) {
    // The terrain programs count as main light 1, here and in Select. Modes 1 and 2 are skipped
    // and their slots stay null.
    if (!VertexShaderHasLocalLightForm(1, m)) continue;
    Defines d;
    d.Add("PRGDEFRenderingMode", kDigits[m]);
    d.Add(kLocalLightsDefine, "1");
    CompileVertexShader(device, compiler, "VSTerrain.hlsl", d.records(), "VSTerrain", profile, 0, terrainLocal_[m]);
    CompileVertexShader(device, compiler, "VSTerrainGrass.hlsl", d.records(), "VSTerrainGrass", profile, 0,
                        terrainGrassLocal_[m]);
  }
  pool(true);
}

// nonTL_ is left alone here and goes with the declarations. A following Create can refill the
// tables from the map without compiling.
void VertexShaderTables::Release() {
  for (auto& s : pool_) s.Reset();
  for (auto& s : shadowVolume_) s.Reset();
  for (auto& s : special_) s.Reset();
  for (auto& s : terrain_) s.Reset();
  for (auto& s : terrainGrass_) s.Reset();
  for (auto& s : poolLocal_) s.Reset();
  for (auto& s : terrainLocal_) s.Reset();
  for (auto& s : terrainGrassLocal_) s.Reset();
}

bool VertexShaderTables::CreateDeclarations(gpu::Device* device) { return declarations_.Create(device); }

void VertexShaderTables::ReleaseDeclarations() {
  declarations_.Release();
  nonTL_.Reset();
}

VertexShaderSelection VertexShaderTables::Select(const VertexShaderDrawInputs& in) const {
  VertexShaderSelection out;
  // Must come before the table reads, since both index tables have 33 rows.
  if (in.vertexShaderId < 0 || in.vertexShaderId > 32) {
    LogMessage("Error: Vertex shader ID out of limits");
    return out;
  }
  // Says just that the id was in range; the chosen shader can still be null.
  out.valid = true;
  out.passVariant = in.renderMode == 3 ? 1 : in.renderMode == 2 ? 0 : 2;
  // A crater wins over the shadow buffer pass. Render modes 2 and 3 also get mode 0 here; their
  // depth variant is fetched separately as mode 3.
  const int mode = in.craterIndex > 0 ? 4 : in.renderMode == 1 ? 1 : 0;
  out.renderingModeIndex = mode;
  out.fogBools[0] = in.fogMode == FMAlpha || in.fogMode == FMFogAlpha;
  out.fogBools[1] = in.fogMode == FMFog || in.fogMode == FMFogAlpha;
  out.shadowBools[0] = in.receivesShadows;
  out.shadowBools[1] = in.shadowBufferTechnique == 0;
  out.shadowBools[2] = in.stencilBackFaces;

  auto skinInst = [&in] {
    if (in.skinned && in.instanced) {
      LogMessage("Error: No skinning and instancing supported together");
      return 0;
    }
    return in.skinned ? 1 : in.instanced ? 2 : 0;
  };
  gpu::VertexShader* chosen = nullptr;
  gpu::VertexShader* depth = nullptr;
  const int id = in.vertexShaderId;
  if (vertexShaderPoolIndex[id] != kNoPoolShader) {
    const int p = vertexShaderPoolIndex[id];
    const int uv = in.texGenSkipUV ? 0 : 1;
    // A main light outside 0..2 shares the last variant, 3.
    const int light = in.mainLight >= 0 && in.mainLight <= 2 ? in.mainLight : 3;
    const int si = skinInst();
    const bool local = in.localLights && VertexShaderHasLocalLightForm(light, mode);
    const auto& table = local ? poolLocal_ : pool_;
    chosen = table[VertexShaderPoolSlot(p, uv, light, mode, si)].Get();
    // The same table serves both lookups: a local-light form exists for light 0 or 1, and those
    // lights have one in mode 3 as well. Shadow-buffer and crater draws get no depth variant.
    if (mode != 1 && mode != 4) depth = table[VertexShaderPoolSlot(p, uv, light, 3, si)].Get();
  } else if (id == VSShadowVolume) {
    chosen = shadowVolume_[skinInst()].Get();
    out.single = true;
  } else if (vertexShaderSpecialIndex[id] != kNoSpecialShader) {
    chosen = special_[vertexShaderSpecialIndex[id]].Get();
    out.single = true;
  } else if (id == VSTerrain || id == VSTerrainGrass) {
    const bool local = in.localLights && VertexShaderHasLocalLightForm(1, mode);
    const auto& table = id == VSTerrain ? (local ? terrainLocal_ : terrain_) : (local ? terrainGrassLocal_ : terrainGrass_);
    chosen = table[mode].Get();
    depth = table[3].Get();
  }
  if (in.renderMode == 1) out.single = true;
  out.shaders[0] = out.shaders[1] = depth;
  out.shaders[2] = chosen;
  return out;
}
