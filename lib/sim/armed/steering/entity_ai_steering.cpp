// The default AI steering of armed entities: the driver brain's path followed with the type's
// steering values, the vehicle's speed limit, and the wait before a standing vehicle's engine
// goes off.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "terrain/landscape.hpp"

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
  f.radius = GetRadius();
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
  // again. A forced speed replaces it.
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* driver = DriverBrainOf(*this);
  if (driver && limitSpeed > 0.0f && (!commander || commander->LeadsSubgroup())) f.brainSpeedLimit = limitSpeed;
  // A speed the driver is forced to keep holds whether or not his commander leads.
  if (driver && driver->GetForcedSpeed() >= 0.0f) f.brainSpeedLimit = driver->GetForcedSpeed();
  if (driver) {
    // The subgroup leader's vehicle and its speed (a brain outside a subgroup leads itself).
    const AIUnit* unit = driver->AsUnit();
    const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
    const AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
    const Entity* leaderVehicle = leader ? leader->GetVehicle() : nullptr;
    if (leaderVehicle) {
      f.leadsSubgroup = leaderVehicle == this;
      f.leaderSpeed = leaderVehicle->Speed().Size();
    } else {
      f.leadsSubgroup = driver->LeadsSubgroup();
      f.leaderSpeed = f.leadsSubgroup ? Speed().Size() : 0.0f;
    }
    f.leaderDirect = driver->PlanningModeOf() == PMLeaderDirect;
    // On a road the driver keeps his lane: the path's speed cap reads his sideways offset.
    f.onRoad = GetDriverRoadState() > 0;
  }
  // The landscape's lock cells stop the path's speed before another's standing lock.
  f.locks.cache = TheLandscape ? dynamic_cast<const LockCache*>(TheLandscape->GetLockCache()) : nullptr;
  f.locks.own = GetLocker();
  f.locks.onFoot = driver && driver->IsFreeSoldier();
  f.locks.ground = driver;
  return f;
}

namespace {

// The planning modes and state the steering tells apart (the brain's PlanningMode and
// UnitPlanState values).
constexpr int kModeLeaderDirect = 3;
constexpr int kModeFormationPlanned = 4;
// LEADER DIRECT drives within this speed (m/s).
constexpr float kLeaderDirectSpeed = 4.0f;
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
  TurnToTarget(out);
  // Braking to stop at the last stored position, when there is one and the entity asks for it.
  if (drive_.lastPosition.SquareSize() > 0.1f && !frame.leaderDirect && BrakesToLastPosition()) {
    const float brake =
        BrakingSpeedLimit((drive_.lastPosition - frame.position).SquareSize(), frame.brakeDistance, frame.maxSpeed);
    out.speedWanted = std::clamp(out.speedWanted, -brake, brake);
  }
  if (frame.leaderDirect) out.speedWanted = std::clamp(out.speedWanted, -kLeaderDirectSpeed, kLeaderDirectSpeed);
  if (const float column = ColumnKeepingLimit(frame); column >= 0.0f) out.speedWanted = std::min(out.speedWanted, column);
  // The stop flag is the rest the physics gives a vehicle that braked still for the rest delay
  // (UpdateStop): merely rolling slowly is not stopping, or a formation member's engine would go
  // off each time it slowed at its place and on again as the place moved on.
  drive_.stopped = IsStopped();
  // The wait's length is drawn from the general stream once as it starts: the weapons' stream
  // stays the shooting's own.
  result.engineOff = UpdateStopWait(drive_, out, Speed().Size(), now, GRandGen);
  return result;
}

void EntityAIFull::TurnToTarget(SteeringOutput& out) const {
  if (!out.mayTurnToTarget || std::fabs(out.speedWanted) >= 0.1f || std::fabs(out.sideSpeedWanted) >= 0.1f) return;
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!commander) return;
  Vector3 toward;
  const TargetNormal* assigned = commander->GetTargetAssigned();
  if (const EntityAI* target = assigned ? assigned->GetObject() : nullptr) {
    toward = target->Position() - Position();
  } else if (const AIUnit* unit = commander->AsUnit()) {
    toward = unit->GetWatchDirectionHead();
  } else {
    return;
  }
  DriveFrame frame = MakeDriveFrame();
  const Vector3 m = ToModel(frame, frame.position + toward);
  if (m.x * m.x + m.z * m.z <= 0.1f) return;
  const float angle = std::atan2(m.x, m.z);
  // A turret that reaches the direction by itself lets the hull stand as it is.
  TurretContext gunner;
  if (GetPrimaryGunnerTurret(gunner) && gunner.turretType) {
    const TurretType& turret = *gunner.turretType;
    float turn = AngleDifference(angle, 0.0f);
    if (turret.maxTurn - turret.minTurn < 2.0f * 3.14159265f) {
      const float middle = 0.5f * (turret.minTurn + turret.maxTurn);
      turn = middle + AngleDifference(angle, middle);
    }
    if (turn >= turret.minTurn && turn <= turret.maxTurn) return;
  }
  out.headingChange = out.headingChangeFinal = angle;
}

