// The terrain height, slope, ground texture and sea surface queries of the landscape: the most
// frequently called landscape functions (several per entity per simulation step), so the
// in-grid path reads four floats after one bounds test and calls nothing virtual.

#include <cmath>
#include <cstdint>

#include "model/materials/tex_material.hpp"
#include "render_base/engine.hpp"
#include "render_base/surface_info.hpp"
#include "terrain/landscape.hpp"

namespace {

// Ground this high is never compared with the sea: the wave function runs only near the coast.
constexpr float kSeaTestHeight = 1.75f;

// The integer hash of the noise lattice (signed 32-bit shifts, wrap-around products).
float HashValue(int32_t key) {
  // The key is mixed as unsigned because signed overflow is undefined, while shr goes back through
  // int32_t so that the sign bit is copied in from the left. Changing either one changes the noise
  // for the same place.
  uint32_t v = static_cast<uint32_t>(key);
  auto shr = [](uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); };
  v = v ^ shr(v, 16) ^ 61u;
  v = v * 9u;
  v = v ^ shr(v, 4);
  v = v * 668265261u;
  v = v ^ shr(v, 15);
  // Fifteen bits are kept, so the result runs from 0 to 1 with both ends included.
  return static_cast<float>(v & 0x7fffu) / 32767.0f;
}

// The low six bits of i and k interleaved, i's bit 0 the most significant of the 12.
int32_t InterleavedIndex(int i, int k) {
  // i = 1, k = 0 gives 2048 and i = 0, k = 1 gives 1024. Since six bits of each are used, the
  // lattice repeats every 64 points along both axes, and a negative index wraps into the same
  // range (-1 acts as 63).
  int32_t index = 0;
  for (int bit = 0; bit < 6; bit++) {
    index = (index << 1) | ((i >> bit) & 1);
    index = (index << 1) | ((k >> bit) & 1);
  }
  return index;
}

float LatticeValue(int i, int k) { return HashValue(InterleavedIndex(i, k)); }

}  // namespace

float Landscape::SurfaceY(float x, float z, float* dX, float* dZ) const {
  // The slope work is skipped when neither slope is wanted; with one of them null,
  // SurfaceYWithGradient fills the other.
  if (!dX && !dZ) return SurfaceY(x, z);
  return SurfaceYWithGradient(x, z, dX, dZ, nullptr);
}

float Landscape::SurfaceYOutside(float x, float z) const {
  const terrain_cells::Location at = terrain_cells::Locate(x, z, heights_.InverseGridSize());
  float h00, h01, h10, h11;
  CellCornerHeights(at.col, at.row, h00, h01, h10, h11);
  // The two middle corners swap places relative to the call above: TriangleY takes the col + 1
  // corner second and the row + 1 corner third, as VertexMapValue also passes them.
  return terrain_cells::TriangleY(h00, h10, h01, h11, at.u, at.w);
}

float Landscape::SurfaceYWithGradient(float x, float z, float* dX, float* dZ, Texture** texture) const {
  const terrain_cells::Location at = terrain_cells::Locate(x, z, heights_.InverseGridSize());
  float h00, h01, h10, h11;
  CellCornerHeights(at.col, at.row, h00, h01, h10, h11);
  float sx, sz;
  const float y = terrain_cells::TriangleYWithSlopes(h00, h10, h01, h11, at.u, at.w, sx, sz);
  const float inverse = heights_.InverseGridSize();
  // The slopes come per cell, so they are divided by the cell size: a rise of 2 across a cell 50
  // wide is 2 * 0.02 = 0.04 per unit.
  if (dX) *dX = sx * inverse;
  if (dZ) *dZ = sz * inverse;
  if (texture) *texture = LayerTextureAtSquare(at.col, at.row);
  return y;
}

Vector3 Landscape::SurfaceNormal(float x, float z) const {
  float dX = 0.0f, dZ = 0.0f;
  SurfaceYWithGradient(x, z, &dX, &dZ);
  // The upward part is 1 before normalizing, so the length is never zero and the normal points up
  // however steep the ground is.
  return Vector3(-dX, 1.0f, -dZ).Normalized();
}

float Landscape::SurfaceYWithBump(float x, float z, float& dX, float& dZ, Texture*& texture, float bumpScale,
                                  float& bump) const {
  // The bump stays 0 on a square without a texture. It is handed back separately and is not part
  // of the returned height.
  bump = 0.0f;
  texture = nullptr;
  const float y = SurfaceYWithGradient(x, z, &dX, &dZ, &texture);
  if (texture) bump = SurfaceNoise(x, z, bumpScale) * texture->GetSurfaceInfo()->GetRough();
  return y;
}

float Landscape::SurfaceYAboveSea(float x, float z) const {
  const float y = SurfaceY(x, z);
  // This compares with the single level of MaxSeaSurfaceY, not with the wave at (x, z);
  // SurfaceYAboveWater does the latter.
  if (y < kSeaTestHeight) {
    const float sea = MaxSeaSurfaceY();
    if (sea > y) return sea;
  }
  return y;
}

float Landscape::SurfaceYAboveWater(float x, float z, float* dX, float* dZ, Texture** texture) const {
  const float y = SurfaceYWithGradient(x, z, dX, dZ, texture);
  // The cheaper level test comes first, so the sines of WaveSurfaceY run only where the sea may
  // cover the ground.
  if (y < kSeaTestHeight && MaxSeaSurfaceY() > y) {
    const float s = WaveSurfaceY(x, z);
    if (s > y) {
      // The outputs already hold the ground's values and must be replaced together. The sea is
      // reported as level, whatever the slope of the wave.
      if (dX) *dX = 0.0f;
      if (dZ) *dZ = 0.0f;
      if (texture) *texture = seaTexture_.GetRef();
      return s;
    }
  }
  return y;
}

