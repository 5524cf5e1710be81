#include "sim/ai/units/ai_soldier_services.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/matrix3.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/ai/paths/cover_search.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/suppress_cache.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kSoldierKmhToMs = 1.0f / 3.6f;
// How fast a unit closes the gap to its formation place (per second of the gap's length), and
// the gap within which a unit whose leader stands counts as in place.
constexpr float kSoldierFormationGain = 0.5f;
constexpr float kSoldierInPlace = 1.0f;
// A unit farther than this from its place has lost the formation.
constexpr float kSoldierFormationLost = 10.0f;
// How far ahead along his path a soldier on foot steers (m).
constexpr float kSoldierLookAhead = 3.0f;
// The least share of his top speed a follower goes round an obstacle at.
constexpr float kSoldierWayPace = 0.75f;
// A slide along what stands at his place keeps his pace while at least this share of it is left.
constexpr float kSoldierSlideKeeps = 0.3f;
// How far around him a soldier feels the fire laid on the ground (m).
constexpr float kSoldierSuppressionRadius = 3.0f;
// How far around his destination a leader sent into cover looks for it (m).
constexpr float kSoldierCoverRadius = 10.0f;

AIUnit* AsSoldierUnit(AIBrain& brain) { return dynamic_cast<AIUnit*>(&brain); }
const AIUnit* AsSoldierUnit(const AIBrain& brain) { return dynamic_cast<const AIUnit*>(&brain); }

// The commands whose machines place the leader themselves (the meeting point, the boarding
// position, the supplier's approach and supply points): he goes where the subgroup was sent.
bool SoldierFollowsWantedPosition(int message) {
  switch (message) {
    case CmdGetIn:
    case CmdGetOut:
    case CmdHeal:
    case CmdRepair:
    case CmdRefuel:
    case CmdRearm:
    case CmdAction:
    case CmdHealSoldier:
    case CmdFirstAid:
    case 22:
    case 23:
    case 24:
    case CmdRepairVehicle:
      return true;
    default:
      return false;
  }
}

// The leader heads for his subgroup's current command (none: he has nowhere to go); his think
// plans the path there (AIUnit::ThinkPlanning, LEADER PLANNED).
bool SoldierLeaderDestination(const AIUnit& unit, Vector3& out) {
  const AISubgroup* subgroup = unit.GetSubgroup();
  if (!subgroup || subgroup->GetLeader() != &unit) return false;
  const Command* command = subgroup->GetTop();
  if (!command) return false;
  if (command->message == CmdMove) {
    out = command->GetCurrentPosition();
    return true;
  }
  if (!SoldierFollowsWantedPosition(command->message) || subgroup->GetMode() == SGMWait) return false;
  out = subgroup->GetWantedPosition();
  return out.y < 1e8f;
}

}  // namespace

bool AIUnit::GetLeaderDestination(Vector3& out) const { return SoldierLeaderDestination(*this, out); }

