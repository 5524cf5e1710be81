// Lines of sight through the terrain, the objects of the grid (CellObjectsVisibility per cell
// along the line) and the world's smoke.

#include <algorithm>
#include <cmath>
#include <limits>

#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"

namespace {

// The factor 2 of the terrain threshold and the raise of the ground layer (one program value).
constexpr float kTerrainThresholdFactor = 2.0f;
constexpr float kGroundLayerRaise = 2.0f;
// Below these the object and smoke factors count as fully blocked.
constexpr float kObjectBlocked = 0.025f;
constexpr float kSmokeBlocked = 0.0001f;
// The allowance of the terrain-only line test: the line is lowered by a metre, so that a line
// from a point on the ground is not blocked by the ground it starts on, and a terrain rise
// close to the line dims it rather than cutting it.
constexpr float kVisibleAllowance = 1.0f;

// A float cell coordinate that converts to int safely.
int SafeCell(float g) {
  if (std::isnan(g)) return 0;
  return static_cast<int>(std::clamp(std::floor(g), -1.0e9f, 1.0e9f));
}

// The terrain's height at a point of cell (col, row) with corners a, b, c, d.
float CellSurface(float a, float b, float c, float d, float u, float v) {
  if (u + v <= 1.0f) return a + (b - a) * v + (c - a) * u;
  return (b + c - d) + (d - b) * u + (d - c) * v;
}

// The length below the surface between two points dist apart with surface-minus-height values
// e0 and e1.
float LengthBelow(float dist, float e0, float e1) {
  if (e0 > 0.0f && e1 > 0.0f) return dist;
  if (!(e0 > 0.0f) && !(e1 > 0.0f)) return 0.0f;
  const float hi = std::max(e0, e1), lo = std::min(e0, e1);
  return dist * hi / (hi - lo);
}

}  // namespace

float Landscape::SegmentCellTest(const Vector3& start, float a, float b, float c, float d, int col, int row, float t0,
                                 float t1, const Vector3& direction, float* length) const {
  if (length) *length = 0.0f;
  const Vector3 p0 = start + direction * t0;
  const Vector3 p1 = start + direction * t1;
  const float highest = std::max(std::max(a, b), std::max(c, d));
  if (highest < std::min(p0.y, p1.y)) return 0.0f;
  const float w = heights_.InverseGridSize(), g = heights_.GridSize();
  const float u0 = w * p0.x - static_cast<float>(col), v0 = w * p0.z - static_cast<float>(row);
  const float u1 = w * p1.x - static_cast<float>(col), v1 = w * p1.z - static_cast<float>(row);
  const float e0 = CellSurface(a, b, c, d, u0, v0) - p0.y;
  const float e1 = CellSurface(a, b, c, d, u1, v1) - p1.y;
  float result = std::max(t0 > 0.0f ? e0 / t0 : 0.0f, t1 > 0.0f ? e1 / t1 : 0.0f);
  const bool crosses = (u0 + v0 <= 1.0f) != (u1 + v1 <= 1.0f) && direction.x + direction.z != 0.0f;
  if (!crosses) {
    if (length) *length = LengthBelow((t1 - t0) * direction.Size(), e0, e1);
    return result;
  }
  const float t = (g - start.x - start.z + g * static_cast<float>(row) + g * static_cast<float>(col)) /
                  (direction.x + direction.z);
  const Vector3 q = start + direction * t;
  const float eq = CellSurface(a, b, c, d, w * q.x - static_cast<float>(col), w * q.z - static_cast<float>(row)) - q.y;
  result = std::max(result, t > 0.0f ? eq / t : 0.0f);
  if (length) {
    const float speed = direction.Size();
    *length = LengthBelow((t - t0) * speed, e0, eq) + LengthBelow((t1 - t) * speed, eq, e1);
  }
  return result;
}

