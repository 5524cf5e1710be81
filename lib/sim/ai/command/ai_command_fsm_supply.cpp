// The machine of every command in which the subgroup's leader goes to an object and performs a
// user action there: HEAL, REPAIR, REFUEL and REARM at a supplier (the leader's own vehicle is
// served), HEAL SOLDIER, FIRST AID and REPAIR VEHICLE (the leader helps the target), ACTION
// (the command's own action) and the bag and assembly actions 22, 23 and 24. It reserves the
// supplier within 70 m, waits within 105 m while another holds it, approaches it, goes straight
// to its supply point, performs the action and waits until the need is met.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/command/ai_command_states.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// Runs a machine of seven states in which an AI leader goes from "Init" through "Move" and
// "Direct" to "Supply", with "Alloc" as a waiting place beside "Move"; a player leader passes from
// "Init" straight to "Supply". The checks of the states on the way call CheckSupplyEnd, which may
// itself have set a final state, so they must return when it says true. The supplier's reservation
// is taken in "Move" and given back when a supply ends. The task's destination remembers where the
// leader was last sent, so that later checks can tell whether the target has moved. These values
// index kSupplyStates and must keep its order.
enum { kSupInit, kSupAlloc, kSupMove, kSupDirect, kSupSupply, kSupSucceed, kSupFailed };

// The need below which a command has done its work (REPAIR has its own), the cargo a supplier
// must have left, and how far the reservation and the wait for it reach (3-D).
constexpr float kSupplyNeedMet = 0.01f;
// A need of exactly this size counts as met, since the command goes on only above it.
constexpr float kRepairNeedMet = 0.05f;
// A supplier with exactly this much left counts as empty.
constexpr float kSupplyCargoLeft = 10.0f;
constexpr float kSupplyReserveDistance = 70.0f;
// Wider than the reservation distance, so a vehicle that began to wait at 69 m and ends up at 80 m
// goes on waiting.
constexpr float kSupplyWaitDistance = 105.0f;
// REPAIR VEHICLE repairs up to this worst hit-point damage only.
constexpr float kRepairVehicleDone = 0.6f;
// The time limits from "Supply" on, and for a leader stuck far from a standing supplier.
constexpr float kSupplyTimeLimit = 60.0f;
constexpr float kSupplyStuckLimit = 30.0f;
constexpr float kSupplyStuckDistance = 50.0f;

AISubgroupContext& SupCtx(void* context) { return *static_cast<AISubgroupContext*>(context); }
bool SupCanAct(const AISubgroupContext& c) { return c.subgroup && c.subgroup->CanAct(); }
// True only with a subgroup and a leader, which is why code behind this test uses SupLeader
// without a null test.
bool SupLeaderIsAI(const AISubgroupContext& c) { return c.subgroup && c.subgroup->LeaderIsAI(); }
AIUnit* SupLeader(const AISubgroupContext& c) { return c.subgroup ? c.subgroup->GetLeader() : nullptr; }
// V: the leader's vehicle (his person on foot).
EntityAI* SupServed(const AISubgroupContext& c) {
  const AIUnit* leader = SupLeader(c);
  // The cast gives null for a leader without a vehicle as well as for a vehicle of another kind.
  return leader ? dynamic_cast<EntityAI*>(leader->GetVehicle()) : nullptr;
}
// S: the command's target object.
Object* SupObject(const AISubgroupContext& c) { return c.task ? c.task->target.GetLink() : nullptr; }
// Null also for a target that exists but is no EntityAI. SupObject tells the two apart: without
// any target the command fails, while a plain object can still be gone to.
EntityAI* SupSupplier(const AISubgroupContext& c) { return dynamic_cast<EntityAI*>(SupObject(c)); }
const EntityAIType* SupType(const Object* object) {
  const auto* entity = dynamic_cast<const EntityAI*>(object);
  return entity ? entity->GetAIType() : nullptr;
}
// Having no object counts as destroyed.
bool SupDestroyed(const Object* object) { return !object || object->IsDestroyed() || object->IsDead(); }
float SupPrecision(const EntityAI& vehicle) {
  const EntityAIType* type = vehicle.GetAIType();
  return type ? type->_precision : 0.0f;
}
float SupSupplyRadius(const Object& supplier) {
  const EntityAIType* type = SupType(&supplier);
  return type ? type->_supplyRadius : 0.0f;
}
float SupCollisionRadius(const Object& object) {
  const ObjectVisualState* state = object.GetVisualState();
  // Without a visual state the plain radius has to do.
  return state ? object.GetCollisionRadius(*state) : object.GetRadius();
}
void SupGoTo(void* context, int state) {
  AISubgroupContext& c = SupCtx(context);
  c.fsm->SetState(state, context);
  // The subgroup is used untested; the checks that lead here have passed SupCanAct before.
  c.subgroup->ClearLeaderPlan();
}
// A squared distance without height, to be compared with squared radii.
float SupFlat2(const Vector3& a, const Vector3& b) { return (a - b).SquareSizeXZ(); }

