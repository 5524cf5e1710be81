// The group's supply checks: units that report low fuel, damage, wounds or ammunition are sent
// to a supplier their side knows, or the side is asked for support; the group's supply vehicles
// go to the units they serve.

#include <algorithm>

#include "mission/arcade_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// How long a supply order holds, and how far a supplier may be (a critical state looks
// farther).
constexpr float kSupplyOrderTime = 480.0f;
constexpr float kSupplyNearDistance = 100.0f;
constexpr float kSupplyCriticalDistance = 500.0f;
constexpr int kSupplySideCiv = 3;

struct GroupSupplyKind {
  int command;
  int supportAction;
  int (AIGroup::*state)(const AIBrain*) const;
  // The orders that keep a unit out of the check.
  int excluded[4];
  // Whether the supplier can give it.
  bool (*offers)(const EntityAI& supplier);
};

bool OffersFuel(const EntityAI& s) { return s.GetAIType() && s.GetAIType()->_transportFuel > 0.0f && s.GetFuelCargo() > 0.0f; }
bool OffersRepair(const EntityAI& s) {
  return s.GetAIType() && s.GetAIType()->_transportRepair > 0.0f && s.GetRepairCargo() > 0.0f;
}
bool OffersHealing(const EntityAI& s) { return s.GetAIType() && s.GetAIType()->_attendant; }
bool OffersAmmo(const EntityAI& s) { return s.GetAIType() && s.GetAIType()->_transportAmmo > 0.0f && s.GetAmmoCargo() > 0.0f; }

const GroupSupplyKind kGroupFuel{CmdRefuel, 9, &AIGroup::GetFuelState, {CmdRefuel, CmdSupport, -1, -1}, OffersFuel};
const GroupSupplyKind kGroupRepair{
    CmdRepair, 8, &AIGroup::GetDammageState, {CmdRepair, CmdRepairVehicle, CmdSupport, -1}, OffersRepair};
const GroupSupplyKind kGroupHealth{
    CmdHeal, 7, &AIGroup::GetHealthState, {CmdHeal, CmdHealSoldier, CmdFirstAid, CmdSupport}, OffersHealing};
const GroupSupplyKind kGroupAmmo{CmdRearm, 10, &AIGroup::GetAmmoState, {CmdRearm, CmdSupport, -1, -1}, OffersAmmo};

bool HasExcludedOrder(const AIGroup& group, const AIUnit* unit, const GroupSupplyKind& kind) {
  for (int type : kind.excluded) {
    if (type >= 0 && group.HasPendingCommand(unit, type)) return true;
  }
  return false;
}

// Whether the supplier serves or holds itself for nobody but this group.
bool IsSupplierFree(const EntityAI& supplier, const AIGroup& group) {
  for (const Object* busy : {static_cast<const Object*>(supplier.GetSupplying()), static_cast<const Object*>(supplier.GetAlloc())}) {
    const auto* entity = dynamic_cast<const EntityAI*>(busy);
    if (!entity) continue;
    const AIBrain* commander = entity->CommanderUnit();
    if (!commander || commander->GetGroup() != &group) return false;
  }
  return true;
}

}  // namespace

namespace {

bool IsNeedy(const AIGroup& group, const AIUnit* unit, const GroupSupplyKind& kind) {
  return unit && unit->IsAlive() && unit->GetCombatMode() != CMCareless && !HasExcludedOrder(group, unit, kind);
}

// A soldier of the group whose own type gives the service (an "engineer" repairs vehicles, an
// "attendant" heals), on foot and free of that order already; `except` (the one in need) aside.
AIUnit* OwnSpecialist(AIGroup& group, bool engineer, int command, const AIUnit* except) {
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
    if (!unit || unit == except || !unit->IsAlive() || !unit->IsFreeSoldier() || unit->IsAnyPlayer()) continue;
    const Entity* person = unit->GetPerson();
    const auto* type = person ? dynamic_cast<const EntityAIType*>(person->GetEntityType()) : nullptr;
    if (!type || !(engineer ? type->_engineer : type->_attendant)) continue;
    if (group.HasPendingCommand(unit, command)) continue;
    return unit;
  }
  return nullptr;
}

Command SupplyCommand(AIGroup& group, int message, Object* target, const Vector3& at) {
  Command command;
  command.message = static_cast<CommandMessage>(message);
  command.target = PinnedSoftLink<Object>(target);
  command.destination = at;
  command.time = now + kSupplyOrderTime;
  command.context = CCAuto;
  command.join = group.GetMainSubgroup();
  return command;
}

