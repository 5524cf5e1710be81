/*
 * Lists the grid cells under a view, line by line in the direction of view, with the rectangle
 * that encloses them. The view becomes a convex polygon on the ground plane, the grid is cut into
 * strips across the main view axis, and each strip's extent on the other axis becomes one span of
 * cells. When the answer is false, the spans and the rectangle are empty.
 */
#include "world/frame/view_cell_spans.hpp"

#include <algorithm>
#include <cmath>

namespace {

struct P2 {
  float major;
  float minor;
};

// The minor-axis extent of a convex polygon within the strip [a, b] of the major axis.
bool StripExtent(const P2* poly, int n, float a, float b, float& lo, float& hi) {
  bool any = false;
  auto take = [&](float m) {
    if (!any) {
      lo = hi = m;
      any = true;
    } else {
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
  };
  for (int i = 0; i < n; i++) {
    const P2& p = poly[i];
    const P2& q = poly[(i + 1) % n];
    if (p.major >= a && p.major <= b) take(p.minor);
    // Crossings of the edge with the strip's two borders.
    for (float border : {a, b}) {
      const float d = q.major - p.major;
      // An edge parallel to the borders has no single crossing; its ends are taken by the vertex
      // test if they lie in the strip.
      if (d == 0.0f) continue;
      const float t = (border - p.major) / d;
      if (t > 0.0f && t < 1.0f) take(p.minor + (q.minor - p.minor) * t);
    }
  }
  return any;
}

}  // namespace

bool ComputeViewCellSpans(const Vector3& position, const Vector3& direction, float cLeft, float radius,
                          float cellSize, int gridSize, ViewCellSpans& out) {
  out.spans.Resize(0);
  out.rect = CellRect();
  if (!(cellSize > 0.0f) || gridSize <= 0 || !(radius >= 0.0f)) return false;
  out.majorZ = std::fabs(direction.z) > std::fabs(direction.x);
  const float dMajor = out.majorZ ? direction.z : direction.x;
  const float dMinor = out.majorZ ? direction.x : direction.z;
  const float pMajor = out.majorZ ? position.z : position.x;
  const float pMinor = out.majorZ ? position.x : position.z;
  out.ascending = dMajor >= 0.0f;

  // The largest radius worth looking at: the whole grid from any point on it.
  const float gridExtent = cellSize * static_cast<float>(gridSize);
  // With cells of 50 and a grid of 100 the extent is 5000, so the radius stops at 20000 and the
  // far corners keep moderate coordinates.
  const float r = std::min(radius, 4.0f * gridExtent);

  P2 poly[4];
  int n = 0;
  const float hLen = std::sqrt(dMajor * dMajor + dMinor * dMinor);
  // Looking almost straight up or down gives no usable heading, so a square around the position is
  // used.
  if (hLen < 1e-4f) {
    poly[n++] = {pMajor - r, pMinor - r};
    poly[n++] = {pMajor + r, pMinor - r};
    poly[n++] = {pMajor + r, pMinor + r};
    poly[n++] = {pMajor - r, pMinor + r};
  } else {
    const float fm = dMajor / hLen, fn = dMinor / hLen;  // forward
    const float am = -fn, an = fm;                       // aside
    const float c = std::max(cLeft, 0.0f);
    const float len = std::sqrt(1.0f + c * c);
    poly[n++] = {pMajor, pMinor};
    // Dividing by len puts both far corners at distance r: c = 0.75 gives len 1.25, so a corner
    // lies 0.8 r ahead and 0.6 r aside.
    poly[n++] = {pMajor + r * (fm - c * am) / len, pMinor + r * (fn - c * an) / len};
    poly[n++] = {pMajor + r * (fm + c * am) / len, pMinor + r * (fn + c * an) / len};
  }
  float mMin = poly[0].major, mMax = poly[0].major;
  for (int i = 1; i < n; i++) {
    mMin = std::min(mMin, poly[i].major);
    mMax = std::max(mMax, poly[i].major);
  }
  const int lineLo = std::max(0, static_cast<int>(std::floor(mMin / cellSize)));
  const int lineHi = std::min(gridSize - 1, static_cast<int>(std::floor(mMax / cellSize)));
  if (lineLo > lineHi) return false;
  const int count = lineHi - lineLo + 1;
  // Starts inside out, so that the first span sets all four sides.
  int rx0 = gridSize, rz0 = gridSize, rx1 = 0, rz1 = 0;
  for (int k = 0; k < count; k++) {
    const int line = out.ascending ? lineLo + k : lineHi - k;
    float lo, hi;
    const float a = static_cast<float>(line) * cellSize;
    if (!StripExtent(poly, n, a, a + cellSize, lo, hi)) continue;
    // With cells of 50, an extent from -20 to 120 gives -1 and 2, cut to cells 0 to 2; an extent
    // wholly off the grid leaves first above last.
    const int first = std::max(0, static_cast<int>(std::floor(lo / cellSize)));
    const int last = std::min(gridSize - 1, static_cast<int>(std::floor(hi / cellSize)));
    if (first > last) continue;
    out.spans.Add(CellSpan{line, first, last});
    int x0, z0, x1, z1;
    out.Cell(out.spans.Last(), first, x0, z0);
    out.Cell(out.spans.Last(), last, x1, z1);
    rx0 = std::min(rx0, x0);
    rz0 = std::min(rz0, z0);
    rx1 = std::max(rx1, x1 + 1);
    rz1 = std::max(rz1, z1 + 1);
  }
  if (out.spans.Size() == 0) return false;
  out.rect = CellRect{rx0, rz0, rx1, rz1};
  return true;
}