int CommandAction(const AISubgroupContext& c) { return c.task ? c.task->action : kUANone; }
// Dropping needs no place to go to: "Move" and "Direct" pass straight on to "Supply", whose entry
// drops and succeeds even without a target.
bool IsActionWithoutMove(const AISubgroupContext& c) {
  if (!c.task || c.task->message != CmdAction) return false;
  return c.task->action == kUADropWeapon || c.task->action == kUADropMagazine;
}
// These last until the leader closes the gear, so they do not end with the start of the action as
// other actions do.
bool IsGearAction(const AISubgroupContext& c) {
  return c.task && c.task->message == CmdAction && (c.task->action == kUAGear || c.task->action == kUAOpenBag);
}

// Points.
Vector3 SupplyPointOf(const Object& supplier) {
  const auto* entity = dynamic_cast<const Entity*>(&supplier);
  // An object that is no Entity has no supply point of its own; its position is used.
  return entity ? GCommandVehicleServices().SupplyPoint(*entity) : supplier.Position();
}
// The ladder of an ACTION with a ladder action: its building (the action's own object, else the
// target), its index and whether the unit goes to its top end; false for any other command and
// for a ladder the building does not have.
struct CommandLadder {
  Object* building = nullptr;
  int ladder = -1;
  bool top = false;
  Vector3 end;
};
bool LadderOf(const AISubgroupContext& c, CommandLadder& out) {
  // A negative ladder index means that the command names none.
  if (!c.task || c.task->message != CmdAction || !IsLadderAction(c.task->action) || c.task->actionLadder < 0) {
    return false;
  }
  Object* building = c.task->actionObject.GetLink();
  if (!building) building = SupObject(c);
  Vector3 top, bottom;
  // The result is written only after the last test, so on false the caller's structure is
  // untouched.
  if (!building || !building->GetLadderEnds(c.task->actionLadder, top, bottom)) return false;
  out.building = building;
  out.ladder = c.task->actionLadder;
  // Without an end of its own, the end the action starts from: up from the bottom, down from
  // the top.
  const int end = c.task->actionLadderEnd;
  // An end named by the command wins over the action: kUALadderDown starts at the top when no end
  // is named, but at the bottom when kLadderBottom is.
  out.top = end == Command::kLadderTop ||
            (end != Command::kLadderBottom && (c.task->action == kUALadderDown || c.task->action == kUALadderOnDown));
  out.end = out.top ? top : bottom;
  return true;
}
Vector3 SupplyTargetPoint(const AISubgroupContext& c) {
  // For a ladder the goal is its end and not the building's supply point.
  if (CommandLadder ladder; LadderOf(c, ladder)) return ladder.end;
  const Object* s = SupObject(c);
  return s ? SupplyPointOf(*s) : Vector3(0.0f, 0.0f, 0.0f);
}
Vector3 SupplyApproachPoint(const AISubgroupContext& c) {
  const Object* s = SupObject(c);
  if (!s) return Vector3(0.0f, 0.0f, 0.0f);
  // The direction from the target's centre to the goal, on the ground plane, decides on which side
  // of the target the leader draws up.
  Vector3 d = SupplyTargetPoint(c) - s->Position();
  d.y = 0.0f;
  const float size = d.Size();
  // When the goal lies at the centre or straight above it there is no direction to scale, and +z
  // is taken instead of dividing by zero.
  d = size > 1e-4f ? d * (1.0f / size) : Vector3(0.0f, 0.0f, 1.0f);
  // Well outside the target: with a radius of 5 the point lies 1.4 * 5 + 3.5 = 10.5 m from its
  // centre.
  Vector3 point = s->Position() + d * (1.4f * s->GetRadius() + 3.5f);
  point.y = GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  return point;
}

