#pragma once

// The pixel shaders of one device: 122 pixel shader ids (PixelShaderID of
// model/materials/material_enums.hpp) x 7 variants (basic, SSSM, SR, shadow buffer, inverse
// depth alpha test, thermal, alpha only), resolved to entry names through one constant table
// and shared by that name: a name met in several slots is compiled once, from the source of
// the first variant in which it occurs, and every later slot takes that shader. Creation runs
// variant by variant, id by id, which is the record order of the pixel shader cache.
//
// The shadow-buffer technique (0 default, 1 hardware depth compare, 2 INTZ, 3 DF16, 4 DF24,
// 5 not chosen yet) chooses the SR source and the entry suffixes: technique 1 the "_nVidia"
// forms, every other the "_Default" ones.
//
// The materials a draw may light per pixel (the terrain and grass layers, the super and multi
// materials) also have a local-light form of their basic, SSSM and SR shaders: the table name
// followed by "LocalLights", created after all the table's shaders. Only that form evaluates
// the local lights of the pixel shader's registers; a draw whose lights the engine uploads to
// the pixel shader takes it, every other draw the table's shader, which has no such loops.
//
// The list of created shaders survives a plain device reset (Release keeps it), so that the
// restore after it compiles nothing; Forget empties it.
//
// Main thread only (creation and release); the selection only reads the tables.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/device.hpp"

class ShaderSourceCompiler;

constexpr int kPixelShaderIds = 122;
constexpr int kPixelShaderVariants = 7;
enum PixelShaderVariant : int {
  PSVBasic,
  PSVSSSM,
  PSVSR,
  PSVShadowBuffer,
  PSVInvDepthAlphaTest,
  PSVThermal,
  PSVAlphaOnly
};

// The table text of an id and variant (empty for ids without shaders: Dummy0,
// NormalMapThroughLowEnd).
const char* PixelShaderEntryName(int id, int variant);
// The source file of a variant under a shadow-buffer technique.
const char* PixelShaderSourceFile(int variant, int technique);
// The entry compiled for a table text in a variant (the suffix rules).
std::string PixelShaderCompileEntry(const char* tableName, int variant, int technique);
// Whether the id has local-light forms (of the basic, SSSM and SR variants).
bool PixelShaderHasLocalLightForm(int id);
// The table text of the local-light form of an id and variant; empty when it has none.
std::string PixelShaderLocalLightEntryName(int id, int variant);

// What the draw gives the selection.
struct PixelShaderDrawInputs {
  int pixelShaderId = 0;
  int craterIndex = 0;
  int shadowReceiveMode = 0;  // the variant
  int renderMode = 0;
  bool contextOpen = false;  // the draw context records pass-variant blocks
  bool depthTextureExists = false;
  bool alphaToCoverageActive = false;
  bool thermalView = false;
  int alphaToCoverageMask = 0;  // bit 0 grass, bit 1 advanced trees, bit 2 trees
  bool stage15IsShadowMask = false;
  bool hasShadowDepthSurface = false;
  bool localLightsPerPixel = false;  // the pixel shader's local-light loops hold lights
};

// What the draw sets: with `single` one shader; otherwise the blocks `masks[i]` (pass-variant
// masks) set `shaders[i]` in order.
struct PixelShaderSelection {
  int id = kPixelShaderIds;  // after the crater, sprite and alpha-to-coverage substitutions
  int variant = 0;
  int passVariant = 2;
  bool bindDepthTexture = false;  // sampler 1 gets the depth texture with point filtering
  bool single = true;
  int blocks = 0;
  int masks[3] = {0, 0, 0};
  platform::gpu::PixelShader* shaders[3] = {nullptr, nullptr, nullptr};
};

class PixelShaderTables {
public:
  PixelShaderTables() = default;
  ~PixelShaderTables() = default;
  PixelShaderTables(const PixelShaderTables&) = delete;
  PixelShaderTables& operator=(const PixelShaderTables&) = delete;

  // The shaders of ids first..last (the engine passes 0 and 121) with `profile` ("ps_3_0").
  void Create(platform::gpu::Device* device, ShaderSourceCompiler& compiler, int technique, int first, int last,
              const char* profile);
  // Empties the slots; the list keeps its shaders.
  void Release();
  // Empties the list as well (before shader generation, device re-creation and shutdown).
  void Forget();

  PixelShaderSelection Select(const PixelShaderDrawInputs& in) const;

  platform::gpu::PixelShader* Get(int id, int variant) const { return shaders_[id][variant].Get(); }
  // The local-light form of an id and variant (null for the ids and variants without one).
  platform::gpu::PixelShader* GetLocalLights(int id, int variant) const {
    return variant < kLocalLightVariants ? localLightShaders_[id][variant].Get() : nullptr;
  }
  int ListIndex(int id, int variant) const { return listIndex_[id][variant]; }
  int ListSize() const { return static_cast<int>(list_.size()); }
  const std::string& ListName(int i) const { return list_[i].name; }

private:
  struct Entry {
    std::string name;
    platform::gpu::ComRef<platform::gpu::PixelShader> shader;
  };
  int FindInList(const char* name) const;
  // Fills `slot` with the shader of table text `name` (id t, variant v): the list's one when it
  // has that name, else a new one compiled and entered in the list.
  void CreateOne(platform::gpu::Device* device, ShaderSourceCompiler& compiler, const std::string& name, int t, int v,
                 int technique, const char* profile, platform::gpu::ComRef<platform::gpu::PixelShader>& slot, int* listIndex);

  // The variants with local-light forms: basic, SSSM and SR.
  static constexpr int kLocalLightVariants = 3;

  platform::gpu::ComRef<platform::gpu::PixelShader> shaders_[kPixelShaderIds][kPixelShaderVariants];
  int listIndex_[kPixelShaderIds][kPixelShaderVariants] = {};
  platform::gpu::ComRef<platform::gpu::PixelShader> localLightShaders_[kPixelShaderIds][kLocalLightVariants];
  std::vector<Entry> list_;
};
