/*
 * Continues a height grid beyond its border with noise. Init keeps the grid, measures the slope at
 * its edges and records, for 512 directions from the centre, the range of heights near the border;
 * these ranges set the base and strength of five octaves of lattice noise. Close to the grid, the
 * noise is faded in from the continued edge slope. Height answers single points, while FillBlock
 * and FillArea compute areas with the same tables and formulas. Before a successful Init, queries
 * give 0 and fills return false. Fills share one scratch buffer, so they must not overlap on the
 * same object.
 */
#include "terrain/terrain_synth.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

constexpr int kOctaves = 5;
// LatticeNoise lies within -1 to 1 and blending does not leave that range, so the octaves add up
// to at most 0.96875 either way.
constexpr float kOctaveAmplitude[kOctaves] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
constexpr float kInvBlock = 1.0f / 128.0f;
constexpr float kRayLength = 1200.0f;  // metres
constexpr float kRaySearchLimit = 1500.0f;
constexpr float kDirectionScale = 81.48735f;  // 512 / 2 pi
constexpr float kDirectionStep = 0.012271844f;  // 2 pi / 512

// The memory must be released through DeleteAlignedFloats with the same alignment, since aligned
// new and delete have to match.
float* NewAlignedFloats(size_t n, size_t alignment) {
  return static_cast<float*>(::operator new(n * sizeof(float), std::align_val_t(alignment)));
}
void DeleteAlignedFloats(float* p, size_t alignment) {
  if (p) ::operator delete(p, std::align_val_t(alignment));
}

// The smoothing curve at k / cell for every k of a cell of each octave (cells of 128 >> o
// points), and the plain fraction k / 128. The point query and the fills read the same
// tables, so both weigh alike.
struct SynthWeights {
  // Octave o fills only its first 128 >> o entries (128, 64, 32, 16, 8), so index it with an
  // offset inside the octave's cell.
  float smooth[kOctaves][TerrainSynth::kBlock];
  float linear[TerrainSynth::kBlock];
  SynthWeights() {
    for (int o = 0; o < kOctaves; o++) {
      const int cell = TerrainSynth::kBlock >> o;
      const float inv = 1.0f / static_cast<float>(cell);
      for (int k = 0; k < cell; k++) smooth[o][k] = TerrainSynth::Smooth(static_cast<float>(k) * inv);
    }
    for (int k = 0; k < TerrainSynth::kBlock; k++) linear[k] = static_cast<float>(k) * kInvBlock;
  }
};
const SynthWeights& Weights() {
  // Built on the first call; the language makes concurrent first callers wait until it is
  // complete.
  static const SynthWeights weights;
  return weights;
}

// a + (b - a) t: every blend of the synthesiser is made of these, in one order.
inline float SynthLerp(float a, float b, float t) { return a + (b - a) * t; }

// Blend of four corner values: first across z on both x sides, then across x.
inline float SynthBlend(float c00, float c10, float c01, float c11, float wx, float wz) {
  return SynthLerp(SynthLerp(c00, c01, wz), SynthLerp(c10, c11, wz), wx);
}

// The edge formula: the continued slope fading into the noise height over 64 points.
inline float SynthEdgeMix(float c, float g, float e, float noiseHeight) {
  // c is the distance from the edge in points, g the slope per point and e the edge height. At c =
  // 32 the weight is 0.5, half continued slope and half noise; at 64 only noise is left.
  const float s = TerrainSynth::Smooth(c * (1.0f / 64.0f));
  return (c * g + e) * (1.0f - s) + noiseHeight * s;
}

}  // namespace

struct TerrainSynth::BlockCorners {
  float mid[4];    // 00, 10, 01, 11
  float range[4];
};

TerrainSynth::TerrainSynth() {
  // The 16-byte alignment is required by the aligned SSE loads and stores in FillBlock. Rows are
  // 128 floats long, so each row starts aligned as well.
  noise_.noiseScratch = NewAlignedFloats(static_cast<size_t>(kBlock) * kBlock, 16);
  edgeScratch_ = NewAlignedFloats(kBlock, 512);
}