// The user action a command type stands for (0 for ACTION and the types without one).
int SupplyActionOf(int type) {
  // The counterpart of ActionToCommandType; a new pair has to be added to both.
  switch (type) {
    case CmdHeal: return kUAHeal;
    case CmdRepair: return kUARepair;
    case CmdRefuel: return kUARefuel;
    case CmdRearm: return kUARearm;
    case CmdHealSoldier: return kUAHealSoldier;
    case CmdFirstAid: return kUAFirstAid;
    case 22: return kUATakeBag;
    case 23: return kUAAssemble;
    case 24: return kUADisAssemble;
    case CmdRepairVehicle: return kUARepairVehicle;
    default: return kUANone;
  }
}

void PerformSupplyAction(const AISubgroupContext& c) {
  EntityAI* served = SupServed(c);
  AIUnit* leader = SupLeader(c);
  if (!served || !leader || !c.task) return;
  int value;
  if (c.task->message == CmdAction) {
    value = c.task->action;
    if (value == kUANone) return;
  } else {
    value = SupplyActionOf(c.task->message);
    // The types that CreateSupplyCommandFSM accepts do not get here; a type without an action is
    // reported and treated as healing.
    if (value == kUANone) {
      ReportMessage("%s", "Unknown action");
      value = kUAHeal;
    }
  }
  CommandVehicleServices& services = GCommandVehicleServices();
  // The check of "Supply" may call this over and over, so an action already running is not started
  // a second time.
  if (services.IsActionInProgress(*served, value, *leader)) return;
  if (IsLadderAction(value)) {
    // A ladder action climbs the ladder it names; without one there is nothing to climb.
    if (CommandLadder ladder; LadderOf(c, ladder)) {
      services.StartLadderAction(*served, value, *ladder.building, ladder.ladder, ladder.top, *leader);
    }
    return;
  }
  // An ACTION is done on its own object; the other types (and an ACTION without one) on S.
  Object* object = c.task->message == CmdAction ? c.task->actionObject.GetLink() : nullptr;
  // Without an object of its own the action falls back on the command's target.
  services.StartAction(*served, value, object ? object : SupObject(c), *leader);
}

// True when starting the action is all there is to do: the entry of "Supply" then succeeds at once
// and no need is awaited.
bool IsInstantSupply(const AISubgroupContext& c) {
  switch (c.task ? static_cast<int>(c.task->message) : CmdNoCommand) {
    case CmdHeal:
    case CmdRepair:
    case CmdRefuel:
    case CmdHealSoldier:
    case CmdFirstAid:
    case CmdRepairVehicle:
      return false;
    case CmdRearm: {
      const AIUnit* leader = SupLeader(c);
      // On foot, rearming is one action; a vehicle stays until its need for ammunition is met.
      return leader && leader->IsFreeSoldier();
    }
    case CmdAction:
      return CommandAction(c) != kUANone && !IsGearAction(c);
    default:
      return true;
  }
}

// Takes the type after translation by ActionToCommandType, so an ACTION that refuels resets the
// fuel report just as REFUEL does.
void ResetSupplyReport(AIBrain* unit, int type) {
  AIGroup* group = unit ? unit->GetGroup() : nullptr;
  if (!group) return;
  switch (type) {
    case CmdHeal:
    case CmdHealSoldier: group->SetHealthState(unit, AIGroup::kReportNormal); break;
    case CmdRepair: group->SetDammageState(unit, AIGroup::kReportNormal); break;
    case CmdRefuel: group->SetFuelState(unit, AIGroup::kReportNormal); break;
    case CmdRearm: group->SetAmmoState(unit, AIGroup::kReportNormal); break;
    case CmdRepairVehicle: group->SetHealthState(unit, AIGroup::kReportLow); break;
    default: break;
  }
}

