// Rays and lines of sight against the terrain's cell triangles and the sea: the exact cell walk
// of a ray with the two-triangle test of each cell, the combined ground-or-sea hit, the sampled
// line of sight that counts forests and vegetation by the geography flags, and the clearance of
// a bent ray that shades terrain hidden from the sun.

#include <algorithm>
#include <cmath>

#include "terrain/landscape.hpp"

namespace {

// A length argument this large asks for the terrain view distance.
constexpr float kUnlimitedLength = 3.4028235e38f;
// Walks go at most this many cells per metre of view distance and terrain cell.
constexpr float kWalkCellsFactor = 15.0f;
// A clearance below this means "far below the terrain" (also the answer of an empty walk).
constexpr float kNoClearance = -10.0f;
// Geography flags the line of sight reads: the forest bit (value 8; value 4 is "full", a cell
// covered by objects, which the object tests see for themselves) and the vegetation class in
// bits 7-8.
constexpr uint16_t kGeographyForest = 8;
constexpr float kForestRaise = 15.0f;
constexpr float kVegetationRaise[4] = {0.0f, 0.0f, 2.0f, 5.0f};
constexpr float kSightGroundDrop = 3.0f;

// A walk's cell budget, bounded so that a tiny cell or a huge view distance cannot overflow it.
int WalkBudget(float inverseGrid, float viewDistance) {
  const float n = std::clamp(inverseGrid * viewDistance * kWalkCellsFactor, 0.0f, 1.0e7f);
  return static_cast<int>(std::nearbyint(n));
}

// floor() of a cell coordinate as an int that cannot overflow (NaN goes to 0).
int FloorCell(float g) {
  if (std::isnan(g)) return 0;
  return static_cast<int>(std::floor(std::clamp(g, -1.0e9f, 1.0e9f)));
}

float InverseComponent(float d) {
  if (std::fabs(d) < 1e-10f) return d < 0.0f ? -1e10f : 1e10f;
  return 1.0f / d;
}

}  // namespace

void Landscape::CellCornerHeights(int col, int row, float& h00, float& h01, float& h10, float& h11) const {
  if (!terrainSynth_ || (heights_.Inside(col, row) && heights_.Inside(col + 1, row + 1))) {
    heights_.Corners(col, row, 1, 1, h00, h01, h10, h11);
    return;
  }
  // Beyond the grid the synthesised terrain stands (the grid itself inside it).
  h00 = GridHeight(col, row, nullptr);
  h01 = GridHeight(col, row + 1, nullptr);
  h10 = GridHeight(col + 1, row, nullptr);
  h11 = GridHeight(col + 1, row + 1, nullptr);
}

void Landscape::BlockCornerMapValues(int col, int row, int width, int height, float out[4]) const {
  const size_t n = static_cast<size_t>(heights_.Size());
  auto value = [&](int c, int r) {
    if (!heights_.Inside(c, r) || grassMapData_.size() < n * n) return 0.0f;
    return static_cast<float>(grassMapData_[static_cast<size_t>(r) * n + static_cast<size_t>(c)]) * 0.01f;
  };
  out[0] = value(col, row);
  out[1] = value(col, row + height);
  out[2] = value(col + width, row);
  out[3] = value(col + width, row + height);
}