namespace {

bool IsSoldierSubgroupLeader(const AIUnit& unit) {
  const AISubgroup* subgroup = unit.GetSubgroup();
  return !subgroup || subgroup->GetLeader() == &unit;
}

// The signed angle (rad, right positive) from the man's heading to a horizontal direction.
float SoldierHeadingTo(const Man& man, const Vector3& v) {
  const Vector3& d = man.Orientation().Direction();
  const float along = d.x * v.x + d.z * v.z;
  const float right = d.z * v.x - d.x * v.z;
  return std::atan2(right, along);
}

// The wanted horizontal velocity as the man's forward and sideways speeds.
void SetSoldierSpeeds(const Man& man, const Vector3& velocity, AISteering& steering) {
  const Vector3& d = man.Orientation().Direction();
  steering.forward = d.x * velocity.x + d.z * velocity.z;
  steering.side = d.z * velocity.x - d.x * velocity.z;
}

// The horizontal distance from a point to a path of two or more points, and whether the
// nearest place lies beyond the path's last point.
void NearestOnPath(const Path& path, const Vector3& at, float& distance, bool& pastEnd) {
  float best = FLT_MAX;
  pastEnd = false;
  const int n = path.Size();
  for (int i = 1; i < n; i++) {
    const Vector3& a = path[i - 1].pos;
    const Vector3& b = path[i].pos;
    const float sx = b.x - a.x, sz = b.z - a.z;
    const float length2 = sx * sx + sz * sz;
    float t = length2 > 0.0f ? ((at.x - a.x) * sx + (at.z - a.z) * sz) / length2 : 0.0f;
    const bool beyond = i == n - 1 && t > 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = at.x - (a.x + sx * t), dz = at.z - (a.z + sz * t);
    const float d2 = dx * dx + dz * dz;
    if (d2 < best) {
      best = d2;
      pastEnd = beyond;
    }
  }
  distance = std::sqrt(best);
}

// A path leads over a building's ladder where two of its points lie at the ladder's two ends
// (the ladder's path nodes, which lie within a metre of them).
constexpr float kLadderNodeReach = 1.0f;
// A soldier takes the ladder once he stands this close to the end he climbs from (m).
constexpr float kLadderTaskReach = 2.0f;
// The most ladders a building is asked about.
constexpr int kLadderLimit = 16;

bool NearLadderEnd(const Vector3& point, const Vector3& end) {
  return (point - end).SquareSize() <= kLadderNodeReach * kLadderNodeReach;
}

// The ladder task of the path segment from a to b: the building and its ladder whose ends the
// segment joins, 1 (climb up) when it goes from the bottom to the top, 0 (climb down) the other
// way; -1 when the segment crosses no ladder. Only a segment rising more than it runs can be one.
int SegmentLadderTask(const Man& man, const Vector3& a, const Vector3& b, Entity*& building, int& ladder) {
  const float rise = std::fabs(b.y - a.y);
  if (rise < 1.0f || (b - a).SizeXZ() > rise) return -1;
  AutoArray<Object*> near;
  GLandscapeSurface().ObjectsAlongSegment(near, a, b, kLadderNodeReach, &man);
  for (int i = 0; i < near.Size(); i++) {
    auto* entity = dynamic_cast<Entity*>(near[i]);
    if (!entity || entity->IsDestroyed()) continue;
    Vector3 top, bottom;
    for (int l = 0; l < kLadderLimit && entity->GetLadderEnds(l, top, bottom); l++) {
      int kind = -1;
      if (NearLadderEnd(a, bottom) && NearLadderEnd(b, top)) kind = 1;
      else if (NearLadderEnd(a, top) && NearLadderEnd(b, bottom)) kind = 0;
      if (kind < 0) continue;
      building = entity;
      ladder = l;
      return kind;
    }
  }
  return -1;
}

// The task of the path where the soldier stands: the segment he is on, or the one after it,
// joins the two ends of a ladder and he stands within reach of the end he climbs from (not on
// a ladder already). The steering record then carries the ladder for the control to take.
void SetPathLadderTask(const Man& man, const Path& path, AISteering& steering) {
  if (path.Size() < 2 || man.ladderIndex >= 0) return;
  const Vector3 at = man.Position();
  const int k = path.FindNextIndex(at);
  for (int i = k - 1; i <= k && i + 1 < path.Size(); i++) {
    Entity* building = nullptr;
    int ladder = -1;
    const int kind = SegmentLadderTask(man, path[i].pos, path[i + 1].pos, building, ladder);
    if (kind < 0 || (path[i].pos - at).SquareSize() > kLadderTaskReach * kLadderTaskReach) continue;
    steering.taskKind = kind;
    steering.taskEntity = building;
    steering.taskLadder = ladder;
    return;
  }
}

// The user action of a building's path-graph node that the path point lies at (within the
// reach of a ladder's node): 2 for the begin of the action, 3 for its end, with the building
// and the action's name; -1 when the point lies at no such node.
int PointUserAction(const Man& man, const Vector3& point, Entity*& building, RStringCT& name) {
  AutoArray<Object*> near;
  const Vector3 up(0.0f, kLadderNodeReach, 0.0f);
  GLandscapeSurface().ObjectsAlongSegment(near, point + up, point - up, kLadderNodeReach, &man);
  for (int i = 0; i < near.Size(); i++) {
    const auto* paths = dynamic_cast<const IPaths*>(near[i]);
    auto* entity = dynamic_cast<Entity*>(near[i]);
    if (!paths || !entity || entity->IsDestroyed()) continue;
    const int nodes = paths->GetNodeCount();
    for (int n = 0; n < nodes; n++) {
      const PathAction* action = paths->GetNodeAction(n);
      if (!action || (action->GetKind() != PathAction::kUserActionBegin && action->GetKind() != PathAction::kUserActionEnd))
        continue;
      if ((paths->GetNodePosition(n) - point).SquareSize() > kLadderNodeReach * kLadderNodeReach) continue;
      building = entity;
      name = action->Name();
      return action->GetKind() == PathAction::kUserActionBegin ? 2 : 3;
    }
  }
  return -1;
}

// Whether the point lies at a node of some object's path graph (the path leads through the
// object, a building path).
bool PointOnObjectGraph(const Vector3& point) {
  AutoArray<Object*> near;
  const Vector3 up(0.0f, kLadderNodeReach, 0.0f);
  GLandscapeSurface().ObjectsAlongSegment(near, point + up, point - up, kLadderNodeReach, nullptr);
  for (int i = 0; i < near.Size(); i++) {
    const auto* paths = dynamic_cast<const IPaths*>(near[i]);
    if (!paths) continue;
    Vector3 node;
    if (paths->FindNearestNode(point, node) >= 0 && (node - point).SquareSize() <= kLadderNodeReach * kLadderNodeReach)
      return true;
  }
  return false;
}

// A soldier performs the user action of a point of his path (a door) once he stands this close
// to it (m).
constexpr float kUserActionTaskReach = 2.0f;

// A soldier standing this high over the terrain (m) may stand on a building's raised floor.
constexpr float kRaisedFloor = 1.5f;
// How far round him the buildings he may stand on are looked for (m).
constexpr float kFloorSearch = 2.0f;
// On the way down he heads for the next of its points farther off than this (m).
constexpr float kWayPointReach = 0.3f;
// ObjectRoadwayOver's answer where an object has no walkable face.
constexpr float kNoRoadway = -99.0f;

void StandStill(AISteering& steering) {
  steering.forward = steering.side = 0.0f;
  steering.headingError = 0.0f;
}

// A soldier on a building's raised floor (a roof) whose goal lies off it goes down the way its
// path graph leads to the ground (down its ladder), not over the floor's edge: he walks to the
// ladder's top and takes it once a move he must finish is over. Without a way down he stands
// where he is. False when he stands on no such floor, or his goal lies on the floor he stands on.
bool FollowWayDown(Man& man, const Vector3& goal, float pace, AISteering& steering) {
  if (man.ladderIndex >= 0) return false;
  const Vector3 at = man.Position();
  if (at.y - GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr) < kRaisedFloor) return false;
  AutoArray<Object*> near;
  GLandscapeSurface().ObjectsAlongSegment(near, at + Vector3(0.0f, 0.5f, 0.0f), at - Vector3(0.0f, kRaisedFloor, 0.0f),
                                          kFloorSearch, &man);
  for (int i = 0; i < near.Size(); i++) {
    Object* object = near[i];
    const auto* paths = dynamic_cast<const IPaths*>(object);
    if (!paths || paths->GetNodeCount() <= 0) continue;
    if (!(GLandscapeSurface().ObjectRoadwayOver(object, at) > kNoRoadway)) continue;
    if (GLandscapeSurface().ObjectRoadwayOver(object, Vector3(goal.x, at.y, goal.z)) > kNoRoadway) return false;
    Vector3 nodeAt;
    const int start = paths->FindNearestNode(at, nodeAt);
    AutoArray<Vector3> way;
    if (start < 0 || !FindWayToGround(*paths, start, goal, way) || !man.IsReadyToMove()) {
      StandStill(steering);
      return true;
    }
    // The first ladder the way takes: within reach of the end he climbs from he takes it; he
    // walks no farther than that end.
    int last = way.Size() - 1;
    for (int k = 0; k + 1 < way.Size(); k++) {
      Entity* building = nullptr;
      int ladder = -1;
      const int kind = SegmentLadderTask(man, way[k], way[k + 1], building, ladder);
      if (kind < 0) continue;
      if ((way[k] - at).SquareSize() <= kLadderTaskReach * kLadderTaskReach) {
        StandStill(steering);
        steering.taskKind = kind;
        steering.taskEntity = building;
        steering.taskLadder = ladder;
        return true;
      }
      last = k;
      break;
    }
    for (int k = 0; k <= last; k++) {
      Vector3 to = way[k] - at;
      to.y = 0.0f;
      const float distance = to.Size();
      if (distance <= kWayPointReach) continue;
      const float speed = std::min(pace, std::max(1.0f, distance));
      SetSoldierSpeeds(man, to * (speed / distance), steering);
      steering.headingError = SoldierHeadingTo(man, to);
      return true;
    }
    StandStill(steering);
    return true;
  }
  return false;
}