// The supplier's reservation for the served vehicle is given back.
void ReleaseSupplierFor(const AISubgroupContext& c) {
  EntityAI* supplier = SupSupplier(c);
  EntityAI* served = SupServed(c);
  CommandVehicleServices& services = GCommandVehicleServices();
  // Only a reservation held for this very vehicle is cleared; one that has passed to another
  // stays.
  if (supplier && served && services.GetAlloc(*supplier) == served) services.SetAlloc(*supplier, nullptr);
}
// The end of a supply: the state, the reservation given back, and (with a report) the report
// state of the unit reset.
bool SupplyFinish(void* context, int state, AIBrain* reported, int type) {
  AISubgroupContext& c = SupCtx(context);
  c.fsm->SetState(state, context);
  ReleaseSupplierFor(c);
  if (reported) ResetSupplyReport(reported, type);
  // Always true, so that CheckSupplyEnd can return the call itself.
  return true;
}

// True when it ended the command.
bool CheckSupplyEnd(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!c.task) return false;
  // The deadline comes before everything else: once it has passed the command fails, even if the
  // need was met in the meantime.
  if (c.task->time < now) {
    SupGoTo(context, kSupFailed);
    ReleaseSupplierFor(c);
    return true;
  }
  Object* s = SupObject(c);
  if (!s || (c.task->message == CmdAction && c.task->action == kUANone)) {
    c.fsm->SetState(kSupFailed, context);
    return true;
  }
  int type = c.task->message;
  // An ACTION that stands for a supply type is judged by that type's rules: one with kUARefuel
  // ends like REFUEL. Others remain CmdAction.
  if (type == CmdAction) type = ActionToCommandType(c.task->action);
  CommandVehicleServices& services = GCommandVehicleServices();
  AIUnit* leader = SupLeader(c);
  EntityAI* served = SupServed(c);
  EntityAI* supplier = SupSupplier(c);
  if (!served || !leader) return false;
  const bool supplierUsable = supplier && !SupDestroyed(supplier);
  // A met need succeeds even if the supplier is already gone; an open need goes on only while the
  // supplier can help. With met at 0.01, a need of 0.4 continues at a usable supplier and fails at
  // an empty one, while 0.005 succeeds.
  auto byNeed = [&](float need, float met, bool goesOn) {
    if (need > met && goesOn) return false;
    return SupplyFinish(context, need <= met ? kSupSucceed : kSupFailed, leader, type);
  };
  switch (type) {
    case CmdHeal: {
      const EntityAIType* sType = SupType(s);
      // Healing needs a supplier whose type has an attendant; there is no cargo to measure.
      return byNeed(services.GetHealNeed(*served), kSupplyNeedMet, supplierUsable && sType && sType->_attendant);
    }
    case CmdRepair:
      return byNeed(services.GetRepairNeed(*served), kRepairNeedMet,
                    supplierUsable && supplier->GetRepairCargo() > kSupplyCargoLeft);
    case CmdRefuel:
      return byNeed(services.GetFuelNeed(*served), kSupplyNeedMet,
                    supplierUsable && supplier->GetFuelCargo() > kSupplyCargoLeft);
    case CmdRearm:
      if (leader->IsFreeSoldier()) {
        // On foot the command goes on only while the supplier has a magazine that fits. When none
        // is left it counts as succeeded, even with some need remaining.
        if (services.GetWeaponAmmoNeed(*served) > kSupplyNeedMet && supplier &&
            services.HasFittingMagazine(*supplier, *served)) {
          return false;
        }
        return SupplyFinish(context, kSupSucceed, leader, type);
      }
      return byNeed(services.GetAmmoNeed(*served), kSupplyNeedMet,
                    supplierUsable && supplier->GetAmmoCargo() > kSupplyCargoLeft);
    case CmdAction:
    case 23:
      // No need tells when these are done; they end through the entry of "Supply", a closed gear
      // or the deadline.
      return false;
    case 22:
    case 24:
      // Done as soon as the object is no longer free in the world, whether or not this leader's
      // action was the cause.
      if (services.IsFreeInWorld(*s)) return false;
      return SupplyFinish(context, kSupSucceed, nullptr, type);
    // From here on the roles are turned round: the "supplier" is the one in need and the served
    // vehicle belongs to the helper.
    case CmdHealSoldier: {
      if (!supplier) return SupplyFinish(context, kSupFailed, nullptr, type);
      if (services.GetHealNeed(*supplier) > kSupplyNeedMet) {
        AIBrain* commander = supplier->EffectiveCommanderBrain();
        // A patient without a commander counts as attended. One whose commander is a unit needs
        // attendance, and one whose commander is not a unit fails the command.
        const bool attended = !commander || (commander->AsUnit() && services.HasAttendance(*supplier));
        if (!SupDestroyed(served) && attended) return false;
        return SupplyFinish(context, kSupFailed, nullptr, type);
      }
      services.ClearAttendance(*supplier);
      AIBrain* patient = supplier->EffectiveCommanderBrain();
      // The patient's report is reset, not the helper's, and only when the patient is a unit.
      return SupplyFinish(context, kSupSucceed, patient && patient->AsUnit() ? patient : nullptr, type);
    }
    case CmdFirstAid: {
      if (!supplier) return SupplyFinish(context, kSupFailed, nullptr, type);
      const AIBrain* commander = supplier->EffectiveCommanderBrain();
      // Success is judged by the life state and not by a remaining need, so first aid can end with
      // the patient still hurt.
      if (commander && commander->GetLifeState() == AIBrain::kLifeAlive) {
        services.ClearAttendance(*supplier);
        return SupplyFinish(context, kSupSucceed, nullptr, type);
      }
      if (services.HasAttendance(*supplier) && !SupDestroyed(served)) return false;
      return SupplyFinish(context, kSupFailed, nullptr, type);
    }
    case CmdRepairVehicle: {
      if (!supplier) return SupplyFinish(context, kSupFailed, nullptr, type);
      AIBrain* commander = supplier->EffectiveCommanderBrain();
      if (services.GetWorstHitDamage(*supplier) > kRepairVehicleDone) {
        // Given up only if nobody attends and there is a commander that is not a unit; a vehicle
        // with no commander at all is still repaired.
        const bool abandoned = !services.HasAttendance(*supplier) && commander && !commander->AsUnit();
        if (!abandoned && !SupDestroyed(served)) return false;
        return SupplyFinish(context, kSupFailed, nullptr, type);
      }
      services.ClearAttendance(*supplier);
      return SupplyFinish(context, kSupSucceed, commander && commander->AsUnit() ? commander : nullptr, type);
    }
    default:
      ReportMessage("%s", "Command");
      c.fsm->SetState(kSupFailed, context);
      return true;
  }
}

