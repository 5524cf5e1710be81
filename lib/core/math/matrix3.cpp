/*
 * Inverts a matrix by one of two routes, chosen from the dot products of its rows: division by
 * squared row lengths, or row reduction beside an identity. The reduction works on local arrays
 * and stores its result last, so the source may be the destination.
 */
#include "core/math/matrix3.hpp"

#include <cmath>
#include <utility>

void Matrix3::SetInvertGeneral(const Matrix3& m) {
  const Vector3 rows[3] = {m.Row(0), m.Row(1), m.Row(2)};
  float p[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p[i][j] = rows[i].DotProduct(rows[j]);
  bool orthogonal = true;
  for (int i = 0; i < 3 && orthogonal; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const float off = std::fabs(p[i][j]);
      // The negated strict test also sends zero rows and NaN products to the elimination, so
      // SetInvertScaled is not reached with a zero squared length.
      if (!(off < 1e-6f * std::fabs(p[i][i]) && off < 1e-6f * std::fabs(p[j][j]))) {
        orthogonal = false;
        break;
      }
    }
  if (orthogonal) {
    SetInvertScaled(m);
    return;
  }

  // a[r][c] is the working copy, inv[r][c] starts as the identity.
  float a[3][3], inv[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      a[r][c] = m.Get(r, c);
      inv[r][c] = r == c ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    float best = std::fabs(a[c][c]);
    for (int r = c + 1; r < 3; ++r) {
      const float v = std::fabs(a[r][c]);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (best == 0.0f) continue;
    if (pivot != c) {
      for (int k = 0; k < 3; ++k) {
        std::swap(a[c][k], a[pivot][k]);
        std::swap(inv[c][k], inv[pivot][k]);
      }
    }
    const float scale = 1.0f / a[c][c];
    for (int k = 0; k < 3; ++k) {
      a[c][k] *= scale;
      inv[c][k] *= scale;
    }
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      // Copied first because the loop overwrites a[r][c] when k reaches c.
      const float f = a[r][c];
      if (f == 0.0f) continue;
      for (int k = 0; k < 3; ++k) {
        a[r][k] -= f * a[c][k];
        inv[r][k] -= f * inv[c][k];
      }
    }
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Set(r, c, inv[r][c]);
}