class UnitSoldierServices final : public SoldierAIServices {
public:
  // The facts of the unit's planned path (the brain's path); nodes are not kept with it.
  AIPathInfo GetPath(const AIBrain& brain) const override {
    AIPathInfo info;
    ReadPath(brain, info);
    return info;
  }

  void ReadPath(const AIBrain& brain, AIPathInfo& info) const override {
    info.Reset();
    const Path& path = brain.GetPath();
    info.points = path.Size();
    if (info.points == 0) return;
    info.positions.Reserve(info.points);
    for (int i = 0; i < info.points; i++) info.positions.Add(path[i].pos);
    info.end = path[info.points - 1].pos;
    info.reachable = path[info.points - 1].cost < FLT_MAX;
    info.age = now.DiffClamped(path.GetSearchTime());
    if (const AIUnit* unit = AsSoldierUnit(brain)) {
      const int mode = unit->GetPlanningMode();
      info.directOrFormation = mode == PMLeaderDirect || mode == PMFormationPlanned;
    }
    // A path through an object's graph; one ending on it (a position in a building) must end
    // there exactly.
    const PathMemory& memory = PathMemoryOf(brain, path);
    info.throughObjects = memory.throughObjects;
    info.exactEnd = info.points >= 2 && memory.onObject[info.points - 1];
    const Entity* vehicle = brain.GetVehicle();
    if (vehicle && info.points >= 2) NearestOnPath(path, vehicle->Position(), info.nearestDistance, info.pastEnd);
  }

