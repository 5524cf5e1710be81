#pragma once

// The always-loaded textures and the built-in materials: two global lists filled once at
// start-up (the application shell calls PreloadMaterials, then PreloadTextures (true)) and
// emptied at shut-down (ReleasePreloaded). Entries are reached by index; a texture whose
// configuration value is missing stays null, so users must accept null. Entry 0 of the
// textures is always null.
//
// Main thread only.

#include "core/containers/ref_array.hpp"

class RStringCT;
class TexMaterial;
class Texture;

inline constexpr int kPreloadedTextureCount = 59;
inline constexpr int kPreloadedMaterialCount = 6;

// Indices of the textures other code takes by number.
enum PreloadedTextureIndex : int {
  PreloadedTextureHalf = 1,
  PreloadedTextureBlack = 2,
  PreloadedTextureZero = 3,
  PreloadedTextureDefault = 4,
  PreloadedTextureLine = 5,
  PreloadedTextureLine3D = 6,
  PreloadedTextureWeaponCursor = 21,  // CfgInGameUI >> Cursor >> "weapon"
  PreloadedTextureTrack = 30,
  PreloadedTextureTrackFour = 31,
  PreloadedTextureCompass0 = 38,  // the compass faces, 38 to 41
  PreloadedTextureCompass90 = 39,
  PreloadedTextureCompass180 = 40,
  PreloadedTextureCompass270 = 41,
  PreloadedTextureEyeFlare = 42,
  PreloadedTextureFlareMask0 = 43,  // 16 masks, 43 to 58
};

RefArray<Texture>& PreloadedTextures();
RefArray<TexMaterial>& PreloadedMaterials();

// Fills the texture list from the main configuration (CfgCoreData, CfgInGameUI, CfgWrapperUI,
// CfgWorlds); only the core textures (1 to 6) unless `full`. Nothing once the list is filled.
void PreloadTextures(bool full);
// Makes the six built-in materials (shadow volumes, sprites, additive sprites, untransformed
// 2-D, flares, plain white).
void PreloadMaterials();
// An entry of either list, or null past the end.
Texture* GetPreloadedTexture(int index);
TexMaterial* GetPreloadedMaterial(int index);
// The first entry of the texture list that is not null (entry 0 never is anything): what the
// line shape takes as "the first preloaded texture". Null while the list is empty.
Texture* FirstPreloadedTexture();
// Destroys the materials, then the textures, then empties the material bank's cache.
void ReleasePreloaded();
// Start-up: the built-in materials, then the textures (PreloadTextures with the flag).
void InitPreloadedTexturesAndMaterials(bool full);
// A texture named in the configuration (dialog cursors, interface pictures): the one appended
// earlier for the very same text object (configuration strings are shared), else loaded now and
// appended to the list for the rest of the process. Null for an empty name.
Texture* FindOrLoadPreloadedTexture(const RStringCT& name);