float Landscape::SegmentCellOcclusion(LandSegmentTest& test, float t0, float t1, int col, int row) const {
  float a, b, c, d;
  GetCellCorners(col, row, a, b, c, d);
  const float rise = SegmentCellTest(test.start, a, b, c, d, col, row, t0, t1, test.direction, nullptr);
  if (test.groundLayer) {
    const float k = kGroundLayerRaise;
    float below = 0.0f;
    SegmentCellTest(test.start, a + k * GetGroundLayer(col, row), b + k * GetGroundLayer(col, row + 1),
                    c + k * GetGroundLayer(col + 1, row), d + k * GetGroundLayer(col + 1, row + 1), col, row, t0, t1,
                    test.direction2, &below);
    if (below > 0.0f) test.transmission *= std::exp(-0.25f * below);
  }
  return rise;
}

float Landscape::TerrainLineFactor(const Vector3& from, const Vector3& to, float eyeHeight, bool groundLayer) const {
  const Vector3 segment = to - from;
  const float length = segment.Size();
  if (!(length > 0.0f)) return 1.0f;
  const float c = eyeHeight;
  const Vector3 direction = segment * (1.0f / length);

  // ---- Terrain: the line lowered by the eye height, walked cell by cell.
  LandSegmentTest test;
  test.start = from - Vector3(0.0f, c, 0.0f);
  test.direction = direction;
  test.direction2 = direction;
  test.groundLayer = groundLayer;
  const float threshold = c > 0.0f ? kTerrainThresholdFactor * c / length : 0.0f;
  // Bounded before rounding: a tiny cell size or a huge setting must not overflow the count.
  const int maxCells = static_cast<int>(std::lrint(std::clamp(15.0f * sightWalkValue_ * heights_.InverseGridSize(), 0.0f, 1e7f)));
  float rise = 0.0f;
  {
    const float g = heights_.GridSize();
    int col = SafeCell(test.start.x * heights_.InverseGridSize());
    int row = SafeCell(test.start.z * heights_.InverseGridSize());
    const float inf = std::numeric_limits<float>::infinity();
    const int stepX = direction.x > 0.0f ? 1 : -1;
    const int stepZ = direction.z > 0.0f ? 1 : -1;
    float tMaxX = direction.x != 0.0f
                      ? (static_cast<float>(col + (stepX > 0 ? 1 : 0)) * g - test.start.x) / direction.x
                      : inf;
    float tMaxZ = direction.z != 0.0f
                      ? (static_cast<float>(row + (stepZ > 0 ? 1 : 0)) * g - test.start.z) / direction.z
                      : inf;
    const float tDeltaX = direction.x != 0.0f ? g / std::fabs(direction.x) : inf;
    const float tDeltaZ = direction.z != 0.0f ? g / std::fabs(direction.z) : inf;
    float t = 0.0f;
    float yAt = test.start.y;
    for (int visited = 0; visited < maxCells; visited++) {
      const float tNext = std::min(std::min(tMaxX, tMaxZ), length);
      const float yNext = test.start.y + direction.y * tNext;
      // A cell whose highest corner lies below the line there rises 0 (SegmentCellTest's first
      // test): without the ground-layer test it needs no visit.
      bool below = false;
      if (!test.groundLayer) {
        float a, b, cc, d;
        GetCellCorners(col, row, a, b, cc, d);
        below = std::max(std::max(a, b), std::max(cc, d)) < std::min(yAt, yNext);
      }
      if (!below) {
        const float r = SegmentCellOcclusion(test, t, tNext, col, row);
        rise = std::max(rise, r);
        if (rise > 0.0f && rise >= threshold) return 0.0f;
      }
      if (tNext >= length) break;
      if (tMaxX < tMaxZ) {
        col += stepX;
        t = tMaxX;
        tMaxX += tDeltaX;
      } else {
        row += stepZ;
        t = tMaxZ;
        tMaxZ += tDeltaZ;
      }
      yAt = test.start.y + direction.y * t;
    }
  }
  const float terrain = c > 0.0f ? 1.0f - rise * length / (kTerrainThresholdFactor * c) : (rise > 0.0f ? 0.0f : 1.0f);
  float cover = test.transmission;
  if (cover < 0.05f) cover = 0.0f;
  const float factor = cover * terrain;
  if (factor < 0.001f) return factor;
  return std::clamp(factor, 0.0f, 1.0f);
}

