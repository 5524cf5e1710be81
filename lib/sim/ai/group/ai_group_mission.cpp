// The group's mission machine: the state table over GroupMissionState, the group's waypoint
// walk (Init, Turn, the Move states, Sync, Countdown, Next, Unlock, Succeed, Failed) and the
// waypoints built from the mission template.
//
// The fighting waypoints' look-ups (targets, threshold, searches, the script) are in
// ai_group_mission_fight.cpp.

#include <cmath>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "mission/mission_world_functions.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_center_support.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

enum MissionVar : int { kVarWaypoint = 0, kVarType = 1, kVarObject = 2, kVarVehicle = 3, kVarSync = 4, kVarCounter = 5,
                        kVarNesting = 6 };

AIGroupContext& MCtx(void* context) { return *static_cast<AIGroupContext*>(context); }
FSM& MFsm(void* context) { return *MCtx(context).fsm; }
int& MVar(void* context, int index) { return MFsm(context).IntVarRef(index); }
void MGo(void* context, int state) { MFsm(context).SetState(state, context); }

float GroundDistance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
float Distance2(const Vector3& a, const Vector3& b) {
  const float dy = a.y - b.y;
  return GroundDistance2(a, b) + dy * dy;
}

// The vehicle type's "precision" of the unit's vehicle (0 without an AI vehicle).
float VehiclePrecision(const AIBrain* unit) {
  const auto* ai = unit ? dynamic_cast<const EntityAI*>(unit->GetVehicle()) : nullptr;
  const EntityAIType* type = ai ? ai->GetAIType() : nullptr;
  return type ? type->_precision : 0.0f;
}

bool LeaderIsPlayer(const AIGroup& group) {
  const AIBrain* leader = group.GetLeader();
  return leader && leader->IsPlayer();
}

Vector3 MissionUnitPosition(const AIBrain& unit) {
  const Entity* vehicle = unit.GetVehicle();
  return vehicle ? vehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
}

// The mission's destination and precision from the current waypoint; unless the player leads,
// the main subgroup is sent there.
void MoveToWaypoint(void* context) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  if (!c.task || index < 0 || index >= c.group->WaypointCount()) return;
  c.task->destination = c.group->GetWaypointPosition(index);
  c.task->precision = c.group->GetWaypoint(index).completitionRadius;
  if (LeaderIsPlayer(*c.group)) return;
  c.group->MoveSubgroup(c.group->GetMainSubgroup(), c.task->destination, nullptr, c.task->precision);
}

// A building waypoint (a static object and a position index of 0 or more): the order targets
// the building and goes to its stored position of that index. A bad object or a building
// without positions leaves the waypoint's place and no target; an index out of range is
// clamped. Each logs its error naming the group, the waypoint and the object.
constexpr int kMaxBuildingPositions = 4096;
void BuildingWaypointMove(const AIGroup& group, int index, Object*& target, Vector3& to) {
  const GroupWaypoint& waypoint = group.GetWaypoint(index);
  Object* object = GMissionStart().StaticObject(waypoint.idObject);
  const IPaths* paths = dynamic_cast<const IPaths*>(object);
  const std::string name = object ? std::string(object->GetDebugName().CStr()) : std::to_string(waypoint.idObject);
  const char* groupName = group.GetName().c_str();
  if (!paths) {
    LogMessage("Error: Building waypoint %s:%d points to object %s. This object is not a house.", groupName, index,
               name.c_str());
    return;
  }
  int positions = 0;
  while (positions < kMaxBuildingPositions && paths->GetPosition(positions) >= 0) positions++;
  if (positions == 0) {
    LogMessage("Error: Building waypoint %s:%d points to house %s. This house contains no positions.", groupName, index,
               name.c_str());
    return;
  }
  int at = waypoint.housePos;
  if (at >= positions) {
    const LODShape* shape = object->GetShape();
    LogMessage("Error: Building waypoint %s:%d has got value %d which is out of bounds in model %s. Maximum value "
               "must be smaller than %d",
               groupName, index, at, shape ? shape->GetName().CStr() : name.c_str(), positions);
    at = positions - 1;
  }
  target = object;
  to = paths->GetNodePosition(paths->GetPosition(at));
}

// MOVE (state 2): as any move to the waypoint, into a building's position when it names one.
void WaypointMoveMoveEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  AIGroup& group = *c.group;
  const int index = MVar(context, kVarWaypoint);
  if (!c.task || index < 0 || index >= group.WaypointCount()) return;
  c.task->destination = group.GetWaypointPosition(index);
  c.task->precision = group.GetWaypoint(index).completitionRadius;
  if (LeaderIsPlayer(group)) return;
  // A logic neither plans nor walks (its group runs only this machine): its vehicle is put
  // straight at the destination.
  if (const AICenter* center = group.GetCenter(); center && center->GetSide() == TLogic) {
    Entity* vehicle = group.GetLeader() ? group.GetLeader()->GetVehicle() : nullptr;
    if (vehicle) vehicle->SetPosition(c.task->destination);
    return;
  }
  const GroupWaypoint& waypoint = group.GetWaypoint(index);
  Object* target = nullptr;
  Vector3 to = c.task->destination;
  if (waypoint.idObject != 0 && waypoint.housePos >= 0) BuildingWaypointMove(group, index, target, to);
  group.MoveSubgroup(group.GetMainSubgroup(), to, target, c.task->precision);
}

void MoveDone(void* context, int next, float minRadius) {
  AIGroupContext& c = MCtx(context);
  AIGroup& group = *c.group;
  AIBrain* leader = group.GetLeader();
  if (!leader || !leader->IsAlive() || !c.task) return;
  const Vector3& destination = c.task->destination;
  if (leader->IsPlayer()) {
    // The player's group arrives when one of its units is near, on the ground plane.
    for (int i = 0; i < group.UnitSlotCount(); i++) {
      const AIBrain* unit = group.GetUnit(i);
      if (!unit || !unit->GetVehicle()) continue;
      const float radius = std::max({5.0f * VehiclePrecision(unit), 10.0f, c.task->precision});
      if (GroundDistance2(MissionUnitPosition(*unit), destination) <= radius * radius) {
        MGo(context, next);
        return;
      }
    }
    return;
  }
  const AICenter* center = group.GetCenter();
  const bool logic = center && center->GetSide() == TLogic;
  if (!logic && !group.IsReady()) {
    if (c.task->precision > 0.0f) return;
    const float radius = std::max({minRadius, c.task->precision, VehiclePrecision(leader)});
    const bool commands = leader->IsFreeSoldier() || leader->IsVehicleCommander();
    if (!commands || Distance2(MissionUnitPosition(*leader), destination) > radius * radius) return;
    AISubgroup* main = group.GetMainSubgroup();
    main->DeleteMissionCommand();
    main->Stop(false);
    main->ClearLeaderPlan();
  }
  MGo(context, next);
}

// While the group waits for a synchronisation it keeps to its waypoint: a main subgroup that
// strayed beyond 1.1 x max(5 x its leader's vehicle precision, 10, completion radius) on the
// ground plane is sent back; one standing there without a command waits (WAIT for 600 s).
// Nothing for a player leader or while a MOVE of the group is pending.
constexpr float kHoldStrayFactor = 1.1f;
constexpr float kHoldWaitSeconds = 600.0f;
void HoldAtWaypoint(AIGroup& group, int index) {
  if (index < 0 || index >= group.WaypointCount() || LeaderIsPlayer(group)) return;
  if (group.HasPendingCommand(CmdMove)) return;
  AISubgroup* main = group.GetMainSubgroup();
  const AIUnit* leader = main ? main->GetLeader() : nullptr;
  if (!leader || !leader->GetVehicle()) return;
  const GroupWaypoint& waypoint = group.GetWaypoint(index);
  const Vector3 at = group.GetWaypointPosition(index);
  const float radius =
      kHoldStrayFactor * std::max({5.0f * VehiclePrecision(leader), 10.0f, waypoint.completitionRadius});
  if (GroundDistance2(MissionUnitPosition(*leader), at) > radius * radius) {
    group.MoveSubgroup(main, at, nullptr, waypoint.completitionRadius);
    return;
  }
  if (main->HasCommand() || group.HasPendingCommand(CmdWait)) return;
  Command wait;
  wait.message = CmdWait;
  wait.context = CCMission;
  wait.discretion = CDUndefined;
  wait.destination = MissionUnitPosition(*leader);
  wait.time = now + kHoldWaitSeconds;
  group.IssueCommand(wait);
}

void SyncEnterFor(void* context, int type) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  if (index < 0 || index >= c.group->WaypointCount()) return;
  c.group->SetWaypointSyncFlags(index, true);
  if (c.group->IsWaitingForSync(c.group->GetWaypoint(index), type)) {
    MVar(context, kVarSync) = 1;
    HoldAtWaypoint(*c.group, index);
  }
}

