// The cover search over candidate cells of an area.

#include "ai/cover_search.hpp"

#include <cmath>
#include <queue>
#include <unordered_set>
#include <vector>

#include "entity/placement/landscape_surface.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_names.hpp"

namespace {

// The cover types a candidate is checked for, in order (a corner check names its High class
// and gives the class the obstacle's height makes).
constexpr int kCoverCandidateTypes[] = {CoverEdgeMiddle, CoverEdgeLow, CoverRightCornerHigh, CoverLeftCornerHigh};

// Indices count cells from the area's centre and may be negative. g is the way walked so far, f
// adds the straight distance to the centre.
struct CoverCell {
  int x = 0, z = 0;
  float g = 0.0f, f = 0.0f;
};

// A priority_queue puts its greatest element on top, so the reversed comparison brings up the
// smallest f.
struct CoverCellOrder {
  bool operator()(const CoverCell& a, const CoverCell& b) const { return a.f > b.f; }
};

// The unsigned cast keeps a negative z in the lower half; sign extension would otherwise flip the
// bits of x.
long long CoverCellKey(int x, int z) { return (static_cast<long long>(x) << 32) ^ static_cast<unsigned int>(z); }

}  // namespace

// Searches outward from the soldier's side of the area, smallest f first, and takes the first
// cover that passes the check, not the best of all. It gives up after maxCells cells or when none
// are left; out is written only on success.
bool FindCover(CoverVars& out, const Vector3& from, const CoverArea& area, const CoverCheck& check, int maxCells) {
  if (!check || !(area.radius > 0.0f)) return false;
  const float cell = kCoverCellSize;
  auto centreOf = [&](int x, int z) {
    return Vector3(area.centre.x + static_cast<float>(x) * cell, area.centre.y, area.centre.z + static_cast<float>(z) * cell);
  };
  auto inside = [&](int x, int z) { return (centreOf(x, z) - area.centre).SquareSizeXZ() <= area.radius * area.radius; };
  // Start at the area's cell nearest to the soldier.
  Vector3 entry = from - area.centre;
  entry.y = 0.0f;
  const float reach = entry.Size();
  // A soldier outside starts at the rim: 50 m from the centre of a 20 m area, his offset is scaled
  // by 0.4.
  if (reach > area.radius) entry = entry * (area.radius / reach);
  // Bounds the indices before the cast to int. Rounding may still put the start cell just outside
  // the circle; it is tried all the same.
  const float limit = area.radius / cell + 1.0f;
  const int sx = static_cast<int>(std::nearbyint(std::fmax(-limit, std::fmin(limit, entry.x / cell))));
  const int sz = static_cast<int>(std::nearbyint(std::fmax(-limit, std::fmin(limit, entry.z / cell))));

  std::priority_queue<CoverCell, std::vector<CoverCell>, CoverCellOrder> open;
  std::unordered_set<long long> seen;
  const float startG = (centreOf(sx, sz) - from).Size();
  open.push(CoverCell{sx, sz, startG, startG + (centreOf(sx, sz) - area.centre).SizeXZ()});
  seen.insert(CoverCellKey(sx, sz));
  int tried = 0;
  while (!open.empty() && tried < maxCells) {
    const CoverCell c = open.top();
    open.pop();
    tried++;
    const Vector3 at = centreOf(c.x, c.z);
    // The cover faces away from the threat: its obstacle lies toward it.
    const Vector3 away = at - area.threat;
    // Measured from the +z axis toward +x: a cell due +x of the threat gets a heading of pi/2.
    const float heading = std::atan2(away.x, away.z);
    for (int type : kCoverCandidateTypes) {
      CoverVars record;
      if (check(record, at, heading, type)) {
        out = record;
        return true;
      }
    }
    for (int dz = -1; dz <= 1; dz++) {
      for (int dx = -1; dx <= 1; dx++) {
        if (dx == 0 && dz == 0) continue;
        const int nx = c.x + dx, nz = c.z + dz;
        // Cells are marked when found, not when tried, so each enters the queue once and keeps the
        // g of its first discovery.
        if (!inside(nx, nz) || !seen.insert(CoverCellKey(nx, nz)).second) continue;
        const float g = c.g + cell * ((dx != 0 && dz != 0) ? 1.4142135f : 1.0f);
        open.push(CoverCell{nx, nz, g, g + (centreOf(nx, nz) - area.centre).SizeXZ()});
      }
    }
  }
  return false;
}

// Candidate cells carry the height of the area's centre, so each is put on the road surface before
// the soldier checks it.
bool FindCover(CoverVars& out, const Man& soldier, const CoverArea& area) {
  const CoverCheck check = [&soldier](CoverVars& record, const Vector3& position, float heading, int type) {
    Vector3 ground = position;
    ground.y = GLandscapeSurface().RoadSurfaceY(position, nullptr, nullptr);
    return soldier.CheckCoverPosition(record, ground, heading, type);
  };
  return FindCover(out, soldier.Position(), area, check);
}
