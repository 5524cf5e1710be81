#include "terrain/height_field.hpp"

#include <cmath>

HeightField::HeightField(int size, float grid) : size_(size > 0 ? size : 1), grid_(grid) {
  heights_.Resize(size_ * size_);
  for (float& h : heights_) h = 0.0f;
}

float HeightField::SampleAtLevel(float x, float z, int k, float* dydx, float* dydz) const {
  const int step = 1 << (k < 0 ? 0 : k > 20 ? 20 : k);
  const float cell = grid_ * static_cast<float>(step);
  const float xs = x / cell, zs = z / cell;
  // Far outside the grid every corner is the nearest edge vertex.
  const float limit = static_cast<float>(size_ / step + 1);
  const float col = std::fmin(std::fmax(std::floor(xs), -1.0f), limit);
  const float row = std::fmin(std::fmax(std::floor(zs), -1.0f), limit);
  const float fx = xs - col, fz = zs - row;
  const int c = static_cast<int>(col) * step, r = static_cast<int>(row) * step;
  const float h00 = Height(c, r), h10 = Height(c + step, r);
  const float h01 = Height(c, r + step), h11 = Height(c + step, r + step);
  float h, gx, gz;
  if (fx + fz <= 1.0f) {
    gx = h10 - h00;
    gz = h01 - h00;
    h = h00 + gx * fx + gz * fz;
  } else {
    gx = h11 - h01;
    gz = h11 - h10;
    h = h11 - gx * (1.0f - fx) - gz * (1.0f - fz);
  }
  if (dydx) *dydx = gx / cell;
  if (dydz) *dydz = gz / cell;
  return h;
}