void SyncCheckFor(void* context, int type, int next) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  if (index >= 0 && index < c.group->WaypointCount() && c.group->IsWaitingForSync(c.group->GetWaypoint(index), type)) {
    HoldAtWaypoint(*c.group, index);
    return;
  }
  MVar(context, kVarSync) = 0;
  MGo(context, next);
}

int CurrentType(void* context) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  return index >= 0 && index < c.group->WaypointCount() ? c.group->GetWaypoint(index).type : ACUNDEFINED;
}

// ---- The states.

void InitEnter(void* context) {
  MVar(context, kVarWaypoint) = 1;
  MVar(context, kVarSync) = 0;
}
void InitCheck(void* context) { MGo(context, GMSTurn); }

void TurnEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  AIGroup& group = *c.group;
  MVar(context, kVarSync) = 0;
  if (c.task) SetLinkTarget(c.task->target, static_cast<Object*>(nullptr));
  int& index = MVar(context, kVarWaypoint);
  if (index >= group.WaypointCount()) {
    MGo(context, GMSDone);
    return;
  }
  while (index >= 0 && index < group.WaypointCount() && group.GetWaypoint(index).type == ACCYCLE) {
    const Vector3& at = group.GetWaypoint(index).position;
    int found = -1;
    float best = 0.0f;
    for (int i = 0; i <= index - 2; i++) {
      const float d2 = GroundDistance2(group.GetWaypoint(i).position, at);
      if (found < 0 || d2 < best) {
        found = i;
        best = d2;
      }
    }
    if (found < 0) {
      LogMessage("%s: Cycle as first waypoint has no sense", group.GetName().c_str());
      MGo(context, GMSDone);
      return;
    }
    for (int i = found; i <= index - 1; i++) group.SetWaypointSyncFlags(i, false);
    index = found;
  }
  if (index < 0) return;
  const GroupWaypoint& waypoint = group.GetWaypoint(index);
  if (c.task) {
    c.task->destination = waypoint.position;
    c.task->precision = waypoint.completitionRadius;
  }
  MVar(context, kVarType) = waypoint.type;
  MVar(context, kVarVehicle) = waypoint.id;
  MVar(context, kVarObject) = waypoint.idObject;
}

// The first state of each waypoint type (-1: the machine stays in Turn).
int FirstStateOf(int type) {
  switch (type) {
    case ACMOVE: return GMSMoveMove;
    case ACDESTROY: return GMSDestroyMove;
    case ACGETIN: return GMSGetInMove;
    case ACSEEKANDDESTROY: return GMSSeekAndDestroyMove;
    case ACJOIN: return GMSJoinMove;
    case ACLEADER: return GMSLeaderMove;
    case ACGETOUT: return GMSGetOutMove;
    case ACLOAD: return GMSLoadMove;
    case ACUNLOAD: return GMSUnloadMove;
    case ACTRANSPORTUNLOAD: return GMSTransportUnloadMove;
    case ACHOLD: return GMSHoldMove;
    case ACSENTRY: return GMSSentryMove;
    case ACGUARD: return GMSGuardMove;
    case ACTALK: return GMSTalkMove;
    case ACSCRIPTED: return GMSScripted;
    case ACSUPPORT: return GMSSupportMove;
    case ACGETINNEAREST: return GMSGetInNearestMove;
    case ACDISMISS: return GMSDismissMove;
    case ACAND:
    case ACOR: return GMSLogic;
    default: return -1;
  }
}

void TurnCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  AIGroup& group = *c.group;
  const int index = MVar(context, kVarWaypoint);
  if (index < 0 || index >= group.WaypointCount()) return;
  const GroupWaypoint& waypoint = group.GetWaypoint(index);
  if (!LeaderIsPlayer(group)) {
    // The settings go out by radio (merged with the pending ones); only the speed is at once.
    AISubgroup* main = group.GetMainSubgroup();
    AutoArray<AIUnit*> units;
    for (int i = 0; i < group.UnitSlotCount(); i++) {
      if (AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr) units.Add(unit);
    }
    if (waypoint.formation >= 0) group.SendFormation(waypoint.formation, main);
    if (waypoint.combatMode >= 0) {
      group.SetSemaphore(waypoint.combatMode);
      group.SendSemaphore(waypoint.combatMode, units);
    }
    if (waypoint.speed != SpeedUnchanged) main->SetSpeedMode(waypoint.speed);
    if (waypoint.combat != CMUnchanged) group.SendBehaviour(waypoint.combat, units);
  }
  const int first = FirstStateOf(waypoint.type);
  if (first >= 0) MGo(context, first);
}

// Move states: to the waypoint, then the state that follows.
template <int Next>
void MoveCheck(void* context) {
  MoveDone(context, Next, 0.0f);
}
// A state the group does not act in yet: it goes on through Sync.
void ToSync(void* context) { MGo(context, GMSSync); }

// GETIN: the group boards the waypoint's vehicle; GETOUT: every unit leaves his.
// The vehicle is the mission's target while the group boards it; once all are in (or it is
// destroyed) the waypoint's synchronisations are released and the target cleared.
void GetInEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  if (c.task) SetLinkTarget(c.task->target, static_cast<Object*>(c.group->WaypointVehicle(index)));
  c.group->StartWaypointGetIn(index);
}
void GetInCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  if (!c.group->WaypointGetInDone(index)) return;
  c.group->SetWaypointSyncFlags(index, true);
  if (c.task) SetLinkTarget(c.task->target, static_cast<Object*>(nullptr));
  MGo(context, GMSCountdown);
}
// Every unit is told out, a player's too; the orders that follow go out only for an AI leader.
void WaypointGetOutEnter(void* context) { MCtx(context).group->StartWaypointGetOut(); }
// The vehicle stops short of the waypoint by its braking distance: that is near enough.
void WaypointGetOutMoveCheck(void* context) {
  const AIBrain* leader = MCtx(context).group->GetLeader();
  const auto* vehicle = leader ? dynamic_cast<const EntityAI*>(leader->GetVehicle()) : nullptr;
  const EntityAIType* type = vehicle ? vehicle->GetAIType() : nullptr;
  MoveDone(context, GMSGetOutGetOut, type ? type->GetStopDistance() : 0.0f);
}
void WaypointGetOutCheck(void* context) {
  const AIBrain* leader = MCtx(context).group->GetLeader();
  if (leader && leader->IsAlive() && leader->IsFreeSoldier()) MGo(context, GMSSync);
}

// TALK: the group goes to the unit the waypoint's "id" names, where its side knows him, gets
// out, and walks up to 3 m in front of him.
constexpr float kTalkNearTarget = 25.0f;
constexpr float kTalkNearPartner = 5.0f;
constexpr float kTalkInFront = 3.0f;

Entity* TalkPartner(void* context) {
  const int index = MVar(context, kVarWaypoint);
  const AIGroup& group = *MCtx(context).group;
  if (index < 0 || index >= group.WaypointCount()) return nullptr;
  const int id = group.GetWaypoint(index).id;
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  return id >= 0 && id < vehicles.Size() ? dynamic_cast<Entity*>(vehicles[id].GetLink()) : nullptr;
}
// Where the leader knows the partner, else where the side knows him; false without a partner
// or a record of him.
bool TalkTargetPosition(void* context, Vector3& at) {
  const Entity* partner = TalkPartner(context);
  const AIBrain* leader = MCtx(context).group->GetLeader();
  if (const TargetNormal* own = leader && partner ? leader->FindKnownTarget(partner) : nullptr) {
    at = own->GetEstimatedPosition();
    return true;
  }
  const AICenter* center = MCtx(context).group->GetCenter();
  const AITargetInfo* record = partner && center ? center->FindTargetInfo(partner) : nullptr;
  if (!record) return false;
  at = record->pos;
  return true;
}
void IssueMissionMove(AIGroup& group, const Vector3& to, float precision) {
  Command move;
  move.message = CmdMove;
  move.context = CCMission;
  move.discretion = CDUndefined;
  move.destination = to;
  move.precision = precision;
  group.IssueCommand(move);
}
void TalkMoveEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  if (LeaderIsPlayer(*c.group)) return;
  Vector3 at;
  if (!c.task || !TalkTargetPosition(context, at)) {
    MGo(context, GMSSync);
    return;
  }
  c.task->destination = at;
  IssueMissionMove(*c.group, at, c.task->precision);
}
void TalkMoveCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  if (LeaderIsPlayer(*c.group)) {
    MGo(context, GMSTalkWalk);
    return;
  }
  Vector3 at;
  const AIBrain* leader = c.group->GetLeader();
  if (!c.task || !leader || !TalkTargetPosition(context, at)) {
    MGo(context, GMSSync);
    return;
  }
  const float distance2 = Distance2(MissionUnitPosition(*leader), at);
  if (distance2 <= kTalkNearTarget * kTalkNearTarget) {
    MGo(context, GMSTalkGetOut);
    return;
  }
  // A new order once he moved by a tenth of the way left, or when the group is idle.
  if (Distance2(at, c.task->destination) > 0.01f * distance2 || c.group->IsReady()) {
    c.task->destination = at;
    IssueMissionMove(*c.group, at, c.task->precision);
  }
}
void TalkGetOutEnter(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group)) return;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (AIBrain* unit = group.GetUnit(i)) unit->AllowGetIn(false);
  }
}
void TalkGetOutCheck(void* context) {
  const AIGroup& group = *MCtx(context).group;
  const AIBrain* leader = group.GetLeader();
  if (LeaderIsPlayer(group) || !leader || leader->IsFreeSoldier()) MGo(context, GMSTalkWalk);
}
void TalkWalkEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  if (LeaderIsPlayer(*c.group)) return;
  const Entity* partner = TalkPartner(context);
  if (!partner || !c.task) {
    MGo(context, GMSSync);
    return;
  }
  c.task->destination = partner->Position() + partner->Orientation().Direction() * kTalkInFront;
  IssueMissionMove(*c.group, c.task->destination, c.task->precision);
}
void TalkWalkCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  if (LeaderIsPlayer(*c.group)) return;
  const AIBrain* leader = c.group->GetLeader();
  const Entity* partner = TalkPartner(context);
  if (!leader || !partner) {
    MGo(context, GMSSync);
    return;
  }
  if (leader->IsFreeSoldier() &&
      Distance2(MissionUnitPosition(*leader), partner->Position()) <= kTalkNearPartner * kTalkNearPartner) {
    MGo(context, GMSSync);
  }
}

