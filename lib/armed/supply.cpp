/*
 * Lets a supplier repair, refuel or heal one entity at a time from its own stocks. GetActions
 * offers what the stocks and the unit's needs allow, SetSupplying starts a service, and Simulate
 * carries it out step by step until it is done, the stock runs out or the two part. The waiting
 * list and the reservation are kept apart from the running service, so ending a service leaves
 * both as they are.
 */
#include "armed/supply.hpp"

#include <algorithm>

#include "ai/ai_brain.hpp"
#include "armed/entity_ai.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// Whether a player commands the entity (the reservation of a player's vehicle lapses sooner).
bool CommandedByPlayer(const EntityAI& entity) {
  const AIBrain* unit = entity.CommanderUnit();
  return unit && unit->IsPlayer();
}

}  // namespace

Object* Supply::AsObject(EntityAI* entity) { return entity; }
EntityAI* Supply::GetSupplying() const { return DynCast<EntityAI>(supplying_.GetLink()); }
EntityAI* Supply::GetReserved() const { return DynCast<EntityAI>(alloc_.GetLink()); }

void Supply::SetSupplying(EntityAI* target, Action* action) {
  supplying_ = AsObject(target);
  action_ = action;
}

// Does nothing unless the supplier has a living commander. A unit already in the list is not added
// twice.
void Supply::AddWaiting(EntityAI& supplier, AIBrain* unit) {
  if (!unit) return;
  const AIBrain* commander = supplier.CommanderUnit();
  if (!commander || !commander->IsAlive()) return;
  for (const LLink<AIBrain>& waiting : waiting_) {
    if (waiting.GetLink() == unit) return;
  }
  waiting_.emplace_back(unit);
}

// Also drops entries whose unit no longer exists, and frees the reservation if the unit's vehicle
// holds it.
void Supply::RemoveWaiting(AIBrain* unit) {
  if (!unit) return;
  std::erase_if(waiting_, [unit](const LLink<AIBrain>& w) { return !w.GetLink() || w.GetLink() == unit; });
  const EntityAI* reserved = GetReserved();
  if (!reserved || reserved != DynCast<EntityAI>(unit->GetVehicle())) return;
  alloc_ = static_cast<Object*>(nullptr);
}

Supply::~Supply() = default;
int Supply::WaitingCount() const { return static_cast<int>(waiting_.size()); }
// The index must lie within WaitingCount, and the result is null once that unit is gone.
AIBrain* Supply::GetWaiting(int i) const { return waiting_[i].GetLink(); }

void Supply::EndService() {
  supplying_ = static_cast<Object*>(nullptr);
  action_ = nullptr;
}

// The type's point is in the supplier's model space and is moved to the world here; without a type
// it is the model's origin.
Vector3 Supply::SupplyPoint(const EntityAI& supplier) {
  const EntityAIType* type = supplier.GetAIType();
  return supplier.GetVisualState()->Transform().TransformPoint(type ? type->_supplyPoint : Vector3(0.0f, 0.0f, 0.0f));
}

// Without the distance check everything but the supplier itself is in range. Otherwise the reach
// grows with the unit's size up to 40 m: radius 5 and supply radius 3 give 10 m.
bool Supply::IsInRange(const EntityAI& supplier, const EntityAI& unit, bool checkDistance) {
  if (&supplier == &unit) return false;
  if (!checkDistance) return true;
  const float distance = (unit.Position() - SupplyPoint(supplier)).Size();
  if (distance > 40.0f) return false;
  const EntityAIType* type = supplier.GetAIType();
  const float reach = 1.2f * unit.GetRadius() + (type ? type->_supplyRadius : 0.0f) + 1.0f;
  return distance <= reach;
}

void Supply::GetActions(EntityAI& supplier, AIBrain* unit, UIActions& actions, bool checkDistance) {
  if (!unit) return;
  EntityAI* vehicle = DynCast<EntityAI>(unit->GetVehicle());
  if (!vehicle) return;
  if (checkDistance && !vehicle->IsLocal()) return;
  const EntityAI* reserved = GetReserved();
  // A reservation for another vehicle shuts out AI units but not players.
  if (reserved && reserved != vehicle && !unit->IsPlayer()) return;
  if (!IsInRange(supplier, *vehicle, checkDistance)) return;
  const Vector3 point = SupplyPoint(supplier);
  if (repair > 0.0f && vehicle->GetTotalDamage() > 0.0f) actions.Add(new ActionBasic(ATRepair, &supplier)).position = point;
  if (fuel > 0.0f && vehicle->GetFuelCapacity() - vehicle->GetFuel() > 0.0f)
    actions.Add(new ActionBasic(ATRefuel, &supplier)).position = point;
}

