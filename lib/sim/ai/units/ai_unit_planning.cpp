// The unit think's planning half: the planning states a unit goes through by its planning
// mode, the leader taking his subgroup's destination, and a follower's way round what stands
// between him and his formation place.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/paths/obstacle_detour.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

// A failed search waits this long in DELAY before it is tried again.
constexpr float kPlanDelay = 5.0f;
// Failed searches in LEADER PLANNED before the subgroup is told its destination fails.
constexpr int kPlanningReports = 3;
// A follower this near his place has no way to plan; one standing this near it gives his way up.
constexpr float kFormationWayMin = 3.0f;
constexpr float kFormationWayDone = 2.0f;
// What counts as standing in the way: slower than this (m/s), of at least this radius and at
// most this one (larger objects are the ground's, left to the planner's squares).
constexpr float kObstacleSpeed = 0.5f;
constexpr float kObstacleMinRadius = 0.5f;
constexpr float kObstacleMaxRadius = 25.0f;
// A soldier's room from what he walks round.
constexpr float kFootClearance = 1.0f;
// A place pushed out of what holds it lies this far outside the widened circle.
constexpr float kFreePlaceMargin = 0.25f;
// How far (m) past his room an obstacle may lie from his place at a look for it to be watched
// until the next (a running formation moves its places some 5 m a second).
constexpr float kFreePlaceReach = 8.0f;

// What an object covers on the ground: its circle, and a vehicle's box from its shape.
DetourObstacle ObstacleOf(const Object& object, float radius) {
  DetourObstacle o;
  o.centre = object.Position();
  o.radius = radius;
  const LODShape* shape = object.GetShape();
  // Only a vehicle's box: buildings keep their circles (a unit may stand on one or in it).
  const auto* type = dynamic_cast<const EntityAIType*>(object.GetEntityType());
  if (!shape || !type || !(type->maxSpeed > 0.0f)) return o;
  // The box of what it collides with (its geometry level): the whole shape's reaches out to
  // its memory points (the places to get in from, where its lights shine), far past its body.
  const Shape* geometry = shape->GeometryLevel();
  const bool solid = geometry && geometry->Min().x <= geometry->Max().x && geometry->Min().z <= geometry->Max().z;
  const Vector3& lo = solid ? geometry->Min() : shape->Min();
  const Vector3& hi = solid ? geometry->Max() : shape->Max();
  const Matrix4P& frame = object.Transform();
  const Vector3 corner = frame.TransformPoint(Vector3(lo.x, 0.0f, lo.z));
  const Vector3 across = frame.TransformPoint(Vector3(hi.x, 0.0f, lo.z)) - corner;
  const Vector3 along = frame.TransformPoint(Vector3(lo.x, 0.0f, hi.z)) - corner;
  const float width = across.SizeXZ(), length = along.SizeXZ();
  if (!(width > 0.01f) || !(length > 0.01f)) return o;
  o.centre = frame.TransformPoint((lo + hi) * 0.5f);
  o.axis = Vector3(along.x / length, 0.0f, along.z / length);
  o.halfLength = length * 0.5f;
  o.halfWidth = width * 0.5f;
  return o;
}

bool IsPlannedMode(int mode) { return mode == PMLeaderPlanned || mode == PMFormationPlanned || mode == PMVehiclePlanned; }

float WayCostPerMetre(const Entity* vehicle) {
  const auto* type = vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
  const float speed = type ? type->maxSpeed / 3.6f : 0.0f;
  return speed > 0.1f ? 1.0f / speed : 1.0f;
}

}  // namespace

float AIUnit::GetSubgroupSpeed() const {
  const AISubgroup* subgroup = subgroup_;
  return subgroup ? subgroup->GetSpeedLimit() : -1.0f;
}

bool AIUnit::LeadsSubgroup() const {
  const AISubgroup* subgroup = subgroup_;
  return !subgroup || subgroup->GetLeader() == this;
}

float AIUnit::DetourClearance() const {
  const Entity* vehicle = GetVehicle();
  if (!vehicle || vehicle == GetPerson()) return kFootClearance;
  return vehicle->GetRadius() + kFootClearance;
}

