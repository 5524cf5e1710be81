/*
 * Fills one rectangle of height tiles in a single pass: references shared with the previous cache
 * are taken over first, and the synthesiser then fills the gaps, skipping tiles the grid itself
 * answers. A null tile means either that or a failed fill, so readers must allow for it.
 */
#include "terrain/terrain_cache.hpp"

#include <algorithm>

#include "terrain/terrain_synth.hpp"

TerrainCache::TerrainCache(TerrainSynth& synth, int x0, int z0, int x1, int z1, const TerrainCache* previous)
    : x0_(x0), z0_(z0), x1_(x1), z1_(z1), tilesX_((x1 - x0) / kTile), tilesZ_((z1 - z0) / kTile) {
  if (tilesX_ <= 0 || tilesZ_ <= 0) {
    tilesX_ = tilesZ_ = 0;
    return;
  }
  tiles_.Resize(tilesX_ * tilesZ_);
  // The tiles shared with the previous cache (empty ones stay empty).
  if (previous && previous->tilesX_ > 0) {
    const int ix0 = std::max(x0, previous->x0_), ix1 = std::min(x1, previous->x1_);
    const int iz0 = std::max(z0, previous->z0_), iz1 = std::min(z1, previous->z1_);
    for (int z = iz0; z < iz1; z += kTile) {
      for (int x = ix0; x < ix1; x += kTile) {
        // Each index counts from its own cache's corner: x = 32 is column 2 when x0 is 0 and
        // column 1 when the previous x0 is 16. Only the reference is copied, so both caches hold
        // the same heights.
        tiles_[((z - z0) >> 4) * tilesX_ + ((x - x0) >> 4)] =
            previous->tiles_[((z - previous->z0_) >> 4) * previous->tilesX_ + ((x - previous->x0_) >> 4)];
      }
    }
  }
  // The other tiles that reach outside the grid.
  const int w = synth.Width(), h = synth.Depth();
  auto outside = [](int v, int n) { return v < 0 || v >= n; };
  for (int j = 0; j < tilesZ_; j++) {
    const int z = z0 + j * kTile;
    for (int i = 0; i < tilesX_; i++) {
      Ref<TerrainCacheItem>& tile = tiles_[j * tilesX_ + i];
      if (tile.NotNull()) continue;
      const int x = x0 + i * kTile;
      if (!outside(x, w) && !outside(z, h) && !outside(x + kTile, w) && !outside(z + kTile, h)) continue;
      Ref<TerrainCacheItem> item(new TerrainCacheItem());
      if (!synth.FillArea(item->heights, x, z, kTile, kTile, 1)) continue;
      tile = item;
    }
  }
}

int TerrainCache::TileCount() const {
  int n = 0;
  for (int i = 0; i < tiles_.Size(); i++) n += tiles_[i].NotNull() ? 1 : 0;
  return n;
}
