// The strategic path planner: an A* search over the landscape squares in time slices, and the
// plan it leaves.

#include "sim/ai/paths/path_planner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/high_res_timer.hpp"
#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/armed/entity_ai.hpp"
#include "terrain/landscape.hpp"

namespace {

// Seconds one call of ContinueSearch may use before it breaks off; the next call goes on from the
// same node and neighbour.
constexpr float kPlannerSliceSeconds = 0.003f;
constexpr int kPlannerSafeRings = 9;
constexpr float kPlannerSqrt2 = 1.4142135f;

struct PlannerStep {
  int dx, dz;
};
// The 20 squares tried from a square, in order: the eight around it and the eight knight's
// moves interleaved by direction, then the four two squares straight away.
constexpr PlannerStep kPlannerNeighbours[20] = {
    {0, -1}, {-1, -2}, {-1, -1}, {-2, -1}, {-1, 0}, {-2, 1}, {-1, 1}, {-1, 2}, {0, 1}, {1, 2},
    {1, 1},  {2, 1},   {1, 0},   {2, -1},  {1, -1}, {1, -2}, {0, -2}, {-2, 0}, {0, 2}, {2, 0}};

// The way in squares with straight and diagonal steps: dx 5 and dz 2 make 3 straight and 2
// diagonal steps, about 5.83. StartSearch sizes the node budget with it.
float PlannerOctile(int dx, int dz) {
  const int ax = std::abs(dx), az = std::abs(dz);
  return static_cast<float>(std::max(ax, az) - std::min(ax, az)) + kPlannerSqrt2 * static_cast<float>(std::min(ax, az));
}

// One clock shared by all planners, as it lives outside the class.
AIPathPlanner::SliceClock GPlannerSliceClock = HighResTimer::NowSeconds;

// Packs a square into one int, x in the low half and z in the high: x 3, z 2 gives 131075. The
// mask keeps the sign bits of a negative x out of z's half. Keys are distinct only while both
// coordinates fit in 16 bits.
int PlannerSquareKey(int x, int z) { return (x & 0xFFFF) | (z << 16); }

}  // namespace

// Without a landscape the default ground is returned. The geography function keeps a plain pointer
// to the landscape, so the result must not be used after that landscape is gone.
PlannerGround LandscapePlannerGround() {
  PlannerGround ground;
  const Landscape* landscape = TheLandscape;
  if (!landscape) return ground;
  ground.squareSize = landscape->GetLandGrid() > 0.0f ? landscape->GetLandGrid() : 50.0f;
  ground.geography = [landscape](int x, int z) { return static_cast<int>(landscape->GetGeography(x, z)); };
  ground.surfaceY = [](float x, float z) { return GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr); };
  return ground;
}

// One search: its nodes by square, the open heap ordered by f, and the node being expanded.
class AIPathPlanner::Search {
public:
  struct Node {
    int x = 0, z = 0;
    // An index into nodes, -1 for the start. The open heap and the square index hold indices too,
    // because growing the vector moves the nodes and would break pointers.
    int parent = -1;
    float g = 0.0f, f = 0.0f;
    bool closed = false;
  };

  int sx = 0, sz = 0, ex = 0, ez = 0;
  std::vector<Node> nodes;
  std::unordered_map<int, int> index;
  std::vector<int> open;  // a binary min-heap of node indices by f
  // -1 between expansions. When a slice ends in the middle of one, this and nextNeighbour say
  // where to resume.
  int current = -1;
  int nextNeighbour = 0;
  int result = -1;
  bool finished = false;

  // Octile distance to the goal times the estimated cost of a square. ax + az - diff is twice the
  // smaller part, so 5 by 2 squares give 3 + 0.7071 * 4, about 5.83. The estimate can lie above
  // the real cost, so the route found need not be the cheapest.
  float Heuristic(int x, int z, float costPerSquare) const {
    const int ax = std::abs(ex - x), az = std::abs(ez - z);
    const int diff = std::abs(ax - az);
    return (static_cast<float>(diff) + 0.70710677f * static_cast<float>(ax + az - diff)) * costPerSquare;
  }
  // Reversed on purpose: the standard heap functions keep the greatest element in front, and this
  // makes it the node with the least f.
  bool Less(int a, int b) const { return nodes[a].f > nodes[b].f; }
  void Push(int node) {
    open.push_back(node);
    std::push_heap(open.begin(), open.end(), [this](int a, int b) { return Less(a, b); });
  }
  int Pop() {
    std::pop_heap(open.begin(), open.end(), [this](int a, int b) { return Less(a, b); });
    const int top = open.back();
    open.pop_back();
    return top;
  }
  // Needed after the f of a node already in the heap is lowered in place, since push and pop
  // assume a valid heap.
  void Reorder() { std::make_heap(open.begin(), open.end(), [this](int a, int b) { return Less(a, b); }); }
};

