// The group's supply checks: units that report low fuel, damage, wounds or ammunition are sent
// to a supplier their side knows, or the side is asked for support; the group's supply vehicles
// go to the units they serve.

#include <algorithm>

#include "ai/ai_center.hpp"
#include "ai/ai_command.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_unit.hpp"
#include "armed/entity_ai.hpp"
#include "mission/arcade_enums.hpp"

namespace {

// How long a supply order holds, and how far a supplier may be (a critical state looks
// farther).
constexpr float kSupplyOrderTime = 480.0f;
constexpr float kSupplyNearDistance = 100.0f;
constexpr float kSupplyCriticalDistance = 500.0f;
constexpr int kSupplySideCiv = 3;

// One row per need, so that CheckGroupSupply can run the same steps for fuel, repair, health and
// ammunition. The state getter is a member function pointer, called on the group for each unit.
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
// Healing has no stock to run out, unlike the other three, which also need cargo left.
bool OffersHealing(const EntityAI& s) { return s.GetAIType() && s.GetAIType()->_attendant; }
bool OffersAmmo(const EntityAI& s) { return s.GetAIType() && s.GetAIType()->_transportAmmo > 0.0f && s.GetAmmoCargo() > 0.0f; }

// In the excluded lists -1 is a filler that HasExcludedOrder skips.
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
  // Both the entity being served now and the one holding the supplier are looked at; a null or a
  // plain object does not block it.
  for (const Object* busy : {static_cast<const Object*>(supplier.GetSupplying()), static_cast<const Object*>(supplier.GetAlloc())}) {
    const auto* entity = dynamic_cast<const EntityAI*>(busy);
    if (!entity) continue;
    const AIBrain* commander = entity->CommanderUnit();
    // An entity without a commander cannot be shown to belong to this group, so it makes the
    // supplier count as taken.
    if (!commander || commander->GetGroup() != &group) return false;
  }
  return true;
}

}  // namespace

namespace {

// Finds the worst state among the units, then sends those units to the nearest fitting supplier
// or, if the state is critical, asks the side for support. Returns true when nothing needs doing,
// which includes a group led by a player and one whose needy units already hold an excluded order.
// False means a need exists, whether or not an order or request went out.
bool CheckGroupSupply(AIGroup& group, const GroupSupplyKind& kind) {
  AICenter* center = group.GetCenter();
  AIBrain* leader = group.GetLeader();
  if (!leader || group.IsPlayerLed()) return true;
  int worst = AIGroup::kReportNormal;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
    if (!unit || !unit->IsAlive() || unit->GetCombatMode() == CMCareless || HasExcludedOrder(group, unit, kind)) continue;
    // The report states must rise with severity, since both this maximum and the later comparison
    // with worst rely on their order.
    worst = std::max(worst, (group.*kind.state)(unit));
  }
  if (worst == AIGroup::kReportNormal) return true;
  // The nearest usable supplier the side knows.
  const Entity* leaderVehicle = leader->GetVehicle();
  const Vector3 from = leaderVehicle ? leaderVehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
  // A supplier 300 away is out of reach for a lesser need (90000 against 10000 squared) but within
  // it for a critical one (250000).
  const float reach = worst == AIGroup::kReportCritical ? kSupplyCriticalDistance : kSupplyNearDistance;
  EntityAI* best = nullptr;
  float bestDistance2 = reach * reach;
  for (int i = 0; center && i < center->TargetCount(); i++) {
    const AITargetInfo* info = center->GetTarget(i);
    auto* supplier = info ? dynamic_cast<EntityAI*>(info->GetObject()) : nullptr;
    if (!supplier || !supplier->GetSupply() || info->destroyed) continue;
    // Side 3 is accepted without asking whether it is friendly.
    if (info->side != kSupplySideCiv && !center->IsFriendly(info->side)) continue;
    if (supplier->IsDead() || supplier->GetIsDead() || !kind.offers(*supplier) || !IsSupplierFree(*supplier, group)) continue;
    // Any threat at the supplier's position rules it out, however near it is.
    if (center->GetThreatAt(supplier->Position()) > 0.0f) continue;
    const float d2 = (supplier->Position() - from).SquareSize();
    // Distances stay squared to spare the root; a supplier exactly at the limit still counts.
    if (d2 <= bestDistance2) {
      bestDistance2 = d2;
      best = supplier;
    }
  }
  if (best) {
    Command command;
    command.message = static_cast<CommandMessage>(kind.command);
    command.target = PinnedSoftLink<Object>(best);
    command.destination = best->Position();
    command.time = now + kSupplyOrderTime;
    command.context = CCAuto;
    command.join = group.GetMainSubgroup();
    AutoArray<AIUnit*> units;
    for (int i = 0; i < group.UnitSlotCount(); i++) {
      AIUnit* unit = group.GetUnit(i) ? group.GetUnit(i)->AsUnit() : nullptr;
      // The filter must match the one in the first loop, or a unit that set worst could be left
      // out and the list end up empty.
      if (!unit || !unit->IsAlive() || unit->GetCombatMode() == CMCareless || HasExcludedOrder(group, unit, kind)) continue;
      // With one unit critical and two in a lesser state, the critical one goes alone; the others
      // are looked at again on a later check.
      if ((group.*kind.state)(unit) >= worst) units.Add(unit);
    }
    group.SendCommand(command, units);
  } else if (worst == AIGroup::kReportCritical && center && center->IsSupportAvailable(kind.supportAction) &&
             !center->IsSupportRequested(&group, kind.supportAction) &&
             !center->IsSupportAssigned(&group, kind.supportAction)) {
    // A supporter on its way has taken this need: asking again would hold a second one for it.
    center->AddSupportRequest(&group, kind.supportAction);
  }
  // Stays false even after an order was sent, so CheckSupply does not withdraw a support request
  // in the same pass.
  return false;
}

}  // namespace