  bool FollowPath(Man& man, AIBrain& brain, AISteering& steering, float dt) override {
    pendingBrain_ = nullptr;
    pendingPoint_ = -1;
    AIUnit* unit = AsSoldierUnit(brain);
    if (!unit || !unit->GetSubgroup()) return true;
    steering.postureLevel = steering.moveLevel = 1;
    const ManType* type = man.GetManType();
    const float top = (type ? type->maxSpeed : 0.0f) * kSoldierKmhToMs;
    const Vector3 at = man.Position();

    if (IsSoldierSubgroupLeader(*unit)) {
      LeaveCoverNoLongerWanted(man, brain);
      Vector3 destination;
      if (!SoldierLeaderDestination(*unit, destination)) return true;
      Vector3 to = destination - at;
      to = Vector3(to.x, 0.0f, to.z);
      const float distance = to.Size();
      // At the exact end of a path to where he was sent (a position in a building) he stands
      // there: the control stops him within half a metre of it.
      const Path& planned = unit->GetPath();
      const bool exactEndReached = unit->HasPathTo(destination) &&
                                   PathMemoryOf(brain, planned).onObject[planned.Size() - 1] &&
                                   (planned.EndPosition() - at).SquareSize() < 0.25f;
      if (distance < 0.5f || exactEndReached) {
        // Without a path planner, standing where a crew or supply machine sent him planned is
        // his way done.
        const AISubgroup* subgroup = unit->GetSubgroup();
        const Command* top = subgroup->GetTop();
        if (top && SoldierFollowsWantedPosition(top->message) && subgroup->GetMode() == SGMPlanAndGo &&
            (unit->GetPlanningState() == AIBrain::kPlanWait || unit->GetPlanningState() == AIBrain::kPlanBusy)) {
          unit->SetPlanningState(AIBrain::kPlanOK);
        }
        return true;
      }
      // Along his planned path when he has one; straight on while it is being planned; where
      // no way leads there he stands.
      const float limit = unit->GetSubgroup()->GetSpeedLimit();
      const float speed = std::min(limit > 0.0f ? limit : 0.5f * top, top);
      if (FollowWayDown(man, destination, speed, steering)) return true;
      Vector3 heading = to;
      if (unit->HasPathTo(destination)) {
        const Vector3 ahead = unit->GetPath().PositionAhead(at, kSoldierLookAhead) - at;
        if (ahead.SquareSizeXZ() > 0.01f) heading = Vector3(ahead.x, 0.0f, ahead.z);
        SetPathTasks(man, brain, unit->GetPath(), steering);
      } else if (unit->IsNoPathTo(destination)) {
        return true;
      }
      SetSoldierSpeeds(man, heading * (speed / heading.Size()), steering);
      steering.headingError = SoldierHeadingTo(man, heading);
      return true;
    }

    // Off a roof by its way down (his place is off it).
    if (FollowWayDown(man, unit->FreeFormationPosition(), std::max(unit->GetSubgroupSpeed(), kSoldierWayPace * top),
                      steering)) {
      return true;
    }
    if (unit->HasFormationWay() && unit->GetPath().Size() >= 2 && !unit->IsNoPath()) {
      // Round what stands between him and his place, along the way his think planned.
      const Vector3 ahead = unit->GetPath().PositionAhead(at, kSoldierLookAhead) - at;
      const Vector3 heading(ahead.x, 0.0f, ahead.z);
      SetPathTasks(man, brain, unit->GetPath(), steering);
      if (heading.SquareSize() > 0.01f) {
        const float pace = std::max(unit->GetSubgroupSpeed(), kSoldierWayPace * top);
        SetSoldierSpeeds(man, heading * (std::min(pace, top) / heading.Size()), steering);
        steering.headingError = SoldierHeadingTo(man, heading);
        return true;
      }
    }
    // His place, or the free one beside what stands on it.
    const Vector3 place = unit->FreeFormationPosition();
    Vector3 gap = place - at;
    gap = Vector3(gap.x, 0.0f, gap.z);
    const float distance = gap.Size();
    Vector3 carried(0.0f, 0.0f, 0.0f);
    // He moves on with the formation; against what stands on or near his place he slides
    // along its side (below) instead of being carried into it.
    if (const AIUnit* followed = unit->GetFollowedUnit()) {
      if (const Entity* vehicle = followed->GetVehicle()) carried = Vector3(vehicle->Speed().x, 0.0f, vehicle->Speed().z);
    }
    if (distance < kSoldierInPlace && carried.SquareSize() < 0.01f) {
      // In place: face the formation's direction.
      steering.headingError = SoldierHeadingTo(man, unit->GetSubgroup()->GetFormationDirection());
      return true;
    }
    const Vector3 wanted = carried + gap * kSoldierFormationGain;
    Vector3 velocity = unit->SlideAlongPlaceObstacles(wanted);
    // Along the side he keeps the pace he wanted (a slower one would be another gait and leave
    // him behind his place); one running nearly straight into it is only stopped.
    const float kept = velocity.Size(), pace = wanted.Size();
    if (kept < pace && kept > kSoldierSlideKeeps * pace) velocity = velocity * (pace / kept);
    const float speed = velocity.Size();
    if (speed > top && speed > 0.0f) velocity = velocity * (top / speed);
    SetSoldierSpeeds(man, velocity, steering);
    steering.headingError = velocity.SquareSize() > 0.01f ? SoldierHeadingTo(man, velocity) : 0.0f;
    return distance < kSoldierFormationLost;
  }