AIPathPlanner::AIPathPlanner(FieldCostFunction cost) : cost_(std::move(cost)) { Init(); }

// Defined here because the search's type is complete only in this file.
AIPathPlanner::~AIPathPlanner() = default;

// The cost function, the ground and the vehicle link are kept; only the plan, its destination and
// a running search are reset.
void AIPathPlanner::Init() {
  plan_.Clear();
  destination_ = Vector3(0.0f, 0.0f, 0.0f);
  destinationCover_ = false;
  searching_ = false;
  search_.reset();
}

// Square i spans i * g to (i + 1) * g, so with 50 m squares 120 gives 2 and -10 gives -1. A
// coordinate exactly on a border goes to the even neighbour in the default rounding mode. NaN or a
// square number of a million or more gives 0.
int AIPathPlanner::SquareOf(float v) const {
  const float g = ground_.squareSize > 0.0f ? ground_.squareSize : 50.0f;
  const float s = std::nearbyint(v / g - 0.5f);
  if (!(std::fabs(s) < 1e6f)) return 0;
  return static_cast<int>(s);
}

// A missing cost function or a NaN becomes a huge cost, so that comparisons and sums in the search
// stay meaningful.
float AIPathPlanner::SquareCost(int x, int z, bool road, bool noGradient, float slope) const {
  if (!cost_) return 1e30f;
  const float cost = cost_(x, z, road, noGradient, slope);
  return std::isnan(cost) ? 1e30f : cost;
}

bool AIPathPlanner::IsSafeSquare(int x, int z) const {
  // Least form: no exposure limit (the centres' exposure maps are read by the square costs).
  return SquareCost(x, z, false, true, 0.0f) < kPlannerImpassable;
}

// Looks outward ring by ring, up to nine squares away. Within a ring it goes from the middle of
// the sides towards the corners, which come last, so nearer squares are preferred. x and z change
// only on success.
bool AIPathPlanner::FindSafeSquare(int& x, int& z) const {
  if (IsSafeSquare(x, z)) return true;
  for (int r = 1; r <= kPlannerSafeRings; r++) {
    for (int j = 0; j < r; j++) {
      const int cand[8][2] = {{x - j, z - r}, {x + j, z - r}, {x + r, z - j}, {x + r, z + j},
                              {x + j, z + r}, {x - j, z + r}, {x - r, z + j}, {x - r, z - j}};
      for (const auto& c : cand) {
        if (IsSafeSquare(c[0], c[1])) {
          x = c[0], z = c[1];
          return true;
        }
      }
    }
    const int corners[4][2] = {{x - r, z - r}, {x + r, z - r}, {x + r, z + r}, {x - r, z + r}};
    for (const auto& c : corners) {
      if (IsSafeSquare(c[0], c[1])) {
        x = c[0], z = c[1];
        return true;
      }
    }
  }
  return false;
}

// The typical cost of a square on the straight line from start to end, used to scale the
// heuristic. The line is walked along its longer axis, each square counted at the cheaper of its
// road and open-ground cost, and impassable squares are left out. The end square itself is not
// sampled.
float AIPathPlanner::EstimateCostPerSquare(int sx, int sz, int ex, int ez, float minimal) const {
  float most = -1.0f, least = -1.0f;
  auto visit = [&](int x, int z) {
    const float c = std::min(SquareCost(x, z, true, true, 0.0f), SquareCost(x, z, false, true, 0.0f));
    if (!(c < kPlannerImpassable)) return;
    most = most < 0.0f ? c : std::max(most, c);
    least = least < 0.0f ? c : std::min(least, c);
  };
  const int dx = ex - sx, dz = ez - sz;
  const bool alongX = std::abs(dx) >= std::abs(dz);
  const int steps = alongX ? std::abs(dx) : std::abs(dz);
  const int step = (alongX ? dx : dz) >= 0 ? 1 : -1;
  const float slope = steps > 0 ? static_cast<float>(alongX ? dz : dx) / static_cast<float>(steps) : 0.0f;
  int previousMinor = alongX ? sz : sx;
  for (int i = 0; i < steps; i++) {
    const int major = (alongX ? sx : sz) + i * step;
    const int minor = static_cast<int>(std::floor(static_cast<float>(alongX ? sz : sx) + 0.5f + slope * i));
    // When the line shifts sideways, the square at the old offset is sampled too, so the walk does
    // not jump across a corner.
    if (minor != previousMinor) alongX ? visit(major, previousMinor) : visit(previousMinor, major);
    alongX ? visit(major, minor) : visit(minor, major);
    previousMinor = minor;
  }
  // Nothing passable was sampled, or start and end are the same square: the type's least cost is
  // used.
  if (least < 0.0f) most = least = minimal;
  // Weighted towards the cheap squares: most 10 and least 2 give 1 + 1.8 = 2.8. The cap keeps a
  // few very dear squares from inflating the heuristic.
  return std::min(0.1f * most + 0.9f * least, 50.0f * std::max(least, minimal));
}

