// Formation driving of armed entities: the column neighbours in the driver unit's subgroup, the
// column step behind the vehicle ahead, and the formation-place mode.

#include <algorithm>
#include <cmath>
#include <limits>

#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/steering/formation_driving.hpp"

namespace {

const EntityAIFull* VehicleOf(const AIUnit* unit) {
  return unit ? dynamic_cast<const EntityAIFull*>(unit->GetVehicle()) : nullptr;
}

float FormationZOf(const EntityAIFull& e) {
  const EntityAIType* type = e.GetAIType();
  return type ? type->formationZ : 5.0f;
}

float LeadTimeOf(const EntityAIFull& e) {
  const EntityAIType* type = e.GetAIType();
  return type && type->_formationTime > 0.0f ? type->_formationTime : 2.0f;
}

// The road state where an entity stands, its size widening the road.
int RoadStateOf(const Entity* e) {
  return e ? GLandscapeSurface().RoadStateAt(e->Position(), 0.5f * e->GetRadius()) : 0;
}

// The way from a to b along the path, the path's cost parameter of each point giving its place.
float DistanceAlongPath(const Path& path, const Vector3& a, const Vector3& b) {
  return std::fabs(path.DistanceAlong(PathParameterAt(path, a)) - path.DistanceAlong(PathParameterAt(path, b)));
}

// The column step's wanted position for the driver brain: T, moved onto a free field of the
// planner's grid when off the road and the landscape around T is loaded, with the move forced
// when the brain's own path is done or old. A brain still searching is left to finish.
void WantColumnTarget(AIBrain& brain, const EntityAIFull& self, Vector3 target, bool onRoad) {
  const Path& own = brain.GetPath();
  const float age = now - own.GetSearchTime();
  const bool planning = brain.GetPlanner().IsSearching();
  bool forced = false;
  if (onRoad) {
    if (own.Size() >= 2) {
      const float reached = PathParameterAt(own, self.Position() + self.Speed());
      forced = reached >= own[own.Size() - 1].cost;
    }
    forced = forced || (age > 0.5f && !planning);
  } else if (!planning) {
    const float d = self.SlowDownDistance();
    const bool endNear = own.Size() >= 2 && (own.EndPosition() - self.Position()).SquareSize() <= d * d;
    const bool endOff = own.Size() < 2 || (own.EndPosition() - target).SquareSize() > d * d;
    // The free field is looked for only where the landscape around T is loaded.
    if (((endNear && age > 0.5f) || (endOff && age > 2.0f)) && GEntityServices().IsAreaReadyAround(target)) {
      brain.FindFreeField(target, 21);
      forced = true;
    }
  }
  brain.SetWantedPosition(target, 0.0f, PMFormationPlanned, forced);
}

// The column's target kept out of the standing vehicle ahead's position lock: moved back
// towards the follower, half a metre at a time, to the first point the lock does not take.
// Aiming into it, the follower would stop wherever he stood when the lock came, and once the
// lock wait were over he would drive round his own leader. False when there is no such point:
// he stands in that lock already.
bool AimOutsideLock(const AILocker* lock, const Vector3& from, Vector3& target, bool onFoot) {
  if (!lock || !lock->IsLocked() || !lock->TakesPoint(target, onFoot)) return true;
  constexpr float kStep = 0.5f;
  const float d = (target - from).SizeXZ();
  for (float back = kStep; back < d; back += kStep) {
    const Vector3 p = target + (from - target) * (back / d);
    if (!lock->TakesPoint(p, onFoot)) {
      target = p;
      return true;
    }
  }
  return false;
}

// A unit on foot whose subgroup keeps the LIMITED pace walks at most its type's limited share
// of the top speed (x 1.1), unless its commander fights; the largest float otherwise.
float LimitedPaceOnFoot(const AIBrain* driver, float maxSpeedKmh) {
  constexpr int kSpeedLimited = 1;
  const AIUnit* unit = driver ? driver->AsUnit() : nullptr;
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  if (!subgroup || !unit->IsFreeSoldier() || subgroup->GetSpeedMode() != kSpeedLimited) return std::numeric_limits<float>::max();
  const EntityAI* person = dynamic_cast<const EntityAI*>(unit->GetVehicle());
  const AIBrain* commander = person ? person->EffectiveCommanderBrain() : driver;
  if (commander && commander->GetCombatMode() == AIBrain::kCombatCombat) return std::numeric_limits<float>::max();
  const EntityAIType* type = person ? person->GetAIType() : nullptr;
  const float coef = type ? type->_limitedSpeedCoef : 0.0f;
  return std::max(0.1f, coef * maxSpeedKmh * 1.1f / 3.6f);
}

}  // namespace

