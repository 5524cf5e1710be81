// The machines of GET IN and GET OUT. A GET IN brings the subgroup's leader to the vehicle the
// command names: out of any other vehicle, to a meeting point beside it (or beside where a
// moving vehicle will be), straight to his boarding position and in; the vehicle waits for him
// while the command is on top. A GET OUT puts the leader on his vehicle's get-out list, which
// stops for him, and then moves him clear of it. A subgroup led by a player is only watched.

#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/command/ai_command_states.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// GET IN's states.
enum { kGetInInit, kGetInMove, kGetInGetOut, kGetInWalk, kGetInDirect, kGetInBoard, kGetInSucceed, kGetInFailed };
// GET OUT's states.
enum { kGetOutInit, kGetOutLeave, kGetOutMove, kGetOutSucceed, kGetOutFailed };

// Beyond this the units are ordered in as well, so that they may ride.
constexpr float kGetInOrderDistance = 200.0f;
// "Direct" gives up the straight way once the boarding position drifted this far (3-D), or
// the leader is this far away.
constexpr float kGetInDrift = 3.0f;
constexpr float kGetInDirectLost = 100.0f;
// The door test: the leader stands within this angle of the boarding side, and the blocked
// part of his straight way to the boarding position is shorter than a metre.
const float kGetInDoorCos = std::cos(45.0f * 3.14159265f / 180.0f);
// A moving vehicle is met this far along the world's x axis from where it will be.
constexpr float kGetInMovingOffset = 30.0f;

AISubgroupContext& VehCtx(void* context) { return *static_cast<AISubgroupContext*>(context); }

bool VehCanAct(const AISubgroupContext& c) { return c.subgroup && c.subgroup->CanAct(); }
bool VehLeaderIsAI(const AISubgroupContext& c) { return c.subgroup && c.subgroup->LeaderIsAI(); }
AIUnit* VehLeader(const AISubgroupContext& c) { return c.subgroup ? c.subgroup->GetLeader() : nullptr; }
Entity* VehLeaderVehicle(const AISubgroupContext& c) {
  const AIUnit* leader = VehLeader(c);
  return leader ? leader->GetVehicle() : nullptr;
}
// The leader sits in a vehicle while his in-vehicle link is set.
Entity* VehSeatedIn(const AIUnit* leader) {
  const Entity* person = leader ? leader->GetPerson() : nullptr;
  if (!person || person->GetInVehicle() <= 0) return nullptr;
  return dynamic_cast<Entity*>(person->GetInVehicleLink());
}
// The command's target when it is a crewed vehicle.
Entity* VehTarget(const AISubgroupContext& c) {
  Object* target = c.task ? c.task->target.GetLink() : nullptr;
  if (!target || !GCommandVehicleServices().IsTransport(target)) return nullptr;
  return dynamic_cast<Entity*>(target);
}
void VehGoTo(void* context, int state) {
  AISubgroupContext& c = VehCtx(context);
  c.fsm->SetState(state, context);
  c.subgroup->ClearLeaderPlan();
}
float VehPrecision(const Entity& vehicle) {
  const auto* armed = dynamic_cast<const EntityAI*>(&vehicle);
  const EntityAIType* type = armed ? armed->GetAIType() : nullptr;
  return type ? type->_precision : 0.0f;
}
float VehFlatDistance2(const Vector3& a, const Vector3& b) { return (a - b).SquareSizeXZ(); }
Vector3 VehOnSurface(Vector3 point) {
  point.y = GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  return point;
}
// The point on the circle of the radius around the centre, toward `toward` (on the ground plane).
Vector3 VehOnCircle(const Vector3& centre, const Vector3& toward, float radius) {
  Vector3 d = toward - centre;
  d.y = 0.0f;
  const float size = d.Size();
  d = size > 1e-4f ? d * (1.0f / size) : Vector3(0.0f, 0.0f, 1.0f);
  return centre + d * radius;
}
// The subgroup follows a point only when it moved by more than a tenth of the remaining way,
// and at least by half the radius.
bool VehPointMoved(const Vector3& destination, const Vector3& point, const Vector3& from, float radius) {
  const float d2 = VehFlatDistance2(from, destination);
  const float limit2 = std::fmax(0.01f * d2, 0.25f * radius * radius);
  return VehFlatDistance2(destination, point) > limit2;
}
// Door test: the standing point lies outside the object on the side of the target point, and
// the blocked part of the straight way there is shorter than a metre.
bool VehDoorTest(const Entity& mover, const Object& object, const Vector3& g) {
  const Vector3 at = mover.Position();
  const Vector3 a = g - object.Position();
  const Vector3 b = at - g;
  const float ab = a.Size() * b.Size();
  if (!(ab > 0.0f) || a.DotProduct(b) <= kGetInDoorCos * ab) return false;
  const float f = GCommandVehicleServices().FreeFraction(mover, at, g);
  const float blocked = 1.0f - f;
  return b.SquareSize() * blocked * blocked < 1.0f;
}