// DISMISS: the units are let go at the leader's place, in clusters of random size.
bool AnyUnitAboveAware(const AIGroup& group) {
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (const AIBrain* unit = group.GetUnit(i); unit && unit->GetCombatMode() > CMAware) return true;
  }
  return false;
}
void DismissEnter(void* context) {
  AIGroup& group = *MCtx(context).group;
  const AIBrain* leader = group.GetLeader();
  if (!leader || LeaderIsPlayer(group) || AnyUnitAboveAware(group)) return;
  Command dismiss;
  dismiss.message = CmdDismiss;
  dismiss.context = CCMission;
  dismiss.discretion = CDUndefined;
  dismiss.destination = MissionUnitPosition(*leader);
  // After each unit the cluster so far goes out with probability 0.2 per unit in it.
  AutoArray<AIUnit*> cluster;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
    if (!unit) continue;
    cluster.Add(unit);
    if (GRandGen.RandomValue() < 0.2f * static_cast<float>(cluster.Size())) {
      group.SendCommand(dismiss, cluster);
      cluster.Clear();
    }
  }
  if (cluster.Size() > 0) group.SendCommand(dismiss, cluster);
}
void DismissCheck(void* context) {
  const AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group) || AnyUnitAboveAware(group)) MGo(context, GMSSync);
}

// TR UNLOAD: the riders of other groups leave the group's vehicles.
template <class Visit>
void VisitOtherGroupsCargo(const AIGroup& group, Visit visit) {
  for (int v = 0; v < group.VehicleCount(); v++) {
    const auto* transport = dynamic_cast<const Transport*>(group.GetVehicle(v));
    for (int seat = 0; transport && seat < transport->CargoSeatCount(); seat++) {
      const auto* person = dynamic_cast<const Person*>(transport->GetCargo(seat));
      AIBrain* unit = person ? person->GetBrain() : nullptr;
      if (unit && unit->GetGroup() != &group && unit->GetLifeState() != AIBrain::kLifeDead) visit(*unit);
    }
  }
}
// A human leading his own group is not ordered: the vehicle stops and lets him out.
void TransportUnloadEnter(void* context) {
  VisitOtherGroupsCargo(*MCtx(context).group, [](AIBrain& unit) {
    unit.AllowGetIn(false);
    unit.OrderGetIn(false);
    unit.UnassignVehicle();
    const AIGroup* own = unit.GetGroup();
    Entity* vehicle = unit.GetVehicle();
    if (!own || own->GetLeader() != &unit || !unit.IsAnyPlayer() || !vehicle) return;
    CommandVehicleServices& services = GCommandVehicleServices();
    services.WaitForGetOut(*vehicle, unit);
    if (!vehicle->IsLocal()) services.AskWaitForGetOut(*vehicle, unit);
  });
}
void TransportUnloadCheck(void* context) {
  bool carrying = false;
  VisitOtherGroupsCargo(*MCtx(context).group, [&carrying](AIBrain&) { carrying = true; });
  if (!carrying) MGo(context, GMSSync);
}

void LoadEnter(void* context) { MCtx(context).group->StartWaypointLoad(); }
void UnloadEnter(void* context) { MCtx(context).group->StartWaypointUnload(); }

void LogicEnter(void* context) { SyncEnterFor(context, CurrentType(context)); }
void LogicCheck(void* context) { SyncCheckFor(context, CurrentType(context), GMSCountdown); }
void SyncEnter(void* context) { SyncEnterFor(context, ACMOVE); }
void SyncCheck(void* context) { SyncCheckFor(context, ACMOVE, GMSCountdown); }
template <int Next>
void SyncCheckTo(void* context) {
  SyncCheckFor(context, ACMOVE, Next);
}

// The group a JOIN or LEADER waypoint merges with: the group of the effective commander of the
// vehicle the waypoint names, else the other group of a synchronisation of exactly two groups.
AIGroup* JoinPartner(const AIGroup& group, int index) {
  if (index < 0 || index >= group.WaypointCount()) return nullptr;
  const GroupWaypoint& w = group.GetWaypoint(index);
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  if (w.id >= 0 && w.id < vehicles.Size()) {
    if (const auto* vehicle = dynamic_cast<const EntityAI*>(vehicles[w.id].GetLink())) {
      const AIBrain* commander = vehicle->EffectiveCommanderBrain();
      if (commander && commander->GetGroup() && commander->GetGroup() != &group) return commander->GetGroup();
    }
  }
  const AutoArray<SynchronizedItem>& table = GAIModuleTables().synchronized;
  for (int i = 0; i < w.synchronizations.Size(); i++) {
    const int sync = w.synchronizations[i];
    if (sync < 0 || sync >= table.Size() || table[sync].groups.Size() != 2) continue;
    for (int g = 0; g < 2; g++) {
      AIGroup* other = table[sync].groups[g].group.GetLink();
      if (other && other != &group) return other;
    }
  }
  return nullptr;
}
// JOIN merges this group into the other one, LEADER the other one into this.
template <bool kLeader>
void JoinEnter(void* context) {
  AIGroup* group = MCtx(context).group;
  AIGroup* other = JoinPartner(*group, MVar(context, kVarWaypoint));
  if (!other) return;
  if (kLeader) {
    AIGroup::JoinWaypoint(other, group);
  } else {
    AIGroup::JoinWaypoint(group, other);
  }
}
void ToCountdown(void* context) { MGo(context, GMSCountdown); }

void CountdownEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  const int index = MVar(context, kVarWaypoint);
  float seconds = 0.0f;
  if (index >= 0 && index < c.group->WaypointCount()) {
    const GroupWaypoint& w = c.group->GetWaypoint(index);
    seconds = GRandGen.Gauss(w.timeoutMin, w.timeoutMid, w.timeoutMax);
  }
  MFsm(context).TimeVarRef(0) = now + seconds;
}
void CountdownCheck(void* context) {
  if (now >= MFsm(context).TimeVarRef(0)) MGo(context, GMSNext);
}

void NextCheck(void* context) {
  const int index = MVar(context, kVarWaypoint);
  MGo(context, GMSUnlock);
  MCtx(context).group->ApplyWaypointEffects(index);
}

void UnlockCheck(void* context) {
  if (MCtx(context).group->GetLocksWP() > 0) return;
  MVar(context, kVarWaypoint)++;
  MGo(context, GMSTurn);
}

// SUPPORT: the group moves to the waypoint and offers its services to its centre, waits until
// the centre sends it to a group in need, drives to where that group asked from and supplies
// there, following the position while it moves by more than 20 m.
constexpr float kWaypointSupportFollowDistance = 20.0f;

