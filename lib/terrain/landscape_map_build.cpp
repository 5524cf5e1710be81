// The 2-D map's objects built from the static objects, for worlds whose file carries no map
// data: every cell gets the map objects of its objects, except that where trees (or rocks)
// stand densely the cell is cut into n x n sub-squares whose corners count the objects nearest
// to them; squares with a corner above the threshold become forest (25) or rock (33) squares,
// and only the trees and rocks outside the thresholded area (a marching-squares outline
// between the corners) keep map objects of their own.
//
// Main thread only.

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/diagnostics/progress.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "terrain/landscape.hpp"
#include "terrain/map_objects.hpp"

namespace {

bool IsTreeForCounting(int type) { return type == kMapTree; }
bool IsTreeLike(int type) { return type == kMapTree || type == kMapSmallTree || type == kMapBush; }
bool IsRock(int type) { return type == kMapRock; }

int MapTypeOf(const Object& object) { return object.GetShape() ? object.GetShape()->MapType() : -1; }

// Where the threshold t is crossed between corner values a (at 0) and b (at 1).
float Crossing(float a, float b, float t) { return (t - a) / (b - a); }

// Signed side of point p relative to the segment p0 -> p1 (> 0 left).
float Side(float px, float pz, float x0, float z0, float x1, float z1) {
  return (x1 - x0) * (pz - z0) - (z1 - z0) * (px - x0);
}

// Whether (fa, fb) in the unit square lies on the side of the area's outline that holds no
// corner above t. Corners: f (0, 0), g (1, 0), h (0, 1), i (1, 1). Each corner above t is cut
// off by the segment through the crossings on its two edges (two diagonal corners above: two
// segments; otherwise the corners above t form a connected run and one segment separates it).
bool OutsideArea(float f, float g, float h, float i, float t, float fa, float fb) {
  const float c[4] = {f, g, i, h};  // around the square: (0,0), (1,0), (1,1), (0,1)
  const float cx[4] = {0, 1, 1, 0};
  const float cz[4] = {0, 0, 1, 1};
  const bool above[4] = {c[0] > t, c[1] > t, c[2] > t, c[3] > t};
  // The crossing point on edge k (corner k to corner k + 1).
  auto edgePoint = [&](int k, float& x, float& z) {
    const int n = (k + 1) & 3;
    const float s = Crossing(c[k], c[n], t);
    x = cx[k] + (cx[n] - cx[k]) * s;
    z = cz[k] + (cz[n] - cz[k]) * s;
  };
  // The corners above t that are alone (both neighbours below) cut off by their own segment;
  // a run of corners is cut off by the segment between the two edges leaving the run.
  bool inside = false;
  for (int k = 0; k < 4; k++) {
    const int prev = (k + 3) & 3;
    if (!above[k] || above[prev]) continue;
    // k starts a run of corners above t; find its last corner.
    int last = k;
    while (above[(last + 1) & 3] && ((last + 1) & 3) != k) last = (last + 1) & 3;
    float ax, az, bx, bz;
    edgePoint(prev, ax, az);  // entering the run
    edgePoint(last, bx, bz);  // leaving it
    // Both crossings at the one corner not above t (it lies exactly at t): the run covers the
    // whole sub-square.
    if (ax == bx && az == bz) {
      inside = true;
      continue;
    }
    // The run lies to one side of a -> b: the side its first corner is on.
    const float cornerSide = Side(cx[k], cz[k], ax, az, bx, bz);
    const float pointSide = Side(fa, fb, ax, az, bx, bz);
    if ((cornerSide > 0.0f) == (pointSide > 0.0f) && pointSide != 0.0f) inside = true;
  }
  return !inside;
}

}  // namespace