void AIUnit::FindWayObstacles(const Vector3& to, AutoArray<DetourObstacle>& out) const {
  out.Clear();
  Landscape* land = TheLandscape;
  const Entity* vehicle = GetVehicle();
  if (!land || !vehicle) return;
  const Vector3 from = vehicle->Position();
  const Vector3 lo(std::min(from.x, to.x), 0.0f, std::min(from.z, to.z));
  const Vector3 hi(std::max(from.x, to.x), 0.0f, std::max(from.z, to.z));
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  land->GetObjectGridRange(lo, hi, kObstacleMaxRadius, x0, z0, x1, z1);
  const AISubgroup* own = subgroup_;
  auto consider = [&](const Object* object) {
    if (!object || object == vehicle || object == GetPerson() || !object->GetShape()) return;
    // Soldiers step aside themselves; moving things are the avoidance's.
    if (dynamic_cast<const Person*>(object)) return;
    if (object->Speed().SquareSize() > kObstacleSpeed * kObstacleSpeed) return;
    const float radius = object->GetRadius();
    if (radius < kObstacleMinRadius || radius > kObstacleMaxRadius) return;
    // The subgroup's own vehicles keep their places in the formation.
    if (const auto* entity = dynamic_cast<const EntityAI*>(object)) {
      const AIBrain* commander = entity->CommanderUnit();
      const AIUnit* unit = commander ? commander->AsUnit() : nullptr;
      if (unit && own && unit->GetSubgroup() == own) return;
    }
    // A vehicle keeps its box even when he stands within it: he steps out of it first, on the
    // side he is.
    out.Add(ObstacleOf(*object, radius));
  };
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull* list = land->GetObjectCell(x, z);
      if (!list) continue;
      // The cell's objects, then the entities filed in it (vehicles, parked or not).
      for (int i = 0; i < list->Size(); i++) consider(list->Get(i));
      const AutoArray<OLinkObject>& moving = list->Moving();
      for (int i = 0; i < moving.Size(); i++) consider(moving[i].GetLink());
    }
  }
}

void AIUnit::UpdateFreePlace() {
  placeObstacles_.Clear();
  if (LeadsSubgroup() || !GetVehicle()) return;
  const Vector3 place = GetFormationPosition();
  AutoArray<DetourObstacle> obstacles;
  FindWayObstacles(place, obstacles);
  placeClearance_ = DetourClearance();
  // What the place may run into before the next look: it moves on with the formation.
  const float reach = placeClearance_ + kFreePlaceReach;
  for (int i = 0; i < obstacles.Size(); i++) {
    if (ObstacleHolds(obstacles[i], place, reach)) placeObstacles_.Add(obstacles[i]);
  }
}

int AIUnit::PlaceHolder(const Vector3& place) const {
  int holder = -1;
  float best = 0.0f;
  for (int i = 0; i < placeObstacles_.Size(); i++) {
    float depth = 0.0f;
    if (!ObstacleHolds(placeObstacles_[i], place, placeClearance_, &depth)) continue;
    // The one reaching farthest over the place holds it.
    if (holder >= 0 && depth <= best) continue;
    best = depth;
    holder = i;
  }
  return holder;
}

bool AIUnit::IsPlaceHeld() { return placeObstacles_.Size() > 0 && PlaceHolder(GetFormationPosition()) >= 0; }

Vector3 AIUnit::SlideAlongPlaceObstacles(const Vector3& velocity) const {
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return velocity;
  Vector3 slid = velocity;
  for (int i = 0; i < placeObstacles_.Size(); i++) slid = SlideBeside(placeObstacles_[i], vehicle->Position(), slid, placeClearance_);
  return slid;
}

Vector3 AIUnit::FreeFormationPosition() {
  Vector3 place = GetFormationPosition();
  const Entity* vehicle = GetVehicle();
  if (placeObstacles_.Size() == 0 || !vehicle) return place;
  const int holder = PlaceHolder(place);
  if (holder < 0) return place;
  place = FreePointBeside(placeObstacles_[holder], place, vehicle->Position(), placeClearance_, kFreePlaceMargin);
  place.y = GLandscapeSurface().SurfaceY(place.x, place.z, nullptr, nullptr);
  return place;
}

void AIUnit::TakeLeaderDestination() {
  Vector3 destination;
  if (!GetLeaderDestination(destination)) return;
  // A destination given with a mode of its own (a driver sent by his commander) stands.
  if (HasPlanningTarget() && GetWantedMode() != PMLeaderPlanned) return;
  if (HasPlanningTarget() && (destination - GetWantedPosition()).SquareSizeXZ() <= 1.0f) return;
  SetWantedPosition(destination, 0.0f, PMLeaderPlanned, false);
}

