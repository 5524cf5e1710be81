#pragma once

// AIPathPlanner: the strategic path planner of a unit. It turns a request to get from one
// place to another into a coarse plan, one item per landscape square from the unit's square to
// the destination, found by an A* search over the landscape grid with the square costs of the
// unit's cost callback. The search runs in slices (3 ms, or a node count per call when one is
// set) that the brain drives frame by frame, within a node budget that grows with the square
// of the distance; short hops and the direct planning mode get a two-item plan at once.
//
// Least form: road squares are the squares whose geography word has the road bit (the road
// network's links are not nodes of the search); the brain turns the plan straight into its
// Path (AIBrain::CreateDirectPath).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/vector3.hpp"

class Entity;

// The cost of crossing a landscape square (x, z): with or without its road, without the slope
// (noGradient) or raised by it (slope: height difference per horizontal metre). 1e20 or more
// is impassable.
using FieldCostFunction = std::function<float(int x, int z, bool road, bool noGradient, float slope)>;

// What the search reads of the ground: the square size, a square's geography word (for its
// road bit) and the surface height. Squares past the landscape's grid are priced by the cost
// function like any other (the landscape answers for them).
struct PlannerGround {
  float squareSize = 50.0f;
  std::function<int(int x, int z)> geography;
  std::function<float(float x, float z)> surfaceY;
};
// The installed landscape's ground (a flat 50 m grid without one).
PlannerGround LandscapePlannerGround();

constexpr float kPlannerImpassable = 1e20f;
// A geography word's road bit.
constexpr int kGeographyRoadBit = 0x10;

class AIPathPlanner : public SerializeClass {
public:
  // Plan item modes: MOVE (open terrain) and ROAD.
  static constexpr int kPlanMove = 0;
  static constexpr int kPlanRoad = 1;
  // The planning mode that asks for a direct plan.
  static constexpr int kDirectMode = 3;

  struct PlanItem {
    int mode = kPlanMove;
    Vector3 pos{0.0f, 0.0f, 0.0f};
    float cost = 0.0f;
    LSError Serialize(ParamArchive& ar);
  };

  explicit AIPathPlanner(FieldCostFunction cost = {});
  ~AIPathPlanner() override;
  AIPathPlanner(const AIPathPlanner&) = delete;
  AIPathPlanner& operator=(const AIPathPlanner&) = delete;

  void SetCostFunction(FieldCostFunction cost) { cost_ = std::move(cost); }
  // The ground the search reads; the installed landscape's unless a test gives its own.
  void SetGround(PlannerGround ground) {
    ground_ = std::move(ground);
    groundGiven_ = true;
  }
  // At most this many nodes expanded by one ContinueSearch (0: only the 3 ms slice).
  void SetSliceNodeLimit(int nodes) { sliceNodeLimit_ = nodes; }
  // The clock (seconds) every planner measures its 3 ms slices on; the machine's by default
  // (null installs it again). Returns the clock it replaces. A clock that stands still lets
  // each slice run until the search ends or spends its node budget, as on an idle machine.
  using SliceClock = double (*)();
  static SliceClock SetSliceClock(SliceClock clock);

  // Empties the plan, the destination to the zero vector without cover, no search.
  void Init();
  bool IsSearching() const { return searching_; }
  int GetPlanSize() const { return plan_.Size(); }
  float GetPlanCost() const { return plan_.Size() > 0 ? plan_[plan_.Size() - 1].cost : 0.0f; }
  const PlanItem& GetPlanItem(int i) const { return plan_[i]; }
  // -1 for an empty plan; otherwise one item beyond the end of the plan segment nearest to
  // pos (horizontally), clamped to the plan.
  int FindNearestPlanIndex(const Vector3& pos) const;
  // The item's position (cover false, answers false) below the last index; the exact
  // destination with its cover flag from the last index on (answers true).
  bool GetPlanPosition(int i, Vector3& pos, bool& cover) const;
  // "Out of plan" is logged, and MOVE answered, outside the plan.
  int GetPlanMode(int i) const;
  // Whether an item from `from` to `to` lies in square (sx, sz).
  bool IsFieldInPlan(int sx, int sz, int from, int to) const;

  // Starts planning from `from` to `to` for the vehicle (see path_planner.cpp); false when no
  // plan can be made (no vehicle; start or goal impassable without a safe square near).
  bool StartSearch(int mode, const Entity* vehicle, const Vector3& from, const Vector3& to, bool toCover = false);
  void StopSearch();
  // Runs one slice: true while the search goes on or when the plan has just been built; false
  // when it failed (no route, or the node budget spent) or gave up (the vehicle is gone).
  bool ContinueSearch();
  const Vector3& GetDestination() const { return destination_; }
  bool IsDestinationCover() const { return destinationCover_; }
  // Nodes expanded by the running search and its budget.
  int GetTotalNodes() const { return totalNodes_; }
  float GetMaxNodes() const { return maxNodes_; }

  // The square of a world coordinate: the integer nearest to v / g - 0.5, halves to even.
  int SquareOf(float v) const;

  // Inside "Planner": "Plan" (items with "mode", "pos", "cost"), "destination",
  // "destinationCover"; a loaded planner is not searching.
  LSError Serialize(ParamArchive& ar) override;

  class Search;

private:
  float SquareCost(int x, int z, bool road, bool noGradient, float slope) const;
  bool IsSafeSquare(int x, int z) const;
  bool FindSafeSquare(int& x, int& z) const;
  float EstimateCostPerSquare(int sx, int sz, int ex, int ez, float minimal) const;
  void BuildPlan();
  // The square cost at a point (with the square's own road, without slope), and the cost of
  // the straight line from a to b over the squares it crosses (1e30 across an impassable one).
  float PointCost(const Vector3& at) const;
  float SegmentCost(const Vector3& a, const Vector3& b) const;
  void SmoothPlan();

  AutoArray<PlanItem> plan_;
  Vector3 destination_{0.0f, 0.0f, 0.0f};
  bool destinationCover_ = false;
  std::unique_ptr<Search> search_;
  int totalNodes_ = 0;
  float maxNodes_ = 0.0f;
  float costPerSquare_ = 0.0f;
  bool searching_ = false;
  int sliceNodeLimit_ = 0;
  FieldCostFunction cost_;
  PlannerGround ground_;
  bool groundGiven_ = false;
  SoftLink<Entity> vehicle_;
};
