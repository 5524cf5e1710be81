// The default AI steering of armed entities: the driver brain's path followed with the type's
// steering values, the vehicle's speed limit, and the wait before a standing vehicle's engine
// goes off.

#include <algorithm>
#include <cmath>

#include "ai/ai_brain.hpp"
#include "ai/path.hpp"
#include "armed/entity_ai.hpp"
#include "armed/weapons_state.hpp"
#include "core/math/random_generator.hpp"

DriveFrame EntityAIFull::MakeDriveFrame() const {
  DriveFrame f;
  const EntityVisualState& state = CurrentState();
  f.position = state.Position();
  Vector3 d = state.Orientation().Direction();
  d.y = 0.0f;
  const float len = d.SizeXZ();
  f.direction = len > 0.0f ? d * (1.0f / len) : Vector3(0, 0, 1);
  f.velocity = Speed();
  f.forwardSpeed = state.ModelSpeed().z;
  if (const EntityAIType* type = GetAIType()) {
    f.maxSpeed = type->maxSpeed;
    f.brakeDistance = type->_brakeDistance;
    f.precision = std::max(type->_precision, 0.1f);
    f.steerAhead = std::max(type->_steerAheadSimul, 0.1f);
    f.predictTurn = std::max(type->_predictTurnSimul, 0.1f);
    f.invFormationTime = type->_invFormationTime;
    type->GetPathTolerance(f.toleranceNear, f.toleranceFar);
  }
  // The vehicle's own limit (the formation's pace, set by the subgroup for its leader's vehicle)
  // holds while its commander leads: a vehicle that led before keeps the value until it leads
  // again.
  const AIBrain* commander = EffectiveCommanderBrain();
  if (DriverBrainOf(*this) && limitSpeed > 0.0f && (!commander || commander->LeadsSubgroup())) f.brainSpeedLimit = limitSpeed;
  return f;
}

namespace {

// The planning modes and state the steering tells apart (the brain's PlanningMode and
// UnitPlanState values).
constexpr int kModeLeaderDirect = 3;
constexpr int kModeFormationPlanned = 4;
// How old a plan may be (s) before the steering asks for another one when off the path, and
// before the path-age check does.
constexpr float kOffPathPlanAge = 2.0f;
constexpr float kPathAgeLimit = 5.0f;
// A follower going round an obstacle closes the gap to his formation place at this rate (per
// second of its length) on top of his subgroup's speed.
constexpr float kFormationWayGain = 0.5f;

float PlanAge(const Path& path) { return now.DiffClamped(path.GetSearchTime()); }

}  // namespace

void PathProgressCalls(AIBrain& brain, const Path& path, const DriveFrame& frame, bool directDrive) {
  if (path.Size() < 2 || brain.PlanningModeOf() == kModeLeaderDirect) return;
  const float t = PathParameterAt(path, frame.position);
  const float a = (path.PosAtCost(t) - frame.position).SquareSizeXZ();
  const float e = (path.EndPosition() - frame.position).SquareSize();
  const float p = frame.precision;
  const float u = std::max(p, frame.toleranceFar);
  if (p * p > e || directDrive) {
    brain.OnVehicleStopped();
  } else if (a > 0.64f * u * u) {
    // Off the path: far off at once, a little off once the plan has aged.
    if (a > 4.0f * u * u || (PlanAge(path) > kOffPathPlanAge && brain.GetPlanningState() != AIBrain::kPlanPlanning)) {
      brain.Replan();
    }
  } else {
    const float replan = path.GetReplanCost();
    const float next = path.GetNextWaypointCost();
    if (replan > 0.0f && replan < t) {
      brain.Replan();
    } else if (next > 0.0f && next < t) {
      brain.NextWaypoint();
    }
  }
}

float FormationWaySpeedLimit(float subgroupSpeed, float gapToPlace) {
  if (subgroupSpeed < 0.0f) return -1.0f;
  return subgroupSpeed + kFormationWayGain * gapToPlace;
}

void EntityAIFull::CheckPathAge() {
  AIBrain* driver = DriverBrainOf(*this);
  if (!driver || driver->PlanningModeOf() == kModeLeaderDirect) return;
  const Path& path = driver->GetPath();
  if (path.Size() < 2 || !(PlanAge(path) > kPathAgeLimit) || driver->GetPlanningState() == AIBrain::kPlanPlanning) return;
  // The leader goes on to his next leg; anyone else plans his way to his destination anew.
  if (driver->LeadsSubgroup()) {
    driver->NextWaypoint();
  } else {
    driver->Replan();
  }
}

EntityAIFull::SteerResult EntityAIFull::SteerUnit(SteeringOutput& out) {
  SteerResult result;
  out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
  if (userStopped) return result;
  AIBrain* brain = DriverBrainOf(*this);
  if (!brain) return result;
  const DriveFrame frame = MakeDriveFrame();
  const Path& path = brain->GetPath();
  if (path.Size() >= 2) {
    result.arrived = FollowPath(frame, path, 1.0f, drive_, out);
    PathProgressCalls(*brain, path, frame, result.arrived);
    if (brain->PlanningModeOf() == kModeFormationPlanned && !brain->LeadsSubgroup()) {
      // Going round something on the way to his formation place: the subgroup's pace, and
      // what closes the gap to the place.
      const float gap = (brain->FreeFormationPosition() - frame.position).SizeXZ();
      const float limit = FormationWaySpeedLimit(brain->GetSubgroupSpeed(), gap);
      if (limit >= 0.0f) out.speedWanted = std::clamp(out.speedWanted, -limit, limit);
    }
  }
  if (frame.brainSpeedLimit >= 0.0f) {
    out.speedWanted = std::clamp(out.speedWanted, -frame.brainSpeedLimit, frame.brainSpeedLimit);
  }
  drive_.stopped = IsStopped() || Speed().SquareSize() < 0.01f;
  // The wait's length is drawn from the general stream once as it starts: the weapons' stream
  // stays the shooting's own.
  result.engineOff = UpdateStopWait(drive_, out, Speed().Size(), now, GRandGen);
  return result;
}
