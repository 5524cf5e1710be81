// The overdraw estimate's coverage grid: box faces facing away from the camera, clipped in the
// camera's projection space, projected and scan-converted column by column with 16.16
// fixed-point edge walkers, so a test costs a few hundred byte increments and no per-cell
// floating point.

#include "render/overdraw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/mem_alloc.hpp"
#include "render/lod/sort_compare.hpp"
#include "render_base/camera.hpp"

void OverdrawGrid::Create() {
  cells = static_cast<uint8_t*>(GMemFunctions->New(kColumns * kRows));
  Clear();
}

void OverdrawGrid::Clear() {
  if (cells) std::memset(cells, 0, kColumns * kRows);
}

void OverdrawGrid::Free() {
  if (cells) GMemFunctions->Delete(cells);
  cells = nullptr;
}

namespace {

// The faces of a box, each with its outward normal and its corners (numbered x + 2y + 4z, 0 the
// minimum and 1 the maximum on each axis) counter-clockwise about the normal; the faces on the
// minimum side take their point from the minimum corner.
struct OverdrawFace {
  Vector3 normal;
  int corners[4];
  bool maximumSide;
};
constexpr OverdrawFace kOverdrawFaces[6] = {
    {Vector3(0, -1, 0), {0, 1, 5, 4}, false}, {Vector3(0, 1, 0), {2, 6, 7, 3}, true},
    {Vector3(0, 0, -1), {0, 2, 3, 1}, false}, {Vector3(0, 0, 1), {4, 5, 7, 6}, true},
    {Vector3(-1, 0, 0), {0, 4, 6, 2}, false}, {Vector3(1, 0, 0), {1, 3, 7, 5}, true},
};

Vector3 BoxCorner(const Vector3& minimum, const Vector3& maximum, int i) {
  return Vector3((i & 1) ? maximum.x : minimum.x, (i & 2) ? maximum.y : minimum.y, (i & 4) ? maximum.z : minimum.z);
}

// The fixed-point arithmetic wraps instead of overflowing on points far off the screen (which
// callers clip away); on the screen every value fits with room to spare.
int64_t WrapMultiply(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t CeilFixed(int64_t v) { return WrapAdd(v, 0xFFFF) >> 16; }

struct EdgeWalker {
  int to = 0;
  int64_t y = 0;
  int64_t slope = 0;
  int64_t endColumn = 0;
};

// The plane distances of the clip bits, inside >= 0.
float ViewClipDistance(int bit, const Vector3& v, float near, float far) {
  switch (bit) {
    case 1: return v.z - near;
    case 2: return far - v.z;
    case 4: return v.z + v.x;
    case 8: return v.z - v.x;
    case 32: return v.z + v.y;
    default: return v.z - v.y;
  }
}

void ClipPolygonByPlane(const ViewPolygon& in, ViewPolygon& out, int bit, float near, float far) {
  out.count = 0;
  if (in.count == 0) return;
  const Vector3* prev = &in.vertices[in.count - 1];
  float prevDistance = ViewClipDistance(bit, *prev, near, far);
  for (int i = 0; i < in.count; i++) {
    const Vector3& cur = in.vertices[i];
    const float distance = ViewClipDistance(bit, cur, near, far);
    const bool curInside = distance >= 0.0f;
    if (curInside != (prevDistance >= 0.0f) && out.count < ViewPolygon::kMaxVertices) {
      const float t = prevDistance / (prevDistance - distance);
      out.vertices[out.count++] = *prev + (cur - *prev) * t;
    }
    if (curInside && out.count < ViewPolygon::kMaxVertices) out.vertices[out.count++] = cur;
    prev = &cur;
    prevDistance = distance;
  }
}

}  // namespace

void ClipPolygonToView(ViewPolygon& polygon, float near, float far, int mask) {
  static constexpr int kOrder[6] = {1, 2, 4, 8, 32, 16};
  ViewPolygon other;
  ViewPolygon* in = &polygon;
  ViewPolygon* out = &other;
  for (int bit : kOrder) {
    if (!(mask & bit)) continue;
    ClipPolygonByPlane(*in, *out, bit, near, far);
    std::swap(in, out);
  }
  if (in != &polygon) polygon = *in;
}

void CountCoverage(uint8_t* column, OverdrawHistogram& out, int firstRow, int count) {
  out.total += count;
  for (int i = firstRow; i < firstRow + count; i++) {
    out.counts[column[i]]++;
    if (column[i] < OverdrawGrid::kSaturation) column[i]++;
  }
}

void RasterizeOverdraw(OverdrawGrid& grid, OverdrawHistogram& out, const ViewPolygon& polygon) {
  out = OverdrawHistogram();
  const int n = polygon.count;
  if (n < 3) return;
  int64_t xs[ViewPolygon::kMaxVertices], ys[ViewPolygon::kMaxVertices];
  int start = 0;
  for (int i = 0; i < n; i++) {
    xs[i] = std::llrintf((polygon.vertices[i].x + 1.0f) * grid.xScale * 65536.0f);
    ys[i] = std::llrintf((polygon.vertices[i].y + 1.0f) * grid.yScale * 65536.0f);
    if (xs[i] < xs[start]) start = i;
  }
  int64_t column = CeilFixed(xs[start]);
  auto take = [&](EdgeWalker& walker, int from, int to) {
    const int64_t dx = xs[to] - xs[from];
    walker.to = to;
    walker.slope = dx == 0 ? 0
                           : std::llrintf(static_cast<float>(ys[to] - ys[from]) / static_cast<float>(dx) * 65536.0f);
    walker.y = WrapAdd(ys[from], WrapMultiply(WrapAdd(column * 65536, -xs[from]), walker.slope) >> 16);
    walker.endColumn = CeilFixed(xs[to]);
  };
  // The forward walker bounds the covered rows from below, the backward one from above.
  EdgeWalker forward, backward;
  take(forward, start, (start + 1) % n);
  take(backward, start, (start + n - 1) % n);
  int further = 0;
  for (;;) {
    int64_t k = std::min({backward.endColumn - column, forward.endColumn - column, OverdrawGrid::kColumns - column});
    if (k > 0 && column < 0) {
      // Columns left of the screen only move the walkers on.
      const int64_t skip = std::min(k, -column);
      forward.y = WrapAdd(forward.y, WrapMultiply(skip, forward.slope));
      backward.y = WrapAdd(backward.y, WrapMultiply(skip, backward.slope));
      column += skip;
      k -= skip;
    }
    for (; k > 0; k--, column++) {
      const int64_t first = std::max<int64_t>(0, CeilFixed(forward.y));
      const int64_t end = std::min<int64_t>(OverdrawGrid::kRows, CeilFixed(backward.y));
      if (first < end) {
        CountCoverage(grid.Column(static_cast<int>(column)), out, static_cast<int>(first), static_cast<int>(end - first));
      }
      forward.y = WrapAdd(forward.y, forward.slope);
      backward.y = WrapAdd(backward.y, backward.slope);
    }
    if (column >= OverdrawGrid::kColumns) return;
    if (forward.endColumn <= column) {
      if (++further >= n - 1) return;
      take(forward, forward.to, (forward.to + 1) % n);
    }
    if (backward.endColumn <= column) {
      if (++further >= n - 1) return;
      take(backward, backward.to, (backward.to + n - 1) % n);
    }
  }
}

void OverdrawPolygon(const ViewPolygon& polygon, OverdrawHistogram& out, int clipMask, OverdrawGrid& grid, float far) {
  out = OverdrawHistogram();
  ViewPolygon p = polygon;
  if (clipMask != 0) {
    ClipPolygonToView(p, 0.01f, far, clipMask);
    if (p.count < 3) return;
  }
  ProjectPolygon(p.vertices, p.count);
  RasterizeOverdraw(grid, out, p);
}

void OverdrawBox(const Camera& camera, const Vector3& minimum, const Vector3& maximum, const Matrix4P& transform,
                 OverdrawGrid& grid, OverdrawHistogram& out, int clipMask) {
  out = OverdrawHistogram();
  // 1. The corners in projection space.
  const Matrix4P toProjection = camera.ScaledInvTransform() * transform;
  Vector3 corners[8];
  for (int i = 0; i < 8; i++) corners[i] = toProjection * BoxCorner(minimum, maximum, i);
  // 2. Faces facing away from the camera, tested in camera space (normals by the inverse
  // transpose, so scaled transforms keep them perpendicular).
  const Matrix4P toCamera = camera.GetInvTransform() * transform;
  Matrix3 inverse, normals;
  inverse.SetInvertGeneral(toCamera.Orientation());
  normals.SetTranspose(inverse);
  // 3.
  for (const OverdrawFace& face : kOverdrawFaces) {
    const Vector3 normal = normals * face.normal;
    const Vector3 point = toCamera * (face.maximumSide ? maximum : minimum);
    if (!(normal.DotProduct(point) > 0.0f)) continue;
    ViewPolygon polygon;
    polygon.count = 4;
    for (int i = 0; i < 4; i++) polygon.vertices[i] = corners[face.corners[i]];
    OverdrawHistogram h;
    if (clipMask != 0) {
      OverdrawPolygon(polygon, h, clipMask, grid, camera.Far());
    } else {
      for (int i = 0; i < 4; i++) {
        polygon.vertices[i].x /= polygon.vertices[i].z;
        polygon.vertices[i].y /= polygon.vertices[i].z;
      }
      RasterizeOverdraw(grid, h, polygon);
    }
    out.Add(h);
  }
}
