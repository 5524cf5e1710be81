#pragma once

// TerrainSynth: the ground beyond the edges of the landscape's height grid, made up where the
// world switches terrain synthesis on. The border of the grid is analysed once: the slope at
// every edge point, and the lowest and highest ground near the border in 512 directions from
// the grid's centre. A point outside the grid then gets fractal lattice noise (five octaves
// over 128-point blocks) scaled to the height range of its direction, blended within 64
// points of the grid into the continuation of the edge's slope.
//
// Coordinates are terrain grid points: x along a row, z across rows, the grid spanning
// [0, w) x [0, h); heights in metres. Inside the grid every query gives the grid's value.
//
// Rectangles are filled four points at a time (SSE) with the same operations in the same
// order as the point query, so a fill equals the point query bit for bit.
//
// After Init the synthesiser is read-only but for its scratch blocks: the fills run on one
// thread at a time (the main thread during frame preparation and segment building); the point
// query and the height bounds may run anywhere.

#include <cstdint>
#include <memory>

// The noise side: the height range of the border in each of the 512 directions and the
// accumulation block of one 128 x 128 fill.
struct TerrainSynthNoise {
  static constexpr int kDirections = 512;

  bool analysed = false;
  float rayMin[kDirections] = {};
  float rayMax[kDirections] = {};
  // The analysed rectangle (always 0, 0 and the grid's size).
  int32_t x0 = 0, z0 = 0, w = 0, h = 0;
  // 128 x 128 floats, 16-byte aligned.
  float* noiseScratch = nullptr;
};

class TerrainSynth {
public:
  static constexpr int kBlock = 128;      // noise block side in points
  static constexpr int kBlend = 64;       // width of the blend zone beside the grid
  static constexpr float kAmplitudeSum = 0.96875f;

  // A window of a block: offsets from the block's low corner and its size, in points.
  struct Window {
    int ox = 0, oz = 0, width = 0, depth = 0;
  };

  TerrainSynth();
  ~TerrainSynth();
  TerrainSynth(const TerrainSynth&) = delete;
  TerrainSynth& operator=(const TerrainSynth&) = delete;

  // Points at the landscape's heights (row-major, w a row; not copied, so the array must
  // outlive the synthesiser), computes the edge slopes (on the first call only) and analyses
  // the border. terrainGrid is the spacing of grid points in metres. False without heights.
  bool Init(const float* heights, int w, int h, float terrainGrid);
  bool Ready() const { return noise_.analysed; }
  // The grid's size in points along x and z.
  int Width() const { return w_; }
  int Depth() const { return h_; }

  // The height at a grid point: the grid's inside, synthesised outside; 0 before Init.
  float Height(int x, int z) const;

  // Writes width x depth heights row by row (rows of `width`) for the points starting at
  // (x, z), `step` points apart. False on a missing output, a step below 1, an empty or
  // negative size, or before Init.
  bool FillArea(float* output, int x, int z, int width, int depth, int step = 1);
  // Fills a window of the block whose low corner is (blockX, blockZ) (multiples of 128),
  // row by row; rowStride is the output's row length (the window's width when 0). Only step
  // 1 is a block fill; larger steps take the point query per point.
  bool FillBlock(float* output, int blockX, int blockZ, int step, const Window& window, int rowStride = 0);

  // Bounds of the synthesised heights over the rectangle of grid points [x0, x1] x [z0, z1]
  // from the border ranges of the directions it spans: the lower bound minus 2 m, and the
  // upper bound.
  float MinHeight(int x0, int z0, int x1, int z1) const;
  float MaxHeight(int x0, int z0, int x1, int z1) const;

  // The noise part of a point outside the grid, before the blend beside the grid.
  float NoiseHeight(int x, int z) const;
  // The direction index (0 to 511) of a point around the analysed rectangle's centre.
  int DirectionIndex(int x, int z) const;
  const TerrainSynthNoise& Noise() const { return noise_; }
  // The slope beside edge point i (lower z edge: x, upper z: w + x, lower x: 2w + z, upper x:
  // 2w + h + z), positive where the ground rises out of the grid.
  float EdgeSlope(int i) const { return edgeSlopes_ ? edgeSlopes_[i] : 0.0f; }

  // The smoothing curve t/3 + 2t^2 - 4t^3/3: 0 at 0, 1 at 1, slope 1/3 at both ends.
  static float Smooth(float t);
  // The lattice noise of octave o at lattice point (x, z), in (-1, 1].
  static float LatticeNoise(int x, int z, int octave);

private:
  struct BlockCorners;
  bool Inside(int x, int z) const { return x >= 0 && z >= 0 && x < w_ && z < h_; }
  float GridAt(int x, int z) const { return grid_[static_cast<int64_t>(z) * w_ + x]; }
  void ComputeEdgeSlopes();
  void AnalyseBorder(float terrainGrid);
  void CornersOf(int blockX, int blockZ, BlockCorners& c) const;
  // The edge blend of a point outside the grid within a block of the grid's border; false when
  // it lies in no blend zone (the noise height stands).
  bool EdgeBlend(int x, int z, float noiseHeight, float& out) const;
  // The window's points outside the grid and within 64 of it, given the noise heights;
  // (x0, z0) is the window's first point.
  void BlendBlockEdges(float* output, int x0, int z0, const Window& window, int stride);
  void HeightBounds(int x0, int z0, int x1, int z1, float& lower, float& upper) const;

  const float* grid_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  float* edgeSlopes_ = nullptr;   // 2 (w + h) floats, 16-byte aligned
  float* edgeScratch_ = nullptr;  // 128 floats, 512-byte aligned
  TerrainSynthNoise noise_;
};