float EntityAIFull::TrackSpacing() const {
  const EntityAIType* type = GetAIType();
  if (!type) return 0.0f;
  // The mean with the vehicle of the unit behind the commander's in the column, when there is
  // one, so that the trail's points lie as far apart as the two keep from each other.
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIUnit* unit = commander ? commander->AsUnit() : nullptr;
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  const EntityAIFull* behind = subgroup ? VehicleOf(subgroup->UnitBehind(unit)) : nullptr;
  if (!behind || behind == this) return type->formationZ;
  return 0.5f * (type->formationZ + FormationZOf(*behind));
}

void EntityAIFull::ResetTrail(const Matrix4P& transform) {
  const float step = 0.1f * TrackSpacing();
  const Vector3 back = transform.Direction() * -step;
  for (int i = 0; i < kTrackSize; i++) track_[i] = transform.Position() + back * static_cast<float>(kTrackSize - 1 - i);
  trackIndex_ = 0;
  trailStarted_ = true;
}

bool EntityAIFull::DrivesInColumn() const {
  const AIBrain* driver = DriverBrainOf(*this);
  const AIUnit* unit = driver ? driver->AsUnit() : nullptr;
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  const AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
  if (!leader || leader == unit) return false;
  return !IsDriverInCombat() || GroupHasRoadState(2);
}

void EntityAIFull::ColumnPilot(SteeringOutput& out, const EntityAIFull& ahead, const EntityAIFull* behind,
                               bool groupOnRoad) {
  if (userStopped) {
    out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return;
  }
  const DriveFrame frame = MakeDriveFrame();
  const float s = 0.5f * (FormationZOf(ahead) + FormationZOf(*this));
  const float v = ahead.Speed().Size();
  const float leadTime = LeadTimeOf(*this);
  const float size = GetRadius();
  const float look = ColumnLookBack(groupOnRoad, leadTime, v, ahead.HoldsPositionLock(), size);
  Vector3 target = ahead.TrailPoint(look);
  ColumnHold hold;
  if ((target - frame.position).SizeXZ() < 2.5f * s) {
    hold = ColumnHoldFor(ToModel(frame, target), Speed().SquareSize(), v, size);
  }
  if (groupOnRoad) {
    // On a road the follower keeps to it: the point of the road near the target, ahead of its
    // front by at least half its leader's speed in metres or an eighth of a land cell.
    const LandscapeSurface& land = GLandscapeSurface();
    const Vector3 front = frame.position + frame.direction * size;
    const float leastAhead = std::max(0.5f * v, land.LandGrid() / 8.0f);
    Vector3 onRoad;
    if (land.FindRoadPointNear(onRoad, target, front, leastAhead, 2.0f * size, 2.0f * size, false)) target = onRoad;
  }
  // Behind a standing leader he stops short of the ground the leader holds, and never goes
  // round him.
  if (ahead.HoldsPositionLock() && !AimOutsideLock(ahead.GetLocker(), frame.position, target, frame.locks.onFoot)) {
    hold.hold = true;
  }
  out.sideSpeedWanted = 0.0f;
  if (hold.hold) {
    out.speedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return;
  }
  out.hasSteerPoint = true;
  out.steerPoint = target;
  // The driver brain plans its own way to T; once it has one, that path steers and the column
  // bounds the speed on top of it. Until then the follower heads for T itself.
  AIBrain* brain = DriverBrainOf(*this);
  if (brain) WantColumnTarget(*brain, *this, target, groupOnRoad);
  const Path* own = brain ? &brain->GetPath() : nullptr;
  const bool onOwnPath = own && own->Size() >= 2;
  if (onOwnPath) {
    if (FollowPath(frame, *own, 1.0f, drive_, out)) brain->OnVehicleStopped();
  } else {
    out.headingChange = out.headingChangeFinal = HeadingTo(frame, target);
  }
  ColumnSpeedInput in;
  in.maxSpeed = frame.maxSpeed;
  in.spacing = s;
  const Vector3 toAhead = ahead.Position() - frame.position;
  in.distanceAhead = toAhead.Size();
  in.aheadForwardSpeed = ahead.CurrentState().ModelSpeed().z;
  in.aheadApproach = in.distanceAhead > 0.0f ? ahead.Speed().DotProduct(toAhead * (1.0f / in.distanceAhead)) : 0.0f;
  in.ownForwardSpeed = frame.forwardSpeed;
  if (behind) {
    const Vector3 toUs = frame.position - behind->Position();
    in.hasBehind = true;
    in.spacingBehind = 0.5f * (FormationZOf(*behind) + FormationZOf(*this));
    in.distanceBehind = toUs.Size();
    in.behindApproach = in.distanceBehind > 0.0f ? behind->Speed().DotProduct(toUs * (1.0f / in.distanceBehind)) : 0.0f;
  }
  const float u = std::min(ColumnSpeedBound(in), LimitedPaceOnFoot(brain, frame.maxSpeed));
  if (onOwnPath) {
    if (frame.brainSpeedLimit >= 0.0f) {
      out.speedWanted = std::clamp(out.speedWanted, -frame.brainSpeedLimit, frame.brainSpeedLimit);
    } else {
      out.speedWanted = std::clamp(out.speedWanted, -u, u);
    }
    return;
  }
  float wanted = frame.maxSpeed / 3.6f;
  if (frame.brainSpeedLimit >= 0.0f) wanted = std::min(wanted, frame.brainSpeedLimit);
  // Heading straight for T, he brakes to stand short of a lock on the line to it, as he does
  // on a path, and stands there until his own path steers him.
  Path line;
  line.Add(frame.position, 0.0f);
  line.Add(target, 1.0f);
  const float lockRoom = LockStopRoom(line, 0.0f, frame.locks, frame.radius, std::fabs(frame.forwardSpeed));
  if (lockRoom <= 1.0f) {
    wanted = 0.0f;
  } else if (lockRoom < std::numeric_limits<float>::max()) {
    wanted = std::min(wanted, std::sqrt(2.0f * kLockBraking * lockRoom));
  }
  out.speedWanted = std::clamp(wanted, -u, u);
}