bool Landscape::RayHitsCellTriangles(const Vector3& entry, float h00, float h10, const Vector3& exit, int col,
                                     int row, float& fraction, float h01, float h11) const {
  const float inv = heights_.InverseGridSize();
  const float tolerance = 0.01f * inv;
  const float c = static_cast<float>(col), r = static_cast<float>(row);
  const float u0 = entry.x * inv - c, w0 = entry.z * inv - r;
  const float u1 = exit.x * inv - c, w1 = exit.z * inv - r;
  auto inLowerLeft = [&](float u, float w) { return u <= 1.0f - w + tolerance; };
  auto inUpperRight = [&](float u, float w) { return u >= 1.0f - w - tolerance; };
  // Height of the point above each triangle's plane.
  auto lowerLeft = [&](float u, float w, float y) { return y - (h00 + (h10 - h00) * u + (h01 - h00) * w); };
  auto upperRight = [&](float u, float w, float y) {
    return y - (h10 + h01 - h11 + (h11 - h01) * u + (h11 - h10) * w);
  };
  const float a0 = lowerLeft(u0, w0, entry.y), a1 = lowerLeft(u1, w1, exit.y);
  const float b0 = upperRight(u0, w0, entry.y), b1 = upperRight(u1, w1, exit.y);
  if (a0 < 0.0f && inLowerLeft(u0, w0)) {
    fraction = 0.0f;
    return true;
  }
  if (b0 < 0.0f && inUpperRight(u0, w0)) {
    fraction = 0.0f;
    return true;
  }
  auto pointAt = [&](float f, float& u, float& w) {
    u = u0 + (u1 - u0) * f;
    w = w0 + (w1 - w0) * f;
  };
  // Either direction through the lower-left plane counts, only a downward one through the
  // upper-right plane. A ray may cross both inside the cell (down into one triangle, up out of
  // the other): the nearer crossing is where it meets the ground.
  float best = 2.0f;
  const float da = a0 - a1;
  if (std::fabs(da) > 1e-10f) {
    const float f = a0 / da;
    float u, w;
    pointAt(f, u, w);
    if (f >= 0.0f && f <= 1.0f && inLowerLeft(u, w)) best = f;
  }
  const float db = b0 - b1;
  if (db > 1e-10f) {
    const float f = b0 / db;
    float u, w;
    pointAt(f, u, w);
    if (f >= 0.0f && f <= 1.0f && inUpperRight(u, w)) best = std::min(best, f);
  }
  if (best > 1.0f) return false;
  fraction = best;
  return true;
}

float Landscape::IntersectWithGround(Vector3* hit, const Vector3& start, const Vector3& direction, float nearLimit,
                                     float length) const {
  (void)nearLimit;
  const float t = direction.SquareSize();
  if (!(t > 0.0f)) {
    if (hit) *hit = start;
    return length;
  }
  float k = 1.0f, size = 1.0f;
  if (std::fabs(t - 1.0f) > 0.0001f) {
    size = std::sqrt(t);
    k = 1.0f / size;
  }
  const Vector3 unit = direction * k;
  const float searched = length >= kUnlimitedLength ? sightWalkValue_ : size * length;
  const float reach = 1.1f * searched;
  const Vector3 end = start + unit * reach;
  const float grid = heights_.GridSize(), inv = heights_.InverseGridSize();

  int col = FloorCell(start.x * inv), row = FloorCell(start.z * inv);
  const int stepX = unit.x >= 0.0f ? 1 : -1, stepZ = unit.z >= 0.0f ? 1 : -1;
  const float invX = InverseComponent(unit.x), invZ = InverseComponent(unit.z);

  float h00, h01, h10, h11;
  CellCornerHeights(col, row, h00, h01, h10, h11);
  float highest = std::max(std::max(h00, h01), std::max(h10, h11));

  const int budget = WalkBudget(inv, sightWalkValue_);
  float remaining = reach, travelled = 0.0f;
  Vector3 entry = start;
  for (int n = 0; n < budget; n++) {
    const float borderX = static_cast<float>(col + (stepX > 0 ? 1 : 0)) * grid;
    const float borderZ = static_cast<float>(row + (stepZ > 0 ? 1 : 0)) * grid;
    const float toX = std::max((borderX - entry.x) * invX, 0.0f);
    const float toZ = std::max((borderZ - entry.z) * invZ, 0.0f);
    const bool alongX = toX <= toZ;
    const float step = alongX ? toX : toZ;
    remaining -= step;
    Vector3 exit = entry + unit * step;
    if (remaining < 0.0f) exit = end;
    if (std::min(entry.y, exit.y) < highest) {
      float f;
      if (RayHitsCellTriangles(entry, h00, h10, exit, col, row, f, h01, h11)) {
        const float distance = (exit - entry).Size() * f + travelled;
        if (hit) *hit = start + unit * distance;
        return distance * k;
      }
    }
    if (remaining <= 0.0f) break;
    travelled += step;
    entry = exit;
    // The next cell shares two corners with this one.
    if (alongX) {
      col += stepX;
      if (stepX > 0) {
        h00 = h10;
        h01 = h11;
        h10 = HeightOutsideGrid(col + 1, row);
        h11 = HeightOutsideGrid(col + 1, row + 1);
      } else {
        h10 = h00;
        h11 = h01;
        h00 = HeightOutsideGrid(col, row);
        h01 = HeightOutsideGrid(col, row + 1);
      }
    } else {
      row += stepZ;
      if (stepZ > 0) {
        h00 = h01;
        h10 = h11;
        h01 = HeightOutsideGrid(col, row + 1);
        h11 = HeightOutsideGrid(col + 1, row + 1);
      } else {
        h01 = h00;
        h11 = h10;
        h00 = HeightOutsideGrid(col, row);
        h10 = HeightOutsideGrid(col + 1, row);
      }
    }
    highest = std::max(std::max(h00, h01), std::max(h10, h11));
  }
  if (hit) *hit = end;
  return reach;
}