void WaypointAllowGroupGetIn(AIGroup& group, bool allow) {
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (AIBrain* unit = group.GetUnit(i)) unit->AllowGetIn(allow);
  }
}
void WaypointSupportMoveCheck(void* context) {
  MoveDone(context, GMSSupportWait, 0.0f);
  if (MFsm(context).GetState() != GMSSupportWait) return;
  AIGroup& group = *MCtx(context).group;
  if (AICenter* center = group.GetCenter()) center->RegisterSupportGroup(&group);
  WaypointAllowGroupGetIn(group, false);
}
void WaypointSupportWaitCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  if (!c.group->GetSupportTarget() || !c.task) return;
  c.task->destination = c.group->GetSupportPosition();
  MGo(context, GMSSupportTransport);
  WaypointAllowGroupGetIn(*c.group, true);
}
void WaypointSupportTransportEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  if (!c.task) return;
  if (AICenter* center = c.group->GetCenter()) {
    center->GetCommandChannel().QueueMessage(new RadioMessageSupportConfirm(c.group));
  }
  if (LeaderIsPlayer(*c.group)) return;
  c.group->MoveSubgroup(c.group->GetMainSubgroup(), c.task->destination, nullptr, c.task->precision);
}
// True when the support target moved away from the destination, which then follows it.
bool WaypointSupportPositionMoved(AIGroupContext& c) {
  const float follow = kWaypointSupportFollowDistance;
  if (Distance2(c.group->GetSupportPosition(), c.task->destination) <= follow * follow) return false;
  c.task->destination = c.group->GetSupportPosition();
  return true;
}
void WaypointSupportTransportCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  if (!c.task) return;
  if (!c.group->GetSupportTarget()) {
    MGo(context, GMSSupportWait);
    WaypointAllowGroupGetIn(*c.group, false);
    return;
  }
  if (WaypointSupportPositionMoved(c)) {
    WaypointSupportTransportEnter(context);
    return;
  }
  MoveDone(context, GMSSupportSupply, 0.0f);
}
void WaypointSupportSupplyEnter(void* context) {
  AIGroup& group = *MCtx(context).group;
  WaypointAllowGroupGetIn(group, false);
  AICenter* center = group.GetCenter();
  if (!center) return;
  center->GetCommandChannel().QueueMessage(new RadioMessageSupportReady(&group));
  // The group's medics go to the wounded of the group it serves.
  const AutoArray<SupportHealOrder> orders = center->SupportReady(&group);
  for (int i = 0; i < orders.Size(); i++) {
    AIUnit* medic = orders[i].medic ? orders[i].medic->AsUnit() : nullptr;
    if (!medic) continue;
    Command command;
    command.message = CmdHealSoldier;
    command.target = PinnedSoftLink<Object>(orders[i].patient);
    command.destination = orders[i].destination;
    command.time = orders[i].timeLimit;
    command.context = CCAuto;
    command.join = group.GetMainSubgroup();
    // By radio, as any order: a medic who leads the group takes it at once.
    group.SendCommandToUnit(command, medic);
  }
}
void WaypointSupportSupplyCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  if (!c.task) return;
  if (!c.group->GetSupportTarget()) {
    MGo(context, GMSSupportWait);
    return;
  }
  if (WaypointSupportPositionMoved(c)) {
    WaypointAllowGroupGetIn(*c.group, true);
    MGo(context, GMSSupportTransport);
  }
}

// ---- The fighting waypoints. The counter (integer 5) counts search and hold retries; time 0
// ends a guard's wait.
bool LeaderAlive(const AIGroup& group) {
  const AIBrain* leader = group.GetLeader();
  return leader && leader->IsAlive();
}
bool AILeaderAlive(const AIGroup& group) { return LeaderAlive(group) && !LeaderIsPlayer(group); }
bool ObjectGone(const Object* object) {
  const auto* entity = dynamic_cast<const Entity*>(object);
  return !object || object->IsDestroyed() || (entity && entity->IsDead());
}
// The leader's knowledge of the object (null for a static object, which is never a target).
TargetNormal* LeaderRecord(const AIGroup& group, const Object* object) {
  const AIBrain* leader = group.GetLeader();
  const auto* entity = dynamic_cast<const Entity*>(object);
  return leader && entity ? leader->FindKnownTarget(entity) : nullptr;
}
bool SideIdentified(const TargetNormal* record) { return record && record->side != TSideUnknown; }
float MissionPrecision(void* context) { return MCtx(context).task ? MCtx(context).task->precision : 0.0f; }
Vector3 MissionDestination(void* context) {
  return MCtx(context).task ? MCtx(context).task->destination : Vector3(0.0f, 0.0f, 0.0f);
}
// The leader's ground distance from the point is beyond max(3.5 x his vehicle's precision, `least`).
bool LeaderAwayFrom(const AIGroup& group, const Vector3& at, float least) {
  const AIBrain* leader = group.GetLeader();
  if (!leader) return false;
  const float radius = std::max(3.5f * VehiclePrecision(leader), least);
  return GroundDistance2(MissionUnitPosition(*leader), at) > radius * radius;
}
// The engagement test: the group's threshold against the knowledge's distance d from the
// mission's destination weighed as (d - offset) x scale.
bool ThresholdPasses(void* context, const TargetNormal& target, float offset, float scale) {
  const float d = std::sqrt(Distance2(target.GetEstimatedPosition(), MissionDestination(context)));
  return MCtx(context).group->GetThreshold() > (d - offset) * scale;
}
// The overlook target looked at again: a new MOVE while the leader still has it of side UNKNOWN
// and the threshold passes; false otherwise.
bool OverlookAgain(void* context, float scale) {
  AIGroup& group = *MCtx(context).group;
  TargetNormal* record = LeaderRecord(group, group.GetOverlookTarget());
  if (!record || record->side != TSideUnknown || !ThresholdPasses(context, *record, 600.0f, scale)) return false;
  IssueMissionMove(group, record->GetEstimatedPosition(), MissionPrecision(context));
  return true;
}
// The knowledge becomes the overlook target and the group goes to look at it.
void Overlook(void* context, TargetNormal& target, int next) {
  AIGroup& group = *MCtx(context).group;
  group.SetOverlookTarget(target.GetObject());
  IssueMissionMove(group, target.GetEstimatedPosition(), MissionPrecision(context));
  MGo(context, next);
}
Command MissionAttack(CommandMessage message, Object* object, const Vector3& at, float precision) {
  Command attack;
  attack.message = message;
  attack.context = CCMission;
  attack.discretion = CDUndefined;
  attack.target = PinnedSoftLink<Object>(object);
  attack.destination = at;
  attack.precision = precision;
  return attack;
}
void IssueAttackAndFire(AIGroup& group, Object* object, const Vector3& at, float precision) {
  Command attack = MissionAttack(CmdAttackAndFire, object, at, precision);
  if (const auto* entity = dynamic_cast<const Entity*>(object)) attack.targetE = group.GetTargets().Find(entity);
  group.IssueCommand(attack);
}
void SetAllowGetIn(AIGroup& group, bool allow) {
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (AIBrain* unit = group.GetUnit(i)) unit->AllowGetIn(allow);
  }
}

// DESTROY (8 to 10).
Object* CurrentDestroyTarget(void* context) {
  return MCtx(context).group->DestroyTarget(MVar(context, kVarWaypoint), MissionDestination(context));
}
constexpr float kDestroyNear = 1000.0f;
constexpr float kDestroyBrownNear = 50.0f;
// The leader knows the destroy target: his record of it, or for a static object (a building, a
// landscape object, which the units' sensing does not list) that he stands within 50 m of it
// on the ground plane, as near as the group comes when it looks right at it.
bool LeaderKnowsDestroyTarget(const AIGroup& group, const Object* target) {
  if (LeaderRecord(group, target)) return true;
  const AIBrain* leader = group.GetLeader();
  if (!target || !target->IsStatic() || !leader || !leader->GetVehicle()) return false;
  return GroundDistance2(MissionUnitPosition(*leader), target->Position()) <= kDestroyBrownNear * kDestroyBrownNear;
}
// Where the leader knows the destroy target; false when he does not know it.
bool KnownDestroyTargetPosition(const AIGroup& group, const Object* target, Vector3& at) {
  if (const TargetNormal* record = LeaderRecord(group, target)) {
    at = record->GetEstimatedPosition();
    return true;
  }
  if (!LeaderKnowsDestroyTarget(group, target)) return false;
  at = target->Position();
  return true;
}
void DestroyCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (!LeaderAlive(group)) return;
  const float d2 = GroundDistance2(MissionUnitPosition(*group.GetLeader()), MissionDestination(context));
  if (d2 > kDestroyNear * kDestroyNear) return;
  Object* target = CurrentDestroyTarget(context);
  if (ObjectGone(target) || LeaderKnowsDestroyTarget(group, target)) {
    MGo(context, GMSDestroyAttack);
  } else if (d2 <= kDestroyBrownNear * kDestroyBrownNear) {
    MGo(context, GMSDestroyBrown);
  }
}
void DestroyMoveEnter(void* context) {
  MVar(context, kVarCounter) = 5;
  DestroyCheck(context);
  if (MFsm(context).GetState() == GMSDestroyMove) MoveToWaypoint(context);
}
void DestroyMoveCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group)) {
    MGo(context, GMSDestroyAttack);
  } else if (group.IsReady()) {
    MGo(context, GMSDestroyBrown);
  } else {
    DestroyCheck(context);
  }
}
// A static target (a building, a landscape object: bit 2 of its object flags) is where the
// waypoint names it; the search looks right there, at any other target 20 s around.
constexpr float kDestroySearchSeconds = 20.0f;
void DestroyBrownEnter(void* context) {
  const Object* target = CurrentDestroyTarget(context);
  const bool fixed = target && target->IsStatic();
  MCtx(context).group->SearchAround(MissionDestination(context), fixed ? 0.0f : kDestroySearchSeconds,
                                    MissionPrecision(context));
}
void DestroyBrownCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  Object* target = CurrentDestroyTarget(context);
  if (ObjectGone(target)) {
    MGo(context, GMSSync);
  } else if (LeaderKnowsDestroyTarget(group, target)) {
    MGo(context, GMSDestroyAttack);
  } else if (group.IsReady()) {
    if (--MVar(context, kVarCounter) < 1) {
      MGo(context, GMSSync);
    } else {
      group.SearchAround(MissionDestination(context), kDestroySearchSeconds, MissionPrecision(context));
    }
  }
}
void DestroyAttackEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  Object* target = CurrentDestroyTarget(context);
  if (ObjectGone(target) || !c.task) {
    MGo(context, GMSSync);
    return;
  }
  SetLinkTarget(c.task->target, target);
  if (LeaderIsPlayer(*c.group)) return;
  if (Vector3 at; KnownDestroyTargetPosition(*c.group, target, at)) {
    IssueAttackAndFire(*c.group, target, at, c.task->precision);
  } else {
    c.task->destination = target->Position();
    MGo(context, GMSDestroyBrown);
  }
}
void DestroyAttackCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  Object* target = CurrentDestroyTarget(context);
  if (ObjectGone(target)) {
    MGo(context, GMSSync);
    return;
  }
  if (LeaderIsPlayer(*c.group) || !c.task) return;
  if (Vector3 at; KnownDestroyTargetPosition(*c.group, target, at)) {
    c.task->destination = at;
  } else {
    MGo(context, GMSDestroyBrown);
  }
}