// Either leaves a finished two-point plan with searching_ false, or sets up a search that
// ContinueSearch must carry on. On false the old plan is still there, and it also stays during a
// search until BuildPlan replaces it.
bool AIPathPlanner::StartSearch(int mode, const Entity* vehicle, const Vector3& from, const Vector3& to,
                                bool toCover) {
  if (!vehicle) {
    searching_ = false;
    return false;
  }
  // Fetched anew for each search, since the landscape may have changed; a ground given from
  // outside is kept.
  if (!groundGiven_) ground_ = LandscapePlannerGround();
  vehicle_ = const_cast<Entity*>(vehicle);
  destination_ = to;
  destinationCover_ = toCover;
  const float g = ground_.squareSize;
  const auto* type = dynamic_cast<const EntityAIType*>(vehicle->GetEntityType());
  const bool airOrShip = type && (type->MovesInAir() || (type->MovesOverWater() && !type->MovesOnLand()));
  // Under two squares, 100 m with 50 m squares, the way is taken straight without looking at the
  // ground, except for aircraft and ships.
  if (mode == kDirectMode || ((to - from).SquareSize() < 4.0f * g * g && !airOrShip)) {
    search_.reset();
    plan_.Clear();
    plan_.Add(PlanItem{kPlanMove, from, 0.0f});
    plan_.Add(PlanItem{kPlanMove, to, 0.0f});
    searching_ = false;
    return true;
  }
  int sx = SquareOf(from.x), sz = SquareOf(from.z);
  int ex = SquareOf(to.x), ez = SquareOf(to.z);
  if (!FindSafeSquare(sx, sz)) {
    searching_ = false;
    return false;
  }
  const int goalX = ex, goalZ = ez;
  if (!FindSafeSquare(ex, ez)) {
    searching_ = false;
    return false;
  }
  // The wanted square was impassable, so the plan ends at the centre of the replacement: square 3
  // of 50 m gives 175.
  if (ex != goalX || ez != goalZ) {
    destination_ = Vector3((static_cast<float>(ex) + 0.5f) * g, 0.0f, (static_cast<float>(ez) + 0.5f) * g);
  }
  // The type's least cost of a square: 3.6 / its top speed (km/h) per metre.
  const float topSpeed = type && type->maxSpeed > 0.0f ? type->maxSpeed : 20.0f;
  // At 72 km/h a 50 m square takes 2.5 seconds; a type without a top speed counts as 20 km/h,
  // which gives 9.
  const float minimal = 3.6f / topSpeed * g;
  costPerSquare_ = EstimateCostPerSquare(sx, sz, ex, ez, minimal);
  const float octile = PlannerOctile(ex - sx, ez - sz);
  // The node budget grows with the square of the distance: 10 squares allow 6100 expansions.
  maxNodes_ = octile * octile + 6000.0f;

  search_ = std::make_unique<Search>();
  Search& s = *search_;
  s.sx = sx, s.sz = sz, s.ex = ex, s.ez = ez;
  Search::Node start;
  start.x = sx, start.z = sz;
  start.f = s.Heuristic(sx, sz, costPerSquare_);
  s.nodes.push_back(start);
  s.index[PlannerSquareKey(sx, sz)] = 0;
  s.Push(0);
  searching_ = true;
  totalNodes_ = 0;
  return true;
}

