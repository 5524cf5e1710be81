// The landscape's terrain beyond its height grid: the synthesiser's lifetime, the terrain
// cache of the drawn area and the grid-point height query that reads them.

#include "terrain/landscape.hpp"
#include "terrain/terrain_cache.hpp"
#include "terrain/terrain_synth.hpp"

void Landscape::DeleteTerrainSynth() {
  terrainCache_ = Ref<TerrainCache>();
  terrainSynth_.reset();
}

void Landscape::RecreateTerrainSynth() {
  DeleteTerrainSynth();
  if (!terrainSynthEnabled_ || heights_.Size() != terrainRange_) return;
  auto synth = std::make_unique<TerrainSynth>();
  if (synth->Init(heights_.Data(), terrainRange_, terrainRange_, terrainGrid_)) terrainSynth_ = std::move(synth);
}

Ref<TerrainCache> Landscape::UpdateTerrainCache(const LandCellRect& area) {
  if (!terrainSynth_) return Ref<TerrainCache>();
  // Land cells to terrain grid points: 2^s points a cell.
  const int s = terrainRangeLog_ - landRangeLog_;
  auto toPoints = [s](int v) { return s >= 0 ? v * (1 << s) : v >> -s; };
  int x0 = toPoints(area.xMin), z0 = toPoints(area.zMin), x1 = toPoints(area.xMax), z1 = toPoints(area.zMax);
  if (x0 >= 0 && z0 >= 0 && x1 <= terrainRange_ && z1 <= terrainRange_) {
    terrainCache_ = Ref<TerrainCache>();
    return Ref<TerrainCache>();
  }
  // Out to whole tiles (rounding down below zero as well).
  constexpr int kTile = TerrainCache::kTile;
  x0 &= -kTile;
  z0 &= -kTile;
  x1 = (x1 + kTile - 1) & -kTile;
  z1 = (z1 + kTile - 1) & -kTile;
  if (terrainCache_.NotNull() && terrainCache_->SameRect(x0, z0, x1, z1)) return terrainCache_;
  Ref<TerrainCache> cache(new TerrainCache(*terrainSynth_, x0, z0, x1, z1, terrainCache_.GetRef()));
  terrainCache_ = cache;
  return cache;
}

float Landscape::GridHeight(int x, int z, const TerrainCache* cache) const {
  if (terrainSynth_) {
    if (cache && cache->Contains(x, z)) return cache->GetHeight(x, z);
    return terrainSynth_->Height(x, z);
  }
  return heights_.Height(x, z);
}