  // The brain's stop: told to stop (STOPPING) or stopped (STOPPED) he walks no path; every
  // other planning state moves him.
  int GetBrainState(const AIBrain& brain) const override {
    switch (brain.GetPlanningState()) {
      case AIBrain::kPlanStopping: return BrainStopping;
      case AIBrain::kPlanStopped: return BrainStopped;
      default: return BrainMoving;
    }
  }

  // A pilot reports that the unit's vehicle has all but stopped: a stop asked of it is done, so
  // that units waiting to board or to leave are let in and out (the driver drives on once
  // nobody is left waiting, or when his next move replans).
  void OnVehicleStopped(AIBrain& brain) override {
    if (brain.GetPlanningState() == AIBrain::kPlanStopping) brain.SetPlanningState(AIBrain::kPlanStopped);
  }

  bool InDanger(const AIBrain& brain) const override { return brain.IsInDanger(); }

  // The cover a leader on foot moves into when his subgroup is sent to a cover position (a
  // FAST COVER move): found by the cover search around the destination, once per destination,
  // covered from his current target, else from where he was fired at while that danger lasts,
  // else from the way ahead of the move.
  const CoverVars* BrainCover(const AIBrain& brain) const override {
    const auto* man = dynamic_cast<const Man*>(brain.GetPerson());
    Vector3 destination;
    if (!man || !CoverDestination(brain, destination)) return nullptr;
    CoverMemory& memory = MemoryOf(brain, destination);
    if (!memory.searched) {
      memory.searched = true;
      CoverArea area;
      area.centre = destination;
      area.radius = kSoldierCoverRadius;
      const TargetNormal* target = brain.GetCurrentTarget();
      const Vector3 ahead = destination + (destination - man->Position()) * 10.0f;
      const bool fired = brain.IsInDanger() && brain.AttackReports() > 0;
      area.threat = target ? target->GetEstimatedPosition() : fired ? brain.LastAttackPosition() : ahead;
      memory.found = FindCover(memory.cover, *man, area);
    }
    return memory.found ? &memory.cover : nullptr;
  }