bool AIGroup::CheckFuel() { return CheckGroupSupply(*this, kGroupFuel); }
bool AIGroup::CheckRepair() { return CheckGroupSupply(*this, kGroupRepair); }
bool AIGroup::CheckHealth() { return CheckGroupSupply(*this, kGroupHealth); }
bool AIGroup::CheckAmmo() { return CheckGroupSupply(*this, kGroupAmmo); }

// All four checks run before the test, because each may send orders; calling them inside the
// condition would stop at the first false. The group's support request is withdrawn only when none
// of them finds a need.
void AIGroup::CheckSupply() {
  const bool fuel = CheckFuel();
  const bool repair = CheckRepair();
  const bool health = CheckHealth();
  const bool ammo = CheckAmmo();
  if (fuel && repair && health && ammo && center_ && center_->IsSupportRequested(this, 0)) {
    center_->RemoveSupportRequest(this);
  }
}

// Sends the group's own supply vehicles towards those they serve. The order goes to the vehicle's
// commander alone, so a crew of several does not receive it several times, and players and an AI
// leader are passed over.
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
        // The first waiting unit with a vehicle is taken whatever its distance, which is why
        // nearest2 can start at zero.
        if (!served || d2 < nearest2) {
          served = at;
          nearest2 = d2;
        }
      }
    }
    if (!served) continue;
    const EntityAIType* type = vehicle->GetAIType();
    const float precision = 4.0f * (type ? type->_precision : 0.0f);
    // Close enough means four times the type's precision: with a precision of 5 no order is sent
    // within 20. Without a type the limit is zero, so only an identical position counts.
    if ((served->Position() - vehicle->Position()).SquareSize() <= precision * precision) continue;
    Command command;
    command.message = CmdSupport;
    command.target = PinnedSoftLink<Object>(const_cast<Entity*>(served));
    command.destination = served->Position();
    command.time = now + kSupplyOrderTime;
    command.context = CCAuto;
    command.join = GetMainSubgroup();
    SendCommandToUnit(command, unit);
  }
}