void SupplyEnterHook(void* context) {
  AISubgroupContext& c = SupCtx(context);
  EntityAI* supplier = SupSupplier(c);
  if (!SupCanAct(c) || !supplier) return;
  const AIBrain* commander = supplier->EffectiveCommanderBrain();
  // The supplier is asked at the very start, long before the leader arrives, and only if it has a
  // living commander.
  if (commander && commander->IsAlive()) GCommandVehicleServices().RequestSupply(*supplier, *SupLeader(c));
}
void SupplyExitHook(void* context) {
  AISubgroupContext& c = SupCtx(context);
  EntityAI* supplier = SupSupplier(c);
  AIUnit* leader = SupLeader(c);
  if (!supplier || !leader || !c.task) return;
  CommandVehicleServices& services = GCommandVehicleServices();
  // Undoes the request of the enter hook. For the three helping commands the attendance goes too,
  // so a command broken off on the way does not leave the target marked as attended.
  services.ReleaseSupply(*supplier, *leader);
  const int type = c.task->message;
  if (type == CmdHealSoldier || type == CmdFirstAid || type == CmdRepairVehicle) services.ClearAttendance(*supplier);
}

void SupplyInitEntry(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c) || !c.task) return;
  if (!SupLeaderIsAI(c)) {
    // A player gets no order; the destination only shows him where the supply point is.
    if (const Object* s = SupObject(c)) c.task->destination = SupplyPointOf(*s);
    return;
  }
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(false);
}
void SupplyInitCheck(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c)) return;
  // Only an AI leader needs the states between; a player finds his own way and is watched from
  // "Supply".
  if (SupLeaderIsAI(c)) {
    SupGoTo(context, kSupMove);
  } else {
    c.fsm->SetState(kSupSupply, context);
  }
}