// SEEK AND DESTROY (17 to 21).
constexpr float kSeekCheckSeconds = 15.0f;
constexpr float kSeekNearScale = 0.00083333335f;
constexpr float kSeekFarScale = 0.0007142857f;
constexpr int kSearchTries = 5;
void SeekCheckEnter(void* context) {
  MCtx(context).group->SetCheckTime(now + kSeekCheckSeconds);
  MVar(context, kVarCounter) = 0;
}
void ToSeekWait(void* context) { MGo(context, GMSSeekAndDestroyWait); }
// The leader is not busy with a fight or a service of his own.
bool LeaderHasOwnOrder(const AIGroup& group) {
  const AIUnit* leader = group.GetLeader() ? group.GetLeader()->AsUnit() : nullptr;
  if (!leader) return false;
  for (int type : {CmdAttack, CmdAttackAndFire, CmdFire, CmdGetIn, CmdGetOut, CmdHeal, CmdRepair, CmdRefuel, CmdRearm,
                   CmdAction, CmdSupport}) {
    if (group.HasPendingCommand(leader, type)) return true;
  }
  return false;
}
void SeekWaitCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  bool enemy = false;
  if (LeaderIsPlayer(group)) {
    const TargetNormal* target = group.FindMissionTarget(enemy);
    if (target && target->side != TSideUnknown) {
      MGo(context, GMSSeekAndDestroyCheck);
    } else if (now >= group.GetCheckTime()) {
      MGo(context, GMSSync);
    }
    return;
  }
  if (!LeaderAlive(group)) return;
  TargetNormal* target = group.FindMissionTarget(enemy);
  if (!target) {
    MGo(context, MVar(context, kVarCounter) < kSearchTries ? GMSSeekAndDestroyBrown : GMSSync);
    return;
  }
  if (!enemy) {
    if (ThresholdPasses(context, *target, 400.0f, kSeekNearScale)) Overlook(context, *target, GMSSeekAndDestroyOverlook);
    return;
  }
  AIBrain* leader = group.GetLeader();
  if (!group.CanEngage(*target, leader) && !LeaderHasOwnOrder(group)) {
    // The leader goes for it himself, from where he stands.
    const Vector3 at = MissionUnitPosition(*leader);
    Command attack = MissionAttack(CmdAttack, target->GetObject(), at, 0.0f);
    attack.targetE = target;
    attack.direction = target->GetEstimatedPosition() - at;
    AutoArray<AIUnit*> units;
    if (AIUnit* unit = leader->AsUnit()) units.Add(unit);
    group.SendCommand(attack, units);
  }
  MGo(context, GMSSeekAndDestroyCheck);
}
void SeekOverlookCheck(void* context) {
  switch (MCtx(context).group->OverlookState()) {
    case 1: MGo(context, GMSSeekAndDestroyCheck); return;
    case 2: return;
    default:
      if (!OverlookAgain(context, kSeekFarScale)) MGo(context, GMSSeekAndDestroyMove);
  }
}
void SeekBrownEnter(void* context) {
  MCtx(context).group->SearchAround(MissionDestination(context), 6.0f, MissionPrecision(context));
}
void SeekBrownCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  bool enemy = false;
  if (LeaderIsPlayer(group) || group.FindMissionTarget(enemy)) {
    MGo(context, GMSSeekAndDestroyWait);
  } else if (group.IsReady()) {
    MGo(context, GMSSeekAndDestroyWait);
    MVar(context, kVarCounter)++;
  }
}

// HOLD (36 to 38).
constexpr float kHoldScale = 0.0025f;
// No unit is within max(f x its vehicle's precision, 10, the mission's precision) of the point.
bool NoUnitNear(const AIGroup& group, const Vector3& at, float precision) {
  const float f = LeaderIsPlayer(group) ? 5.0f : 3.5f;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    const AIBrain* unit = group.GetUnit(i);
    if (!unit || !unit->GetVehicle()) continue;
    const float radius = std::max({f * VehiclePrecision(unit), 10.0f, precision});
    if (GroundDistance2(MissionUnitPosition(*unit), at) <= radius * radius) return false;
  }
  return true;
}
void HoldWaitCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (!AILeaderAlive(group)) return;
  bool enemy = false;
  TargetNormal* target = group.FindMissionTarget(enemy);
  if (target && target->side == TSideUnknown && ThresholdPasses(context, *target, 400.0f, kHoldScale)) {
    Overlook(context, *target, GMSHoldOverlook);
    return;
  }
  const Vector3 at = MissionDestination(context);
  const float precision = MissionPrecision(context);
  const float radius = std::max({3.5f * VehiclePrecision(group.GetLeader()), 1.5f * precision, 5.0f});
  if (GroundDistance2(MissionUnitPosition(*group.GetLeader()), at) > radius * radius && NoUnitNear(group, at, precision)) {
    MGo(context, GMSHoldMove);
  }
}
void HoldOverlookCheck(void* context) {
  const int state = MCtx(context).group->OverlookState();
  if (state == 2) return;
  if (state == 0 && OverlookAgain(context, kHoldScale)) return;
  MGo(context, GMSHoldWait);
}

// SENTRY (39 to 42).
constexpr float kGuardSearchSeconds = 4.0f;
void SearchAroundGuard(AIGroup& group, void* context) {
  group.SearchAround(group.GetGuardPosition(), kGuardSearchSeconds, MissionPrecision(context));
}
void SentryWaitCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (!AILeaderAlive(group)) return;
  bool enemy = false;
  TargetNormal* target = group.FindMissionTarget(enemy);
  if (target && enemy) {
    MGo(context, GMSSync);
  } else if (target) {
    if (ThresholdPasses(context, *target, 400.0f, kSeekNearScale)) Overlook(context, *target, GMSSentryOverlook);
  } else if (LeaderAwayFrom(group, MissionDestination(context), 10.0f)) {
    MGo(context, GMSSentryMove);
  }
}
void SentryOverlookCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  switch (group.OverlookState()) {
    case 1: MGo(context, GMSSentryWait); return;
    case 2: return;
    default: break;
  }
  if (!LeaderRecord(group, group.GetOverlookTarget())) {
    // Lost sight of it: search around where the leader stands.
    MVar(context, kVarCounter) = 1;
    group.SetGuardPosition(MissionUnitPosition(*group.GetLeader()));
    SearchAroundGuard(group, context);
    MGo(context, GMSSentryBrown);
  } else if (!OverlookAgain(context, kSeekFarScale)) {
    MGo(context, GMSSentryWait);
  }
}
void SentryBrownCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  bool enemy = false;
  if (LeaderIsPlayer(group) || group.FindMissionTarget(enemy)) {
    MGo(context, GMSSentryWait);
  } else if (group.IsReady()) {
    if (++MVar(context, kVarCounter) < kSearchTries) {
      SearchAroundGuard(group, context);
    } else {
      MGo(context, GMSSentryMove);
    }
  }
}