TerrainSynth::~TerrainSynth() {
  DeleteAlignedFloats(noise_.noiseScratch, 16);
  DeleteAlignedFloats(edgeScratch_, 512);
  DeleteAlignedFloats(edgeSlopes_, 16);
}

// Goes from 0 at t = 0 to 1 at t = 1, symmetric about 0.5: 0.25 gives 0.1875 and 0.75 gives
// 0.8125. Its slope at both ends is 1/3 and not 0.
float TerrainSynth::Smooth(float t) { return t * (1.0f / 3.0f) + 2.0f * t * t - (4.0f / 3.0f) * t * t * t; }

// Depends on nothing but the indices and the octave, so adjoining cells and separate fills compute
// equal values at the corners they share. The octave shifts the added constant, which gives each
// octave its own pattern.
float TerrainSynth::LatticeNoise(int x, int z, int octave) {
  // 32-bit wrapping arithmetic, done unsigned.
  const uint32_t ux = static_cast<uint32_t>(x), uz = static_cast<uint32_t>(z);
  uint32_t n = ((16u * ux + uz) << 2) ^ ((ux + uz) << 8) ^ (ux + uz);
  n = (n << 13) ^ n;
  const uint32_t v = (n * (n * n * 15731u + (74u << octave) + 789221u) - 771171059u) & 0x7fffffffu;
  // Maps the 31-bit value linearly: 0 gives 1, 2^30 gives 0 and the largest gives -1.
  return 1.0f - static_cast<float>(v) * (1.0f / 1073741824.0f);
}

bool TerrainSynth::Init(const float* heights, int w, int h, float terrainGrid) {
  if (!heights || w <= 0 || h <= 0) return false;
  // Only the pointer is kept, so the caller's heights must stay in place for as long as this
  // object is used.
  grid_ = heights;
  w_ = w;
  h_ = h;
  if (!edgeSlopes_) {
    edgeSlopes_ = NewAlignedFloats(static_cast<size_t>(2) * (static_cast<size_t>(w) + static_cast<size_t>(h)), 16);
    ComputeEdgeSlopes();
  }
  // Comes last because it raises the analysed flag, on which queries and fills rely before they
  // read the slopes.
  AnalyseBorder(terrainGrid);
  return true;
}

void TerrainSynth::ComputeEdgeSlopes() {
  // A running average from 40 points in towards the edge: its value at 21 points (d) and at
  // the edge (f). Grids narrower than 41 points repeat their far row.
  auto slope = [](auto heightAt) {
    float v = heightAt(40);
    for (int k = 39; k >= 21; k--) v = (5.2f * v + heightAt(k)) / 6.2f;
    const float d = v;
    for (int k = 20; k >= 0; k--) v = (5.2f * v + heightAt(k)) / 6.2f;
    // Height change per point in the outward direction, positive where the ground rises towards
    // the edge, so EdgeBlend can multiply it by the distance outside.
    return (v - d) * 0.05f;
  };
  const int w = w_, h = h_;
  auto inZ = [h](int k) { return k < h ? k : h - 1; };
  auto inX = [w](int k) { return k < w ? k : w - 1; };
  // Layout of the slopes: w for the edge z = 0, w for z = h - 1, h for x = 0, h for x = w - 1.
  // EdgeBlend uses the same offsets.
  for (int x = 0; x < w; x++) {
    edgeSlopes_[x] = slope([&](int k) { return GridAt(x, inZ(k)); });
    edgeSlopes_[w + x] = slope([&](int k) { return GridAt(x, h - 1 - inZ(k)); });
  }
  for (int z = 0; z < h; z++) {
    edgeSlopes_[2 * w + z] = slope([&](int k) { return GridAt(inX(k), z); });
    edgeSlopes_[2 * w + h + z] = slope([&](int k) { return GridAt(w - 1 - inX(k), z); });
  }
}

