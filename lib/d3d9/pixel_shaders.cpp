/*
 * Maps a pixel shader id and a variant to an entry name and source file, builds the shaders, and
 * picks the ones a draw call needs. PixelShaderTables::Create walks the name table and passes each
 * named slot to CreateOne, which reuses a shader already in list_ or compiles and creates a new
 * one. The slots in shaders_ and localLightShaders_ and the list hold references to the same
 * shader objects. Select only reads those slots, so Create has to run first, and after Release or
 * Forget it finds nothing until Create runs again.
 */
#include "d3d9/pixel_shaders.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/shader_sources.hpp"
#include "model/materials/material_enums.hpp"

namespace gpu = platform::gpu;

namespace {

// Columns: basic, SSSM, SR, shadow buffer, inverse depth alpha test, thermal, alpha only.
// clang-format off
const char* const kEntryNames[kPixelShaderIds][kPixelShaderVariants] = {
    {"PSSpecularAlpha", "PSSSSMSpecularAlpha", "PSSRSpecularAlpha", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSSpecularAlphaThermal", "PSAlphaOnlyMod"},  // 0
    {"PSNormalDXTA", "PSSSSMNormalDXTA", "PSSRNormalDXTA", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalDXTA", "PSAlphaOnlyMod"},  // 1
    {"PSNormalMap", "PSSSSMNormalMap", "PSSRNormalMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMap", "PSAlphaOnlyMod"},  // 2
    {"PSSpecularNormalMapThrough", "PSSSSMSpecularNormalMapThrough", "PSSRSpecularNormalMapThrough", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapThrough", "PSAlphaOnlyTree"},  // 3
    {"PSSpecularNormalMapGrass", "PSSSSMSpecularNormalMapGrass", "PSSRSpecularNormalMapGrass", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapGrass", "PSAlphaOnlyMod"},  // 4
    {"PSSpecularNormalMapDiffuse", "PSSSSMSpecularNormalMapDiffuse", "PSSRSpecularNormalMapDiffuse", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapDiffuse", "PSAlphaOnlyMod"},  // 5
    {"PSDetailSpecularAlpha", "PSSSSMDetailSpecularAlpha", "PSSRDetailSpecularAlpha", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalDetailSpecularAlpha", "PSAlphaOnlyMod"},  // 6
    {"PSInterpolation", "PSInterpolation", "PSInterpolation", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalInterpolation", "PSAlphaOnly"},  // 7
    {"PSWater", "PSSSSMWater", "PSSRWater", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalWater", "PSAlphaOnly"},  // 8
    {"PSWaterSimple", "PSWaterSimple", "PSWaterSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSWaterSimple", "PSAlphaOnly"},  // 9
    {"PSWhite", "PSWhite", "PSWhite", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSWhite", "PSWhite"},  // 10
    {"PSWhiteAlpha", "PSWhiteAlpha", "PSWhiteAlpha", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSWhiteAlpha", "PSWhiteAlpha"},  // 11
    {"PSReflect", "PSReflect", "PSReflect", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSReflect", "PSAlphaOnly"},  // 12
    {"PSReflectNoShadow", "PSReflectNoShadow", "PSReflectNoShadow", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSReflectNoShadow", "PSAlphaOnly"},  // 13
    {"", "", "", "", "", "", ""},  // 14
    {"PSDetailSpecularAlphaMacroAS", "PSSSSMDetailSpecularAlphaMacroAS", "PSSRDetailSpecularAlphaMacroAS", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalDetailSpecularAlphaMacroAS", "PSAlphaOnly"},  // 15
    {"PSNormalMapMacroAS", "PSSSSMNormalMapMacroAS", "PSSRNormalMapMacroAS", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapMacroAS", "PSAlphaOnly"},  // 16
    {"PSSpecularNormalMapDiffuseMacroAS", "PSSSSMSpecularNormalMapDiffuseMacroAS", "PSSRSpecularNormalMapDiffuseMacroAS", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapDiffuseMacroAS", "PSAlphaOnly"},  // 17
    {"PSNormalMapSpecularMap", "PSSSSMNormalMapSpecularMap", "PSSRNormalMapSpecularMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapSpecularMap", "PSAlphaOnly"},  // 18
    {"PSNormalMapDetailSpecularMap", "PSSSSMNormalMapDetailSpecularMap", "PSSRNormalMapDetailSpecularMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapDetailSpecularMap", "PSAlphaOnly"},  // 19
    {"PSNormalMapMacroASSpecularMap", "PSSSSMNormalMapMacroASSpecularMap", "PSSRNormalMapMacroASSpecularMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapMacroASSpecularMap", "PSAlphaOnly"},  // 20
    {"PSNormalMapDetailMacroASSpecularMap", "PSSSSMNormalMapDetailMacroASSpecularMap", "PSSRNormalMapDetailMacroASSpecularMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapDetailMacroASSpecularMap", "PSAlphaOnly"},  // 21
    {"PSNormalMapSpecularDIMap", "PSSSSMNormalMapSpecularDIMap", "PSSRNormalMapSpecularDIMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSNormalMapSpecularDIMapThermal", "PSAlphaOnlyMod"},  // 22
    {"PSNormalMapDetailSpecularDIMap", "PSSSSMNormalMapDetailSpecularDIMap", "PSSRNormalMapDetailSpecularDIMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapDetailSpecularDIMap", "PSAlphaOnly"},  // 23
    {"PSNormalMapMacroASSpecularDIMap", "PSSSSMNormalMapMacroASSpecularDIMap", "PSSRNormalMapMacroASSpecularDIMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapMacroASSpecularDIMap", "PSAlphaOnly"},  // 24
    {"PSNormalMapDetailMacroASSpecularDIMap", "PSSSSMNormalMapDetailMacroASSpecularDIMap", "PSSRNormalMapDetailMacroASSpecularDIMap", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalNormalMapDetailMacroASSpecularDIMap", "PSAlphaOnly"},  // 25
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 26
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 27
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 28
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 29
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 30
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 31
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 32
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 33
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 34
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 35
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 36
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 37
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 38
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 39
    {"PSTerrain15", "PSSSSMTerrain15", "PSSRTerrain15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrain15", "PSAlphaOnly"},  // 40
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 41
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 42
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 43
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 44
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 45
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 46
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 47
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 48
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 49
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 50
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 51
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 52
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 53
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 54
    {"PSTerrainSimple15", "PSSSSMTerrainSimple15", "PSSRTerrainSimple15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimple15", "PSAlphaOnly"},  // 55
    {"PSGlass", "PSSSSMGlass", "PSSRGlass", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalGlass", "PSAlphaOnlyMod"},  // 56
    {"PSNonTL", "PSNonTL", "PSNonTL", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSNonTL", "PSAlphaOnly"},  // 57
    {"PSSpecularNormalMapSpecularThrough", "PSSSSMSpecularNormalMapSpecularThrough", "PSSRSpecularNormalMapSpecularThrough", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapSpecularThrough", "PSAlphaOnlyTree"},  // 58
    {"PSGrass", "PSSSSMGrass", "PSSRGrass", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalGrass", "PSAlphaOnlyMod"},  // 59
    {"PSSpecularNormalMapThroughSimple", "PSSSSMSpecularNormalMapThroughSimple", "PSSRSpecularNormalMapThroughSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapThroughSimple", "PSAlphaOnlyTree"},  // 60
    {"PSSpecularNormalMapSpecularThroughSimple", "PSSSSMSpecularNormalMapSpecularThroughSimple", "PSSRSpecularNormalMapSpecularThroughSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpecularNormalMapSpecularThroughSimple", "PSAlphaOnlyTree"},  // 61
    {"PSRoad", "PSSSSMRoad", "PSSRRoad", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalRoad", "PSAlphaOnly"},  // 62
    {"PSShore", "PSShore", "PSShore", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSShore", "PSAlphaOnly"},  // 63
    {"PSShoreWet", "PSShoreWet", "PSShoreWet", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSShoreWet", "PSAlphaOnly"},  // 64
    {"PSRoad2Pass", "PSSSSMRoad2Pass", "PSSRRoad2Pass", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalRoad2Pass", "PSAlphaOnly"},  // 65
    {"PSShoreFoam", "PSShoreFoam", "PSShoreFoam", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSShoreFoam", "PSAlphaOnly"},  // 66
    {"PSNonTLFlare", "PSNonTLFlare", "PSNonTLFlare", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSNonTLFlare", "PSAlphaOnly"},  // 67
    {"", "", "", "", "", "", ""},  // 68
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 69
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 70
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 71
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 72
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 73
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 74
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 75
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 76
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 77
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 78
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 79
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 80
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 81
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 82
    {"PSTerrainGrass15", "PSSSSMTerrainGrass15", "PSSRTerrainGrass15", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrass15", "PSAlphaOnlyMod"},  // 83
    {"PSCrater1", "PSCrater1", "PSCrater1", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater1", "PSAlphaOnly"},  // 84
    {"PSCrater2", "PSCrater2", "PSCrater2", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater2", "PSAlphaOnly"},  // 85
    {"PSCrater3", "PSCrater3", "PSCrater3", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater3", "PSAlphaOnly"},  // 86
    {"PSCrater4", "PSCrater4", "PSCrater4", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater4", "PSAlphaOnly"},  // 87
    {"PSCrater5", "PSCrater5", "PSCrater5", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater5", "PSAlphaOnly"},  // 88
    {"PSCrater6", "PSCrater6", "PSCrater6", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater6", "PSAlphaOnly"},  // 89
    {"PSCrater7", "PSCrater7", "PSCrater7", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater7", "PSAlphaOnly"},  // 90
    {"PSCrater8", "PSCrater8", "PSCrater8", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater8", "PSAlphaOnly"},  // 91
    {"PSCrater9", "PSCrater9", "PSCrater9", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater9", "PSAlphaOnly"},  // 92
    {"PSCrater10", "PSCrater10", "PSCrater10", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater10", "PSAlphaOnly"},  // 93
    {"PSCrater11", "PSCrater11", "PSCrater11", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater11", "PSAlphaOnly"},  // 94
    {"PSCrater12", "PSCrater12", "PSCrater12", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater12", "PSAlphaOnly"},  // 95
    {"PSCrater13", "PSCrater13", "PSCrater13", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater13", "PSAlphaOnly"},  // 96
    {"PSCrater14", "PSCrater14", "PSCrater14", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalCrater14", "PSAlphaOnly"},  // 97
    {"PSSprite", "PSSSSMSprite", "PSSRSprite", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSprite", "PSAlphaOnly"},  // 98
    {"PSSpriteSimple", "PSSSSMSpriteSimple", "PSSRSpriteSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpriteSimple", "PSAlphaOnly"},  // 99
    {"PSCloud", "PSCloud", "PSCloud", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSCloudThermal", "PSAlphaOnly"},  // 100
    {"PSHorizon", "PSHorizon", "PSHorizon", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSHorizonThermal", "PSAlphaOnly"},  // 101
    {"PSSuper", "PSSSSMSuper", "PSSRSuper", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSSuperThermal", "PSAlphaOnlyMod"},  // 102
    {"PSMulti", "PSSSSMMulti", "PSSRMulti", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalMulti", "PSAlphaOnlyMod"},  // 103
    {"PSTerrainX", "PSSSSMTerrainX", "PSSRTerrainX", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainX", "PSAlphaOnly"},  // 104
    {"PSTerrainSimpleX", "PSSSSMTerrainSimpleX", "PSSRTerrainSimpleX", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainSimpleX", "PSAlphaOnly"},  // 105
    {"PSTerrainGrassX", "PSSSSMTerrainGrassX", "PSSRTerrainGrassX", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTerrainGrassX", "PSTerrainGrassAlphaX"},  // 106
    {"PSTree", "PSSSSMTree", "PSSRTree", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTree", "PSAlphaOnlyTree"},  // 107
    {"PSTreePRT", "PSSSSMTreePRT", "PSSRTreePRT", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreePRT", "PSAlphaOnlyMod"},  // 108
    {"PSTreeSimple", "PSSSSMTreeSimple", "PSSRTreeSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeSimple", "PSAlphaOnlyTree"},  // 109
    {"PSSkin", "PSSSSMSkin", "PSSRSkin", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSkin", "PSAlphaOnlyMod"},  // 110
    {"PSCalmWater", "PSSSSMCalmWater", "PSSRCalmWater", "PSEmpty", "PSEmpty", "PSCalmWaterTi", "PSEmpty"},  // 111
    {"PSTreeAToC", "PSSSSMTreeAToC", "PSSRTreeAToC", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAToC", "PSAlphaOnlyTreeAToC"},  // 112
    {"PSGrassAToC", "PSSSSMGrassAToC", "PSSRGrassAToC", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalGrassAToC", "PSAlphaOnlyModAToC"},  // 113
    {"PSTreeAdv", "PSSSSMTreeAdv", "PSSRTreeAdv", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAdv", "PSAlphaOnlyTreeAdv"},  // 114
    {"PSTreeAdvSimple", "PSSSSMTreeAdvSimple", "PSSRTreeAdvSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAdvSimple", "PSAlphaOnlyTreeAdv"},  // 115
    {"PSTreeAdvTrunk", "PSSSSMTreeAdvTrunk", "PSSRTreeAdvTrunk", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAdvTrunk", "PSAlphaOnlyTreeAdv"},  // 116
    {"PSTreeAdvTrunkSimple", "PSSSSMTreeAdvTrunkSimple", "PSSRTreeAdvTrunkSimple", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAdvTrunkSimple", "PSAlphaOnlyTreeAdv"},  // 117
    {"PSTreeAdvAToC", "PSSSSMTreeAdvAToC", "PSSRTreeAdvAToC", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAdvAToC", "PSAlphaOnlyTreeAdvAToC"},  // 118
    {"PSTreeAdvSimpleAToC", "PSSSSMTreeAdvSimpleAToC", "PSSRTreeAdvSimpleAToC", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeAdvSimpleAToC", "PSAlphaOnlyTreeAdvAToC"},  // 119
    {"PSTreeSN", "PSSSSMTreeSN", "PSSRTreeSN", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalTreeSN", "PSAlphaOnlyTreeAdv"},  // 120
    {"PSSpriteExtTi", "PSSSSMSpriteExtTi", "PSSRSpriteExtTi", "PSShadowBufferAlpha", "PSInvDepthAlphaTest", "PSThermalSpriteExtTi", "PSAlphaOnly"},  // 121
};
// clang-format on

static_assert(kPixelShaderIds == NPixelShaderID);


// Any technique other than 1 counts as the default one. PixelShaderSourceFile makes the same test
// for the SR file, and the two must stay in step: a suffix that does not match the chosen file
// would name an entry for the other technique.
const char* Suffix(int technique) { return technique == 1 ? "_nVidia" : "_Default"; }

}  // namespace

const char* PixelShaderEntryName(int id, int variant) {
  // The empty string stands for "no shader" both here and in the blank table rows 14 and 68, so a
  // caller can test the first character and needs no separate range check.
  if (id < 0 || id >= kPixelShaderIds || variant < 0 || variant >= kPixelShaderVariants) return "";
  return kEntryNames[id][variant];
}

const char* PixelShaderSourceFile(int variant, int technique) {
  switch (variant) {
    case PSVBasic: return "PSBasic.hlsl";
    case PSVSSSM: return "PSBasicSSSM.hlsl";
    // The one variant whose file depends on the technique. The shadow buffer variant also changes
    // with it, but through the entry suffix, since its code comes from PS.hlsl for both
    // techniques.
    case PSVSR: return technique == 1 ? "PSSR_nVidia.hlsl" : "PSSR_Default.hlsl";
    case PSVThermal: return "PSThermal.hlsl";
    // Takes in the shadow buffer, inverse depth alpha test and alpha only variants as well as any
    // value outside the table.
    default: return "PS.hlsl";
  }
}

std::string PixelShaderCompileEntry(const char* tableName, int variant, int technique) {
  std::string entry(tableName);
  // The prefix test matters because some rows repeat their basic name in the SR column. With
  // technique 1 "PSSRWater" becomes "PSSRWater_nVidia", while "PSReflect" stays as it is. The
  // shadow buffer column gets the suffix without a test, so "PSShadowBufferAlpha" becomes
  // "PSShadowBufferAlpha_Default" for the other techniques, and the "PSEmpty" of row 111 is
  // extended in the same way.
  if (variant == PSVShadowBuffer || (variant == PSVSR && entry.rfind("PSSR", 0) == 0)) entry += Suffix(technique);
  // The entry is built in a buffer of 256 characters.
  if (entry.size() > 255) entry.resize(255);
  return entry;
}

// Decides two things that must agree: which ids Create builds a second shader for, and which ids
// PixelShaderLocalLightEntryName returns a name for.
bool PixelShaderHasLocalLightForm(int id) { return IsTerrainShader(id) || id == PSSuper || id == PSMulti; }

std::string PixelShaderLocalLightEntryName(int id, int variant) {
  // Local-light forms exist for the basic, SSSM and SR columns, so the later columns give an empty
  // name even for a shader that has the form.
  if (!PixelShaderHasLocalLightForm(id) || variant < 0 || variant > PSVSR) return std::string();
  // The suffix follows the table name of the same column: for the SSSM column of PSSuper the
  // result is "PSSSSMSuperLocalLights". PixelShaderCompileEntry may append the technique suffix
  // after it.
  return std::string(kEntryNames[id][variant]) + "LocalLights";
}

int PixelShaderTables::FindInList(const char* name) const {
  // A linear search by table name. The position found serves as the shader's index, which is why
  // entries are appended and the list is otherwise just cleared as a whole; removing or reordering
  // single entries would make the stored indices point at other shaders.
  for (size_t i = 0; i < list_.size(); i++)
    if (list_[i].name == name) return static_cast<int>(i);
  return -1;
}

// Fills one slot in four steps: look the name up, compile, create on the device, record in the
// list. A null listIndex marks a local-light form, which has no index to store. On failure the
// slot and the index keep what they held before.
void PixelShaderTables::CreateOne(gpu::Device* device, ShaderSourceCompiler& compiler, const std::string& name, int t,
                                  int v, int technique, const char* profile, gpu::ComRef<gpu::PixelShader>& slot,
                                  int* listIndex) {
  // The name alone is the key; variant, technique and profile are not compared. "PSAlphaOnly" is
  // therefore compiled once for the many rows that use it, and a list built for one technique or
  // profile has to be emptied with Forget before Create is run for another.
  const int shared = FindInList(name.c_str());
  if (shared >= 0) {
    // The entry may hold a null shader, as the branch for the SR form of TerrainX below can record
    // one. The slot is then null as well, and no second attempt is made.
    slot = list_[shared].shader;
    if (listIndex) *listIndex = shared;
    return;
  }
  const char* source = PixelShaderSourceFile(v, technique);
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  // The compiler gets the entry with its technique suffix, while the list stores the plain table
  // name. Searching with the suffixed name would miss the entries.
  const std::string entry = PixelShaderCompileEntry(name.c_str(), v, technique);
  gpu::ComRef<gpu::Buffer> code, errors;
  const gpu::Result r = compiler.Compile(source, defines.Data(), entry.c_str(), profile, 0, code, errors);
  if (gpu::Failed(r)) {
    ReportMessage("Error: %x in D3DXCompileShader while compiling the %s:%d pixel shader (%s)", static_cast<uint32_t>(r),
                  entry.c_str(), v, source);
    if (errors) {
      ReportMessage("%s", static_cast<const char*>(errors->GetBufferPointer()));
      // The second message is given when the compiler returned text and the slot is empty. If an
      // earlier shader is still in the slot, drawing can go on with it and the reports above are
      // enough.
      if (!slot) ErrorMessage("Error compiling pixel shader %s:%d", entry.c_str(), v);
    }
    // Nothing is recorded, so the next slot with the same name compiles it again and reports the
    // failure again.
    return;
  }
  if (!code) return;
  gpu::ComRef<gpu::PixelShader> shader;
  // A null device becomes an ordinary error result, so the source is still compiled and the
  // failure takes the logging path below instead of a call through a null pointer.
  const gpu::Result created = device ? device->CreatePixelShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                                                 code->GetBufferSize(), shader.Out())
                                     : gpu::D3DERR_INVALIDCALL;
  // The table's SR form of TerrainX is entered even when the device refuses it, so that it is not
  // requested again.
  if ((gpu::Succeeded(created) && shader) || (v == PSVSR && t == PSTerrainX && listIndex)) {
    // The list takes its own reference besides the one in the slot. That reference keeps the
    // shader alive when Release empties the slots.
    list_.push_back(Entry{name, shader});
    slot = shader;
    // The entry was just appended, so its index is the new size less one: the first shader created
    // gets 0.
    if (listIndex) *listIndex = static_cast<int>(list_.size()) - 1;
  } else {
    // Reached when the device gave no shader. The name is not listed, so a later slot or a later
    // Create with the same name tries again.
    LogMessage("Cannot create pixel shader %s%s in %s, error %x", PixelShaderName(t).CStr(),
               listIndex ? "" : " with local lights", source, static_cast<uint32_t>(created));
  }
}

void PixelShaderTables::Create(gpu::Device* device, ShaderSourceCompiler& compiler, int technique, int first, int last,
                               const char* profile) {
  // Both ends are inclusive and are cut to the table, so first = -5 starts at row 0 and a last
  // beyond the table ends at its final row. A first greater than last builds nothing.
  if (first < 0) first = 0;
  if (last >= kPixelShaderIds) last = kPixelShaderIds - 1;
  // The variant is the outer loop, so the basic column is finished before the others. The order
  // decides which source file a shared name is compiled from: "PSReflect" is met in the basic
  // column first and comes from PSBasic.hlsl, and its SSSM, SR and thermal slots then reuse that
  // shader. Swapping the loops would also change the list indices.
  for (int v = 0; v < kPixelShaderVariants; v++) {
    for (int t = first; t <= last; t++) {
      const char* name = kEntryNames[t][v];
      // The blank rows keep null slots, which Select hands on as null shaders.
      if (!*name) continue;
      CreateOne(device, compiler, name, t, v, technique, profile, shaders_[t][v], &listIndex_[t][v]);
    }
  }
  // The local-light forms, after every shader of the table.
  for (int v = 0; v < kLocalLightVariants; v++) {
    for (int t = first; t <= last; t++) {
      if (!PixelShaderHasLocalLightForm(t)) continue;
      // These shaders share list_ with the table's own, and the "LocalLights" ending keeps their
      // names apart from the table names. Rows with equal table names also have equal local-light
      // names and so end up with one shader.
      CreateOne(device, compiler, PixelShaderLocalLightEntryName(t, v), t, v, technique, profile,
                localLightShaders_[t][v], nullptr);
    }
  }
}

void PixelShaderTables::Release() {
  // The list is left untouched, so the shader objects stay alive and the next Create refills the
  // slots by name without compiling. The indices stay valid for the same reason.
  for (auto& row : shaders_)
    for (auto& s : row) s.Reset();
  for (auto& row : localLightShaders_)
    for (auto& s : row) s.Reset();
}

void PixelShaderTables::Forget() {
  // Slots and list must both be emptied before the shaders can be freed, as each holds references.
  // A Direct3D shader belongs to the device that created it, so this has to come before a Create
  // on another device; otherwise CreateOne would find the old shaders by name and hand them out
  // again.
  Release();
  list_.clear();
  for (auto& row : listIndex_)
    for (int& i : row) i = 0;
}

// Resolves the id first (crater, sprite fallback, alpha to coverage), then the variant, then the
// pass layout. The order matters because later steps index the tables with the id left by earlier
// ones. The returned pointers are taken from the slots without adding a reference, so the tables
// must outlive their use.
PixelShaderSelection PixelShaderTables::Select(const PixelShaderDrawInputs& in) const {
  PixelShaderSelection out;
  int c = in.pixelShaderId;
  if (c < 0 || c >= kPixelShaderIds) return out;  // no pixel shader
  // A crater index replaces the material's own shader: 1 selects PSCrater1 and 14 the thirteenth
  // id after it. Zero or less leaves the id alone. The test above runs first, so an invalid id
  // gives no shader even when a crater index is set.
  if (in.craterIndex > 0) c = PSCrater1 - 1 + in.craterIndex;
  // The crater offset can carry the id past the table, so the range is tested again before the id
  // is used as an index. The caller then gets the id but no shader from here.
  if (c >= kPixelShaderIds) {
    out.id = c;
    return out;
  }
  // These two sprite shaders are kept only when there is a depth texture to bind for them; without
  // one, both fall back to PSSpriteSimple.
  if (c == PSSprite || c == PSSpriteExtTi) {
    if (in.depthTextureExists) out.bindDepthTexture = true;
    else c = PSSpriteSimple;
  }
  // Render mode 3 gives 1, mode 2 gives 0, and any other mode gives 2.
  out.passVariant = in.renderMode == 3 ? 1 : in.renderMode == 2 ? 0 : 2;
  // Taken after the crater and sprite changes, so that a difference from c further down means an
  // alpha-to-coverage swap and nothing else.
  const int before = c;
  if (in.alphaToCoverageActive && !in.thermalView) {
    const int mask = in.alphaToCoverageMask;
    // The mask bits switch shader families separately: 1 for grass, 2 for the TreeAdv shaders, 4
    // for PSTree and PSTreeSN. A mask of 5 swaps PSGrass and PSTree but leaves PSTreeAdv as it is.
    // PSTreeSN has no counterpart of its own and takes PSTreeAToC.
    if ((mask & 1) && c == PSGrass) c = PSGrassAToC;
    else if ((mask & 4) && (c == PSTree || c == PSTreeSN)) c = PSTreeAToC;
    else if ((mask & 2) && c == PSTreeAdv) c = PSTreeAdvAToC;
    else if ((mask & 2) && c == PSTreeAdvSimple) c = PSTreeAdvSimpleAToC;
  }
  int variant = in.shadowReceiveMode;
  // The SSSM variant needs the shadow mask on stage 15. Without the mask it falls back to SR if a
  // shadow depth surface exists, and to the basic variant if not.
  if (variant == PSVSSSM && !in.stage15IsShadowMask) variant = in.hasShadowDepthSurface ? PSVSR : PSVBasic;
  // The receive mode comes from outside and is used as a column index, so a value beyond the table
  // is turned into the basic variant before any lookup.
  if (variant < 0 || variant >= kPixelShaderVariants) variant = PSVBasic;
  out.id = c;
  out.variant = variant;
  gpu::PixelShader* main = shaders_[c][variant].Get();
  // The variant is tested before the lookup because the local-light table covers just the first
  // columns. If the local-light form was not built, its slot is null and the ordinary shader stays
  // selected.
  if (in.localLightsPerPixel && variant <= PSVSR && localLightShaders_[c][variant]) main = localLightShaders_[c][variant].Get();
  // Render mode 1, or a context that is not open, needs one shader in slot 0; the masks and the
  // block count are left at their defaults.
  if (in.renderMode == 1 || !in.contextOpen) {
    out.single = true;
    out.shaders[0] = main;
    return out;
  }
  out.single = false;
  // After a swap the alpha-only passes differ, so masks 1 and 2 need a block each. For PSTree
  // swapped to PSTreeAToC, mask 1 gets "PSAlphaOnlyTreeAToC", mask 2 gets "PSAlphaOnlyTree" of the
  // original id, and mask 4 gets the main shader: three blocks in all.
  if (c != before) {
    out.masks[out.blocks] = 1;
    out.shaders[out.blocks++] = shaders_[c][PSVAlphaOnly].Get();
    out.masks[out.blocks] = 2;
    out.shaders[out.blocks++] = shaders_[before][PSVAlphaOnly].Get();
  } else {
    // Without a swap one alpha-only shader serves both passes, so their bits are joined to 3 and
    // the selection has two blocks.
    out.masks[out.blocks] = 3;
    out.shaders[out.blocks++] = shaders_[c][PSVAlphaOnly].Get();
  }
  // The main shader comes last in both layouts, and the masks together cover bits 1, 2 and 4 once
  // each.
  out.masks[out.blocks] = 4;
  out.shaders[out.blocks++] = main;
  return out;
}
