/*
 * Scans the pairs in order for the interval holding x, with the end values used outside the table.
 */
#include "core/math/piecewise_linear.hpp"

float PiecewiseLinear(const float* table, int count, float x) {
  if (count <= 0) return 0.0f;
  if (count == 1) return table[0];
  const int pairs = count / 2;
  if (x < table[0]) return table[1];
  for (int k = 0; k + 1 < pairs; k++) {
    const float x0 = table[2 * k], x1 = table[2 * k + 2];
    // Pairs with equal x never match, which avoids a zero divisor.
    if (x >= x0 && x < x1) {
      const float v0 = table[2 * k + 1], v1 = table[2 * k + 3];
      return v0 + (v1 - v0) * (x - x0) / (x1 - x0);
    }
  }
  return table[2 * pairs - 1];
}