float Landscape::IntersectWithGroundOrSea(Vector3* hit, bool* sea, const Vector3& start, const Vector3& direction,
                                          float nearLimit, float length) const {
  if (length >= kUnlimitedLength) length = sightWalkValue_;
  if (sea) *sea = false;
  const float level = SeaLevel();
  auto underSea = [&]() {
    if (hit) *hit = start + direction * nearLimit;
    if (sea) *sea = true;
    return nearLimit;
  };
  if (start.y < level) return underSea();
  float seaAt = 2.0f * length;
  if (direction.y < -1e-6f) {
    seaAt = (level - start.y) / direction.y;
    if (nearLimit > seaAt) return underSea();
  }
  const float ground = IntersectWithGround(hit, start, direction, nearLimit, std::min(length, seaAt));
  if (ground <= seaAt) return ground;
  if (hit) *hit = start + direction * seaAt;
  if (sea) *sea = true;
  return seaAt;
}

float Landscape::IntersectRay(Vector3* hit, const Vector3& start, const Vector3& direction, float minimum,
                              float maximum) const {
  constexpr float kNone = 3.4028235e38f;
  minimum = std::max(minimum, 0.0f);
  if (!(maximum > minimum)) return kNone;
  const float size = direction.Size();
  if (!(size > 0.0f)) return kNone;
  const Vector3 unit = direction * (1.0f / size);
  // The walk in metres from the first point of the range; a miss answers past the range.
  const float length = maximum >= kUnlimitedLength ? sightWalkValue_ : (maximum - minimum) * size;
  Vector3 at;
  const float t = IntersectWithGround(&at, start + unit * (minimum * size), unit, 0.0f, length);
  if (!(t <= length)) return kNone;
  const float distance = minimum + t / size;
  if (maximum < kUnlimitedLength && distance > maximum) return kNone;
  if (hit) *hit = at;
  return distance;
}

Vector3 Landscape::IntersectWithGroundOrSeaPoint(const Vector3& start, const Vector3& direction, float nearLimit,
                                                 float length) const {
  Vector3 hit;
  IntersectWithGroundOrSea(&hit, nullptr, start, direction, nearLimit, length);
  return hit;
}

float Landscape::IsLineAboveTerrain(const Vector3& from, const Vector3& to) const {
  const Vector3 line = to - from;
  const float inv = heights_.InverseGridSize();
  const float count = std::clamp(line.Size() * inv * 2.0f - 0.5f, -1.0f, 1.0e7f);
  const int n = static_cast<int>(std::nearbyint(count));
  if (n <= 0) return 1.0f;
  const Vector3 step = line * (1.0f / static_cast<float>(n));
  const int shift = std::max(terrainRangeLog_ - landRangeLog_, 0);
  for (int i = 0; i < n; i++) {
    const Vector3 p = from + step * static_cast<float>(i);
    const terrain_cells::Location at = terrain_cells::Locate(p.x, p.z, inv);
    if (!heights_.Inside(at.col, at.row) || !heights_.Inside(at.col + 1, at.row + 1)) continue;
    float h00, h01, h10, h11;
    CellCornerHeights(at.col, at.row, h00, h01, h10, h11);
    float ground = std::max(0.0f, std::min(std::min(h00, h01), std::min(h10, h11))) - kSightGroundDrop;
    const uint16_t geography = GetGeography(at.col >> shift, at.row >> shift);
    if (geography & kGeographyForest) ground += kForestRaise;
    ground += kVegetationRaise[(geography >> 7) & 3];
    if (p.y < ground) return 0.0f;
  }
  return 1.0f;
}