void SupplyAllocEntry(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (SupCanAct(c) && SupLeaderIsAI(c)) c.subgroup->Stop(true);
}
void SupplyAllocCheck(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c)) return;
  // The leader can change while the machine waits, so the checks ask again each time instead of
  // relying on the choice made in "Init".
  if (!SupLeaderIsAI(c)) {
    c.fsm->SetState(kSupSupply, context);
    return;
  }
  if (CheckSupplyEnd(context)) return;
  const EntityAI* supplier = SupSupplier(c);
  const EntityAI* served = SupServed(c);
  if (supplier && served) {
    const Object* alloc = GCommandVehicleServices().GetAlloc(*supplier);
    const float d2 = (served->Position() - supplier->Position()).SquareSize();
    // Waits only while another vehicle holds the supplier and this one is near: 90 m gives 8100,
    // below 11025, and waits; 110 m gives 12100 and moves closer. A supplier that has become free
    // also leads to "Move", where the reservation is made.
    if (alloc && alloc != served && d2 < kSupplyWaitDistance * kSupplyWaitDistance) return;
  }
  c.fsm->SetState(kSupMove, context);
}

void SupplyMoveEntry(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c) || !SupLeaderIsAI(c) || !c.task) return;
  // Kept in the task so that the check can compare it with where the approach point is later.
  if (SupObject(c)) c.task->destination = SupplyApproachPoint(c);
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->GoPlanned(c.task->destination, 0.0f, false);
}
void SupplyMoveCheck(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c) || !c.task) return;
  if (!SupLeaderIsAI(c) || IsActionWithoutMove(c)) {
    c.fsm->SetState(kSupSupply, context);
    return;
  }
  if (CheckSupplyEnd(context)) return;
  EntityAI* served = SupServed(c);
  Object* s = SupObject(c);
  if (!served || !s) return;
  // The target is the leader's own vehicle, so there is nowhere to go.
  if (served == s) {
    c.fsm->SetState(kSupSupply, context);
    return;
  }
  if (EntityAI* supplier = SupSupplier(c);
      supplier && (supplier->Position() - served->Position()).SquareSize() < kSupplyReserveDistance * kSupplyReserveDistance) {
    CommandVehicleServices& services = GCommandVehicleServices();
    const Object* alloc = services.GetAlloc(*supplier);
    // Another vehicle holds the supplier: this one waits its turn in "Alloc" instead of crowding
    // in.
    if (alloc && alloc != served) {
      c.fsm->SetState(kSupAlloc, context);
      return;
    }
    // Taken before the last stretch, so that a later comer within the same distance finds the
    // supplier held.
    services.SetAlloc(*supplier, served);
  }
  const Vector3 p = SupplyApproachPoint(c);
  // Never smaller than the distance at which the approach point lies from the centre, and larger
  // for a vehicle that cannot steer that closely.
  const float r = std::fmax(1.4f * s->GetRadius() + 3.5f, SupPrecision(*served));
  const float d2 = SupFlat2(served->Position(), p);
  if (d2 < r * r) {
    // LeaderArrived is asked only inside the radius because it uses up the planning result; a true
    // answer further out would be lost.
    if (c.subgroup->LeaderArrived()) {
      SupGoTo(context, kSupDirect);
      return;
    }
    // Close by but with the plan still running: the leader may cut it short if he already stands
    // on the right side with a free way in.
    const Vector3 g = SupplyTargetPoint(c);
    const Vector3 a = g - s->Position();
    const Vector3 b = served->Position() - g;
    const float ab = a.Size() * b.Size();
    const float cos45 = 0.70710678f;
    // A supply point at the supplier's centre has no side to come from: any side will do.
    if (ab <= 0.0f || a.DotProduct(b) > cos45 * ab) {
      const float blocked = 1.0f - GCommandVehicleServices().FreeFraction(*served, served->Position(), g);
      // The blocked part of the straight way must be shorter than 1 m: over 8 m a free share of
      // 0.9 leaves 0.8 m and passes, while 0.8 leaves 1.6 m and does not.
      if (b.SquareSize() * blocked * blocked < 1.0f) SupGoTo(context, kSupDirect);
    }
    return;
  }
  // The approach point must have moved by a tenth of the remaining way, or by half of r if that is
  // more. At 300 m with r = 10.5 that is 30 m, and near the target 5.25 m, which keeps a slowly
  // moving target from causing a new plan at every check.
  const float moved2 = std::fmax(0.01f * SupFlat2(served->Position(), c.task->destination), 0.25f * r * r);
  if (SupFlat2(c.task->destination, p) > moved2) {
    // Recorded together with the order; with the old point left in place the same shift would
    // order a new plan at each check.
    c.task->destination = p;
    c.subgroup->GoPlanned(p, 0.0f, false);
  }
}