void Supply::Simulate(EntityAI& supplier, float dt) {
  // 1. The reservation lapses with distance, and the service with it.
  if (EntityAI* reserved = GetReserved()) {
    const float limit = CommandedByPlayer(*reserved) ? kPlayerReserveDistance : kReserveDistance;
    if ((reserved->Position() - supplier.Position()).SquareSize() > limit * limit) {
      // A service to some entity other than the reserved one goes on.
      if (GetSupplying() == reserved) EndService();
      alloc_ = static_cast<Object*>(nullptr);
    }
  }
  EntityAI* served = GetSupplying();
  if (!served) {
    // The served entity may vanish without EndService being called, which would leave its action
    // behind.
    if (action_.NotNull()) action_ = nullptr;
    return;
  }
  // 2. An entity that drives off is no longer served.
  if ((served->Speed() - supplier.Speed()).SquareSize() > kLeaveSpeed * kLeaveSpeed) {
    // The speeds are compared with each other, so a supplier and a unit moving together do not end
    // the service.
    EndService();
    return;
  }
  // 3. The action.
  if (action_.IsNull()) {
    ReportMessage("Supply action on %s - missing action", served->GetDebugName().CStr());
    EndService();
    return;
  }
  // Repairing and refuelling spread over many steps; the other actions finish within this one.
  switch (action_->GetType()) {
  case ATRepair: {
    const EntityAIType* type = served->GetAIType();
    const float cost = type ? type->cost : 1.0f;
    const float damage = served->GetTotalDamage();
    // Damage too small for the entity to take a change counts as repaired.
    if (repair <= 0.0f || damage <= kRepairResidue || cost <= 0.0f) {
      EndService();
      return;
    }
    // Amounts are in units of cost, not damage. Damage 0.5 at cost 1000 needs 500; with only 200
    // in stock, and the rate allowing it, damage falls by 0.2 to 0.3.
    const float amount = std::min({damage * cost, repair, kRepairRate * cost * dt});
    served->SetDamage(std::max(0.0f, damage - amount / cost));
    repair -= amount;
    return;
  }
  case ATRefuel: {
    const float capacity = served->GetFuelCapacity();
    const float need = capacity - served->GetFuel();
    if (fuel <= 0.0f || need <= 0.0f) {
      EndService();
      return;
    }
    // The rate is a share of the capacity, so large and small tanks fill in the same time.
    const float amount = std::min({need, fuel, kRefuelRate * capacity * dt});
    served->Refuel(amount);
    fuel -= amount;
    return;
  }
  case ATHeal: {
    // The served unit's own soldier is made whole.
    const AIBrain* unit = served->CommanderUnit();
    Entity* soldier = unit ? unit->GetPerson() : nullptr;
    // Only a local soldier is changed, but the service ends either way.
    if (soldier && soldier->IsLocal()) soldier->SetDamage(0.0f);
    EndService();
    return;
  }
  case ATHealSoldier:
    if (served->IsLocal()) served->SetDamage(0.0f);
    EndService();
    return;
  case ATRepairVehicle: {
    // An engineer mends every hit point to at most 0.6 damage.
    const EntityAIType* type = supplier.GetAIType();
    if (type && type->_engineer && served->IsLocal() && served->GetMaxHitDamage() > kRepairVehicleLimit) {
      const int count = served->HitDamages().Size();
      for (int i = 0; i < count; i++) {
        // Hit points at or below the limit are left out, since setting them to it would raise
        // their damage.
        if (served->GetHitDamageRaw(i) > kRepairVehicleLimit) served->SetHit(&supplier, i, kRepairVehicleLimit, false);
      }
    }
    EndService();
    return;
  }
  default:
    ReportMessage("Unsupported action");
    // Ending the service keeps the message from repeating at every step.
    EndService();
    return;
  }
}
