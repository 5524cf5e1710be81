// The cover search over candidate cells of an area.

#include "sim/ai/paths/cover_search.hpp"

#include <cmath>
#include <queue>
#include <unordered_set>
#include <vector>

#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_utils.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The cover types a candidate is checked for, in order (a corner check names its High class
// and gives the class the obstacle's height makes).
constexpr int kCoverCandidateTypes[] = {CoverEdgeMiddle, CoverEdgeLow, CoverRightCornerHigh, CoverLeftCornerHigh};

// x and z count cells from the area's centre, which is (0, 0). g is the metres travelled from the
// soldier, f is g plus the straight distance left to the centre.
struct CoverCell {
  int x = 0, z = 0;
  float g = 0.0f, f = 0.0f;
};

// std::priority_queue puts the greatest element on top, so the comparison is reversed to pop the
// smallest f first.
struct CoverCellOrder {
  bool operator()(const CoverCell& a, const CoverCell& b) const { return a.f > b.f; }
};

// z goes through unsigned so that a negative value does not sign-extend over x's half: (1, -1)
// gives 0x1FFFFFFFF.
long long CoverCellKey(int x, int z) { return (static_cast<long long>(x) << 32) ^ static_cast<unsigned int>(z); }

constexpr float kPi = 3.14159265f;

// A candidate the check accepted and its score (lower is better).
struct ScoredCover {
  CoverVars record;
  float score = 0.0f;
};

// More than this many candidates collected once the area's centre was reached end the search.
constexpr int kCoverCandidatesWanted = 4;

}  // namespace

// The penalty is added to a distance in the score, so 2.7 weighs as much as 2.7 m further from the
// centre.
float CoverTypePenalty(int type) {
  static constexpr float kPenalty[CoverTypeN] = {0.0f, 0.0f, 0.1f, 2.2f, 0.5f, 0.6f, 2.7f, 0.45f, 1.6f, 2.5f};
  return type >= 0 && type < CoverTypeN ? kPenalty[type] : 0.0f;
}

// Rates how well cover at the position shields against the sector between two bearings, taken from
// +z toward +x. A sector wholly inside the protected arc earns 0.8 plus a fifth of the base, a
// partial overlap earns its share of 0.8, and no overlap earns 0.
float CoverAngleQuality(int type, const Vector3& position, float heading, const Vector3& sectorFrom,
                        const Vector3& sectorTo) {
  const float a1 = std::atan2(sectorFrom.x - position.x, sectorFrom.z - position.z);
  float a2 = std::atan2(sectorTo.x - position.x, sectorTo.z - position.z);
  // Keeps the sector running upward across the ±pi seam: 3.0 to -3.0 becomes 3.0 to about 3.28.
  if (a1 > a2) a2 += 2.0f * kPi;
  // The heading points away from the threat, so the protected arc is centred on the opposite
  // direction.
  const float phi = heading + kPi;
  float half = 1.2566371f, base = 0.0f;
  if (type > CoverLeftCornerLow) {
    half = 1.4137167f;
    base = type == CoverEdgeMiddle || type == CoverEdgeLow ? 0.7f : 0.0f;
  } else {
    base = std::fmax(AngleCoverWeight(phi - 1.2566371f, phi - 0.7853982f, a1),
                     AngleCoverWeight(phi + 0.7853982f, phi + 1.2566371f, a2));
  }
  float overlap = 0.0f;
  // phi may lie a full turn from a1. With heading 3.0, phi is 6.14 while the threat bears -0.14,
  // and only the -2 pi shift makes them meet.
  for (float shift : {-2.0f * kPi, 0.0f, 2.0f * kPi}) {
    const float lo = phi - half + shift, hi = phi + half + shift;
    if (a1 > lo && a1 < hi && a2 > lo && a2 < hi) return (1.0f - 0.8f) * base + 0.8f;
    overlap = std::fmax(overlap, std::fmin(a2, hi) - std::fmax(a1, lo));
  }
  // Past this return the sector has a positive width, so the division below cannot be by zero.
  if (overlap <= 0.0f) return 0.0f;
  if (overlap >= a2 - a1) return base;
  return 0.8f * overlap / (a2 - a1);
}