void AIUnit::CheckFormationWay() {
  if (LeadsSubgroup() || (planningMode_ != PMDoNotPlan && planningMode_ != PMDoNotPlanFormation)) return;
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  const Vector3 place = FreeFormationPosition();
  if ((place - vehicle->Position()).SquareSizeXZ() < kFormationWayMin * kFormationWayMin) return;
  AutoArray<DetourObstacle> obstacles;
  FindWayObstacles(place, obstacles);
  if (FirstObstacleOnWay(vehicle->Position(), place, obstacles, DetourClearance()) < 0) return;
  SetWantedPosition(place, 0.0f, PMFormationPlanned, false);
  formationWay_ = true;
}

bool AIUnit::IsReplanNeeded(float factor, int mode, bool force) const {
  if (force) return true;
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return false;
  const Vector3& wanted = GetWantedPosition();
  const float moved2 = (wanted - GetPlannedPosition()).SquareSizeXZ();
  const float away2 = (wanted - vehicle->Position()).SquareSizeXZ();
  if (mode == PMFormationPlanned) return moved2 > std::max(kFormationWayDone * kFormationWayDone, factor * away2);
  return moved2 > factor * away2;
}

void AIUnit::UpdatePlan(int level) {
  (void)level;
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  if (planningMode_ == PMFormationPlanned && formationWay_) {
    // The place moves with the formation: the way leads to where it is now.
    const Vector3 place = FreeFormationPosition();
    const bool arrived = (place - vehicle->Position()).SquareSizeXZ() < kFormationWayDone * kFormationWayDone;
    if (LeadsSubgroup() || arrived) {
      ClearFormationWay();
      return;
    }
    MoveWantedPosition(place);
  }
  const Path& path = GetPath();
  const float mark = path.GetNextWaypointCost();
  if (path.Size() >= 2 && mark >= 0.0f && GetPlanningState() == kPlanBusy &&
      PathParameterAt(path, vehicle->Position()) >= mark) {
    NextWaypoint();
  }
}

void AIUnit::ClearFormationWay() {
  formationWay_ = false;
  ClearPlanningTarget();
  GetPath().Clear();
  planningMode_ = PMDoNotPlanFormation;
  if (GetPlanningState() != kPlanCargo && GetPlanningState() != kPlanStopping && GetPlanningState() != kPlanStopped) {
    SetPlanningState(kPlanWait);
  }
}

void AIUnit::SetFormationWay(const AutoArray<Vector3>& points, int exit, float costPerMetre) {
  Path& path = GetPath();
  path.Clear();
  float cost = 0.0f;
  float mark = -1.0f;
  for (int i = 0; i < points.Size(); i++) {
    if (i > 0) cost += points[i].Distance(points[i - 1]) * costPerMetre;
    path.Add(points[i], cost);
    if (i == exit) mark = cost;
  }
  path.SetNextWaypointCost(mark);
  path.SetSearchTime(now);
  SetHasPath(path.Size() >= 2);
  // Past the obstacle the way is looked at again: the place has moved on by then.
  SetLastPlan(false);
  if (points.Size() > 0) SetPlannedPosition(points[points.Size() - 1]);
  formationWay_ = true;
}

bool AIUnit::StartPlanning(int level) {
  const Entity* vehicle = GetVehicle();
  const int state = GetPlanningState();
  const Path& path = GetPath();
  bool last = false;
  if (state == kPlanDelay || state == kPlanCargo || state == kPlanStopping || state == kPlanStopped) {
    if (vehicle) expPosition_ = vehicle->Position();
  } else if (path.Size() >= 2 && !IsNoPath()) {
    // The first point at least two landscape squares away, from the one nearest the unit on.
    const float grid = TheLandscape && TheLandscape->GetLandGrid() > 0.0f ? TheLandscape->GetLandGrid() : 50.0f;
    const Vector3 at = vehicle ? vehicle->Position() : path[0].pos;
    int i = std::min(path.FindNextIndex(at), path.Size() - 1);
    while (i < path.Size() - 1 && (path[i].pos - at).SquareSizeXZ() < 4.0f * grid * grid) i++;
    if (iter_ == 1 && i > 0) i--;
    if (iter_ == 2 && i < path.Size() - 1) i++;
    expPosition_ = path[i].pos;
    last = i == path.Size() - 1;
  } else {
    expPosition_ = GetWantedPosition();
    last = true;
  }
  moveMode_ = level > TPFast ? (last ? MMDirectExact : MMDirectNormal) : (last ? MMExact : MMNormal);
  SetPlanningState(kPlanInit);
  return true;
}