float Landscape::Visible(const Vector3& from, const Vector3& to) const {
  return TerrainLineFactor(from, to, kVisibleAllowance, false);
}

float Landscape::Visibility(const Vector3& from, const Vector3& to, float eyeHeight, const Object* ignore1,
                            const Object* ignore2, int mode, bool includeSmoke) const {
  const Vector3 segment = to - from;
  const float length = segment.Size();
  if (!(length > 0.0f)) return 1.0f;
  const float c = eyeHeight;
  const Vector3 direction = segment * (1.0f / length);
  float factor = TerrainLineFactor(from, to, eyeHeight, mode == 1 && worldLink_->GroundLayerCoverEnabled());
  if (factor < 0.001f) return factor;

  // ---- Objects: the object cells (land cells, coarser than the terrain cells walked above)
  // along the segment, widened by the eye height in object cells (none to visit while nothing
  // is filed).
  float objects = 1.0f;
  if (staticCount_ > 0 || !moving_.empty()) {
    RefileMovingObjects();
    VisibilityRay ray;
    ray.ignore1 = ignore1;
    ray.ignore2 = ignore2;
    ray.origin = from;
    ray.end = to;
    ray.direction = direction;
    ray.length = length;
    const int widen = static_cast<int>(std::lrint(std::clamp(c * invLandGrid_ + 1.5f, 0.0f, 1e7f)));
    const int n = GetObjectGridSize();
    const float zLow = std::min(from.z, to.z), zHigh = std::max(from.z, to.z);
    const int row0 = std::max(SafeCell(zLow * invLandGrid_) - widen, 0);
    const int row1 = std::min(SafeCell(zHigh * invLandGrid_) + widen, n - 1);
    for (int row = row0; row <= row1 && objects > kObjectBlocked; row++) {
      // The part of the segment within the rows [row - widen, row + widen].
      const float bandLow = static_cast<float>(row - widen) * landGrid_;
      const float bandHigh = static_cast<float>(row + widen + 1) * landGrid_;
      float s0 = 0.0f, s1 = 1.0f;
      if (segment.z != 0.0f) {
        const float a = (bandLow - from.z) / segment.z, b = (bandHigh - from.z) / segment.z;
        s0 = std::max(0.0f, std::min(a, b));
        s1 = std::min(1.0f, std::max(a, b));
      }
      if (s0 > s1) continue;
      const float xa = from.x + segment.x * s0, xb = from.x + segment.x * s1;
      const int col0 = std::max(SafeCell(std::min(xa, xb) * invLandGrid_) - widen, 0);
      const int col1 = std::min(SafeCell(std::max(xa, xb) * invLandGrid_) + widen, n - 1);
      for (int col = col0; col <= col1 && objects > kObjectBlocked; col++) {
        const ObjectListFull& cell = CellAt(col, row);
        if (cell.Objects().Size() == 0 && cell.Moving().Size() == 0) continue;
        objects *= CellObjectsVisibility(col, row, ray, mode);
      }
    }
  }
  if (objects <= kObjectBlocked) return 0.0f;

  // ---- Smoke (mode 1 only).
  if (mode == 1 && includeSmoke) {
    AutoArray<const Object*> clouds;
    worldLink_->GetSmokeClouds(clouds);
    for (const Object* cloud : clouds) {
      if (!cloud) continue;
      const float r = cloud->GetRadius(*cloud->GetVisualState());
      const float alpha = cloud->GetConstantColor().a;
      if (r == 0.0f || alpha == 0.0f) continue;
      const float t = std::clamp((cloud->Position() - from).DotProduct(segment) / (length * length), 0.0f, 1.0f);
      const float d = (from + segment * t - cloud->Position()).Size();
      if (d > r) continue;
      factor *= 1.0f - (1.0f - d / r) * std::fabs(alpha) * 0.5f;
      if (factor < kSmokeBlocked) return 0.0f;
    }
  }
  return objects * factor;
}
