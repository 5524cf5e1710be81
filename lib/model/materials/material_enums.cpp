/*
 * Turns fixed lists of names into value-to-name tables for the material enumerations, and answers
 * two questions about shader values from them and from the enum ranges. Each table getter passes
 * its list to BuildTable once, through a function-local static, and returns the same pointer
 * afterwards. Values are not written beside the names: they follow from position alone, so each
 * list has to stay in step with its enum in the header. The two shader name lookups go through the
 * getters, so the first lookup also builds the table.
 */
#include "model/materials/material_enums.hpp"

#include <cstdio>
#include <vector>

namespace {

// A table of consecutive values 0, 1, 2, ... from a list of names, with the terminating entry.
// A name with a '%' stands for a numbered run: "Terrain%d" with `count` members from 1.
struct NameRun {
  // Used as a printf format with one int argument when count is not 1; with a count of 1 it is
  // copied as it stands.
  const char* name;
  int count;  // 1 for a plain name
};

// One counter runs through plain names and runs alike, so a run of 15 moves every later name up by
// 15. In the pixel shader list, Terrain1 to Terrain15 take 26 to 40 and TerrainSimple1 starts at
// 41.
const ValueNameEntry* BuildTable(std::initializer_list<NameRun> runs) {
  // Never deleted: the callers keep a bare pointer into the vector's storage, which has to outlive
  // this function.
  auto* table = new std::vector<ValueNameEntry>();
  int value = 0;
  for (const NameRun& run : runs) {
    if (run.count == 1) {
      table->emplace_back(value++, run.name);
      continue;
    }
    for (int i = 1; i <= run.count; i++) {
      char text[64];
      std::snprintf(text, sizeof(text), run.name, i);
      table->emplace_back(value++, text);
    }
  }
  // The pointer carries no length, so this default entry is what marks the end. It must come last,
  // and data() is taken only after it because adding an entry can move the storage.
  table->emplace_back();
  return table->data();
}

}  // namespace

// Run lengths must match the enum: Crater has 14 members, not 15, so it covers 84 to 97 and Sprite
// is 98.
const ValueNameEntry* GetPixelShaderIDNames() {
  static const ValueNameEntry* table = BuildTable({
      {"Normal", 1},
      {"NormalDXTA", 1},
      {"NormalMap", 1},
      {"NormalMapThrough", 1},
      {"NormalMapGrass", 1},
      {"NormalMapDiffuse", 1},
      {"Detail", 1},
      {"Interpolation", 1},
      {"Water", 1},
      {"WaterSimple", 1},
      {"White", 1},
      {"WhiteAlpha", 1},
      {"AlphaShadow", 1},
      {"AlphaNoShadow", 1},
      {"Dummy0", 1},
      {"DetailMacroAS", 1},
      {"NormalMapMacroAS", 1},
      {"NormalMapDiffuseMacroAS", 1},
      {"NormalMapSpecularMap", 1},
      {"NormalMapDetailSpecularMap", 1},
      {"NormalMapMacroASSpecularMap", 1},
      {"NormalMapDetailMacroASSpecularMap", 1},
      {"NormalMapSpecularDIMap", 1},
      {"NormalMapDetailSpecularDIMap", 1},
      {"NormalMapMacroASSpecularDIMap", 1},
      {"NormalMapDetailMacroASSpecularDIMap", 1},
      {"Terrain%d", 15},
      {"TerrainSimple%d", 15},
      {"Glass", 1},
      {"NonTL", 1},
      {"NormalMapSpecularThrough", 1},
      {"Grass", 1},
      {"NormalMapThroughSimple", 1},
      {"NormalMapSpecularThroughSimple", 1},
      {"Road", 1},
      {"Shore", 1},
      {"ShoreWet", 1},
      {"Road2Pass", 1},
      {"ShoreFoam", 1},
      {"NonTLFlare", 1},
      {"NormalMapThroughLowEnd", 1},
      {"TerrainGrass%d", 15},
      {"Crater%d", 14},
      {"Sprite", 1},
      {"SpriteSimple", 1},
      {"Cloud", 1},
      {"Horizon", 1},
      {"Super", 1},
      {"Multi", 1},
      {"TerrainX", 1},
      {"TerrainSimpleX", 1},
      {"TerrainGrassX", 1},
      {"Tree", 1},
      {"TreePRT", 1},
      {"TreeSimple", 1},
      {"Skin", 1},
      {"CalmWater", 1},
      {"TreeAToC", 1},
      {"GrassAToC", 1},
      {"TreeAdv", 1},
      {"TreeAdvSimple", 1},
      {"TreeAdvTrunk", 1},
      {"TreeAdvTrunkSimple", 1},
      {"TreeAdvAToC", 1},
      {"TreeAdvSimpleAToC", 1},
      {"TreeSN", 1},
      {"SpriteExtTi", 1},
  });
  return table;
}