// GUARD (43 to 52): by the synchronised triggers (44 to 48) or by the centre's duties (49 to 52).
constexpr float kGuardWaitMin = 300.0f;
constexpr float kGuardWaitMax = 600.0f;
void GuardMoveCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  const int next = group.IsSyncedWithTrigger(MVar(context, kVarWaypoint)) ? GMSGuardWait : GMSGravonWait;
  MoveDone(context, next, 0.0f);
  if (MFsm(context).GetState() != next) return;
  MFsm(context).TimeVarRef(0) = now + (kGuardWaitMin + (kGuardWaitMax - kGuardWaitMin) * GRandGen.RandomValue());
}
void GuardWaitCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (!AILeaderAlive(group)) return;
  AIBrain* leader = group.GetLeader();
  const int index = MVar(context, kVarWaypoint);
  if (AITargetInfo* guarded = group.FindGuardedTarget(index)) {
    Object* object = guarded->GetObject();
    if (SideIdentified(LeaderRecord(group, object))) {
      MGo(context, GMSGuardAttack);
      IssueAttackAndFire(group, object, MissionUnitPosition(*leader), MissionPrecision(context));
    } else {
      MGo(context, GMSGuardOverlook);
      group.SetOverlookTarget(dynamic_cast<Entity*>(object));
      IssueMissionMove(group, guarded->pos, MissionPrecision(context));
    }
    SetAllowGetIn(group, true);
    return;
  }
  if (LeaderAwayFrom(group, MissionDestination(context), 10.0f)) {
    MGo(context, GMSGuardMove);
    const Entity* assigned = leader->GetVehicleAssigned();
    const auto* ai = dynamic_cast<const EntityAI*>(assigned);
    const float precision = ai && ai->GetAIType() ? ai->GetAIType()->_precision : 0.0f;
    const float far = assigned ? std::max(3.5f * precision, 10.0f) : 50.0f;
    if (GroundDistance2(MissionUnitPosition(*leader), MissionDestination(context)) > far * far) SetAllowGetIn(group, true);
    return;
  }
  if (now < MFsm(context).TimeVarRef(0)) {
    SetAllowGetIn(group, false);
    return;
  }
  // The wait is over: search around the nearest trigger.
  MVar(context, kVarCounter) = 1;
  Vector3 at;
  if (group.NearestSyncTriggerPosition(index, at)) group.SetGuardPosition(at);
  SearchAroundGuard(group, context);
  MGo(context, GMSGuardBrown);
  SetAllowGetIn(group, true);
}
void GuardAttackCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group) || group.IsReady()) MGo(context, GMSGuardWait);
}
void GuardOverlookCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group)) {
    MGo(context, GMSGuardWait);
  } else if (group.IsReady()) {
    MVar(context, kVarCounter) = 1;
    if (group.GetLeader()) group.SetGuardPosition(MissionUnitPosition(*group.GetLeader()));
    SearchAroundGuard(group, context);
    MGo(context, GMSGuardBrownTarget);
  } else if (SideIdentified(LeaderRecord(group, group.GetOverlookTarget()))) {
    MGo(context, GMSGuardWait);
  }
}
void GuardBrownCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group) || group.FindGuardedTarget(MVar(context, kVarWaypoint))) {
    MGo(context, GMSGuardWait);
  } else if (group.IsReady()) {
    if (++MVar(context, kVarCounter) < kSearchTries) {
      SearchAroundGuard(group, context);
    } else {
      MGo(context, GMSGuardMove);
    }
  }
}
void GuardBrownTargetCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group) || SideIdentified(LeaderRecord(group, group.GetOverlookTarget()))) {
    MGo(context, GMSGuardWait);
  } else if (group.IsReady()) {
    if (++MVar(context, kVarCounter) > kSearchTries - 1) {
      MGo(context, GMSGuardMove);
    } else {
      SearchAroundGuard(group, context);
    }
  }
}

GuardTask CentreGuardTask(AIGroup& group) {
  AICenter* center = group.GetCenter();
  return center ? center->GetGuardTask(&group) : GuardTask();
}
void GravonWaitCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (!AILeaderAlive(group)) return;
  AIBrain* leader = group.GetLeader();
  AICenter* center = group.GetCenter();
  const GuardTask task = CentreGuardTask(group);
  const float reach = std::max(3.5f * VehiclePrecision(leader), 10.0f);
  switch (task.kind) {
    case GuardTask::kNone:
      if (LeaderAwayFrom(group, MissionDestination(context), 10.0f)) MGo(context, GMSGuardMove);
      return;
    case GuardTask::kVehicle: {
      Object* object = task.vehicle.GetLink();
      const AITargetInfo* record = center && object ? center->FindTargetInfo(object) : nullptr;
      if (!record) return;
      const TargetNormal* own = LeaderRecord(group, object);
      if (!own && Distance2(record->pos, MissionUnitPosition(*leader)) <= reach * reach) return;
      if (own && own->destroyed) return;
      group.SetOverlookTarget(dynamic_cast<Entity*>(object));
      if (center->IsEnemy(record->side)) {
        MGo(context, GMSGravonAttack);
        IssueAttackAndFire(group, object, record->pos, MissionPrecision(context));
      } else if (record->side == TSideUnknown) {
        MGo(context, GMSGravonOverlook);
        IssueMissionMove(group, record->pos, MissionPrecision(context));
      }
      return;
    }
    case GuardTask::kPoint:
      group.SetGuardPosition(task.position);
      if (GroundDistance2(MissionUnitPosition(*leader), task.position) > reach * reach) {
        MGo(context, GMSGravonMove);
        IssueMissionMove(group, task.position, MissionPrecision(context));
      }
      return;
    default: LogMessage("Guard target type");
  }
}
// The duty is still this target and the group still on its way.
bool GravonTargetHolds(AIGroup& group) {
  const GuardTask task = CentreGuardTask(group);
  const Object* overlook = group.GetOverlookTarget();
  return task.kind == GuardTask::kVehicle && task.vehicle.GetLink() == overlook && overlook && !group.IsReady();
}
void GravonAttackCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group) || !GravonTargetHolds(group)) MGo(context, GMSGravonWait);
}
void GravonOverlookCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (LeaderIsPlayer(group) || !GravonTargetHolds(group)) {
    MGo(context, GMSGravonWait);
    return;
  }
  const AICenter* center = group.GetCenter();
  const AITargetInfo* record = center ? center->FindTargetInfo(group.GetOverlookTarget()) : nullptr;
  if (!record || record->side != TSideUnknown) MGo(context, GMSGravonWait);
}
void GravonMoveCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  const GuardTask task = CentreGuardTask(group);
  if (LeaderIsPlayer(group) || task.kind != GuardTask::kPoint ||
      GroundDistance2(task.position, group.GetGuardPosition()) > 1.0f || group.IsReady()) {
    MGo(context, GMSGravonWait);
  }
}

// SCRIPTED (57): the waypoint's script runs; the group goes on once it has finished.
void ScriptedEnter(void* context) { MCtx(context).group->StartWaypointScript(MVar(context, kVarWaypoint)); }
void ScriptedCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  if (group.IsWaypointScriptRunning()) return;
  group.ClearWaypointScript();
  MGo(context, GMSSync);
}

// GETIN and GETIN NEAREST (11 and 14): a leader within 100 m of the destination and 10 m of the
// vehicle is there.
template <int Next>
void GetInDoneCheck(void* context) {
  AIGroup& group = *MCtx(context).group;
  const Entity* vehicle = group.WaypointVehicle(MVar(context, kVarWaypoint));
  const AIBrain* leader = group.GetLeader();
  if (vehicle && leader && LeaderAlive(group)) {
    const Vector3 at = MissionUnitPosition(*leader);
    if (GroundDistance2(at, MissionDestination(context)) <= 100.0f * 100.0f &&
        Distance2(at, vehicle->Position()) <= 10.0f * 10.0f) {
      MGo(context, Next);
      return;
    }
  }
  MoveDone(context, Next, 0.0f);
}

void SucceedEnter(void* context) { MCtx(context).group->SendAnswer(AIMissionCompleted); }
void FailedEnter(void* context) { MCtx(context).group->SendAnswer(AIMissionFailed); }

#define MS(name, enter, check) {name, enter, check}
#define MOVE_STATE(name, next) {name, MoveToWaypoint, MoveCheck<next>}

// In GroupMissionState order: the numbers are the saved and networked state values.
// Flee: the main subgroup runs to the flee position under hold fire; once nothing is left to
// run from, the group stops fleeing and turns back to its waypoint.
void FleeEnter(void* context) {
  AIGroupContext& c = MCtx(context);
  AIGroup& group = *c.group;
  if (!group.GetLeader() || !group.GetLeader()->IsAlive()) return;
  bool supplyPoint = false;
  Vector3 to = group.FindFleePosition(supplyPoint);
  // At a building or vehicle that helps, the place follows its surface up or down.
  if (supplyPoint) {
    float y = to.y;
    if (GMissionWorldFunctions().SurfaceHeight(to.x, to.z, y)) to.y = y;
  }
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (AIBrain* unit = group.GetUnit(i)) unit->SetSemaphore(SemaphoreYellow);
  }
  group.SetSemaphore(SemaphoreGreen);
  group.GetMainSubgroup()->SetSpeedMode(SpeedFull);
  group.MoveSubgroup(group.GetMainSubgroup(), to, nullptr, 0.0f);
}
void FleeCheck(void* context) {
  AIGroupContext& c = MCtx(context);
  AIGroup& group = *c.group;
  if (group.IsPlayerLed() || !group.IsReady() || group.ShouldFlee()) return;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    if (AIBrain* unit = group.GetUnit(i)) unit->SetSemaphore(SemaphoreYellow);
  }
  group.SetSemaphore(SemaphoreYellow);
  group.GetMainSubgroup()->SetSpeedMode(SpeedNormal);
  group.StopFlee();
}

