// The brain's side of path planning: its planning target, the planning step that drives the
// strategic planner, the path built straight along the plan, the free-field search and the
// planner's save keys.

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "terrain/landscape.hpp"

namespace {

// A failed plan is tried again after this long, at most this many times for one target.
constexpr float kPlanningRetryDelay = 5.0f;
constexpr int kPlanningAttempts = 3;
// Fine fields per landscape square.
constexpr int kPlanningFineFields = 32;

float PlanningSquareSize() { return TheLandscape && TheLandscape->GetLandGrid() > 0.0f ? TheLandscape->GetLandGrid() : 50.0f; }

float PlanningGroundY(float x, float z) { return TheLandscape ? GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr) : 0.0f; }

int PlanningSquareOf(float v, float g) {
  const float s = std::nearbyint(v / g - 0.5f);
  return std::fabs(s) < 1e6f ? static_cast<int>(s) : 0;
}

// The cost per metre of the vehicle's type at the point's square (1 for 1e20 or more, or
// without a type).
float PlanningCostPerMetre(const Entity& vehicle, const Vector3& at) {
  const auto* type = dynamic_cast<const EntityAIType*>(vehicle.GetEntityType());
  if (!type) return 1.0f;
  const float g = PlanningSquareSize();
  const int geography = TheLandscape ? TheLandscape->GetGeography(PlanningSquareOf(at.x, g), PlanningSquareOf(at.z, g)) : 0;
  const float factor = type->GetBaseCost(geography, true, true);
  return factor > 0.0f && factor < kPlannerImpassable ? factor : 1.0f;
}

}  // namespace

void AIBrain::SetPlanningTarget(const Vector3& position, int mode, bool forced) {
  planningTarget_ = position;
  planningTargetMode_ = mode;
  planningTargetSet_ = true;
  if (forced) ForceReplan();
}

void AIBrain::ForceReplan() {
  noPath_ = true;
  updatePath_ = false;
  lastPlan_ = false;
  attemptPlan_ = 0;
  waitWithPlan_ = Time(0);
  completedTime_ = now.Ms() * 0.001f;
  exposureChange_ = 0.0f;
  planner_.StopSearch();
  path_.Clear();
  plannedPosition_ = Vector3(0.0f, 1e9f, 0.0f);
  const int state = planningState_;
  if (state != kPlanCargo && state != kPlanStopping && state != kPlanStopped) planningState_ = kPlanWait;
}

bool AIBrain::HasPathTo(const Vector3& point) const {
  if (path_.Size() < 2 || noPath_) return false;
  const Vector3 gap = path_.EndPosition() - point;
  return gap.SquareSizeXZ() < 1.0f;
}

bool AIBrain::IsNoPathTo(const Vector3& point) const {
  return noPath_ && !planner_.IsSearching() && (plannedPosition_ - point).SquareSizeXZ() <= 1.0f &&
         attemptPlan_ > 0;
}

bool AIBrain::PlanPathTo(const Vector3& point) {
  Entity* vehicle = GetVehicle();
  if (!vehicle) return false;
  const bool newTarget = (point - plannedPosition_).SquareSizeXZ() > 1.0f;
  if (newTarget) {
    attemptPlan_ = 0;
    waitWithPlan_ = Time(0);
  }
  const bool retry = noPath_ && !planner_.IsSearching() && attemptPlan_ < kPlanningAttempts && !(now < waitWithPlan_);
  if (newTarget || updatePath_ || retry) {
    plannedPosition_ = point;
    updatePath_ = false;
    attemptPlan_++;
    const int mode = planningTargetSet_ ? planningTargetMode_ : 0;
    if (!planner_.StartSearch(mode, vehicle, vehicle->Position(), point)) {
      noPath_ = true;
      path_.Clear();
      waitWithPlan_ = now + kPlanningRetryDelay;
      return false;
    }
    if (!planner_.IsSearching()) {
      CreateDirectPath();
      return true;
    }
  }
  if (planner_.IsSearching()) {
    if (!planner_.ContinueSearch()) {
      noPath_ = true;
      path_.Clear();
      waitWithPlan_ = now + kPlanningRetryDelay;
      return false;
    }
    if (planner_.IsSearching()) return HasPathTo(point);
    CreateDirectPath();
  }
  return HasPathTo(point);
}