float EntityAIFull::SlowDownDistance() const {
  const EntityAIType* type = GetAIType();
  if (!type || !(type->maxSpeed > 0.0f)) return 0.0f;
  const float top = type->maxSpeed / 3.6f;
  const float ratio = Speed().Size() / top;
  return type->GetStopDistance() * ratio * ratio;
}

bool EntityAIFull::IsDriverInCombat() const {
  const AIBrain* driver = DriverBrainOf(*this);
  const int mode = driver ? driver->GetCombatMode() : 0;
  return mode >= AIBrain::kCombatAware && mode <= 5;
}

int EntityAIFull::GetDriverRoadState() const { return DriverBrainOf(*this) ? RoadStateOf(this) : 0; }

int EntityAIFull::GroupBestRoadState() const {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIGroup* group = commander ? commander->GetGroup() : nullptr;
  if (!group) return 0;
  const AIBrain* leader = group->GetLeader();
  int best = 0;
  if (const Entity* vehicle = leader ? leader->GetVehicle() : nullptr) best = RoadStateOf(vehicle);
  if (best > 1) return best;
  for (int i = 0; i < group->UnitSlotCount(); i++) {
    const AIBrain* u = group->GetUnit(i);
    if (!u || u == leader || u == commander || !u->IsVehicleCommander()) continue;
    const Entity* vehicle = u->GetVehicle();
    if (!vehicle || vehicle == this || u->GetRank() > commander->GetRank()) continue;
    best = std::max(best, RoadStateOf(vehicle));
    if (best > 1) return best;
  }
  return best;
}

bool EntityAIFull::GroupHasRoadState(int n) const { return GroupBestRoadState() >= n; }