int Landscape::BuildMapSquares(int x, int z, MapObjectListFull& list, MapTypeFilter counting, MapTypeFilter individual,
                               int kind, int minimum) {
  const float grid = landGrid_;
  const int n = std::max(1, static_cast<int>(std::nearbyint(0.05f * grid - 0.5f)));
  const float s = grid / static_cast<float>(n);
  const int side = n + 1;
  const float t = static_cast<float>(minimum) / static_cast<float>(n * n);
  std::vector<int> counters(static_cast<size_t>(side * side), 0);
  // Counting over the 3 x 3 cells: each object at its nearest corner of this cell's lattice.
  for (int dz = -1; dz <= 1; dz++) {
    for (int dx = -1; dx <= 1; dx++) {
      const int cx = x + dx, cz = z + dz;
      if (!InLandGrid(cx, cz)) continue;
      ObjectListUsed used = UseObjects(cx, cz, 0);
      for (int k = 0; k < used.Size(); k++) {
        const Object& o = *used[k];
        if (!counting(MapTypeOf(o))) continue;
        const Vector3& p = o.Position();
        const int ix = static_cast<int>(std::nearbyint(std::fmod(p.x, grid) / s)) + n * dx;
        const int iz = static_cast<int>(std::nearbyint(std::fmod(p.z, grid) / s)) + n * dz;
        if (ix >= 0 && ix <= n && iz >= 0 && iz <= n) counters[static_cast<size_t>(iz * side + ix)]++;
      }
    }
  }
  auto at = [&](int ix, int iz) { return static_cast<float>(counters[static_cast<size_t>(iz * side + ix)]); };
  // Squares.
  int made = 0;
  for (int iz = 0; iz < n; iz++) {
    for (int ix = 0; ix < n; ix++) {
      const float d[4] = {at(ix, iz), at(ix + 1, iz), at(ix, iz + 1), at(ix + 1, iz + 1)};
      if (d[0] <= t && d[1] <= t && d[2] <= t && d[3] <= t) continue;
      const float densities[4] = {d[0] / t, d[1] / t, d[2] / t, d[3] / t};
      list.Add(CreateMapSquare(kind, iz, ix, n, densities));
      made++;
    }
  }
  // The individual objects of the centre cell outside the area.
  ObjectListUsed used = UseObjects(x, z, 0);
  for (int k = 0; k < used.Size(); k++) {
    const Object& o = *used[k];
    if (!individual(MapTypeOf(o))) continue;
    const Vector3& p = o.Position();
    const float a = (p.x - static_cast<float>(x) * grid) / s;
    const float b = (p.z - static_cast<float>(z) * grid) / s;
    const int ia = static_cast<int>(std::floor(a)), ib = static_cast<int>(std::floor(b));
    const float fa = a - static_cast<float>(ia), fb = b - static_cast<float>(ib);
    if (ia < 0 || ia >= n) {
      ReportMessage("Tree at %.3f, %.3f out of grid (x-axis) - %.3f rounded to %d", static_cast<double>(p.x),
                    static_cast<double>(p.z), static_cast<double>(fa), ia);
      continue;
    }
    if (ib < 0 || ib >= n) {
      ReportMessage("Tree at %.3f, %.3f out of grid (z-axis) - %.3f rounded to %d", static_cast<double>(p.x),
                    static_cast<double>(p.z), static_cast<double>(fb), ib);
      continue;
    }
    const float f = at(ia, ib), g = at(ia + 1, ib), h = at(ia, ib + 1), i = at(ia + 1, ib + 1);
    const int aboveCount = (f > t) + (g > t) + (h > t) + (i > t);
    bool own = aboveCount == 0;
    if (aboveCount > 0 && aboveCount < 4) own = OutsideArea(f, g, h, i, t, fa, fb);
    if (!own) continue;
    if (MapObject* m = CreateMapObject(o)) list.Add(m);
  }
  return made;
}

void Landscape::BuildMapObjects() {
  const int trees = minTreesInForestSquare_;
  const int rocks = minRocksInRockSquare_;
  for (int z = 0; z < landRange_; z++) {
    ProgressRefresh();
    for (int x = 0; x < landRange_; x++) {
      auto* list = new MapObjectListFull();
      {
        ObjectListUsed used = UseObjects(x, z, 0);
        for (int k = 0; k < used.Size(); k++) {
          const Object& o = *used[k];
          const int type = MapTypeOf(o);
          if (trees > 0 && IsTreeLike(type)) continue;
          if (rocks > 0 && IsRock(type)) continue;
          if (MapObject* m = CreateMapObject(o)) list->Add(m);
        }
      }
      if (trees > 0) BuildMapSquares(x, z, *list, IsTreeForCounting, IsTreeLike, kMapForest, trees);
      if (rocks > 0) BuildMapSquares(x, z, *list, IsRock, IsRock, kMapRocks, rocks);
      list->Compact();
      if (list->Size() == 0) {
        delete list;
        list = nullptr;
      }
      SetMapObjects(x, z, list);
    }
  }
}