void AIBrain::CreateDirectPath() {
  const Entity* vehicle = GetVehicle();
  path_.Clear();
  if (!vehicle) return;
  const Vector3 start = vehicle->Position();
  path_.Add(start, 0.0f);
  Vector3 previous = start;
  float cost = 0.0f;
  const int n = planner_.GetPlanSize();
  // The plan's first item is the start square's centre: the path starts at the vehicle.
  for (int i = std::min(1, n - 1); i < n; i++) {
    Vector3 at;
    bool cover = false;
    planner_.GetPlanPosition(i, at, cover);
    at.y = PlanningGroundY(at.x, at.z);
    cost += previous.Distance(at) * PlanningCostPerMetre(*vehicle, at);
    path_.Add(at, cost);
    previous = at;
  }
  path_.SetSearchTime(now);
  noPath_ = path_.Size() < 2;
  // The plan ends at the destination: no leg follows it.
  lastPlan_ = true;
  completedTime_ = now.Ms() * 0.001f;
}

bool AIBrain::FindFreeField(Vector3& position, int range) const {
  const float g = PlanningSquareSize();
  const float cell = g / kPlanningFineFields;
  auto passable = [&](int cx, int cz) {
    const int sx = static_cast<int>(std::floor(static_cast<float>(cx) / kPlanningFineFields));
    const int sz = static_cast<int>(std::floor(static_cast<float>(cz) / kPlanningFineFields));
    return PlannerFieldCost(sx, sz, false, true, 0.0f) < kPlannerImpassable;
  };
  const float fx = std::floor(position.x / cell), fz = std::floor(position.z / cell);
  if (!(std::fabs(fx) < 1e8f && std::fabs(fz) < 1e8f)) return false;
  const int cx = static_cast<int>(fx), cz = static_cast<int>(fz);
  if (passable(cx, cz)) return true;
  // Ring by ring; within a ring the field whose centre is nearest to the position.
  for (int r = 1; r <= range; r++) {
    float best = -1.0f;
    Vector3 found;
    for (int x = cx - r; x <= cx + r; x++) {
      for (int z = cz - r; z <= cz + r; z++) {
        if (std::abs(x - cx) != r && std::abs(z - cz) != r) continue;
        if (!passable(x, z)) continue;
        const Vector3 centre((static_cast<float>(x) + 0.5f) * cell, position.y, (static_cast<float>(z) + 0.5f) * cell);
        const float d2 = (centre - position).SquareSizeXZ();
        if (best < 0.0f || d2 < best) {
          best = d2;
          found = centre;
        }
      }
    }
    if (best >= 0.0f) {
      position = found;
      return true;
    }
  }
  return false;
}

namespace {

// Gives the brain of every turret's gunner but `except` the state.
class SetGunnerStateFunc : public ITurretFunc {
public:
  SetGunnerStateFunc(int state, const AIBrain* except) : state_(state), except_(except) {}
  bool operator()(EntityAIFull& entity, TurretContext& context) override {
    if (!context.turret || !context.gunner) return false;
    AIBrain* brain = context.gunner->GetBrain();
    if (brain && brain != except_) brain->SetPlanningState(state_);
    return false;
  }

private:
  int state_;
  const AIBrain* except_;
};

}  // namespace

bool AIBrain::SetState(int state, bool force) {
  if (state == kPlanOK) {
    const int mode = PlanningModeOf();
    if (mode == PMDoNotPlan || mode == PMDoNotPlanFormation || completedReceived_) return true;
    completedReceived_ = true;
  }
  if (state != kPlanCargo && state != kPlanPlanning) {
    Entity* seat = GetVehicle();
    auto* vehicle = seat && seat != GetPerson() ? DynCast<EntityAIFull>(seat) : nullptr;
    if (vehicle) {
      AIBrain* driver = EntityAI::DriverBrainOf(*vehicle);
      if (driver && driver != this) {
        const int held = driver->GetPlanningState();
        if (held != kPlanStopping && (held != kPlanStopped || vehicle->IsReadyToMove())) driver->planningState_ = state;
      }
      SetGunnerStateFunc gunners(state, this);
      vehicle->ForEachTurret(gunners);
    } else if (planningState_ == kPlanCargo && !force) {
      return false;
    }
  }
  planningState_ = state;
  return true;
}