void TerrainSynth::AnalyseBorder(float terrainGrid) {
  // DirectionIndex measures from the centre given by these four values, so they must describe the
  // grid before any direction is looked up.
  noise_.x0 = 0;
  noise_.z0 = 0;
  noise_.w = w_;
  noise_.h = h_;
  // Length of the sampled stretch in points, at most three quarters of the shorter side. With a
  // spacing of 12.5 m, 1200 m is 96 points.
  const float m = std::min(kRayLength / terrainGrid, 0.75f * static_cast<float>(std::min(w_, h_)));
  const float cx = static_cast<float>(w_ / 2), cz = static_cast<float>(h_ / 2);
  auto clampX = [this](float v) { return std::clamp(static_cast<int>(v), 0, w_ - 1); };
  auto clampZ = [this](float v) { return std::clamp(static_cast<int>(v), 0, h_ - 1); };
  for (int i = 0; i < TerrainSynthNoise::kDirections; i++) {
    const float theta = static_cast<float>(i) * kDirectionStep;
    const float dx = std::cos(theta), dz = std::sin(theta);
    // The edge lines in the order z = h, z = 0, x = w, x = 0; the first closer than the search
    // limit wins. Without one the nearest edge point ahead stands for the direction.
    const float t[4] = {dz != 0.0f ? (static_cast<float>(h_) - cz) / dz : -1.0f, dz != 0.0f ? -cz / dz : -1.0f,
                        dx != 0.0f ? (static_cast<float>(w_) - cx) / dx : -1.0f, dx != 0.0f ? -cx / dx : -1.0f};
    float hit = -1.0f, ahead = FLT_MAX;
    for (float ti : t) {
      // Lines parallel to the ray hold -1 and lines behind the centre are negative, so the test
      // for above 0 leaves out both.
      if (ti > 0.0f && ti < ahead) ahead = ti;
      if (hit < 0.0f && ti > 0.0f && ti < kRaySearchLimit) hit = ti;
    }
    if (hit < 0.0f) {
      const float edge = GridAt(clampX(cx + ahead * dx), clampZ(cz + ahead * dz));
      noise_.rayMin[i] = edge;
      noise_.rayMax[i] = edge;
      continue;
    }
    // The stretch runs from m points before the border up to it; clamping keeps both ends on the
    // grid.
    int ax = clampX(cx + (hit - m) * dx), az = clampZ(cz + (hit - m) * dz);
    const int bx = clampX(cx + hit * dx), bz = clampZ(cz + hit * dz);
    if (ax == bx && az == bz) {
      // A stretch of one point: its height, a range of 0.
      noise_.rayMin[i] = GridAt(ax, az);
      noise_.rayMax[i] = GridAt(ax, az);
      continue;
    }
    float lo = 1e10f, hi = -1e10f;
    const int ddx = bx - ax, ddz = bz - az;
    const bool alongX = std::abs(ddx) >= std::abs(ddz);
    const int steps = alongX ? std::abs(ddx) : std::abs(ddz);
    const int majorStep = (alongX ? ddx : ddz) > 0 ? 1 : -1;
    const int minorStep = (alongX ? ddz : ddx) > 0 ? 1 : -1;
    // steps is at least 1 here, because equal end points were handled above. The walk moves one
    // point along the longer axis each time and along the shorter one whenever acc reaches 0.5.
    // For 10 by 4 points the slope is 0.4, and the shorter axis moves on steps 2, 4, 7 and 9.
    const float slope = static_cast<float>(alongX ? std::abs(ddz) : std::abs(ddx)) / static_cast<float>(steps);
    float acc = 0.0f;
    for (int s = 0; s < steps; s++) {
      const float v = GridAt(ax, az);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      (alongX ? ax : az) += majorStep;
      acc += slope;
      if (acc >= 0.5f) {
        (alongX ? az : ax) += minorStep;
        acc -= 1.0f;
      }
    }
    noise_.rayMin[i] = lo;
    noise_.rayMax[i] = hi;
  }
  noise_.analysed = true;
}