bool AIUnit::PlanStep() {
  Entity* vehicle = GetVehicle();
  switch (GetPlanningState()) {
    case kPlanDelay:
      if (!(now < delayUntil_)) SetPlanningState(kPlanWait);
      return false;
    case kPlanInit:
    case kPlanPlanning: {
      if (!vehicle) return false;
      if (planningMode_ == PMDoNotPlan || planningMode_ == PMDoNotPlanFormation) {
        // The path was given from outside: the unit moves along it.
        SetPlanningState(GetPath().Size() >= 2 && !IsNoPath() ? kPlanBusy : kPlanWait);
        return GetPlanningState() == kPlanBusy;
      }
      if (planningMode_ == PMFormationPlanned && formationWay_) {
        const Vector3 place = GetWantedPosition();
        AutoArray<DetourObstacle> obstacles;
        FindWayObstacles(place, obstacles);
        AutoArray<Vector3> points;
        int exit = 0;
        if (!PlanDetour(vehicle->Position(), place, obstacles, DetourClearance(), points, exit)) {
          // Nothing stands in the way any more: he walks straight to his place.
          ClearFormationWay();
          return false;
        }
        SetFormationWay(points, exit, WayCostPerMetre(vehicle));
        SetPlanningState(kPlanBusy);
        return true;
      }
      const bool had = HasPathTo(GetWantedPosition());
      PlanPathTo(GetWantedPosition());
      if (GetPlanner().IsSearching()) {
        SetPlanningState(kPlanPlanning);
        return false;
      }
      if (IsNoPath()) {
        ReportPlanFailure();
        SetPlanningState(kPlanInitFailed);
        delayUntil_ = now + kPlanDelay;
        SetPlanningState(kPlanDelay);
        return false;
      }
      SetPlanningState(kPlanBusy);
      return !had || GetPath().GetSearchTime() == now;
    }
    case kPlanBusy:
      if (IsReplanPending()) SetPlanningState(kPlanReplan);
      return false;
    default:
      return false;
  }
}

void AIUnit::ReportPlanFailure() {
  const int attempts = GetAttemptPlan();
  // A new planned position starts the count again; a failure already told is not told twice.
  if (attempts < reportedPlanFailures_) reportedPlanFailures_ = 0;
  if (planningMode_ != PMLeaderPlanned || attempts <= reportedPlanFailures_) return;
  reportedPlanFailures_ = attempts;
  if (attempts < kPlanningReports) {
    SendAnswer(AISubgroupDestinationUnreacheable);
  } else if (AISubgroup* subgroup = GetSubgroup()) {
    subgroup->ReportUnreachable();
  }
}

bool AIUnit::ThinkPlanning(int level, bool pass) {
  // The leader goes where his subgroup is sent; a follower plans only round what blocks him.
  if (LeadsSubgroup()) {
    TakeLeaderDestination();
  } else if (pass) {
    UpdateFreePlace();
    CheckFormationWay();
  }
  const int state = GetPlanningState();
  switch (planningMode_) {
    case PMDoNotPlan:
    case PMDoNotPlanFormation:
      if (IsNoPath() || !LeadsSubgroup()) return false;
      if ((state == kPlanWait || state == kPlanReplan) && !StartPlanning(level)) return false;
      return PlanStep();
    case PMLeaderDirect:
      if (state == kPlanBusy) return false;
      moveMode_ = MMDirectExact;
      SetPlanningState(kPlanInit);
      iter_ = 0;
      SetLastPlan(true);
      return PlanStep();
    default:
      break;
  }
  if (!IsPlannedMode(planningMode_) || !HasPlanningTarget()) return false;
  // A way of more than one leg waits until the vehicle can take it up (a soldier finishing a move).
  const auto* ready = dynamic_cast<const EntityAI*>(GetVehicle());
  if (GetPath().Size() > 2 && ready && !ready->IsReadyToMove()) return false;
  if (IsReplanNeeded(0.3f, planningMode_, false)) {
    SetPlannedPosition(GetWantedPosition());
    RefreshPlan();
  }
  UpdatePlan(level);
  if (!IsPlannedMode(planningMode_)) return false;
  const int now_state = GetPlanningState();
  if ((now_state == kPlanWait || now_state == kPlanReplan) && !StartPlanning(level)) return false;
  return PlanStep();
}