// The group's own engineer to the damaged vehicles, its own medic to the wounded: REPAIR VEHICLE,
// HEAL SOLDIER, or FIRST AID for a man who is out. True when every unit in need has one on his way.
bool SendOwnSpecialists(AIGroup& group, const GroupSupplyKind& kind, int worst) {
  const bool repair = kind.command == CmdRepair;
  const int service = repair ? CmdRepairVehicle : CmdHealSoldier;
  bool all = true;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
    if (!IsNeedy(group, unit, kind) || (group.*kind.state)(unit) < worst) continue;
    Entity* patient = repair ? unit->GetVehicle() : unit->GetPerson();
    if (!patient || (repair && unit->IsFreeSoldier())) {
      all = false;
      continue;
    }
    const int message = !repair && unit->GetLifeState() == AIBrain::kLifeUnconscious ? CmdFirstAid : service;
    AIUnit* specialist = OwnSpecialist(group, repair, message, unit);
    if (!specialist) {
      all = false;
      continue;
    }
    group.SendCommandToUnit(SupplyCommand(group, message, patient, patient->Position()), specialist);
  }
  return all;
}

// The side's supply point for the kind nearest the leader: within 100 m, one of a building type
// before any other; for a critical state within 500 m in the same order.
EntityAI* FindSupplyPoint(AIGroup& group, const GroupSupplyKind& kind, bool critical) {
  AICenter* center = group.GetCenter();
  const AIBrain* leader = group.GetLeader();
  const Entity* leaderVehicle = leader ? leader->GetVehicle() : nullptr;
  if (!center || !leaderVehicle) return nullptr;
  const Vector3 from = leaderVehicle->Position();
  // The nearest of each rank: building within 100 m, other within 100 m, building, other.
  EntityAI* best[4] = {};
  float bestDistance2[4] = {};
  for (int i = 0; i < center->TargetCount(); i++) {
    const AITargetInfo* info = center->GetTarget(i);
    auto* supplier = info ? dynamic_cast<EntityAI*>(info->GetObject()) : nullptr;
    if (!supplier || !supplier->GetSupply() || info->destroyed) continue;
    if (info->side != kSupplySideCiv && !center->IsFriendly(info->side)) continue;
    if (supplier->IsDead() || supplier->GetIsDead() || !kind.offers(*supplier) || !IsSupplierFree(*supplier, group)) continue;
    if (center->GetThreatAt(supplier->Position()) > 0.0f) continue;
    const float d2 = (supplier->Position() - from).SquareSize();
    const bool building = dynamic_cast<const IPaths*>(supplier) != nullptr;
    int rank = building ? 0 : 1;
    if (d2 > kSupplyNearDistance * kSupplyNearDistance) {
      if (!critical || d2 > kSupplyCriticalDistance * kSupplyCriticalDistance) continue;
      rank += 2;
    }
    if (!best[rank] || d2 < bestDistance2[rank]) {
      best[rank] = supplier;
      bestDistance2[rank] = d2;
    }
  }
  for (EntityAI* point : best) {
    if (point) return point;
  }
  return nullptr;
}

bool CheckGroupSupply(AIGroup& group, const GroupSupplyKind& kind) {
  AICenter* center = group.GetCenter();
  AIBrain* leader = group.GetLeader();
  if (!leader || group.IsPlayerLed()) return true;
  int worst = AIGroup::kReportNormal;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
    if (IsNeedy(group, unit, kind)) worst = std::max(worst, (group.*kind.state)(unit));
  }
  if (worst == AIGroup::kReportNormal) return true;
  // The group's own engineer or medic first.
  if ((kind.command == CmdRepair || kind.command == CmdHeal) && SendOwnSpecialists(group, kind, worst)) return false;
  const bool critical = worst == AIGroup::kReportCritical;
  if (EntityAI* point = FindSupplyPoint(group, kind, critical)) {
    AutoArray<AIUnit*> units;
    for (int i = 0; i < group.UnitSlotCount(); i++) {
      AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
      if (IsNeedy(group, unit, kind) && (group.*kind.state)(unit) >= worst) units.Add(unit);
    }
    group.SendCommand(SupplyCommand(group, kind.command, point, point->Position()), units);
    return false;
  }
  // Nothing near: a critical need asks the side, once, on its idle command channel. A supporter
  // on its way has taken this need: asking again would hold a second one for it.
  if (critical && center && !leader->IsAnyPlayer() && center->GetCommandChannel().IsIdle() &&
      center->IsSupportAvailable(kind.supportAction) && !center->IsSupportRequested(&group, kind.supportAction) &&
      !center->IsSupportAssigned(&group, kind.supportAction)) {
    center->GetCommandChannel().QueueMessage(new RadioMessageSupportAsk(&group, kind.supportAction));
  }
  return false;
}

}  // namespace

