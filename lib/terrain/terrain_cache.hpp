#pragma once

// TerrainCache: the synthesised heights of the area the current frame draws, in tiles of
// 16 x 16 terrain grid points, so that height queries outside the grid read a tile instead of
// asking the synthesiser per point. A cache covers a rectangle of grid points whose bounds are
// multiples of 16; tiles wholly inside the grid are never stored (the grid answers there).
// A new rectangle makes a new cache that takes over the tiles it shares with the previous one,
// so only tiles entering the view are synthesised. A cache never changes after construction.
//
// Built on the main thread during scene preparation; read by the height queries afterwards.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

class TerrainSynth;

// One tile: 16 rows (along z) of 16 heights (along x), 16-byte aligned.
class TerrainCacheItem : public RefCount {
public:
  static constexpr int kSize = 16;
  alignas(16) float heights[kSize * kSize];
};

class TerrainCache : public RefCount {
public:
  static constexpr int kTile = TerrainCacheItem::kSize;

  // The cache of the rectangle [x0, x1) x [z0, z1) of grid points (bounds multiples of 16),
  // sharing the tiles of `previous` where the two overlap and synthesising the other tiles
  // that reach outside the synthesiser's grid.
  TerrainCache(TerrainSynth& synth, int x0, int z0, int x1, int z1, const TerrainCache* previous);

  int X0() const { return x0_; }
  int Z0() const { return z0_; }
  int X1() const { return x1_; }
  int Z1() const { return z1_; }
  int TilesX() const { return tilesX_; }
  int TilesZ() const { return tilesZ_; }
  bool SameRect(int x0, int z0, int x1, int z1) const { return x0 == x0_ && z0 == z0_ && x1 == x1_ && z1 == z1_; }
  // The tile at tile column i and row j (null where none was needed).
  const TerrainCacheItem* Tile(int i, int j) const { return tiles_[j * tilesX_ + i].GetRef(); }
  int TileCount() const;

  // True when (x, z) lies in the rectangle and its tile is present.
  bool Contains(int x, int z) const {
    if (x < x0_ || z < z0_ || x >= x1_ || z >= z1_) return false;
    return TileAt(x, z) != nullptr;
  }
  // The cached height of a point that Contains.
  float GetHeight(int x, int z) const {
    return TileAt(x, z)->heights[((z - z0_) & (kTile - 1)) * kTile + ((x - x0_) & (kTile - 1))];
  }

private:
  const TerrainCacheItem* TileAt(int x, int z) const {
    return tiles_[((z - z0_) >> 4) * tilesX_ + ((x - x0_) >> 4)].GetRef();
  }

  AutoArray<Ref<TerrainCacheItem>, MemAllocLocal<Ref<TerrainCacheItem>, 1024>> tiles_;
  int32_t x0_ = 0, z0_ = 0, x1_ = 0, z1_ = 0;
  int32_t tilesX_ = 0, tilesZ_ = 0;
};