int TerrainSynth::DirectionIndex(int x, int z) const {
  // Widened to 64 bits so that the subtraction cannot overflow for extreme coordinates.
  const float dx = static_cast<float>(static_cast<int64_t>(x) - noise_.w / 2 - noise_.x0);
  const float dz = static_cast<float>(static_cast<int64_t>(z) - noise_.h / 2 - noise_.z0);
  const float n = std::sqrt(dx * dx + dz * dz);
  const float c = n > 0.0f ? std::clamp(dx / n, -1.0f, 1.0f) : 0.0f;
  const bool upper = n > 0.0f ? dz / n >= 0.0f : true;
  // acos covers only half a turn, so directions with negative dz are mirrored and moved on by pi:
  // (0, -1) gives 3/2 pi, index 384. The centre itself has no direction and gets index 128.
  const float a = upper ? std::acos(c) : std::acos(-c) + 3.141592f;
  const int index = static_cast<int>(a * kDirectionScale + 0.5f);
  // Rounding can turn an angle just below a full turn into 512, which is direction 0 again.
  return index >= TerrainSynthNoise::kDirections ? 0 : index;
}

// Looks the border range up at the block's four corners. Blocks that touch share corners, so base
// and range continue from one to the next without a step.
void TerrainSynth::CornersOf(int blockX, int blockZ, BlockCorners& c) const {
  const int xs[4] = {blockX, blockX + kBlock, blockX, blockX + kBlock};
  const int zs[4] = {blockZ, blockZ, blockZ + kBlock, blockZ + kBlock};
  for (int k = 0; k < 4; k++) {
    const int d = DirectionIndex(xs[k], zs[k]);
    c.mid[k] = (noise_.rayMin[d] + noise_.rayMax[d]) * 0.5f;
    c.range[k] = noise_.rayMax[d] - noise_.rayMin[d];
  }
}

float TerrainSynth::NoiseHeight(int x, int z) const {
  const SynthWeights& wt = Weights();
  // Rounds down to a multiple of 128 for negative values as well: x = -1 gives block -128 and lx =
  // 127. Plain division would round towards zero and fold two blocks together at the origin.
  const int blockX = x & -kBlock, blockZ = z & -kBlock;
  const int lx = x - blockX, lz = z - blockZ;
  BlockCorners c;
  CornersOf(blockX, blockZ, c);
  const float base = SynthBlend(c.mid[0], c.mid[1], c.mid[2], c.mid[3], wt.smooth[0][lx], wt.smooth[0][lz]);
  float noise = 0.0f;
  for (int o = 0; o < kOctaves; o++) {
    const int shift = 7 - o, mask = (kBlock >> o) - 1;
    const int ix = x >> shift, iz = z >> shift;
    const float a = kOctaveAmplitude[o];
    const float n00 = a * LatticeNoise(ix, iz, o), n10 = a * LatticeNoise(ix + 1, iz, o);
    const float n01 = a * LatticeNoise(ix, iz + 1, o), n11 = a * LatticeNoise(ix + 1, iz + 1, o);
    noise = noise + SynthBlend(n00, n10, n01, n11, wt.smooth[o][x & mask], wt.smooth[o][z & mask]);
  }
  // The range is blended with the linear weights and the base with the smooth ones. FillBlock
  // makes the same choice; changing one alone would make single queries and fills disagree.
  const float range = SynthBlend(c.range[0], c.range[1], c.range[2], c.range[3], wt.linear[lx], wt.linear[lz]);
  return base + noise * range;
}

bool TerrainSynth::EdgeBlend(int x, int z, float noiseHeight, float& out) const {
  const bool inX = x >= 0 && x < w_, inZ = z >= 0 && z < h_;
  const bool lowX = x < 0 && x >= -kBlock, highX = x >= w_ && x - w_ < kBlock;
  const bool lowZ = z < 0 && z >= -kBlock, highZ = z >= h_ && z - h_ < kBlock;
  float e, g, c;
  if (inX && (lowZ || highZ)) {
    e = GridAt(x, lowZ ? 0 : h_ - 1);
    g = edgeSlopes_[lowZ ? x : w_ + x];
    c = static_cast<float>(lowZ ? -z : z - h_);
  } else if (inZ && (lowX || highX)) {
    e = GridAt(lowX ? 0 : w_ - 1, z);
    g = edgeSlopes_[lowX ? 2 * w_ + z : 2 * w_ + h_ + z];
    c = static_cast<float>(lowX ? -x : x - w_);
  } else if ((lowX || highX) && (lowZ || highZ)) {
    const int cx = lowX ? 0 : w_ - 1, cz = lowZ ? 0 : h_ - 1;
    const float dx = static_cast<float>(lowX ? -x : x - w_), dz = static_cast<float>(lowZ ? -z : z - h_);
    e = GridAt(cx, cz);
    c = std::sqrt(dx * dx + dz * dz);
    // The angle seen from the corner shares the weight between the two edge slopes: straight out
    // along z gives 1, 45 degrees gives 0.5 and straight out along x gives 0. This joins the
    // strips beside the edges smoothly.
    const float k = Smooth(std::fabs(std::atan2(dz, dx)) / 1.5707960f);
    const float zSlope = edgeSlopes_[lowZ ? cx : w_ + cx];
    const float xSlope = edgeSlopes_[lowX ? 2 * w_ + cz : 2 * w_ + h_ + cz];
    g = zSlope * k + xSlope * (1.0f - k);
  } else {
    return false;
  }
  // At a corner both offsets can be below 64 while the distance is not: 50 and 50 give about 70.7,
  // which stays pure noise.
  if (!(c < static_cast<float>(kBlend))) return false;
  out = SynthEdgeMix(c, g, e, noiseHeight);
  return true;
}