const FSMCoded::StateInfo kMissionStates[] = {
    MS("Init", InitEnter, InitCheck),
    MS("Turn", TurnEnter, TurnCheck),
    MS("MoveMove", WaypointMoveMoveEnter, MoveCheck<GMSSync>),
    MS("TalkMove", TalkMoveEnter, TalkMoveCheck),
    MS("TalkGetOut", TalkGetOutEnter, TalkGetOutCheck),
    MS("TalkWalk", TalkWalkEnter, TalkWalkCheck),
    MOVE_STATE("DismissMove", GMSDismissDismiss),
    MS("DismissDismiss", DismissEnter, DismissCheck),
    MS("DestroyMove", DestroyMoveEnter, DestroyMoveCheck),
    MS("DestroyBrown", DestroyBrownEnter, DestroyBrownCheck),
    MS("DestroyAttack", DestroyAttackEnter, DestroyAttackCheck),
    MS("GetInMove", MoveToWaypoint, GetInDoneCheck<GMSGetInSync>),
    MS("GetInSync", SyncEnter, SyncCheckTo<GMSGetInGetIn>),
    MS("GetInGetIn", GetInEnter, GetInCheck),
    MS("GetInNearestMove", MoveToWaypoint, GetInDoneCheck<GMSGetInNearestSync>),
    MS("GetInNearestSync", SyncEnter, SyncCheckTo<GMSGetInNearestGetIn>),
    MS("GetInNearestGetIn", GetInEnter, GetInCheck),
    MOVE_STATE("SeekAndDestroyMove", GMSSeekAndDestroyCheck),
    MS("SeekAndDestroyCheck", SeekCheckEnter, ToSeekWait),
    MS("SeekAndDestroyWait", nullptr, SeekWaitCheck),
    MS("SeekAndDestroyOverlook", nullptr, SeekOverlookCheck),
    MS("SeekAndDestroyBrown", SeekBrownEnter, SeekBrownCheck),
    MOVE_STATE("JoinMove", GMSJoinSync),
    MS("JoinSync", SyncEnter, SyncCheckTo<GMSJoinJoin>),
    MS("JoinJoin", JoinEnter<false>, ToCountdown),
    MOVE_STATE("LeaderMove", GMSLeaderSync),
    MS("LeaderSync", SyncEnter, SyncCheckTo<GMSLeaderJoin>),
    MS("LeaderJoin", JoinEnter<true>, ToCountdown),
    MS("GetOutMove", MoveToWaypoint, WaypointGetOutMoveCheck),
    MS("GetOutGetOut", WaypointGetOutEnter, WaypointGetOutCheck),
    MOVE_STATE("LoadMove", GMSLoadGetIn),
    MS("LoadGetIn", LoadEnter, ToSync),
    MOVE_STATE("UnloadMove", GMSUnloadGetOut),
    MS("UnloadGetOut", UnloadEnter, ToSync),
    MOVE_STATE("TransportUnloadMove", GMSTransportUnloadGetOut),
    MS("TransportUnloadGetOut", TransportUnloadEnter, TransportUnloadCheck),
    MOVE_STATE("HoldMove", GMSHoldWait),
    MS("HoldWait", nullptr, HoldWaitCheck),
    MS("HoldOverlook", nullptr, HoldOverlookCheck),
    MOVE_STATE("SentryMove", GMSSentryWait),
    MS("SentryWait", nullptr, SentryWaitCheck),
    MS("SentryOverlook", nullptr, SentryOverlookCheck),
    MS("SentryBrown", nullptr, SentryBrownCheck),
    MS("GuardMove", MoveToWaypoint, GuardMoveCheck),
    MS("GuardWait", nullptr, GuardWaitCheck),
    MS("GuardAttack", nullptr, GuardAttackCheck),
    MS("GuardOverlook", nullptr, GuardOverlookCheck),
    MS("GuardBrown", nullptr, GuardBrownCheck),
    MS("GuardBrownTarget", nullptr, GuardBrownTargetCheck),
    MS("GravonWait", nullptr, GravonWaitCheck),
    MS("GravonAttack", nullptr, GravonAttackCheck),
    MS("GravonOverlook", nullptr, GravonOverlookCheck),
    MS("GravonMove", nullptr, GravonMoveCheck),
    MS("SupportMove", MoveToWaypoint, WaypointSupportMoveCheck),
    MS("SupportWait", nullptr, WaypointSupportWaitCheck),
    MS("SupportTransport", WaypointSupportTransportEnter, WaypointSupportTransportCheck),
    MS("SupportSupply", WaypointSupportSupplyEnter, WaypointSupportSupplyCheck),
    MS("Scripted", ScriptedEnter, ScriptedCheck),
    MS("Logic", LogicEnter, LogicCheck),
    MS("Sync", SyncEnter, SyncCheck),
    MS("Countdown", CountdownEnter, CountdownCheck),
    MS("Next", nullptr, NextCheck),
    MS("Unlock", nullptr, UnlockCheck),
    MS("Flee", FleeEnter, FleeCheck),
    MS("Succeed", SucceedEnter, nullptr),
    MS("Failed", FailedEnter, nullptr),
};
static_assert(sizeof(kMissionStates) / sizeof(kMissionStates[0]) == GMSFail + 1);

const FSMCoded::StateInfo kNoMission[] = {MS("Wait", nullptr, nullptr)};

#undef MS
#undef MOVE_STATE

// The value counts as true for the waypoint's condition.
bool MissionConditionHolds(const GameValue& value) {
  return !(value.GetType() & BOOL).IsEmpty() && value.GetBool();
}

}  // namespace

FSM* CreateMissionFSM(const Mission* mission) {
  if (!mission) return new FSMTyped<AIGroupContext>(kNoMission, 1);
  return new FSMTyped<AIGroupContext>(kMissionStates, static_cast<int>(sizeof(kMissionStates) / sizeof(kMissionStates[0])));
}

LSError Mission::Serialize(ParamArchive& ar) {
  int32_t a = action;
  if (LSError e = ar.SerializeIntDef("action", a, 1, MAArcade)) return e;
  if (ar.IsLoading()) action = static_cast<MissionAction>(a);
  if (LSError e = SerializeObjectLink(ar, "Target", target)) return e;
  if (LSError e = ar.SerializeVector3Def("destination", destination, 1, Vector3(0.0f, 0.0f, 0.0f))) return e;
  return ar.SerializeFloatDef("precision", precision, 1, 0.0f);
}

// ---- The group's side of the machine.

int AIGroup::GetCurrentWaypoint() const {
  const FSM* fsm = GetMissionFSM();
  return fsm ? fsm->GetIntVar(kVarWaypoint) : currentWaypoint_;
}

void AIGroup::AssignMission(const Mission& mission) {
  AIGroupContext context{nullptr, this, nullptr};
  machine_->Clear(&context);
  machine_->PushTask(mission, context);
}

void AIGroup::UpdateMission() {
  // A JOIN waypoint may merge this group into another, which takes it out of its centre.
  Ref<AIGroup> hold(this);
  AIGroupContext context{nullptr, this, nullptr};
  machine_->Update(context);
}

void AIGroup::SetCurrentWaypoint(int index, bool runEffects) {
  FSM* fsm = GetMissionFSM();
  if (!fsm) return;
  if (fsm->GetIntVar(kVarWaypoint) == index) return;
  if (fsm->GetIntVar(kVarNesting) > kMaxWaypointSwitchNesting) return;
  fsm->IntVarRef(kVarNesting)++;
  if (runEffects) ApplyWaypointEffects(fsm->GetIntVar(kVarWaypoint));
  // The activation may have changed the machine.
  if (FSM* current = GetMissionFSM(); current == fsm) {
    fsm->IntVarRef(kVarWaypoint) = index;
    AIGroupContext context{GetMission(), this, fsm};
    fsm->SetState(GMSTurn, &context);
  }
  if (FSM* current = GetMissionFSM(); current == fsm) fsm->IntVarRef(kVarNesting)--;
}

void AIGroup::OnWaypointChanged(int index) {
  FSM* fsm = GetMissionFSM();
  if (!fsm) return;
  if (fsm->GetState() != GMSDone && fsm->GetIntVar(kVarWaypoint) != index) return;
  AIGroupContext context{GetMission(), this, fsm};
  fsm->SetState(GMSTurn, &context);
}

int AIGroup::InsertWaypoint(int index, const GroupWaypoint& waypoint) {
  const int at = std::clamp(index, 0, waypoints_.Size());
  // The mission keeps going to the waypoint it was going to: one at or after the new one moves
  // up by one (past the end, after the last one, there is nothing to move).
  if (FSM* fsm = GetMissionFSM()) {
    int& current = fsm->IntVarRef(kVarWaypoint);
    if (at <= current && current < waypoints_.Size()) current++;
  }
  waypoints_.Insert(at, waypoint);
  return at;
}