void SupplyDirectEntry(void* context) {
  AISubgroupContext& c = SupCtx(context);
  const Object* s = SupObject(c);
  if (!SupCanAct(c) || !SupLeaderIsAI(c) || !c.task || !s) return;
  // Straight to the point the check measures: the supply point, or the ladder's end (going to
  // the building's supply point instead, the check would send him back to "Move" each time).
  c.task->destination = SupplyTargetPoint(c);
  c.subgroup->GoDirect(c.task->destination);
}
void SupplyDirectCheck(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c) || !c.task) return;
  if (!SupLeaderIsAI(c) || IsActionWithoutMove(c)) {
    c.fsm->SetState(kSupSupply, context);
    return;
  }
  if (CheckSupplyEnd(context)) return;
  const EntityAI* served = SupServed(c);
  const Object* s = SupObject(c);
  if (!served || !s) return;
  const Vector3 t = SupplyTargetPoint(c);
  // With a collision radius of 3 and a supply radius of 4 this is 4.2 + 4 + 1 = 9.2 m, or the
  // vehicle's precision if larger.
  const float a = std::fmax(1.4f * SupCollisionRadius(*served) + SupSupplyRadius(*s) + 1.0f, SupPrecision(*served));
  if (SupFlat2(served->Position(), t) < a * a) {
    SupGoTo(context, kSupSupply);
    SupLeader(c)->SetPlanningMode(PMDoNotPlan);
  } else if (SupFlat2(c.task->destination, t) > 0.25f * a * a) {
    // The goal has moved by more than half of a since the leader was sent, so the straight line no
    // longer fits and a new approach is planned.
    c.fsm->SetState(kSupMove, context);
  } else if (s->Speed().SquareSize() < 1.0f && !GCommandVehicleServices().HasPathLeft(*SupLeader(c))) {
    // The target is nearly still and the leader has no path left, so he will not come closer by
    // himself. Height counts in this distance.
    if ((served->Position() - t).SquareSize() >= kSupplyStuckDistance * kSupplyStuckDistance) {
      const Time stuck = now + kSupplyStuckLimit;
      // The deadline is only ever brought forward. Later checks compute a later time, which is not
      // taken, so the 30 s do run out and CheckSupplyEnd fails the command.
      if (stuck < c.task->time) c.task->time = stuck;
    } else {
      // Stopped short but not far off: "Supply" is tried from here, and its check sends him back
      // to "Move" if he is out of reach.
      SupGoTo(context, kSupSupply);
    }
  }
}