float TerrainSynth::Height(int x, int z) const {
  if (!noise_.analysed) return 0.0f;
  if (Inside(x, z)) return GridAt(x, z);
  const float noiseHeight = NoiseHeight(x, z);
  float blended;
  return EdgeBlend(x, z, noiseHeight, blended) ? blended : noiseHeight;
}

bool TerrainSynth::FillBlock(float* output, int blockX, int blockZ, int step, const Window& window, int rowStride) {
  if (!output || step < 1 || !noise_.analysed) return false;
  if (window.ox < 0 || window.oz < 0 || window.width <= 0 || window.depth <= 0 || window.ox + window.width > kBlock ||
      window.oz + window.depth > kBlock) {
    return false;
  }
  // With no stride given, rows are packed to the window's width; FillArea passes its own width to
  // write into a larger area.
  const int stride = rowStride > 0 ? rowStride : window.width;
  const int x0 = blockX + window.ox, z0 = blockZ + window.oz;
  if (step != 1) {
    for (int j = 0; j < window.depth; j++) {
      for (int i = 0; i < window.width; i++) {
        // Window offsets count in steps here, so the points may lie beyond the 128-point block;
        // Height works out the right block for each.
        output[j * stride + i] = Height(blockX + (window.ox + i) * step, blockZ + (window.oz + j) * step);
      }
    }
    return true;
  }
  const bool wholeInside = blockX >= 0 && blockZ >= 0 && blockX + kBlock <= w_ && blockZ + kBlock <= h_;
  if (!wholeInside) {
    const SynthWeights& wt = Weights();
    float* scratch = noise_.noiseScratch;
    const int xEnd = window.ox + window.width, zEnd = window.oz + window.depth;
    // Only the window's part is cleared, as the octaves add to it and nothing outside the window
    // is read.
    for (int lz = window.oz; lz < zEnd; lz++) std::fill(scratch + lz * kBlock + window.ox, scratch + lz * kBlock + xEnd, 0.0f);
    // The octaves, cell by cell: corner values times amplitude, blended over the cell's points.
    for (int o = 0; o < kOctaves; o++) {
      const int shift = 7 - o, cell = kBlock >> o;
      const float a = kOctaveAmplitude[o];
      const float* weight = wt.smooth[o];
      // Starts at the cell that holds the window's first row: for offset 20, cells of 32 start at
      // 0 and cells of 16 at 16.
      for (int cz = window.oz & -cell; cz < zEnd; cz += cell) {
        const int iz = (blockZ + cz) >> shift;
        for (int cx = window.ox & -cell; cx < xEnd; cx += cell) {
          const int ix = (blockX + cx) >> shift;
          const float n00 = a * LatticeNoise(ix, iz, o), n10 = a * LatticeNoise(ix + 1, iz, o);
          const float n01 = a * LatticeNoise(ix, iz + 1, o), n11 = a * LatticeNoise(ix + 1, iz + 1, o);
          const int xa = std::max(cx, window.ox), xb = std::min(cx + cell, xEnd);
          const int za = std::max(cz, window.oz), zb = std::min(cz + cell, zEnd);
          for (int lz = za; lz < zb; lz++) {
            const float wz = weight[lz - cz];
            const float left = SynthLerp(n00, n01, wz), right = SynthLerp(n10, n11, wz);
            const float diff = right - left;
            float* row = scratch + lz * kBlock;
            int lx = xa;
            // Single points up to a multiple of 4, because _mm_load_ps and _mm_store_ps fault on
            // addresses that are not 16-byte aligned. The closing loop takes what is left over.
            for (; lx < xb && (lx & 3); lx++) row[lx] = row[lx] + (left + diff * weight[lx - cx]);
            const __m128 vLeft = _mm_set1_ps(left), vDiff = _mm_set1_ps(diff);
            for (; lx + 4 <= xb; lx += 4) {
              const __m128 w4 = _mm_loadu_ps(weight + (lx - cx));
              const __m128 v = _mm_add_ps(vLeft, _mm_mul_ps(vDiff, w4));
              _mm_store_ps(row + lx, _mm_add_ps(_mm_load_ps(row + lx), v));
            }
            for (; lx < xb; lx++) row[lx] = row[lx] + (left + diff * weight[lx - cx]);
          }
        }
      }
    }
    // The base and the ranges of the block's corner directions.
    BlockCorners c;
    CornersOf(blockX, blockZ, c);
    for (int lz = window.oz; lz < zEnd; lz++) {
      const float sz = wt.smooth[0][lz], fz = wt.linear[lz];
      const float baseL = SynthLerp(c.mid[0], c.mid[2], sz), baseR = SynthLerp(c.mid[1], c.mid[3], sz);
      const float rangeL = SynthLerp(c.range[0], c.range[2], fz), rangeR = SynthLerp(c.range[1], c.range[3], fz);
      const float baseD = baseR - baseL, rangeD = rangeR - rangeL;
      const float* row = scratch + lz * kBlock;
      // Shifted back by window.ox so that it is indexed by the position in the block, like the
      // scratch row and the weight tables.
      float* out = output + (lz - window.oz) * stride - window.ox;
      auto one = [&](int lx) {
        const float base = baseL + baseD * wt.smooth[0][lx];
        const float range = rangeL + rangeD * wt.linear[lx];
        out[lx] = base + row[lx] * range;
      };
      int lx = window.ox;
      for (; lx < xEnd && (lx & 3); lx++) one(lx);
      const __m128 vBaseL = _mm_set1_ps(baseL), vBaseD = _mm_set1_ps(baseD);
      const __m128 vRangeL = _mm_set1_ps(rangeL), vRangeD = _mm_set1_ps(rangeD);
      for (; lx + 4 <= xEnd; lx += 4) {
        const __m128 base = _mm_add_ps(vBaseL, _mm_mul_ps(vBaseD, _mm_loadu_ps(wt.smooth[0] + lx)));
        const __m128 range = _mm_add_ps(vRangeL, _mm_mul_ps(vRangeD, _mm_loadu_ps(wt.linear + lx)));
        // The store is unaligned, since nothing is required of the caller's buffer or stride.
        _mm_storeu_ps(out + lx, _mm_add_ps(base, _mm_mul_ps(_mm_load_ps(row + lx), range)));
      }
      for (; lx < xEnd; lx++) one(lx);
    }
  }
  // The grid's own heights where the window lies on it.
  const int gx0 = std::max(x0, 0), gx1 = std::min(x0 + window.width, static_cast<int>(w_));
  const int gz0 = std::max(z0, 0), gz1 = std::min(z0 + window.depth, static_cast<int>(h_));
  for (int z = gz0; z < gz1; z++) {
    if (gx0 >= gx1) break;
    std::copy(grid_ + static_cast<int64_t>(z) * w_ + gx0, grid_ + static_cast<int64_t>(z) * w_ + gx1,
              output + (z - z0) * stride + (gx0 - x0));
  }
  // Comes after the noise is complete, because the blend takes each point's noise height from the
  // output itself.
  if (!wholeInside) BlendBlockEdges(output, x0, z0, window, stride);
  return true;
}

