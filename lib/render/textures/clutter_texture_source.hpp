#pragma once

// The procedural texture of a ground-clutter position map (terrain/clutter.hpp): ARGB8888,
// each side the smallest power of two at least three times the map's, every texel the nearness
// of the closest tall clutter instance (255 on it, falling to 0 a cell away), the value in every
// byte of the texel.
//
// Made on the main thread: the map is generated and touched in the position-map cache there,
// and the source keeps its own copy of the map, so the texture loading jobs that ask it for
// levels never touch the cache nor a map the cache may discard.

#include <memory>

#include "render/textures/procedural_sources.hpp"
#include "terrain/clutter.hpp"

class GroundClutterTextureSource : public TextureSourceSimple {
public:
  // Generates the map if needed, touches it in the cache and copies it.
  GroundClutterTextureSource(GroundClutterPosMap& map, PosMapCache& cache, const AutoArray<ClutterType>& types);
  TextureType GetTextureType() const override { return 0; }
  TexFilter GetMaxFilter() const override { return TFAnizotropic; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFF000000u); }
  // Fills one level in ARGB8888 or AI88; logs once that the source is not safe beside the
  // thread that prepares clutter (it is, by its copy) and gives false for other formats.
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  GroundClutterPosMap copy_;
  bool tall_[256];
};