// ---- GET IN.
Vector3 BoardingPointOf(const AISubgroupContext& c, const Entity& t) {
  const AIUnit* leader = VehLeader(c);
  if (!leader) return t.Position();
  return VehOnSurface(GCommandVehicleServices().GetInPosition(t, *leader));
}
Vector3 GetInMeetingPoint(const AISubgroupContext& c, const Entity& t) {
  const CommandVehicleServices& services = GCommandVehicleServices();
  Vector3 point;
  if (services.IsStopped(t)) {
    point = VehOnCircle(t.Position(), BoardingPointOf(c, t), 1.4f * t.GetRadius() + 3.5f);
  } else {
    point = services.GetPredictedPosition(t) + Vector3(kGetInMovingOffset, 0.0f, 0.0f);
  }
  const AIUnit* leader = VehLeader(c);
  return leader ? services.PlaceFor(*leader, point) : VehOnSurface(point);
}
// True when it changed the state: in the vehicle is success; a vehicle gone, unable to move or
// (for an AI leader) not the one assigned to him is failure.
bool CheckGetInVehicle(void* context) {
  AISubgroupContext& c = VehCtx(context);
  Entity* t = VehTarget(c);
  if (t && GCommandVehicleServices().IsAbleToMove(*t)) {
    const AIUnit* leader = VehLeader(c);
    if (VehLeaderVehicle(c) == t) {
      VehGoTo(context, kGetInSucceed);
      return true;
    }
    if (VehLeaderIsAI(c) && leader && leader->GetVehicleAssigned() != t) {
      VehGoTo(context, kGetInFailed);
      return true;
    }
    return false;
  }
  VehGoTo(context, kGetInFailed);
  return true;
}
// A player leader is only watched: every check sends him to "GetIn", which waits for him.
bool GetInPlayerWaits(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (VehLeaderIsAI(c)) return false;
  c.fsm->SetState(kGetInBoard, context);
  return true;
}

void GetInEnterHook(void* context) {
  AISubgroupContext& c = VehCtx(context);
  Entity* t = VehTarget(c);
  if (VehCanAct(c) && t) GCommandVehicleServices().OfferGetIn(*t, *VehLeader(c));
}
void GetInExitHook(void* context) {
  AISubgroupContext& c = VehCtx(context);
  Entity* t = VehTarget(c);
  if (VehCanAct(c) && t) GCommandVehicleServices().CancelGetIn(*t, *VehLeader(c));
}

void GetInInitEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !c.task) return;
  if (!VehLeaderIsAI(c)) {
    if (const Entity* t = VehTarget(c)) c.task->destination = BoardingPointOf(c, *t);
    return;
  }
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(false);
}
void GetInInitCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || GetInPlayerWaits(context)) return;
  VehGoTo(context, kGetInMove);
}

void GetInMoveEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !VehLeaderIsAI(c) || !c.task) return;
  const Entity* t = VehTarget(c);
  if (t && VehLeader(c)->GetVehicleAssigned() != t) {
    VehGoTo(context, kGetInFailed);
    return;
  }
  if (t) c.task->destination = GetInMeetingPoint(c, *t);
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->GoPlanned(c.task->destination, c.task->precision, false);
  const Entity* vehicle = VehLeaderVehicle(c);
  if (!vehicle || VehFlatDistance2(vehicle->Position(), c.task->destination) <= kGetInOrderDistance * kGetInOrderDistance) {
    return;
  }
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    if (AIUnit* unit = c.subgroup->GetUnit(i)) unit->OrderGetIn(true);
  }
}
void GetInMoveCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !c.task || GetInPlayerWaits(context) || CheckGetInVehicle(context)) return;
  const Entity& t = *VehTarget(c);
  const Entity* vehicle = VehLeaderVehicle(c);
  if (!vehicle) return;
  const Vector3 p = GetInMeetingPoint(c, t);
  const float r = 2.5f * t.GetRadius() + 15.0f;
  if (VehFlatDistance2(vehicle->Position(), p) < r * r || c.subgroup->LeaderArrived()) {
    c.fsm->SetState(kGetInGetOut, context);
  } else if (VehPointMoved(c.task->destination, p, vehicle->Position(), r)) {
    c.task->destination = p;
    c.subgroup->GoPlanned(p, 0.0f, false);
  }
}

void GetInGetOutEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !VehLeaderIsAI(c)) return;
  AIUnit* leader = VehLeader(c);
  leader->OrderGetIn(true);
  AIGroup* group = c.subgroup->GetGroup();
  if (!VehSeatedIn(leader) || !group) return;
  // Out of his present vehicle first: a GET OUT of his own, given by the group at once.
  Command getOut;
  getOut.message = CmdGetOut;
  getOut.context = CCAutoSilent;
  getOut.id = group->TakeNextCommandId();
  AutoArray<AIUnit*> units;
  units.Add(leader);
  group->ApplyCommand(getOut, units);
}
void GetInGetOutCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || GetInPlayerWaits(context) || CheckGetInVehicle(context)) return;
  const Entity* t = VehTarget(c);
  AIUnit* leader = VehLeader(c);
  if (!t || !GCommandVehicleServices().CanGetIn(*t, leader->GetPerson())) {
    VehGoTo(context, kGetInFailed);
    return;
  }
  if (!VehSeatedIn(leader)) {
    c.fsm->SetState(kGetInWalk, context);
    return;
  }
  const AIGroup* group = c.subgroup->GetGroup();
  if (group && group->HasPendingCommand(leader, CmdGetOut)) return;
  c.fsm->SetState(kGetInFailed, context);
}

void GetInWalkEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !VehLeaderIsAI(c) || !c.task) return;
  if (const Entity* t = VehTarget(c)) c.task->destination = GetInMeetingPoint(c, *t);
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->GoPlanned(c.task->destination, 0.0f, false);
}
// Boarding from "Walk": the straight way when the leader can enter, else failure.
void GetInBoardFromWalk(void* context, const Entity& t) {
  AISubgroupContext& c = VehCtx(context);
  const bool can = GCommandVehicleServices().CanGetIn(t, VehLeader(c)->GetPerson());
  VehGoTo(context, can ? kGetInDirect : kGetInFailed);
}
void GetInWalkCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !c.task || GetInPlayerWaits(context) || CheckGetInVehicle(context)) return;
  const Entity& t = *VehTarget(c);
  const Entity* vehicle = VehLeaderVehicle(c);
  if (!vehicle) return;
  const Vector3 p = GetInMeetingPoint(c, t);
  const float r = 1.4f * t.GetRadius() + 3.5f;
  const bool stands = GCommandVehicleServices().IsStopped(t);
  const bool arrived = c.subgroup->LeaderArrived();
  if (arrived && stands) {
    GetInBoardFromWalk(context, t);
  } else if (stands && VehFlatDistance2(vehicle->Position(), p) < r * r &&
             VehDoorTest(*vehicle, t, BoardingPointOf(c, t))) {
    GetInBoardFromWalk(context, t);
  } else if (arrived || VehPointMoved(c.task->destination, p, vehicle->Position(), r)) {
    c.task->destination = p;
    c.subgroup->GoPlanned(p, 0.0f, false);
  }
}

void GetInDirectEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  const Entity* t = VehTarget(c);
  if (!VehCanAct(c) || !VehLeaderIsAI(c) || !c.task || !t) return;
  c.task->destination = BoardingPointOf(c, *t);
  c.subgroup->GoDirect(c.task->destination);
}
void GetInDirectCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !c.task || GetInPlayerWaits(context) || CheckGetInVehicle(context)) return;
  Entity& t = *VehTarget(c);
  Entity* vehicle = VehLeaderVehicle(c);
  if (!vehicle) return;
  const Vector3 g = BoardingPointOf(c, t);
  if ((c.task->destination - g).SquareSize() >= kGetInDrift * kGetInDrift) {
    c.fsm->SetState(kGetInWalk, context);
    return;
  }
  const Vector3 ahead = vehicle->Position() + vehicle->Orientation().Direction() * 0.1f;
  if (!GCommandVehicleServices().Touches(*vehicle, ahead, t)) {
    const float precision = VehPrecision(*vehicle);
    const float d2 = VehFlatDistance2(vehicle->Position(), c.task->destination);
    if (d2 > precision * precision) {
      if (d2 >= kGetInDirectLost * kGetInDirectLost) c.fsm->SetState(kGetInWalk, context);
      return;
    }
  }
  VehGoTo(context, kGetInBoard);
  VehLeader(c)->SetPlanningMode(PMDoNotPlan);
}

void GetInBoardEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !VehLeaderIsAI(c)) return;
  Entity* t = VehTarget(c);
  if (!t || !GCommandVehicleServices().ProcessGetIn(*t, *VehLeader(c))) c.fsm->SetState(kGetInFailed, context);
}
// A boarding that ended without a seat (its move was dropped) starts again; no place left
// for him is failure.
void GetInBoardCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || CheckGetInVehicle(context) || !VehLeaderIsAI(c)) return;
  CommandVehicleServices& services = GCommandVehicleServices();
  AIUnit* leader = VehLeader(c);
  if (services.IsBoarding(*leader)) return;
  if (!services.ProcessGetIn(*VehTarget(c), *leader)) c.fsm->SetState(kGetInFailed, context);
}

