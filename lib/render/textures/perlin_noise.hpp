#pragma once

// Improved Perlin noise in three dimensions: the quintic fade 6t^5 - 15t^4 + 10t^3, twelve
// gradient directions chosen by the low four hash bits and the reference permutation of 256
// values repeated to 512. Values lie in about -1..1 and are 0 at every integer lattice point.
//
// The program's one table (GPerlinNoise) is filled before the entry point runs and only read
// afterwards, so any thread may sample it.

#include <cstdint>
#include <vector>

class PerlinNoise {
public:
  PerlinNoise();
  double Noise(double x, double y, double z) const;
  // The lattice cells, offsets in their cells and fade weights of coordinates along one axis:
  // what every row (or column) of a texture shares.
  struct Axis {
    std::vector<int> cells;
    std::vector<double> offsets;
    std::vector<double> fades;
  };
  static void PrepareAxis(const double* coords, int count, Axis& axis);
  // Noise(x, y, 0) at every x of the prepared axis: one row of texels. The z = 0 layer is the
  // whole answer there (its fade weight is 0), so only that layer is evaluated; the values
  // equal Noise's.
  void NoiseRowAtZeroDepth(const Axis& xs, double y, double* out) const;

private:
  uint8_t p_[512];
};

extern const PerlinNoise GPerlinNoise;