float Landscape::TerrainClearanceInCell(int col, int row, float t0, float t1, const Vector3& start,
                                        const Vector3& direction, float* at) const {
  const float y0 = start.y + direction.y * t0, y1 = start.y + direction.y * t1;
  float h00, h01, h10, h11;
  CellCornerHeights(col, row, h00, h01, h10, h11);
  const float highest = std::max(std::max(h00, h01), std::max(h10, h11));
  // A chord more than 10 m above every corner cannot come within -10 of the terrain.
  if (std::min(y0, y1) - 10.0f > highest) return kNoClearance;
  const float inv = heights_.InverseGridSize();
  const float c = static_cast<float>(col), r = static_cast<float>(row);
  auto fractions = [&](float t, float& u, float& w) {
    u = (start.x + direction.x * t) * inv - c;
    w = (start.z + direction.z * t) * inv - r;
  };
  auto clearance = [&](float t) {
    float u, w;
    fractions(t, u, w);
    return terrain_cells::TriangleY(h00, h10, h01, h11, u, w) - (start.y + direction.y * t);
  };
  float best = clearance(t0), bestT = t0;
  const float e1 = clearance(t1);
  if (e1 > best) {
    best = e1;
    bestT = t1;
  }
  float u0, w0, u1, w1;
  fractions(t0, u0, w0);
  fractions(t1, u1, w1);
  const float across = direction.x + direction.z;
  if ((u0 + w0 <= 1.0f) != (u1 + w1 <= 1.0f) && across != 0.0f) {
    // Where the chord meets the cell's diagonal u + w = 1.
    const float grid = heights_.GridSize();
    const float td = ((1.0f + c + r) * grid - start.x - start.z) / across;
    const float ed = clearance(td);
    if (ed > best) {
      best = ed;
      bestT = td;
    }
  }
  if (at) *at = bestT;
  return best;
}

float Landscape::TerrainClearanceAlongCurve(const Vector3& start, const Vector3& direction, float length,
                                            float insideBend, float outsideBend) const {
  const float flat = direction.x * direction.x + direction.z * direction.z;
  const float s = flat > 1.17549435e-38f ? std::sqrt(flat) : 0.0f;
  float result = kNoClearance;
  if (!(length > 0.0f)) return result;
  const float grid = heights_.GridSize(), inv = heights_.InverseGridSize();
  const terrain_cells::Location first = terrain_cells::Locate(start.x, start.z, inv);
  int col = first.col, row = first.row;
  const int stepX = direction.x >= 0.0f ? 1 : -1, stepZ = direction.z >= 0.0f ? 1 : -1;
  const float invX = InverseComponent(direction.x), invZ = InverseComponent(direction.z);
  auto curveY = [&](float r, float b) { return start.y + direction.y * r + b * s * r * r; };
  const int budget = WalkBudget(inv, sightWalkValue_);
  float r0 = 0.0f;
  for (int n = 0; n < budget; n++) {
    const bool inside = heights_.Inside(col, row) && heights_.Inside(col + 1, row + 1);
    const float b = inside ? insideBend : outsideBend;
    if (direction.y >= 0.0f && curveY(r0, b) > maxTerrainHeight_) break;
    const float borderX = static_cast<float>(col + (stepX > 0 ? 1 : 0)) * grid;
    const float borderZ = static_cast<float>(row + (stepZ > 0 ? 1 : 0)) * grid;
    const float rx = std::max((borderX - start.x) * invX, r0);
    const float rz = std::max((borderZ - start.z) * invZ, r0);
    const bool alongX = !(rz < rx);
    float r1 = alongX ? rx : rz;
    const bool last = r1 >= length;
    if (last) r1 = length;
    const float y0 = curveY(r0, b), y1 = curveY(r1, b);
    const float slope = r1 > r0 ? (y1 - y0) / (r1 - r0) : direction.y;
    const Vector3 chordStart(start.x, y0 - slope * r0, start.z);
    const Vector3 chordDirection(direction.x, slope, direction.z);
    result = std::max(result, TerrainClearanceInCell(col, row, r0, r1, chordStart, chordDirection, nullptr));
    if (last) break;
    r0 = r1;
    if (alongX) {
      col += stepX;
    } else {
      row += stepZ;
    }
  }
  return result;
}