// Returns the previous clock so that a caller can put it back; null restores the default timer.
AIPathPlanner::SliceClock AIPathPlanner::SetSliceClock(SliceClock clock) {
  SliceClock old = GPlannerSliceClock;
  GPlannerSliceClock = clock != nullptr ? clock : HighResTimer::NowSeconds;
  return old;
}

// Frees the nodes but leaves the plan and the destination alone.
void AIPathPlanner::StopSearch() {
  searching_ = false;
  search_.reset();
}

// Runs one time slice. True means the search is still going or has just left its plan, and
// searching_ tells the two apart. False means there was no search, the vehicle is gone, no route
// exists or the node budget is spent.
bool AIPathPlanner::ContinueSearch() {
  if (!search_) return false;
  if (!vehicle_.GetLink()) {
    StopSearch();
    return false;
  }
  Search& s = *search_;
  const float g = ground_.squareSize;
  const double sliceStart = GPlannerSliceClock();
  auto sliceOver = [&] { return GPlannerSliceClock() - sliceStart >= kPlannerSliceSeconds; };
  auto height = [&](int x, int z) {
    if (!ground_.surfaceY) return 0.0f;
    return ground_.surfaceY((static_cast<float>(x) + 0.5f) * g, (static_cast<float>(z) + 0.5f) * g);
  };
  auto road = [&](int x, int z) { return ground_.geography && (ground_.geography(x, z) & kGeographyRoadBit) != 0; };
  // The cost of the step from square a to square b: half of each end's cost per straight
  // step, scaled by the step's length, with the squares passed between them.
  auto edgeCost = [&](int ax, int az, int bx, int bz) {
    const int dx = bx - ax, dz = bz - az;
    const float length = g * std::sqrt(static_cast<float>(dx * dx + dz * dz));
    const float slope = length > 0.0f ? (height(bx, bz) - height(ax, az)) / length : 0.0f;
    auto c = [&](int x, int z) { return SquareCost(x, z, road(x, z), false, slope); };
    const float both = c(ax, az) + c(bx, bz);
    const int adx = std::abs(dx), adz = std::abs(dz);
    const int sdx = dx > 0 ? 1 : -1, sdz = dz > 0 ? 1 : -1;
    // Each weight is the step's length in squares shared among the squares it counts. With a cost
    // of 2 everywhere, a straight step costs 2, a diagonal one 2.83, two squares straight 4 and a
    // knight's move 4.47.
    if (adx + adz == 1) return 0.5f * both;
    if (adx == 1 && adz == 1) return 0.70710677f * both;
    if (adx == 0 && adz == 2) return c(ax, az + sdz) + 0.5f * both;
    if (adx == 2 && adz == 0) return c(ax + sdx, az) + 0.5f * both;
    // A knight's move is the square root of 5 squares long and touches four squares, so each
    // counts a quarter of that, 0.559.
    if (adx == 1 && adz == 2) return (c(ax, az + sdz) + c(ax + sdx, az + sdz) + both) * 0.559017f;
    if (adx == 2 && adz == 1) return (c(ax + sdx, az) + c(ax + sdx, az + sdz) + both) * 0.559017f;
    return both;
  };

  int expanded = 0;
  while (!s.finished) {
    if (s.current < 0) {
      if (s.open.empty()) {
        s.finished = true;
        break;
      }
      // Only looked at, not popped: if the slice ends below, the heap must still hold this node.
      const int top = s.open.front();
      // The goal counts when it comes to the front of the heap, not when it is first reached, as a
      // cheaper way to it may still turn up before that. The test precedes the time check, so a
      // found route is not put off.
      if (s.nodes[top].x == s.ex && s.nodes[top].z == s.ez) {
        s.Pop();
        s.nodes[top].closed = true;
        s.result = top;
        s.finished = true;
        break;
      }
      if (sliceOver() || (sliceNodeLimit_ > 0 && expanded >= sliceNodeLimit_)) break;
      s.Pop();
      s.nodes[top].closed = true;
      s.current = top;
      s.nextNeighbour = 0;
    }
    bool paused = false;
    while (s.nextNeighbour < 20) {
      const Search::Node from = s.nodes[s.current];
      const int nx = from.x + kPlannerNeighbours[s.nextNeighbour].dx;
      const int nz = from.z + kPlannerNeighbours[s.nextNeighbour].dz;
      const float cost = from.g + edgeCost(from.x, from.z, nx, nz);
      // The neighbour index has not moved yet, so the next slice computes this step again and no
      // neighbour is skipped.
      if (sliceOver()) {
        paused = true;
        break;
      }
      s.nextNeighbour++;
      if (!(cost < kPlannerImpassable)) continue;
      const float f = cost + s.Heuristic(nx, nz, costPerSquare_);
      const auto found = s.index.find(PlannerSquareKey(nx, nz));
      if (found != s.index.end()) {
        Search::Node& node = s.nodes[found->second];
        // Both values hold the same heuristic for this square, so comparing f compares the costs
        // from the start. Closed nodes are not opened again.
        if (node.f > f && !node.closed) {
          node.parent = s.current;
          node.g = cost;
          node.f = f;
          s.Reorder();
        }
        continue;
      }
      Search::Node node;
      node.x = nx, node.z = nz, node.parent = s.current, node.g = cost, node.f = f;
      s.nodes.push_back(node);
      const int id = static_cast<int>(s.nodes.size()) - 1;
      s.index[PlannerSquareKey(nx, nz)] = id;
      s.Push(id);
    }
    if (paused) break;
    s.current = -1;
    // Counted only when all 20 neighbours are done, so an expansion split over slices counts once.
    expanded++;
  }
  totalNodes_ += expanded;

  if (!s.finished) {
    // The budget is checked between slices, and a search that finished in this one is accepted
    // whatever its count.
    if (static_cast<float>(totalNodes_) < maxNodes_) return true;
    StopSearch();
    return false;
  }
  // The heap ran empty before the goal came up: no passable way was found.
  if (s.result < 0) {
    StopSearch();
    return false;
  }
  // Must come before StopSearch, which frees the nodes the plan is read from.
  BuildPlan();
  StopSearch();
  return true;
}