// The Dummy names hold their places: without Dummy1 and Dummy2 at 4 and 5, ShadowVolume would no
// longer be 6.
const ValueNameEntry* GetVertexShaderIDNames() {
  static const ValueNameEntry* table = BuildTable({
      {"Basic", 1},
      {"NormalMap", 1},
      {"NormalMapDiffuse", 1},
      {"Grass", 1},
      {"Dummy1", 1},
      {"Dummy2", 1},
      {"ShadowVolume", 1},
      {"Water", 1},
      {"WaterSimple", 1},
      {"Sprite", 1},
      {"Point", 1},
      {"NormalMapThrough", 1},
      {"Dummy3", 1},
      {"Terrain", 1},
      {"BasicAS", 1},
      {"NormalMapAS", 1},
      {"NormalMapDiffuseAS", 1},
      {"Glass", 1},
      {"NormalMapSpecularThrough", 1},
      {"NormalMapThroughNoFade", 1},
      {"NormalMapSpecularThroughNoFade", 1},
      {"Shore", 1},
      {"TerrainGrass", 1},
      {"Super", 1},
      {"Multi", 1},
      {"Tree", 1},
      {"TreeNoFade", 1},
      {"TreePRT", 1},
      {"TreePRTNoFade", 1},
      {"Skin", 1},
      {"CalmWater", 1},
      {"TreeAdv", 1},
      {"TreeAdvTrunk", 1},
  });
  return table;
}

const ValueNameEntry* GetUVSourceNames() {
  static const ValueNameEntry* table =
      BuildTable({{"None", 1}, {"Tex", 1}, {"TexWaterAnim", 1}, {"Pos", 1}, {"Norm", 1}, {"Tex1", 1},
                  {"WorldPos", 1}, {"WorldNorm", 1}, {"TexShoreAnim", 1}});
  return table;
}

// The spelling "Anizotropic" is part of the text form; changing it here changes which names a
// lookup matches.
const ValueNameEntry* GetTexFilterNames() {
  static const ValueNameEntry* table =
      BuildTable({{"Point", 1}, {"Linear", 1}, {"Trilinear", 1}, {"Anizotropic", 1}, {"Anizotropic2", 1},
                  {"Anizotropic4", 1}, {"Anizotropic8", 1}, {"Anizotropic16", 1}});
  return table;
}

// The values are bit numbers, not masks: AlphaTest32 is 7, which SetRenderFlag turns into 1u << 7,
// or 128.
const ValueNameEntry* GetRenderFlagNames() {
  static const ValueNameEntry* table =
      BuildTable({{"AlwaysInShadow", 1}, {"NoZWrite", 1}, {"LandShadow", 1}, {"Dummy0", 1}, {"NoColorWrite", 1},
                  {"NoAlphaWrite", 1}, {"AddBlend", 1}, {"AlphaTest32", 1}, {"AlphaTest64", 1},
                  {"AlphaTest128", 1}, {"Road", 1}, {"NoTiWrite", 1}});
  return table;
}

const ValueNameEntry* GetMainLightNames() {
  static const ValueNameEntry* table =
      BuildTable({{"None", 1}, {"Sun", 1}, {"Sky", 1}, {"Horizon", 1}, {"Stars", 1}, {"SunObject", 1},
                  {"SunHaloObject", 1}, {"MoonObject", 1}, {"MoonHaloObject", 1}});
  return table;
}

const ValueNameEntry* GetFogModeNames() {
  static const ValueNameEntry* table = BuildTable({{"None", 1}, {"Fog", 1}, {"Alpha", 1}, {"FogAlpha", 1}});
  return table;
}

const RStringPooled& PixelShaderName(int value) { return FindEnumName(GetPixelShaderIDNames(), value); }
const RStringPooled& VertexShaderName(int value) { return FindEnumName(GetVertexShaderIDNames(), value); }

// The first range spans two families because TerrainSimple directly follows Terrain. The ranges
// are 26 to 55, 69 to 83 and 104 to 106, so Glass (56) and Crater1 (84) fall just outside. An
// enumerator inserted inside a range would count as terrain too.
bool IsTerrainShader(int ps) {
  return (ps >= PSTerrain1 && ps <= PSTerrainSimple15) || (ps >= PSTerrainGrass1 && ps <= PSTerrainGrass15) ||
         (ps >= PSTerrainX && ps <= PSTerrainGrassX);
}
