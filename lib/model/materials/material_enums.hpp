#pragma once

// The enumerations of materials: shaders, texture-coordinate sources, filters, render flags,
// lights and fog modes. Their numeric values are stored in binary material records and index
// the per-shader tables, so the order of every list is part of the format.
//
// Each enumeration has a name table (ValueNameEntry, ended by an empty entry) for the text
// forms; lookups ignore case and answer kEnumValueNotFound for an unknown name and the empty
// name for an unknown value. The tables are built on first use and kept for the program's
// life (interned names).
//
// Thread affinity: the tables are read-only once built; build them on the main thread (any
// first material load does).

#include "config/strings/enum_names.hpp"

enum PixelShaderID : int {
  PSNormal,
  PSNormalDXTA,
  PSNormalMap,
  PSNormalMapThrough,
  PSNormalMapGrass,
  PSNormalMapDiffuse,
  PSDetail,
  PSInterpolation,
  PSWater,
  PSWaterSimple,
  PSWhite,
  PSWhiteAlpha,
  PSAlphaShadow,
  PSAlphaNoShadow,
  PSDummy0,
  PSDetailMacroAS,
  PSNormalMapMacroAS,
  PSNormalMapDiffuseMacroAS,
  PSNormalMapSpecularMap,
  PSNormalMapDetailSpecularMap,
  PSNormalMapMacroASSpecularMap,
  PSNormalMapDetailMacroASSpecularMap,
  PSNormalMapSpecularDIMap,
  PSNormalMapDetailSpecularDIMap,
  PSNormalMapMacroASSpecularDIMap,
  PSNormalMapDetailMacroASSpecularDIMap,
  PSTerrain1,  // Terrain1 to Terrain15: the number is the mask of terrain layers drawn
  PSTerrain15 = PSTerrain1 + 14,
  PSTerrainSimple1,
  PSTerrainSimple15 = PSTerrainSimple1 + 14,
  PSGlass,
  PSNonTL,
  PSNormalMapSpecularThrough,
  PSGrass,
  PSNormalMapThroughSimple,
  PSNormalMapSpecularThroughSimple,
  PSRoad,
  PSShore,
  PSShoreWet,
  PSRoad2Pass,
  PSShoreFoam,
  PSNonTLFlare,
  PSNormalMapThroughLowEnd,
  PSTerrainGrass1,
  PSTerrainGrass15 = PSTerrainGrass1 + 14,
  PSCrater1,
  PSCrater14 = PSCrater1 + 13,
  PSSprite,
  PSSpriteSimple,
  PSCloud,
  PSHorizon,
  PSSuper,
  PSMulti,
  PSTerrainX,
  PSTerrainSimpleX,
  PSTerrainGrassX,
  PSTree,
  PSTreePRT,
  PSTreeSimple,
  PSSkin,
  PSCalmWater,
  PSTreeAToC,
  PSGrassAToC,
  PSTreeAdv,
  PSTreeAdvSimple,
  PSTreeAdvTrunk,
  PSTreeAdvTrunkSimple,
  PSTreeAdvAToC,
  PSTreeAdvSimpleAToC,
  PSTreeSN,
  PSSpriteExtTi,
  NPixelShaderID
};

enum VertexShaderID : int {
  VSBasic,
  VSNormalMap,
  VSNormalMapDiffuse,
  VSGrass,
  VSDummy1,
  VSDummy2,
  VSShadowVolume,
  VSWater,
  VSWaterSimple,
  VSSprite,
  VSPoint,
  VSNormalMapThrough,
  VSDummy3,
  VSTerrain,
  VSBasicAS,
  VSNormalMapAS,
  VSNormalMapDiffuseAS,
  VSGlass,
  VSNormalMapSpecularThrough,
  VSNormalMapThroughNoFade,
  VSNormalMapSpecularThroughNoFade,
  VSShore,
  VSTerrainGrass,
  VSSuper,
  VSMulti,
  VSTree,
  VSTreeNoFade,
  VSTreePRT,
  VSTreePRTNoFade,
  VSSkin,
  VSCalmWater,
  VSTreeAdv,
  VSTreeAdvTrunk,
  NVertexShaderID
};

// Where a texture generator takes its coordinates from.
enum UVSource : int {
  UVNone,          // no coordinates
  UVTex,           // texture-coordinate set 0 (the default of a generator)
  UVTexWaterAnim,  // as Tex
  UVPos,           // model position
  UVNorm,          // normal
  UVTex1,          // texture-coordinate set 1
  UVWorldPos,      // world position (a model-space material turns it into Pos)
  UVWorldNorm,     // world normal
  UVTexShoreAnim,  // as Tex
  NUVSource
};

enum TexFilter : int {
  TFPoint,
  TFLinear,
  TFTrilinear,
  TFAnizotropic,  // the default; also lets the material choose the filter itself
  TFAnizotropic2,
  TFAnizotropic4,
  TFAnizotropic8,
  TFAnizotropic16,
  NTexFilter
};

// Bit numbers of a material's render-flag set.
enum RenderFlag : int {
  RFAlwaysInShadow,
  RFNoZWrite,
  RFLandShadow,
  RFDummy0,
  RFNoColorWrite,
  RFNoAlphaWrite,
  RFAddBlend,
  RFAlphaTest32,
  RFAlphaTest64,
  RFAlphaTest128,
  RFRoad,
  RFNoTiWrite,
  NRenderFlag
};

enum EMainLight : int {
  MLNone,
  MLSun,
  MLSky,
  MLHorizon,
  MLStars,
  MLSunObject,
  MLSunHaloObject,
  MLMoonObject,
  MLMoonHaloObject,
  NMainLight
};

enum EFogMode : int { FMNone, FMFog, FMAlpha, FMFogAlpha, NFogMode };

const ValueNameEntry* GetPixelShaderIDNames();
const ValueNameEntry* GetVertexShaderIDNames();
const ValueNameEntry* GetUVSourceNames();
const ValueNameEntry* GetTexFilterNames();
const ValueNameEntry* GetRenderFlagNames();
const ValueNameEntry* GetMainLightNames();
const ValueNameEntry* GetFogModeNames();

// The name of a pixel or vertex shader value (empty when unknown).
const RStringPooled& PixelShaderName(int value);
const RStringPooled& VertexShaderName(int value);

// True for the terrain shader families (numbered and X forms).
bool IsTerrainShader(int ps);