float Landscape::WaveSurfaceY(float x, float z) const {
  if (!engine_ || !engine_->HasWaterWaves()) return seaLevel_;
  constexpr float kPi = 3.14159265f;
  const int32_t t = worldLink_->Now().Ms();
  // The remainder is taken in integers, which keeps the phase precise at large times. Both wraps
  // are seamless: p restarts after 1, one full period of the sine of s, and q after 8, which is 2,
  // 3 and 8 whole periods of the three sines of vq. Changing a period or a factor alone would make
  // the sea jump.
  const float p = static_cast<float>(t % 5000) * 0.0002f;
  const float q = static_cast<float>(t % 80000) * 0.0001f;
  float u = 0.02f * x, v = 0.02f * z;
  float scale = 1.0f, offset = 0.0f;
  if (engine_->GetWaterCoordinatePacking(kWaterSegmentSize, scale, offset)) {
    // Polar coordinates about the map's centre.
    const float c = landGrid_ * static_cast<float>(landRange_) * 0.02f * 0.5f;
    const float ox = 0.02f * x - c, oz = 0.02f * z - c;
    u = std::sqrt(ox * ox + oz * oz);
    // The angle from -pi to pi becomes about -250 to 250, so a full turn spans about 500 units of
    // v.
    v = std::atan2(ox, oz) * 79.57747f;
  }
  const float vq = v + q;
  const float a = WaveHeight();
  const float s = 2.0f * u + p + 0.2f * std::sin(vq * kPi * 0.5f - kPi) + 0.12f * std::sin(vq * kPi * 0.75f - kPi);
  // Two waves of half the height each are added, so the surface stays within seaLevel_ - a and
  // seaLevel_ + a.
  return seaLevel_ + a * 0.5f * std::sin(2.0f * kPi * s - kPi) + a * 0.5f * std::sin(2.0f * kPi * vq - kPi);
}

void Landscape::SetVertexHeight(int col, int row, float height) {
  if (!heights_.Inside(col, row)) return;
  heights_.SetHeight(col, row, height);
  // Lowering the highest vertex leaves the maximum as it was, so read it as an upper bound, not as
  // the exact peak.
  if (height > maxTerrainHeight_) maxTerrainHeight_ = height;
  // The sea drawing measures the ground again before it next draws.
  waterCells_.clear();
}

float Landscape::SurfaceNoise(float x, float z, float amplitude) {
  // Rounding x - 0.5 acts as a floor: 3.7 gives i = 3 and a = 0.7. At a whole x the tie may go
  // either way, but a is then 0 or 1 and both reach the same lattice point.
  const int i = terrain_cells::RoundToInt(x - 0.5f), k = terrain_cells::RoundToInt(z - 0.5f);
  const float a = x - static_cast<float>(i), b = z - static_cast<float>(k);
  const float l00 = LatticeValue(i, k), l10 = LatticeValue(i + 1, k);
  const float l01 = LatticeValue(i, k + 1), l11 = LatticeValue(i + 1, k + 1);
  const float near = l00 + (l10 - l00) * a, far = l01 + (l11 - l01) * a;
  // Taking off 0.5 centres the noise on zero, so the result lies within half the amplitude to
  // either side.
  return (near + (far - near) * b - 0.5f) * amplitude;
}

float Landscape::VertexMapValue(float x, float z) const {
  const terrain_cells::Location at = terrain_cells::Locate(x, z, heights_.InverseGridSize());
  const size_t n = static_cast<size_t>(heights_.Size());
  auto value = [&](int col, int row) {
    // A vertex off the grid, or a map with too little data, counts as 0; the triangle can
    // therefore still be evaluated at the border, where the value falls towards 0.
    if (!heights_.Inside(col, row) || grassMapData_.size() < n * n) return 0.0f;
    // The map stores hundredths: 50 becomes 0.5.
    return static_cast<float>(grassMapData_[static_cast<size_t>(row) * n + static_cast<size_t>(col)]) * 0.01f;
  };
  return terrain_cells::TriangleY(value(at.col, at.row), value(at.col + 1, at.row), value(at.col, at.row + 1),
                                  value(at.col + 1, at.row + 1), at.u, at.w);
}

Texture* Landscape::LayerTextureAtSquare(int col, int row) const {
  const size_t n = static_cast<size_t>(heights_.Size());
  // Off the grid, or without a full layer map, the texture comes from stage 3 of the outside
  // material.
  if (!heights_.Inside(col, row) || layerIndex_.size() < n * n) {
    TexMaterial* fallback = outsideMaterial_.GetRef();
    return fallback ? fallback->GetStageTexture(3) : nullptr;
  }
  const int layer = layerIndex_[static_cast<size_t>(row) * n + static_cast<size_t>(col)];
  // Each layer has a pair of stages from stage 4 on; a layer past the last pair has no texture.
  if (layer < 0 || 4 + 2 * layer >= TexMaterial::kNStages) return nullptr;
  // Materials are kept per land square, which may hold several terrain squares along a side. With
  // range logs 10 and 8 the shift is 2, so col 13 belongs to landX 3.
  const int shift = terrainRangeLog_ - landRangeLog_;
  const int landX = col >> shift, landZ = row >> shift;
  if (!InLandGrid(landX, landZ)) return nullptr;
  const int index = materialIndex_.Get(landX, landZ);
  if (index >= materials_.Size()) return nullptr;
  TexMaterial* material = materials_[index].GetRef();
  return material ? material->GetStageTexture(4 + 2 * layer) : nullptr;
}