namespace {

// The brain's path as its sub-class "Path".
struct PathArchive : SerializeClass {
  explicit PathArchive(Path& p) : path(p) {}
  LSError Serialize(ParamArchive& ar) override { return path.Serialize(ar); }
  Path& path;
};

}  // namespace

LSError AIBrain::SerializePlanning(ParamArchive& ar) {
  PathArchive path(path_);
  if (LSError e = ar.SerializeDef("Path", path, 1)) return e;
  if (LSError e = ar.Serialize("Planner", planner_, 8)) return e;
  if (LSError e = ar.Serialize("completedTime", completedTime_, 8)) return e;
  if (LSError e = ar.SerializeTime("waitWithPlan", waitWithPlan_, 8)) return e;
  if (LSError e = ar.SerializeIntDef("attemptPlan", attemptPlan_, 8, 0)) return e;
  if (LSError e = ar.SerializeBoolDef("lastPlan", lastPlan_, 8, false)) return e;
  if (LSError e = ar.SerializeBoolDef("noPath", noPath_, 8, false)) return e;
  if (LSError e = ar.SerializeBoolDef("updatePath", updatePath_, 8, false)) return e;
  if (LSError e = ar.SerializeFloatDef("exposureChange", exposureChange_, 8, 0.0f)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    if (!std::isfinite(completedTime_)) completedTime_ = 0.0f;
    if (!std::isfinite(exposureChange_)) exposureChange_ = 0.0f;
    attemptPlan_ = std::clamp(attemptPlan_, 0, kPlanningAttempts);
  }
  return LSOK;
}

namespace {

// States in which the brain does not take a new plan: a search runs, it rides as cargo, or
// its driver stops for the crew.
bool HoldsItsPlan(int state) {
  return state == AIBrain::kPlanPlanning || state == AIBrain::kPlanCargo || state == AIBrain::kPlanStopping ||
         state == AIBrain::kPlanStopped;
}

// How near the path's end (or the destination) the vehicle counts as having arrived.
constexpr float kArrivedRadius = 2.0f;

}  // namespace

void AIBrain::Replan() {
  replanRequests_++;
  if (HoldsItsPlan(planningState_)) return;
  updatePath_ = true;
  planningState_ = kPlanWait;
}

void AIBrain::NextWaypoint() {
  nextWaypointRequests_++;
  path_.SetNextWaypointCost(-1.0f);
  // On the last leg the path leads to the destination: nothing comes after it.
  if (lastPlan_ || HoldsItsPlan(planningState_)) return;
  updatePath_ = true;
  planningState_ = kPlanWait;
}

void AIBrain::OnVehicleStopped() {
  if (planningState_ == kPlanStopping) {
    planningState_ = kPlanStopped;
    return;
  }
  if (planningState_ != kPlanBusy) return;
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  const Vector3 at = vehicle->Position();
  const bool atEnd = path_.Size() > 0 && (path_.EndPosition() - at).SquareSizeXZ() < kArrivedRadius * kArrivedRadius;
  const bool atDestination = (plannedPosition_ - at).SquareSizeXZ() < kArrivedRadius * kArrivedRadius;
  if (atDestination || (lastPlan_ && atEnd)) {
    planningState_ = kPlanOK;
  } else if (atEnd) {
    // The end of a leg: the next one is planned from here.
    updatePath_ = true;
    planningState_ = kPlanReplan;
  }
}

void AIBrain::RefreshPlan() {
  updatePath_ = true;
  planner_.StopSearch();
  if (planningState_ == kPlanBusy || planningState_ == kPlanOK || planningState_ == kPlanPlanning) {
    planningState_ = kPlanReplan;
  }
}