void RadioMessageSupportAsk::Transmitted(int) {
  AIGroup* group = from_.GetLink();
  if (AICenter* center = group ? group->GetCenter() : nullptr) center->AddSupportRequest(group, action_);
}

void RadioMessageSupportDone::Transmitted(int) {
  AIGroup* group = from_.GetLink();
  if (AICenter* center = group ? group->GetCenter() : nullptr) center->RemoveSupportRequest(group);
}

bool AIGroup::CheckFuel() { return CheckGroupSupply(*this, kGroupFuel); }
bool AIGroup::CheckRepair() { return CheckGroupSupply(*this, kGroupRepair); }
bool AIGroup::CheckHealth() { return CheckGroupSupply(*this, kGroupHealth); }
bool AIGroup::CheckAmmo() { return CheckGroupSupply(*this, kGroupAmmo); }

void AIGroup::CheckSupply() {
  const bool fuel = CheckFuel();
  const bool repair = CheckRepair();
  const bool health = CheckHealth();
  const bool ammo = CheckAmmo();
  // Nothing wanting any more: the side hears it on its idle command channel.
  if (fuel && repair && health && ammo && center_ && center_->GetCommandChannel().IsIdle() &&
      center_->IsSupportRequested(this, 0)) {
    center_->GetCommandChannel().QueueMessage(new RadioMessageSupportDone(this));
  }
}

void AIGroup::CheckSupplyVehicles() {
  static constexpr int kBusyOrders[] = {CmdAttack, CmdAttackAndFire, CmdGetIn, CmdHeal, CmdRepair,
                                        CmdRearm,  CmdRefuel,        CmdSupport};
  const AIBrain* leader = GetLeader();
  for (int i = 0; i < UnitSlotCount(); i++) {
    AIUnit* unit = GetUnit(i) ? GetUnit(i)->AsUnit() : nullptr;
    if (!unit || !unit->IsAlive() || unit->IsAnyPlayer()) continue;
    if (unit == leader && !IsPlayerLed()) continue;
    auto* vehicle = dynamic_cast<EntityAI*>(unit->GetVehicle());
    if (!vehicle || unit->IsFreeSoldier() || vehicle->CommanderUnit() != unit || !vehicle->GetSupply()) continue;
    bool busy = false;
    for (int type : kBusyOrders) busy = busy || HasPendingCommand(unit, type);
    if (busy) continue;
    // The entity it serves, else the nearest unit waiting for it.
    const Entity* served = vehicle->GetSupplying();
    if (!served) {
      const Supply& supply = *vehicle->GetSupply();
      float nearest2 = 0.0f;
      for (int w = 0; w < supply.WaitingCount(); w++) {
        const AIBrain* waiting = supply.GetWaiting(w);
        const Entity* at = waiting ? waiting->GetVehicle() : nullptr;
        if (!at) continue;
        const float d2 = (at->Position() - vehicle->Position()).SquareSize();
        if (!served || d2 < nearest2) {
          served = at;
          nearest2 = d2;
        }
      }
    }
    if (!served) continue;
    const EntityAIType* type = vehicle->GetAIType();
    const float precision = 4.0f * (type ? type->_precision : 0.0f);
    if ((served->Position() - vehicle->Position()).SquareSize() <= precision * precision) continue;
    Command command;
    command.message = CmdSupport;
    command.target = PinnedSoftLink<Object>(const_cast<Entity*>(served));
    command.destination = served->Position();
    command.time = now + kSupplyOrderTime;
    command.context = CCAuto;
    command.join = GetMainSubgroup();
    // A player or a leader is given the order; any other driver takes it up himself and the
    // group hears of it.
    if (unit->IsAnyPlayer() || unit == leader) {
      SendCommandToUnit(command, unit);
    } else {
      AutoArray<AIUnit*> units;
      units.Add(unit);
      ApplyCommand(command, units);
      NotifyCommand(command, units);
    }
  }
}