bool EntityAIFull::FormationPlacePilot(SteeringOutput& out, const Vector3& place, float pathDistance,
                                       const Vector3& placeVelocity, const EntityAIFull* followed) {
  DriveFrame frame = MakeDriveFrame();
  frame.hasFollowedVehicle = followed != nullptr;
  frame.followedSameWay = followed && followed->CurrentState().Orientation().Direction().DotProduct(frame.direction) > 0.0f;
  DriveToPoint(frame, place, placeVelocity, 1e10f, drive_, out);
  if (frame.brainSpeedLimit >= 0.0f) {
    out.speedWanted = std::clamp(out.speedWanted, -frame.brainSpeedLimit, frame.brainSpeedLimit);
  }
  if (out.keepHeading && !out.turningInPlace) {
    const float limit = std::max(1.0f, pathDistance / LeadTimeOf(*this) + ToModel(frame, place).z);
    out.speedWanted = std::min(out.speedWanted, limit);
  }
  return SlowDownDistance() > pathDistance;
}

bool EntityAIFull::FormationPilot(SteeringOutput& out) {
  if (userStopped) {
    out.speedWanted = out.sideSpeedWanted = out.headingChange = out.headingChangeFinal = 0.0f;
    return true;
  }
  AIBrain* driver = DriverBrainOf(*this);
  AIUnit* unit = driver ? driver->AsUnit() : nullptr;
  AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
  if (!leader || leader == unit) return false;
  if (IsDriverInCombat() && !GroupHasRoadState(2)) {
    // The formation-place mode: the unit's own place, on the ground at the entity's height
    // above it, the way to it measured along the leader's path when he has one.
    Vector3 place = unit->ComputeFormationPosition(LeadTimeOf(*this), false);
    const LandscapeSurface& land = GLandscapeSurface();
    const Vector3 at = Position();
    place.y = land.SurfaceY(place.x, place.z, nullptr, nullptr) + (at.y - land.SurfaceY(at.x, at.z, nullptr, nullptr));
    const Path& path = leader->GetPath();
    const float pathDistance = path.Size() >= 2 ? DistanceAlongPath(path, place, at) : (place - at).SizeXZ();
    const EntityAIFull* leaderVehicle = VehicleOf(leader);
    return FormationPlacePilot(out, place, pathDistance, leaderVehicle ? leaderVehicle->Speed() : Vector3(0, 0, 0),
                               leaderVehicle != this ? leaderVehicle : nullptr);
  }
  const EntityAIFull* ahead = nullptr;
  const EntityAIFull* behind = nullptr;
  if (!ColumnNeighbours(ahead, behind)) return false;
  ColumnPilot(out, *ahead, behind, GroupBestRoadState() > 0);
  return true;
}

bool EntityAIFull::ColumnNeighbours(const EntityAIFull*& ahead, const EntityAIFull*& behind) const {
  ahead = behind = nullptr;
  const AIBrain* driver = DriverBrainOf(*this);
  const AIUnit* unit = driver ? driver->AsUnit() : nullptr;
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  const AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
  if (!leader || leader == unit) return false;
  // The subgroup keeps the one column order (the away check measures along it too): vehicles
  // that drive in column, in slot order; soldiers on foot keep their formation places and are
  // passed over, the leader heading the column.
  ahead = VehicleOf(subgroup->UnitAhead(unit));
  behind = VehicleOf(subgroup->UnitBehind(unit));
  if (behind == this) behind = nullptr;
  return ahead && ahead != this;
}

bool EntityAI::IsOutOfFormation(float factor) const {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIUnit* unit = commander ? commander->AsUnit() : nullptr;
  if (!unit || !unit->GetSubgroup()) return false;
  const EntityAIType* type = GetAIType();
  const float r = type ? OutOfFormationRadius(type->formationX, type->formationZ, factor) : OutOfFormationRadius(0, 0, factor);
  const Vector3 place = const_cast<AIUnit*>(unit)->GetFormationPosition();
  return place.Distance(Position()) > r;
}

bool EntityAIFull::IsOutOfFormation(float factor) const {
  const EntityAIFull* ahead = nullptr;
  const EntityAIFull* behind = nullptr;
  if (DrivesInColumn() && ColumnNeighbours(ahead, behind)) {
    const EntityAIType* type = GetAIType();
    const float r = type ? OutOfFormationRadius(type->formationX, type->formationZ, factor) : OutOfFormationRadius(0, 0, factor);
    return (ahead->Position() - Position()).SizeXZ() > r;
  }
  return EntityAI::IsOutOfFormation(factor);
}
