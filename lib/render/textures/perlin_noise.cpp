/*
 * Samples gradient noise by hashing the corners of the lattice cell around a point and blending
 * what their gradients contribute. A coordinate first goes through Cell, which splits it into cell
 * and offset, then through Fade, which turns the offset into a blend weight; the permutation table
 * turns cells into hashes. Noise does this for one point with eight corners, while PrepareAxis
 * keeps the split x coordinates so that NoiseRowAtZeroDepth can reuse them for row after row with
 * four corners.
 */
#include "render/textures/perlin_noise.hpp"

#include <cmath>

namespace {

constexpr uint8_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// Rises from 0 to 1 across a cell with zero slope and curvature at both ends, so neighbouring
// cells join without a seam; t = 0.5 gives 0.125 x (0.5 x (3 - 15) + 10) = 0.5.
inline double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline double Lerp(double t, double a, double b) { return a + t * (b - a); }

// Bits 0 and 1 of the hash set the signs, the whole nibble picks the two axes. Hash 14 takes u = y
// and v = x with v negated, giving y - x, which is entry {-1, 1} of kPlaneGradients; the two must
// change together.
inline double Grad(int hash, double x, double y, double z) {
  const int h = hash & 15;
  const double u = h < 8 ? x : y;
  const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
  return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// Grad(h, x, y, 0) as gx x + gy y: the same values (each a sum of +-x, +-y or 0) without the
// branches.
struct PlaneGradient {
  double gx;
  double gy;
};
constexpr PlaneGradient kPlaneGradients[16] = {
    {1, 1},  {-1, 1}, {1, -1}, {-1, -1}, {1, 0},  {-1, 0}, {1, 0},  {-1, 0},
    {0, 1},  {0, -1}, {0, 1},  {0, -1},  {1, 1},  {0, -1}, {-1, 1}, {0, -1},
};
inline double PlaneGrad(int hash, double x, double y) {
  const PlaneGradient& g = kPlaneGradients[hash & 15];
  return g.gx * x + g.gy * y;
}

// The lattice cell of a coordinate (wrapped to 0..255) and the offset inside it.
inline int Cell(double& t) {
  // NaN and infinity have no cell, so they sample as coordinate 0 and the table index stays in
  // range.
  if (!std::isfinite(t)) {
    t = 0;
    return 0;
  }
  // Rounding down, not towards zero, keeps the offset from 0 up to 1 for negative input too: -1.25
  // gives floor -2, offset 0.75 and cell -2 & 255 = 254.
  const double f = std::floor(t);
  t -= f;
  // Coordinates far outside the int range still give a cell: only the low 8 bits count.
  return static_cast<int>(static_cast<int64_t>(std::fmod(f, 256.0)) & 255);
}

}  // namespace

// The extern declaration in the header gives this const object external linkage.
const PerlinNoise GPerlinNoise;

PerlinNoise::PerlinNoise() {
  // The second copy spares the lookups a wrap: the largest index is 255 + 255 + 1 = 511.
  for (int i = 0; i < 256; i++) p_[i] = p_[i + 256] = kPermutation[i];
}

double PerlinNoise::Noise(double x, double y, double z) const {
  // Cell replaces its argument by the offset, so it must run before Fade and Grad use the
  // coordinate.
  const int cx = Cell(x), cy = Cell(y), cz = Cell(z);
  const double u = Fade(x), v = Fade(y), w = Fade(z);
  const int a = p_[cx] + cy, aa = p_[a] + cz, ab = p_[a + 1] + cz;
  const int b = p_[cx + 1] + cy, ba = p_[b] + cz, bb = p_[b + 1] + cz;
  return Lerp(w,
              Lerp(v, Lerp(u, Grad(p_[aa], x, y, z), Grad(p_[ba], x - 1, y, z)),
                   Lerp(u, Grad(p_[ab], x, y - 1, z), Grad(p_[bb], x - 1, y - 1, z))),
              Lerp(v, Lerp(u, Grad(p_[aa + 1], x, y, z - 1), Grad(p_[ba + 1], x - 1, y, z - 1)),
                   Lerp(u, Grad(p_[ab + 1], x, y - 1, z - 1), Grad(p_[bb + 1], x - 1, y - 1, z - 1))));
}

void PerlinNoise::PrepareAxis(const double* coords, int count, Axis& axis) {
  axis.cells.resize(static_cast<size_t>(count));
  axis.offsets.resize(static_cast<size_t>(count));
  axis.fades.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    double t = coords[i];
    axis.cells[i] = Cell(t);
    axis.offsets[i] = t;
    axis.fades[i] = Fade(t);
  }
}

// out must hold one value for each coordinate of the prepared axis.
void PerlinNoise::NoiseRowAtZeroDepth(const Axis& xs, double y, double* out) const {
  const int cy = Cell(y);
  const double v = Fade(y);
  const int count = static_cast<int>(xs.cells.size());
  for (int i = 0; i < count; i++) {
    const int cx = xs.cells[i];
    const double x = xs.offsets[i], u = xs.fades[i];
    const int a = p_[cx] + cy, aa = p_[a], ab = p_[a + 1];
    const int b = p_[cx + 1] + cy, ba = p_[b], bb = p_[b + 1];
    out[i] = Lerp(v, Lerp(u, PlaneGrad(p_[aa], x, y), PlaneGrad(p_[ba], x - 1, y)),
                  Lerp(u, PlaneGrad(p_[ab], x, y - 1), PlaneGrad(p_[bb], x - 1, y - 1)));
  }
}