// Best-first search from the soldier's side of the area toward its centre, collecting at most one
// candidate per cell. Returns false with `out` untouched when nothing is accepted.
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
  if (reach > area.radius) entry = entry * (area.radius / reach);
  // Bounds the values before the cast to int; fmin and fmax also drop a NaN.
  const float limit = area.radius / cell + 1.0f;
  const int sx = static_cast<int>(std::nearbyint(std::fmax(-limit, std::fmin(limit, entry.x / cell))));
  const int sz = static_cast<int>(std::nearbyint(std::fmax(-limit, std::fmin(limit, entry.z / cell))));

  std::priority_queue<CoverCell, std::vector<CoverCell>, CoverCellOrder> open;
  std::unordered_set<long long> seen;
  const float startG = (centreOf(sx, sz) - from).Size();
  open.push(CoverCell{sx, sz, startG, startG + (centreOf(sx, sz) - area.centre).SizeXZ()});
  seen.insert(CoverCellKey(sx, sz));
  int tried = 0;
  // The candidates collected since the centre was reached (-1 before).
  int sinceCentre = -1;
  std::vector<ScoredCover> found;
  // Reaching the centre sets the counter to 0, and its own candidate counts too, so the fifth one
  // from there on ends the search. maxCells bounds the cells taken from the queue.
  while (!open.empty() && tried < maxCells && sinceCentre <= kCoverCandidatesWanted) {
    const CoverCell c = open.top();
    open.pop();
    tried++;
    if (c.x == 0 && c.z == 0 && sinceCentre < 0) sinceCentre = 0;
    const Vector3 at = centreOf(c.x, c.z);
    // The cover faces away from the threat: its obstacle lies toward it.
    const Vector3 away = at - area.threat;
    const float heading = std::atan2(away.x, away.z);
    for (int type : kCoverCandidateTypes) {
      ScoredCover candidate;
      if (!check(candidate.record, at, heading, type)) continue;
      const CoverVars& r = candidate.record;
      // Both sector ends are the threat, so the width is zero and the partial-overlap case cannot
      // arise.
      const float quality = CoverAngleQuality(r.type, r.point, heading, area.threat, area.threat);
      // An edge cover facing the threat has quality 0.2 * 0.7 + 0.8 = 0.94 and adds 0.3; one of
      // quality 0 adds 5.
      candidate.score = (r.point - area.centre).SizeXZ() + CoverTypePenalty(r.type) + (1.0f - quality) * 5.0f;
      found.push_back(candidate);
      if (sinceCentre >= 0) sinceCentre++;
      // The first accepted type settles the cell, so the order of kCoverCandidateTypes matters.
      break;
    }
    for (int dz = -1; dz <= 1; dz++) {
      for (int dx = -1; dx <= 1; dx++) {
        if (dx == 0 && dz == 0) continue;
        const int nx = c.x + dx, nz = c.z + dz;
        // Cells are marked when queued, so each enters the queue once and keeps the g it was first
        // given.
        if (!inside(nx, nz) || !seen.insert(CoverCellKey(nx, nz)).second) continue;
        const float g = c.g + cell * ((dx != 0 && dz != 0) ? 1.4142135f : 1.0f);
        open.push(CoverCell{nx, nz, g, g + (centreOf(nx, nz) - area.centre).SizeXZ()});
      }
    }
  }
  if (found.empty()) return false;
  // The first of equally good candidates wins.
  size_t best = 0;
  for (size_t i = 1; i < found.size(); i++) {
    if (found[i].score < found[best].score) best = i;
  }
  out = found[best].record;
  return true;
}

// Finds how high the obstacle beside a corner reaches, in 0.2 m steps up to 1.8 m. If the line is
// blocked up to 1.0 m and clear at 1.2 m, the result is ground + 1.0. Other types, and a line
// clear at the first step, give the ground height.
float CoverCandidateHeight(const CoverProbe& probe, const Vector3& position, float heading, int type) {
  const float g = probe.GroundY(position);
  const bool right = type >= CoverRightCornerHigh && type <= CoverRightCornerLow;
  const bool left = type >= CoverLeftCornerHigh && type <= CoverLeftCornerLow;
  if (!right && !left) return g;
  // The line the check's first corner probe takes: 50 degrees off straight ahead, to the
  // corner's side.
  const Vector3 f(std::sin(heading), 0.0f, std::cos(heading));
  const Vector3 s(f.z, 0.0f, -f.x);
  constexpr float kCos50 = 0.64278761f, kSin50 = 0.76604444f;
  // The obstacle lies along -f; for someone facing it, the right-hand side is -s.
  const Vector3 h = right ? -f * kCos50 - s * kSin50 : -f * kCos50 + s * kSin50;
  Vector3 from = position - f * 0.1f;
  float top = g;
  for (int step = 1; step <= 9; step++) {
    from.y = g + 0.2f * static_cast<float>(step);
    if (!probe.SegmentBlocked(from, from + h * 2.0f)) break;
    top = from.y;
  }
  return top;
}

namespace {

// The soldier's casts for the candidates' heights: the surface with roads, and the objects'
// geometry without him.
class SoldierHeightProbe final : public CoverProbe {
public:
  explicit SoldierHeightProbe(const Man& man) : man_(man) {}
  float GroundY(const Vector3& point) const override {
    return GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  }
  bool SegmentBlocked(const Vector3& from, const Vector3& to) const override {
    // A fraction up to 1 is a hit within the segment; anything greater means the line is clear.
    return Man::ObstacleHitFraction(man_, from, to) <= 1.0f;
  }
  // The height search does not call this, so the box is left as given.
  void ClipFreeBox(Vector3&, Vector3&, const Matrix4P&, float) const override {}

private:
  const Man& man_;
};

}  // namespace

// Cell centres all carry the area centre's height, so each candidate gets its own before the
// soldier's check. The lambda refers to locals, which outlive the search it is passed to.
bool FindCover(CoverVars& out, const Man& soldier, const CoverArea& area) {
  const SoldierHeightProbe probe(soldier);
  const CoverCheck check = [&soldier, &probe](CoverVars& record, const Vector3& position, float heading, int type) {
    Vector3 candidate = position;
    candidate.y = CoverCandidateHeight(probe, position, heading, type);
    return soldier.CheckCoverPosition(record, candidate, heading, type);
  };
  return FindCover(out, soldier.Position(), area, check);
}