void TerrainSynth::BlendBlockEdges(float* output, int x0, int z0, const Window& window, int stride) {
  // Blending reaches 63 points out of the grid on every side.
  const int bx0 = std::max(x0, 1 - kBlend), bx1 = std::min(x0 + window.width, static_cast<int>(w_) + kBlend);
  const int bz0 = std::max(z0, 1 - kBlend), bz1 = std::min(z0 + window.depth, static_cast<int>(h_) + kBlend);
  for (int z = bz0; z < bz1; z++) {
    float* row = output + (z - z0) * stride - x0;
    const bool rowInside = z >= 0 && z < h_;
    for (int x = bx0; x < bx1; x++) {
      if (rowInside && x >= 0 && x < w_) {
        // The loop's increment then moves on to w_, the first point past the grid.
        x = w_ - 1;  // skip the grid's own points
        continue;
      }
      // The noise height goes in by value, so the same element can receive the result. Where no
      // blend applies it keeps the noise.
      EdgeBlend(x, z, row[x], row[x]);
    }
  }
}

bool TerrainSynth::FillArea(float* output, int x, int z, int width, int depth, int step) {
  if (!output || step < 1 || !noise_.analysed || width <= 0 || depth <= 0) return false;
  if (step != 1) {
    for (int j = 0; j < depth; j++) {
      for (int i = 0; i < width; i++) output[j * width + i] = Height(x + i * step, z + j * step);
    }
    return true;
  }
  const int xEnd = x + width, zEnd = z + depth;
  // Cuts the area at block borders: x = -10 with width 30 gives a window of 10 points at offset
  // 118 in block -128 and one of 20 at offset 0 in block 0.
  for (int bz = z & -kBlock; bz < zEnd; bz += kBlock) {
    const int za = std::max(bz, z), zb = std::min(bz + kBlock, zEnd);
    for (int bx = x & -kBlock; bx < xEnd; bx += kBlock) {
      const int xa = std::max(bx, x), xb = std::min(bx + kBlock, xEnd);
      const Window window{xa - bx, za - bz, xb - xa, zb - za};
      // The windows built here meet FillBlock's conditions and the others were tested above, so
      // its result is not needed.
      FillBlock(output + (za - z) * width + (xa - x), bx, bz, 1, window, width);
    }
  }
  return true;
}