float EntityAIFull::ColumnKeepingLimit(const DriveFrame& frame) const {
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!commander) return -1.0f;
  // The cap DriveToPoint gives the entity: 1.5 x its top speed.
  const float cap = 1.5f * frame.maxSpeed / 3.6f;
  const AIUnit* commanderUnit = commander->AsUnit();
  if (!commanderUnit) return cap;
  const AIBrain* driver = DriverBrainOf(*this);
  const AIUnit* driverUnit = driver ? driver->AsUnit() : nullptr;
  if (!driverUnit || !driverUnit->GetGroup()) return -1.0f;
  float limit = -1.0f;
  if (frame.brainSpeedLimit < 0.0f || cap > frame.brainSpeedLimit || cap < frame.maxSpeed / 24.0f) limit = cap;
  // The unit after the commander's in the driver unit's subgroup, in a vehicle of its own.
  const AISubgroup* subgroup = driverUnit->GetSubgroup();
  const EntityAIFull* follower = nullptr;
  if (subgroup) {
    int own = -1;
    for (int i = 0; i < subgroup->UnitSlotCount() && own < 0; i++) {
      if (subgroup->GetUnit(i) == commanderUnit) own = i;
    }
    for (int i = own + 1; own >= 0 && i < subgroup->UnitSlotCount() && !follower; i++) {
      const AIUnit* u = subgroup->GetUnit(i);
      const EntityAIFull* vehicle = u ? dynamic_cast<const EntityAIFull*>(u->GetVehicle()) : nullptr;
      if (vehicle && vehicle != this) follower = vehicle;
    }
  }
  if (!follower) return limit;
  const EntityAIType* ownType = GetAIType();
  const EntityAIType* followerType = follower->GetAIType();
  const float g = 0.5f * ((ownType ? ownType->formationZ : 5.0f) + (followerType ? followerType->formationZ : 5.0f));
  const float w = follower->Position().Distance(frame.position);
  const float behindSpeed = follower->Speed().DotProduct(frame.direction);
  const float keep = ColumnLeaderLimit(frame.forwardSpeed, behindSpeed, w, g, frame.maxSpeed);
  return limit >= 0.0f ? std::min(limit, keep) : keep;
}

float EntityAIFull::GetFieldThreat(int x, int z) {
  const AIBrain* gunner = GunnerBrain();
  const AIGroup* group = gunner ? gunner->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  const EntityAIType* type = GetAIType();
  if (!center || !type) return 0.0f;
  const int kind = std::clamp(type->typeClass, 0, EntityAIType::kTypeClassCount - 1);
  const int32_t cell = center->GetMapCell(x, z);
  const float exposure = static_cast<float>((cell >> (8 * kind)) & 0xFF) * 50.0f * 0.8333333f;
  float weight = 0.0f;
  for (float value : type->classValue) weight = std::max(weight, value);
  float threat = exposure * std::min(weight, 1.0f) * ThreatExposureFactor();
  const int mode = gunner->GetCombatMode();
  if (!CheckAmmoHit(50.0f) || mode <= AIBrain::kCombatSafe) threat *= 16.0f;
  return threat;
}

float EntityAIFull::LineCost(const Vector3& from, const Vector3& to, float weight) {
  const EntityAIType* type = GetAIType();
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!type || !(length > 0.0f)) return 0.0f;
  const float grid = TheLandscape ? TheLandscape->GetLandGrid() : 50.0f;
  const float cap = 10.0f * type->GetBaseCost(0, false, true);
  // The walk over the squares: the parameter of the next square border along x and along z.
  int x = static_cast<int>(std::floor(from.x / grid));
  int z = static_cast<int>(std::floor(from.z / grid));
  const int stepX = dx > 0.0f ? 1 : -1, stepZ = dz > 0.0f ? 1 : -1;
  const float inf = std::numeric_limits<float>::infinity();
  const float perX = dx != 0.0f ? grid / std::fabs(dx) : inf;
  const float perZ = dz != 0.0f ? grid / std::fabs(dz) : inf;
  float nextX = dx != 0.0f ? ((dx > 0.0f ? (x + 1) * grid : x * grid) - from.x) / dx : inf;
  float nextZ = dz != 0.0f ? ((dz > 0.0f ? (z + 1) * grid : z * grid) - from.z) / dz : inf;
  float at = 0.0f, cost = 0.0f;
  // A segment crosses at most this many squares; the bound also stops a walk on bad input.
  const int squares = 2 + static_cast<int>(std::fabs(dx) / grid) + static_cast<int>(std::fabs(dz) / grid);
  for (int i = 0; i < squares && at < 1.0f; i++) {
    const float end = std::min({nextX, nextZ, 1.0f});
    const int geography = TheLandscape ? TheLandscape->GetGeography(x, z) : 0;
    const float squareCost = std::min(type->GetBaseCost(geography, false, true), cap);
    cost += squareCost * (end - at) * length * (weight + 0.1f * GetFieldThreat(x, z));
    at = end;
    if (nextX <= nextZ) {
      x += stepX;
      nextX += perX;
    } else {
      z += stepZ;
      nextZ += perZ;
    }
  }
  return cost;
}