  // The brain is in cover once its soldier has marked it so, or stands in the cover found for
  // him, for the destination it was sent to in cover; a new destination (or a move without
  // cover) starts it out of cover.
  bool CoverReached(const AIBrain& brain) const override {
    Vector3 destination;
    if (!CoverDestination(brain, destination)) return false;
    CoverMemory* memory = FindMemory(brain);
    if (!memory || !SameDestination(*memory, destination)) return false;
    const auto* man = dynamic_cast<const Man*>(brain.GetPerson());
    if (!memory->reached && memory->found && man && man->coverState == CoverStateInCover &&
        SameCoverPoint(man->cover, memory->cover))
      memory->reached = true;
    return memory->reached;
  }

  // Sent into cover where the search found none, the leader holds the open ground he was sent
  // to once he stands there.
  bool OpenCover(const AIBrain& brain) const override {
    Vector3 destination;
    if (!CoverDestination(brain, destination)) return false;
    const CoverMemory* memory = FindMemory(brain);
    if (!memory || !memory->searched || memory->found || !SameDestination(*memory, destination)) return false;
    const Entity* vehicle = brain.GetVehicle();
    return vehicle && (vehicle->Position() - destination).SquareSizeXZ() <= kSoldierInPlace * kSoldierInPlace;
  }

  void MarkCoverReached(AIBrain& brain) override {
    Vector3 destination;
    if (!CoverDestination(brain, destination)) return;
    MemoryOf(brain, destination).reached = true;
  }

  // The brain's path cost where the position projects onto the path, and at its end.
  bool PathCosts(const AIBrain& brain, const Vector3& position, float& here, float& end) const override {
    const Path& path = brain.GetPath();
    if (path.Empty()) return false;
    here = path.CostAt(position);
    end = path.EndCost();
    return true;
  }

  // The landscape's suppression cache within 3 m of the point.
  float Suppression(const AIBrain& brain, const Vector3& point) const override {
    const auto* cache = dynamic_cast<const SuppressCache*>(TheLandscape ? TheLandscape->GetSuppressCache() : nullptr);
    return cache ? cache->GetSuppression(point, kSoldierSuppressionRadius, brain) : 0.0f;
  }

  // The soldier's formation machine calls its unit's routine; without a unit a condition is 0
  // and an action does nothing.
  float FSMCondition(Man& man, int condition, const float* parameters, int count) override {
    AIUnit* unit = man.GetBrain() ? AsSoldierUnit(*man.GetBrain()) : nullptr;
    if (!unit) return 0.0f;
    switch (condition) {
      case FSMCondBehaviourCombat: return unit->IsBehaviourCombat();
      case FSMCondVehicleAir: return unit->IsInAirVehicle();
      case FSMCondVehicle: return unit->IsInVehicle();
      case FSMCondFormationIsLeader: return unit->IsFormationLeader();
      case FSMCondReloadNeeded: return unit->IsReloadNeeded();
      case FSMCondCoverReached: return unit->IsCoverReached();
      case FSMCondRandomDelay: return unit->IsDelayOver();
      case FSMCondFormationCanLeaveCover: return unit->CanLeaveCover();
      default: return 0.0f;
    }
  }

  void FSMAction(Man& man, int action, const float* parameters, int count) override {
    AIUnit* unit = man.GetBrain() ? AsSoldierUnit(*man.GetBrain()) : nullptr;
    if (!unit) return;
    switch (action) {
      case FSMActFormationExcluded: unit->FormationExcluded(); break;
      case FSMActSearchPath:
        unit->SearchCoverPath(count > 0 && parameters ? parameters[0] : 0.0f, count > 1 && parameters ? parameters[1] : 0.0f);
        break;
      case FSMActFormationProvideCover: unit->ProvideCover(); break;
      case FSMActFormationHideInCover: unit->HideInCover(); break;
      case FSMActFormationLeader: unit->FormationLeaderAction(); break;
      case FSMActFormationNextTarget: unit->NextCoverTarget(); break;
      case FSMActSetUnitPosToDown: unit->SetUnitPosDown(); break;
      case FSMActReload: unit->ReloadAction(); break;
      case FSMActFormationCleanUp: unit->FormationCleanUp(); break;
      default: break;  // "formationInit" does not reach the unit
    }
  }