// Follows the parents back from the goal, then writes the chain in reverse so that the plan runs
// from start to end. Items sit on square centres and carry their cost from the start. Needs a
// valid result node, which makes the plan non-empty.
void AIPathPlanner::BuildPlan() {
  const Search& s = *search_;
  const float g = ground_.squareSize;
  std::vector<int> chain;
  for (int node = s.result; node >= 0; node = s.nodes[node].parent) chain.push_back(node);
  plan_.Clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Search::Node& node = s.nodes[*it];
    PlanItem item;
    const bool road = ground_.geography && (ground_.geography(node.x, node.z) & kGeographyRoadBit) != 0;
    item.mode = road ? kPlanRoad : kPlanMove;
    item.pos.x = (static_cast<float>(node.x) + 0.5f) * g;
    item.pos.z = (static_cast<float>(node.z) + 0.5f) * g;
    item.pos.y = ground_.surfaceY ? ground_.surfaceY(item.pos.x, item.pos.z) : 0.0f;
    item.cost = node.g;
    plan_.Add(item);
  }
  // The last item moves from its square's centre to the exact destination, and its mode is read
  // again there; its cost stays that of the search.
  PlanItem& last = plan_[plan_.Size() - 1];
  last.pos = destination_;
  const int dx = SquareOf(destination_.x), dz = SquareOf(destination_.z);
  last.mode = ground_.geography && (ground_.geography(dx, dz) & kGeographyRoadBit) ? kPlanRoad : kPlanMove;
  SmoothPlan();
}

float AIPathPlanner::PointCost(const Vector3& at) const {
  const int x = SquareOf(at.x), z = SquareOf(at.z);
  const bool road = ground_.geography && (ground_.geography(x, z) & kGeographyRoadBit) != 0;
  return SquareCost(x, z, road, true, 0.0f);
}

// Prices a straight line from samples at most a quarter square apart. 100 m over 50 m squares take
// 8 samples of share 0.25, so at a cost of 2 the line costs 4, the same as two squares. One
// impassable sample rules the whole line out.
float AIPathPlanner::SegmentCost(const Vector3& a, const Vector3& b) const {
  const float step = 0.25f * ground_.squareSize;
  const float length = std::sqrt((b - a).SquareSizeXZ());
  const int samples = std::max(1, static_cast<int>(std::ceil(length / step)));
  // Each sample stands for length / samples metres of its square, whose cost is that of
  // crossing the whole square.
  const float share = length / static_cast<float>(samples) / ground_.squareSize;
  float cost = 0.0f;
  for (int k = 0; k < samples; k++) {
    const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(samples);
    const float c = PointCost(a + (b - a) * t);
    if (!(c < kPlannerImpassable)) return 1e30f;
    cost += c * share;
  }
  return cost;
}