float TerrainSynth::MinHeight(int x0, int z0, int x1, int z1) const {
  if (!noise_.analysed) return 0.0f;
  float lo, hi;
  HeightBounds(x0, z0, x1, z1, lo, hi);
  return lo - 2.0f;
}

float TerrainSynth::MaxHeight(int x0, int z0, int x1, int z1) const {
  if (!noise_.analysed) return 0.0f;
  float lo, hi;
  HeightBounds(x0, z0, x1, z1, lo, hi);
  return hi;
}

void TerrainSynth::HeightBounds(int x0, int z0, int x1, int z1, float& lower, float& upper) const {
  int d[4] = {DirectionIndex(x0, z0), DirectionIndex(x1, z0), DirectionIndex(x0, z1), DirectionIndex(x1, z1)};
  std::sort(d, d + 4);
  if (d[3] - d[0] > TerrainSynthNoise::kDirections / 2) {
    // The rectangle straddles the direction where the indices wrap.
    for (int& v : d) {
      // Indices of 5, 10, 500 and 508 span more than half a turn, so 5 and 10 become 517 and 522.
      // The scan then covers the short way from 500 to 522, and indices from 512 on are brought
      // back when read.
      if (d[3] - v > TerrainSynthNoise::kDirections / 2) v += TerrainSynthNoise::kDirections;
    }
    std::sort(d, d + 4);
  }
  float hi = FLT_MIN, lo = FLT_MAX;
  for (int i = d[0]; i <= d[3]; i++) {
    const int j = i >= TerrainSynthNoise::kDirections ? i - TerrainSynthNoise::kDirections : i;
    hi = std::max(hi, noise_.rayMax[j]);
    lo = std::min(lo, noise_.rayMin[j]);
  }
  const float mid = (hi + lo) * 0.5f, spread = (hi - lo) * kAmplitudeSum;
  lower = mid - spread;
  upper = mid + spread;
}