  // The door task handed out in this step is taken: the soldier is not given it again on this
  // path.
  void OnTaskTaken(AIBrain& brain) override {
    if (pendingBrain_ != &brain || pendingPoint_ < 0) return;
    PathMemory& memory = PathMemoryOf(brain, brain.GetPath());
    memory.taken.Add(pendingPoint_);
    pendingBrain_ = nullptr;
    pendingPoint_ = -1;
  }

  // Each brain peeks from cover by its own seed.
  int RandomSeed(const AIBrain& brain) const override { return brain.RandomSeed(); }

  Vector3 WatchDirection(const AIBrain& brain) const override {
    const AIUnit* unit = AsSoldierUnit(brain);
    const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
    if (!subgroup || IsSoldierSubgroupLeader(*unit)) return Vector3(0.0f, 0.0f, 0.0f);
    // The formation angle turns to the right for a positive value, as a heading does.
    return Matrix3::RotationY(-unit->GetFormationAngle()) * subgroup->GetFormationDirection();
  }

  // A player's unit decides for himself; an AI unit engages under open fire (semaphore YELLOW or
  // above), else only the one target it was allowed to fire at.
  bool CanEngage(const AIBrain& brain, const Entity* target) const override {
    if (brain.IsAnyPlayer() || brain.GetSemaphore() >= SemaphoreYellow) return true;
    const TargetNormal* allowed = brain.GetTargetEnableFire();
    return target && allowed && allowed->GetObject() == target;
  }

  // Where the unit's watch step turned its head (a unit in a subgroup that no player controls).
  Vector3 WatchDirectionHead(const AIBrain& brain) const override {
    const AIUnit* unit = AsSoldierUnit(brain);
    if (!unit || !unit->GetSubgroup() || unit->IsAnyPlayer()) return WatchDirection(brain);
    return unit->GetWatchDirectionHead();
  }

private:
  // What is known of a brain's path while it stays the same one (planned at the same time, with
  // the same points at its ends): which of its points lie on an object's path graph, and the
  // points whose task the soldier took.
  struct PathMemory {
    LLink<AIBrain> brain;
    Time searchTime;
    int size = -1;
    Vector3 first{0.0f, 0.0f, 0.0f}, last{0.0f, 0.0f, 0.0f};
    AutoArray<bool> onObject;
    bool throughObjects = false;
    AutoArray<int> taken;

    bool Taken(int point) const {
      for (int t : taken) {
        if (t == point) return true;
      }
      return false;
    }
  };

  static bool SamePath(const PathMemory& memory, const Path& path) {
    if (memory.size != path.Size() || !(memory.searchTime == path.GetSearchTime())) return false;
    return path.Size() == 0 || ((memory.first - path[0].pos).SquareSize() == 0.0f &&
                                (memory.last - path.EndPosition()).SquareSize() == 0.0f);
  }

  // The brain's path memory, looked at afresh when its path changed.
  PathMemory& PathMemoryOf(const AIBrain& brain, const Path& path) const {
    PathMemory* memory = nullptr;
    for (int i = 0; i < paths_.Size(); i++) {
      if (!paths_[i].brain) {
        paths_.Delete(i--);
        continue;
      }
      if (paths_[i].brain.GetLink() == &brain) memory = &paths_[i];
    }
    if (!memory) {
      paths_.Add(PathMemory{});
      memory = &paths_[paths_.Size() - 1];
      memory->brain = const_cast<AIBrain*>(&brain);
    }
    if (SamePath(*memory, path)) return *memory;
    memory->searchTime = path.GetSearchTime();
    memory->size = path.Size();
    memory->first = path.Size() > 0 ? path[0].pos : Vector3(0.0f, 0.0f, 0.0f);
    memory->last = path.Size() > 0 ? path.EndPosition() : Vector3(0.0f, 0.0f, 0.0f);
    memory->onObject.Resize(path.Size());
    memory->throughObjects = false;
    for (int i = 0; i < path.Size(); i++) {
      memory->onObject[i] = PointOnObjectGraph(path[i].pos);
      memory->throughObjects = memory->throughObjects || memory->onObject[i];
    }
    memory->taken.Resize(0);
    return *memory;
  }