void AIPathPlanner::SmoothPlan() {
  // A straight line replaces a run of items wherever it costs no more than the run: the
  // squares' centres would zig-zag over open ground.
  const int n = plan_.Size();
  if (n < 3) return;
  AutoArray<PlanItem> kept;
  kept.Add(plan_[0]);
  int i = 0;
  while (i < n - 1) {
    int next = i + 1;
    // Goes through all later items without stopping at the first refusal, so the farthest
    // reachable one wins; item i + 1 is the fallback and needs no test.
    for (int j = i + 2; j < n; j++) {
      const float run = plan_[j].cost - plan_[i].cost;
      // The small margin lets a line that costs the same as the run pass despite rounding.
      if (SegmentCost(plan_[i].pos, plan_[j].pos) <= run * 1.001f) next = j;
    }
    kept.Add(plan_[next]);
    i = next;
  }
  // The kept items retain their search costs, so costs still count from the start.
  plan_ = kept;
}

// The index to head for from pos, or -1 for an empty plan. Of equally near segments the earlier
// one is taken.
int AIPathPlanner::FindNearestPlanIndex(const Vector3& pos) const {
  const int n = plan_.Size();
  if (n == 0) return -1;
  float best = -1.0f;
  int chosen = 0;
  for (int i = 0; i + 1 < n; i++) {
    const Vector3& a = plan_[i].pos;
    const Vector3& b = plan_[i + 1].pos;
    const float sx = b.x - a.x, sz = b.z - a.z;
    const float length2 = sx * sx + sz * sz;
    float t = length2 > 0.0f ? (pos - a).DotProduct(b - a) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = pos.x - (a.x + sx * t), dz = pos.z - (a.z + sz * t);
    const float d2 = dx * dx + dz * dz;
    if (best < 0.0f || d2 < best) {
      best = d2;
      chosen = i;
    }
  }
  // Segment i ends at item i + 1, and the one after it is returned: segment 0 of a five-item plan
  // gives 2, segment 3 is held at 4.
  return std::clamp(chosen + 2, 0, n - 1);
}

// Returns true when the position is the final destination, which also holds for an empty plan or
// an index past the end. Only then can cover be true.
bool AIPathPlanner::GetPlanPosition(int i, Vector3& pos, bool& cover) const {
  const int n = plan_.Size();
  if (i < 0) i = 0;
  if (i < n - 1) {
    pos = plan_[i].pos;
    cover = false;
    return false;
  }
  pos = destination_;
  cover = destinationCover_;
  return true;
}

int AIPathPlanner::GetPlanMode(int i) const {
  if (i < 0 || i >= plan_.Size()) {
    LogMessage("%s", "Out of plan");
    return kPlanMove;
  }
  return plan_[i].mode;
}

// Both ends of the range are included. Just the items' own squares are compared, not those a
// smoothed line crosses between them.
bool AIPathPlanner::IsFieldInPlan(int sx, int sz, int from, int to) const {
  if (from < 0 || from > to || to >= plan_.Size()) return false;
  for (int i = from; i <= to; i++) {
    if (SquareOf(plan_[i].pos.x) == sx && SquareOf(plan_[i].pos.z) == sz) return true;
  }
  return false;
}

namespace {

const ValueNameEntry* PlanItemModeNames() {
  static const ValueNameEntry names[] = {{AIPathPlanner::kPlanMove, "MOVE"}, {AIPathPlanner::kPlanRoad, "ROAD"}, {}};
  return names;
}

}  // namespace

LSError AIPathPlanner::PlanItem::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeEnumDef("mode", mode, 1, PlanItemModeNames(), kPlanMove)) return e;
  if (LSError e = ar.SerializeVector3Def("pos", pos, 1, Vector3(0.0f, 0.0f, 0.0f))) return e;
  return ar.Serialize("cost", cost, 1);
}

LSError AIPathPlanner::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeValueArray("Plan", plan_, 1)) return e;
  if (LSError e = ar.SerializeVector3("destination", destination_, 1)) return e;
  if (LSError e = ar.SerializeBoolDef("destinationCover", destinationCover_, 1, false)) return e;
  // The search itself is not saved. One still running at load would later overwrite the loaded
  // plan, so it is dropped.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) StopSearch();
  return LSOK;
}