// ---- GET OUT.
void GetOutEnterHook(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c)) return;
  AIUnit* leader = VehLeader(c);
  Entity* v = VehSeatedIn(leader);
  if (!v) return;
  CommandVehicleServices& services = GCommandVehicleServices();
  if (!services.HasDriverBrain(*v)) {
    const Time soon = now + 2.0f;
    if (soon < services.GetOutWaitTime(*v)) services.SetGetOutWaitTime(*v, soon);
    services.AddGetOutUnit(*v, *leader);
  } else {
    services.WaitForGetOut(*v, *leader);
  }
  if (!v->IsLocal()) services.AskWaitForGetOut(*v, *leader);
}
void GetOutExitHook(void* context) {
  AISubgroupContext& c = VehCtx(context);
  Entity* t = VehTarget(c);
  if (VehCanAct(c) && t) GCommandVehicleServices().RemoveGetOutUnit(*t, *VehLeader(c));
}
void GetOutInitEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (c.subgroup) c.subgroup->SetRefreshTime(Time(Time::kMax));
}
void GetOutInitCheck(void* context) { VehCtx(context).fsm->SetState(kGetOutLeave, context); }
void GetOutLeaveCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c)) return;
  AIUnit* leader = VehLeader(c);
  if (const Entity* v = VehSeatedIn(leader)) {
    if (!GCommandVehicleServices().IsInGetOutList(*v, *leader)) c.fsm->SetState(kGetOutFailed, context);
    return;
  }
  c.fsm->SetState(VehLeaderIsAI(c) ? kGetOutMove : kGetOutSucceed, context);
}
void GetOutMoveEntry(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c) || !c.task) return;
  const Object* target = c.task->target.GetLink();
  if (!target) {
    c.fsm->SetState(kGetOutSucceed, context);
    return;
  }
  const Entity* vehicle = VehLeaderVehicle(c);
  const Vector3 from = vehicle ? vehicle->Position() : target->Position();
  const Vector3 point = VehOnCircle(target->Position(), from, 1.4f * target->GetRadius() + 1.5f);
  c.task->destination = GCommandVehicleServices().PlaceFor(*VehLeader(c), point);
  c.subgroup->GoPlanned(c.task->destination, c.task->precision, false);
}
// Without a path planner that reports the plan done, standing within the command's precision
// (at least 2.5 m) of the destination on the ground plane is arrival as well.
bool GetOutLeaderClear(const AISubgroupContext& c) {
  const Entity* vehicle = VehLeaderVehicle(c);
  if (!vehicle || !c.task) return false;
  const float radius = std::fmax(c.task->precision, 2.5f);
  return VehFlatDistance2(vehicle->Position(), c.task->destination) <= radius * radius;
}
void GetOutMoveCheck(void* context) {
  AISubgroupContext& c = VehCtx(context);
  if (!VehCanAct(c)) return;
  if (!VehLeaderIsAI(c)) {
    c.fsm->SetState(kGetOutSucceed, context);
  } else if (c.subgroup->LeaderArrived() || GetOutLeaderClear(c)) {
    VehGoTo(context, kGetOutSucceed);
  }
}

#define SUCCEED {"Succeed", CommandStateSucceeded, CommandStateFinish}
#define FAILED {"Failed", CommandStateFailed, CommandStateFinish}

const FSMCoded::StateInfo kGetInStates[] = {{"Init", GetInInitEntry, GetInInitCheck},
                                            {"Move", GetInMoveEntry, GetInMoveCheck},
                                            {"GetOut", GetInGetOutEntry, GetInGetOutCheck},
                                            {"Walk", GetInWalkEntry, GetInWalkCheck},
                                            {"Direct", GetInDirectEntry, GetInDirectCheck},
                                            {"GetIn", GetInBoardEntry, GetInBoardCheck},
                                            SUCCEED,
                                            FAILED};
const FSMCoded::StateFunction kGetInHooks[] = {GetInEnterHook, GetInExitHook};
const FSMCoded::StateInfo kGetOutStates[] = {{"Init", GetOutInitEntry, GetOutInitCheck},
                                             {"GetOut", nullptr, GetOutLeaveCheck},
                                             {"Move", GetOutMoveEntry, GetOutMoveCheck},
                                             SUCCEED,
                                             FAILED};
const FSMCoded::StateFunction kGetOutHooks[] = {GetOutEnterHook, GetOutExitHook};

#undef SUCCEED
#undef FAILED

template <size_t N>
FSM* VehicleFSM(const FSMCoded::StateInfo (&states)[N], const FSMCoded::StateFunction (&hooks)[2]) {
  return new FSMTyped<AISubgroupContext>(states, static_cast<int>(N), hooks, 2);
}

}  // namespace

FSM* CreateGetInOutCommandFSM(int type) {
  switch (type) {
    case CmdGetIn:
      return VehicleFSM(kGetInStates, kGetInHooks);
    case CmdGetOut:
      return VehicleFSM(kGetOutStates, kGetOutHooks);
    default:
      return nullptr;
  }
}