  // The tasks of the path where the soldier stands: a ladder it leads over; else the user
  // action (a door) of the next of its points (after the first) on a building's graph whose
  // task he has not taken, once he stands within reach of it. Along the part of the path on an object's graph
  // he does not keep his normal speed.
  void SetPathTasks(const Man& man, const AIBrain& brain, const Path& path, AISteering& steering) const {
    SetPathLadderTask(man, path, steering);
    if (path.Size() < 2) return;
    const PathMemory& memory = PathMemoryOf(brain, path);
    const Vector3 at = man.Position();
    const int k = path.FindNextIndex(at);
    if (memory.onObject[k - 1] || memory.onObject[k]) steering.normalSpeed = false;
    if (steering.taskKind >= 0) return;
    // The first point is where he stood when the path was planned: it leads him to no task.
    for (int i = std::max(k - 1, 1); i <= k; i++) {
      if (!memory.onObject[i] || memory.Taken(i)) continue;
      if ((path[i].pos - at).SquareSize() > kUserActionTaskReach * kUserActionTaskReach) continue;
      Entity* building = nullptr;
      RStringCT name;
      const int kind = PointUserAction(man, path[i].pos, building, name);
      if (kind < 0) continue;
      steering.taskKind = kind;
      steering.taskEntity = building;
      steering.taskAction = name;
      pendingBrain_ = &brain;
      pendingPoint_ = i;
      return;
    }
  }

  mutable AutoArray<PathMemory> paths_;
  // The door task handed out in this step: its brain and its path point.
  mutable const AIBrain* pendingBrain_ = nullptr;
  mutable int pendingPoint_ = -1;

  // The cover found for a brain's destination and whether the brain reached it (kept while
  // the brain lives).
  struct CoverMemory {
    LLink<AIBrain> brain;
    Vector3 destination{0.0f, 0.0f, 0.0f};
    bool searched = false;
    bool found = false;
    bool reached = false;
    CoverVars cover;
  };

  static bool SameCoverPoint(const CoverVars& a, const CoverVars& b) {
    return a.type == b.type && (a.point - b.point).SquareSize() < 1e-6f;
  }

  // A leader whose brain no longer wants the cover he is in or walking into (his subgroup was
  // sent on without cover, or elsewhere) leaves it.
  void LeaveCoverNoLongerWanted(Man& man, const AIBrain& brain) const {
    if (man.coverState != CoverStateMovingInDirect && man.coverState != CoverStateInCover) return;
    Vector3 destination;
    const CoverMemory* memory = FindMemory(brain);
    const bool wanted = CoverDestination(brain, destination) &&
                        ((memory && SameDestination(*memory, destination) &&
                          ((memory->found && SameCoverPoint(man.cover, memory->cover)) || memory->reached)));
    if (!wanted) man.LeaveCoverState();
  }

  // A destination within a metre of the one remembered is the same.
  static bool SameDestination(const CoverMemory& memory, const Vector3& destination) {
    return (memory.destination - destination).SquareSizeXZ() <= 1.0f;
  }

  // Where a leader on foot whose subgroup was sent into cover goes; false for anyone else.
  static bool CoverDestination(const AIBrain& brain, Vector3& destination) {
    const AIUnit* unit = AsSoldierUnit(brain);
    const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
    if (!subgroup || !subgroup->IsWantedPositionCover() || !brain.GetPerson() || brain.GetVehicle() != brain.GetPerson())
      return false;
    return unit->GetLeaderDestination(destination);
  }

  // The brain's memory (null: none); memories of brains gone are dropped on the way.
  CoverMemory* FindMemory(const AIBrain& brain) const {
    CoverMemory* found = nullptr;
    for (int i = 0; i < covers_.Size(); i++) {
      if (!covers_[i].brain) {
        covers_.Delete(i--);
        continue;
      }
      if (covers_[i].brain.GetLink() == &brain) found = &covers_[i];
    }
    return found;
  }

  // The brain's memory for the destination: made when missing, started afresh (not searched,
  // not reached) when the destination changed.
  CoverMemory& MemoryOf(const AIBrain& brain, const Vector3& destination) const {
    CoverMemory* memory = FindMemory(brain);
    if (!memory) {
      covers_.Add(CoverMemory{});
      memory = &covers_[covers_.Size() - 1];
      memory->brain = const_cast<AIBrain*>(&brain);
      memory->destination = destination;
    }
    if (!SameDestination(*memory, destination)) {
      const LLink<AIBrain> owner = memory->brain;
      *memory = CoverMemory{};
      memory->brain = owner;
      memory->destination = destination;
    }
    return *memory;
  }

  mutable AutoArray<CoverMemory> covers_;
};

}  // namespace

std::unique_ptr<SoldierAIServices> MakeUnitSoldierServices() { return std::make_unique<UnitSoldierServices>(); }