void AIGroup::DeleteWaypoint(int index) {
  if (index < 0 || index >= waypoints_.Size()) return;
  waypoints_.Delete(index);
  FSM* fsm = GetMissionFSM();
  if (!fsm) return;
  int& current = fsm->IntVarRef(kVarWaypoint);
  if (index < current) {
    current--;
  } else if (index == current) {
    AIGroupContext context{GetMission(), this, fsm};
    fsm->SetState(GMSTurn, &context);
  }
}

void AIGroup::CopyWaypoints(const AIGroup& source) {
  if (&source == this) return;
  waypoints_.Clear();
  for (int i = 0; i < source.waypoints_.Size(); i++) {
    GroupWaypoint copy(source.waypoints_[i]);
    copy.idWP = NextWaypointId();
    waypoints_.Add(copy);
  }
  if (FSM* fsm = GetMissionFSM()) {
    fsm->IntVarRef(kVarWaypoint) = 1;
    AIGroupContext context{GetMission(), this, fsm};
    fsm->SetState(GMSTurn, &context);
  }
}

Vector3 AIGroup::GetWaypointPosition(int index) const {
  if (index < 0 || index >= waypoints_.Size()) return Vector3(0.0f, 0.0f, 0.0f);
  const GroupWaypoint& waypoint = waypoints_[index];
  // Where the side last knew the vehicle the waypoint names, unless the squad is to board it:
  // sent to the vehicle's own place, the soldier who walks there last stands inside it and never
  // gets in, so a GETIN waypoint keeps its own place beside the vehicle.
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  if (center_ && waypoint.type != ACGETIN && waypoint.id >= 0 && waypoint.id < vehicles.Size()) {
    if (const Object* vehicle = vehicles[waypoint.id].GetLink()) {
      if (const AITargetInfo* record = center_->FindTargetInfo(vehicle)) return record->pos;
    }
  }
  // The static object it names; its own place once that object is gone.
  if (waypoint.idObject != 0) {
    Vector3 at;
    return GMissionStart().StaticObjectPosition(waypoint.idObject, at) ? at : waypoint.position;
  }
  // The current one follows the mission's target as the side knows it.
  const Mission* mission = GetMission();
  const Object* target = mission ? mission->target.GetLink() : nullptr;
  if (center_ && target && index == GetCurrentWaypoint()) {
    if (const AITargetInfo* record = center_->FindTargetInfo(target)) return record->pos;
  }
  return waypoint.position;
}

bool AIGroup::IsReady() {
  AIBrain* leader = GetLeader();
  if (leader && leader->IsPlayer()) return false;
  if (!radio_.IsEmpty()) return false;
  if (GetMainSubgroup()->HasCommand()) return false;
  return !leader || leader->IsAlive();
}

void AIGroup::SetWaypointSyncFlags(int index, bool arrived) {
  if (index < 0 || index >= waypoints_.Size()) return;
  AutoArray<SynchronizedItem>& records = GAIModuleTables().synchronized;
  const AutoArray<int>& ids = waypoints_[index].synchronizations;
  for (int i = 0; i < ids.Size(); i++) {
    if (ids[i] < 0 || ids[i] >= records.Size()) continue;
    AutoArray<SynchronizedGroup>& groups = records[ids[i]].groups;
    for (int g = 0; g < groups.Size(); g++) {
      if (groups[g].group.GetLink() != this) continue;
      groups[g].active = arrived;
      GetNetworkManager()->GroupSynchronization(this, ids[i], !arrived);
    }
  }
}

namespace {

// Another group of the record that still has units and has not arrived, or a trigger of it
// that has not activated, blocks the group.
bool BlockedForGroup(const SynchronizedItem& record, const AIGroup* group) {
  for (int g = 0; g < record.groups.Size(); g++) {
    const AIGroup* other = record.groups[g].group.GetLink();
    if (other && other != group && other->UnitsCount() > 0 && !record.groups[g].active) return true;
  }
  for (int s = 0; s < record.sensors.Size(); s++) {
    if (!record.sensors[s].active) return true;
  }
  return false;
}

// Opens a variable space with `this` (the leader's person) and `thisList` (the units' persons).
void BeginWaypointSpace(const AIGroup& group, GameState& state, GameVarSpace& space) {
  const EntityServices& services = GEntityServices();
  state.BeginContext(&space);
  const AIBrain* leader = group.GetLeader();
  space.VarSetHere("this", services.ObjectScriptValue(leader ? leader->GetPerson() : nullptr), true);
  GameArrayType units;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    const AIBrain* unit = group.GetUnit(i);
    if (unit && unit->GetPerson()) units.Add(services.ObjectScriptValue(unit->GetPerson()));
  }
  space.VarSetHere("thislist", GameValue(units), true);
}

}  // namespace

bool AIGroup::IsWaitingForSync(const GroupWaypoint& waypoint, int type) const {
  if (!waypoint.expCond.IsEmpty() && waypoint.expCond != "true") {
    GameState& state = GGameState();
    GameVarSpace space(state.GetLocalVariables(), false);
    BeginWaypointSpace(*this, state, space);
    const GameValue value = state.Evaluate(waypoint.expCond.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
    state.EndContext();
    if (!MissionConditionHolds(value)) return true;
  }
  const AutoArray<SynchronizedItem>& records = GAIModuleTables().synchronized;
  const AutoArray<int>& ids = waypoint.synchronizations;
  if (ids.Size() == 0) return false;
  int blocked = 0;
  for (int i = 0; i < ids.Size(); i++) {
    if (ids[i] >= 0 && ids[i] < records.Size() && BlockedForGroup(records[ids[i]], this)) blocked++;
  }
  return type == ACOR ? blocked == ids.Size() : blocked > 0;
}

namespace {
WaypointEffectsPlayer gWaypointEffectsPlayer = nullptr;
}  // namespace

WaypointEffectsPlayer SetWaypointEffectsPlayer(WaypointEffectsPlayer player) {
  const WaypointEffectsPlayer previous = gWaypointEffectsPlayer;
  gWaypointEffectsPlayer = player;
  return previous;
}

void AIGroup::ApplyWaypointEffects(int index) {
  if (index < 0 || index >= waypoints_.Size()) return;
  // Copies: the statements may change the waypoints.
  const RStringCT activation = waypoints_[index].expActiv;
  const ArcadeEffects effects = waypoints_[index].effects;
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  BeginWaypointSpace(*this, state, space);
  GameDataNamespace* ns = GEntityServices().ScriptNamespace();
  if (!activation.IsEmpty()) state.Execute(activation.CStr(), EvalOptions(), ns);
  GameValue condition(true);
  if (!effects.condition.IsEmpty()) condition = state.Evaluate(effects.condition.CStr(), EvalOptions(), ns);
  state.EndContext();
  if (gWaypointEffectsPlayer) gWaypointEffectsPlayer(effects, condition, *this);
}

void AIGroup::CreateWaypointsFromTemplate(const ArcadeGroupInfo& templateGroup, bool multiplayer,
                                          bool parametersSet) {
  (void)multiplayer;
  // The template group's triggers are made with the mission's other triggers, owned by this group.
  CalculateMaxStrength();
  waypoints_.Clear();
  GroupWaypoint start;
  start.idWP = NextWaypointId();
  const AIBrain* leader = GetLeader();
  start.position = leader ? MissionUnitPosition(*leader) : Vector3(0.0f, 0.0f, 0.0f);
  start.type = ACMOVE;
  waypoints_.Add(start);
  for (int i = 0; i < templateGroup.waypoints.Size(); i++) {
    GroupWaypoint copy(static_cast<const WaypointInfo&>(templateGroup.waypoints[i]));
    copy.idWP = NextWaypointId();
    if (copy.placement > 0.0f) {
      copy.position = PlaceWaypointRandomly(copy.position, copy.placement);
    } else if (parametersSet) {
      float y = copy.position.y;
      if (GMissionWorldFunctions().SurfaceHeight(copy.position.x, copy.position.z, y)) copy.position.y = y;
    }
    waypoints_.Add(copy);
  }
  RegisterGroupSynchronizations(this);
  if (waypoints_.Size() > 1) {
    // The first waypoint's settings hold from the start, without radio.
    const GroupWaypoint& first = waypoints_[1];
    if (first.formation >= 0) GetMainSubgroup()->SetFormation(first.formation);
    if (first.combatMode >= 0) semaphore_ = first.combatMode;
    if (first.speed != SpeedUnchanged) GetMainSubgroup()->SetSpeedMode(first.speed);
    for (int i = 0; i < slots_.Size(); i++) {
      AIBrain* unit = slots_[i].unit.GetRef();
      if (!unit) continue;
      if (first.combatMode >= 0) unit->SetSemaphore(first.combatMode);
      if (first.combat != CMUnchanged) unit->SetCombatMode(first.combat);
    }
  }
  if (AICenter* center = GetCenter()) {
    center->SendMission(*this, Mission(MAArcade));
  } else {
    AssignMission(Mission(MAArcade));
  }
}