void SupplySupplyEntry(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c) || !SupLeaderIsAI(c) || !c.task) return;
  // Replaces the command's own deadline. Each new entry, as after a return from "Move", starts the
  // 60 s again.
  c.task->time = now + kSupplyTimeLimit;
  c.subgroup->Stop(true);
  // Handled before the target is asked for, as a drop needs none.
  if (IsActionWithoutMove(c)) {
    PerformSupplyAction(c);
    c.fsm->SetState(kSupSucceed, context);
    return;
  }
  if (!SupObject(c)) return;
  // Cleared before the action starts, so that the check reacts only to a closing that comes
  // afterwards.
  SupLeader(c)->SetGearClosed(false);
  PerformSupplyAction(c);
  if (IsInstantSupply(c)) {
    // The final state is set here without CheckSupplyEnd, so the reservation has to be given back
    // by hand.
    ReleaseSupplierFor(c);
    c.fsm->SetState(kSupSucceed, context);
  }
}
void SupplySupplyCheck(void* context) {
  AISubgroupContext& c = SupCtx(context);
  if (!SupCanAct(c) || !c.task) return;
  AIUnit* leader = SupLeader(c);
  // Looked at before CheckSupplyEnd, so that gear closed just as the time runs out still counts as
  // success.
  if (IsGearAction(c) && leader->IsGearClosed()) {
    leader->SetGearClosed(false);
    c.fsm->SetState(kSupSucceed, context);
    return;
  }
  if (CheckSupplyEnd(context)) return;
  const Object* s = SupObject(c);
  if (!s) return;
  const Vector3 point = SupplyPointOf(*s);
  if (!SupLeaderIsAI(c)) {
    // The destination keeps following the supply point for a player, who gets neither an action
    // nor a move from here.
    c.task->destination = point;
    return;
  }
  const EntityAI* served = SupServed(c);
  const EntityAI* supplier = SupSupplier(c);
  if (!served) return;
  const float reach = 1.2f * SupCollisionRadius(*served) + SupSupplyRadius(*s) + 1.0f;
  if (SupFlat2(served->Position(), point) < reach * reach) {
    // The action is started again only while the supplier is serving nobody or someone else; a
    // plain object cannot tell, so there the test inside PerformSupplyAction has to prevent
    // doubles.
    if (!supplier || GCommandVehicleServices().GetSupplying(*supplier) != served) PerformSupplyAction(c);
  } else {
    // One of the two has moved away; the approach is made anew.
    SupGoTo(context, kSupMove);
  }
}

#define SUCCEED {"Succeed", CommandStateSucceeded, CommandStateFinish}
#define FAILED {"Failed", CommandStateFailed, CommandStateFinish}

// The rows must stand in the order of the enumeration at the top, as the checks set states by
// those values.
const FSMCoded::StateInfo kSupplyStates[] = {{"Init", SupplyInitEntry, SupplyInitCheck},
                                             {"Alloc", SupplyAllocEntry, SupplyAllocCheck},
                                             {"Move", SupplyMoveEntry, SupplyMoveCheck},
                                             {"Direct", SupplyDirectEntry, SupplyDirectCheck},
                                             {"Supply", SupplySupplyEntry, SupplySupplyCheck},
                                             SUCCEED,
                                             FAILED};
const FSMCoded::StateFunction kSupplyHooks[] = {SupplyEnterHook, SupplyExitHook};

#undef SUCCEED
#undef FAILED

}  // namespace

// Used by CheckSupplyEnd to find the rules for an ACTION. What has no command of its own stays
// CmdAction, which no need can end.
int ActionToCommandType(int action) {
  switch (action) {
    case kUAHeal: return CmdHeal;
    case kUARepair: return CmdRepair;
    case kUARefuel: return CmdRefuel;
    case kUARearm: return CmdRearm;
    case kUAHealSoldier: return CmdHealSoldier;
    case kUAFirstAid: return CmdFirstAid;
    case kUATakeBag: return 22;
    case kUAAssemble: return 23;
    case kUADisAssemble: return 24;
    case kUARepairVehicle: return CmdRepairVehicle;
    default: return CmdAction;
  }
}

FSM* CreateSupplyCommandFSM(int type) {
  switch (type) {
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
      // The 7 and the 2 are written by hand and have to follow the sizes of kSupplyStates and
      // kSupplyHooks.
      return new FSMTyped<AISubgroupContext>(kSupplyStates, 7, kSupplyHooks, 2);
    default:
      return nullptr;
  }
}
