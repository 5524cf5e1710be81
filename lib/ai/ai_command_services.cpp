/*
 * Answers what commands ask about vehicles from the entities' own state, and starts the actions
 * they request. Supply actions are turned into a supplier and a served entity and recorded on the
 * supplier, while other actions go to the performer as user-interface actions. Callers reach these
 * methods through GCommandVehicleServices, which yields the installed object or, without one, a
 * shared default.
 */
#include "ai/ai_command_services.hpp"

#include "ai/ai_brain.hpp"
#include "armed/entity_ai.hpp"
#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "soldier/moves_type.hpp"

namespace {

// Null means that the default object answers.
CommandVehicleServices* gCommandVehicleServices = nullptr;

}  // namespace

// Squares are compared to spare the root: the limit is a speed of 0.5, and exactly 0.5 counts as
// moving.
bool CommandVehicleServices::IsStopped(const Entity& vehicle) const { return vehicle.Speed().SquareSize() < 0.25f; }

// Two seconds ahead at constant acceleration: half of 2 squared is 2, hence the second factor.
// With speed 10 and acceleration 1 along one axis the point lies 22 ahead.
Vector3 CommandVehicleServices::GetPredictedPosition(const Entity& vehicle) const {
  return vehicle.Position() + vehicle.Speed() * 2.0f + vehicle.CurrentState().Acceleration() * 2.0f;
}

Vector3 CommandVehicleServices::GetInPosition(const Entity& vehicle, const AIBrain& unit) const {
  return vehicle.Position();
}

// Tests the mover as if it stood at the given point, so a place can be tried before it gets there.
// With radii 3 and 2, a distance of 4.9 touches and 5 does not.
bool CommandVehicleServices::Touches(const Entity& mover, const Vector3& at, const Object& other) const {
  const float reach = mover.GetRadius() + other.GetRadius();
  return (at - other.Position()).SquareSize() < reach * reach;
}

// Motion stands in for a path: this is the opposite of IsStopped for the unit's vehicle, and false
// without a vehicle.
bool CommandVehicleServices::HasPathLeft(const AIBrain& unit) const {
  const Entity* vehicle = unit.GetVehicle();
  return vehicle && vehicle->Speed().SquareSize() >= 0.25f;
}

Vector3 CommandVehicleServices::PlaceFor(const AIBrain& unit, const Vector3& point) const {
  Vector3 placed = point;
  placed.y = GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  return placed;
}

Vector3 CommandVehicleServices::SupplyPoint(const Entity& supplier) const {
  const auto* armed = dynamic_cast<const EntityAI*>(&supplier);
  return armed ? Supply::SupplyPoint(*armed) : supplier.Position();
}

Object* CommandVehicleServices::GetAlloc(const EntityAI& supplier) const { return supplier.GetAlloc(); }
void CommandVehicleServices::SetAlloc(EntityAI& supplier, Object* vehicle) {
  // A null object, or one that is no EntityAI, reaches the supplier as null.
  supplier.SetAlloc(dynamic_cast<EntityAI*>(vehicle));
}
Object* CommandVehicleServices::GetSupplying(const EntityAI& supplier) const { return supplier.GetSupplying(); }
void CommandVehicleServices::RequestSupply(EntityAI& supplier, AIBrain& unit) { supplier.RequestSupply(&unit); }
void CommandVehicleServices::ReleaseSupply(EntityAI& supplier, AIBrain& unit) { supplier.ReleaseSupply(&unit); }

float CommandVehicleServices::GetHealNeed(const EntityAI& entity) const { return entity.GetHealNeed(); }
bool CommandVehicleServices::HasAttendance(const EntityAI& entity) const { return entity.GetAttendance() != nullptr; }
void CommandVehicleServices::ClearAttendance(EntityAI& entity) { entity.SetAttendance(nullptr); }
float CommandVehicleServices::GetRepairNeed(const EntityAI& entity) const { return entity.GetRepairNeed(); }
float CommandVehicleServices::GetFuelNeed(const EntityAI& entity) const { return entity.GetFuelNeed(); }
float CommandVehicleServices::GetAmmoNeed(const EntityAI& entity) const {
  // The need is counted over the magazines without changing them.
  auto* armed = dynamic_cast<EntityAIFull*>(const_cast<EntityAI*>(&entity));
  return armed ? armed->NeedsRearm() : 0.0f;
}

// Not the same measure as GetAmmoNeed above, which asks NeedsRearm of the full entity; this one
// forwards to the entity's own GetAmmoNeed.
float CommandVehicleServices::GetWeaponAmmoNeed(const EntityAI& entity) const { return entity.GetAmmoNeed(); }

bool CommandVehicleServices::HasFittingMagazine(const EntityAI& supplier, const EntityAI& soldier) const {
  const auto* full = dynamic_cast<const EntityAIFull*>(&soldier);
  if (!full) return false;
  for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
    // An empty magazine is no help, even if it would fit.
    if (!m || m->GetAmmo() <= 0) continue;
    const MagazineType* type = m->GetType();
    bool loads = false;
    for (const MagazineSlot& s : full->GetWeapons().magazineSlots) {
      if (s.muzzle && s.muzzle->CanUseMagazine(type)) {
        loads = true;
        break;
      }
    }
    // It fits when he takes it without giving anything up.
    std::vector<Ref<Magazine>> drop;
    // The drop list is new for each magazine, so what one candidate would displace does not count
    // against the next.
    if (loads && full->CanTakeMagazine(type, drop) && drop.empty()) return true;
  }
  return false;
}

bool CommandVehicleServices::IsFreeInWorld(const Object& object) const {
  if (object.IsDeleted()) return false;
  const auto* entity = dynamic_cast<const Entity*>(&object);
  // An object that is no Entity has no such state to ask about, so not being deleted is enough.
  return !entity || entity->IsFree();
}

namespace {

// Whether a user action is one the supplier serves to the performer (the served vehicle), or
// one the performer's own supply gives the object (a patient, a damaged vehicle).
bool IsServedBySupplier(int action) {
  return action == kUAHeal || action == kUARepair || action == kUARefuel || action == kUARearm;
}
bool IsGivenByPerformer(int action) { return action == kUAHealSoldier || action == kUARepairVehicle; }

}  // namespace

bool CommandVehicleServices::IsActionInProgress(const EntityAI& performer, int action, const AIBrain& unit) const {
  // Any other action is the performer's own: in progress while his user-action move is pending.
  if (!IsServedBySupplier(action) && !IsGivenByPerformer(action)) {
    const auto* full = dynamic_cast<const EntityAIFull*>(&performer);
    return full && full->IsActionInProgress(ActionContextBase::kUserAction);
  }
  // Supply actions are not tracked here; StartAction itself recognises one that is already
  // running.
  return false;
}

void CommandVehicleServices::StartAction(EntityAI& performer, int action, Object* object, AIBrain& unit) {
  auto* other = dynamic_cast<EntityAI*>(object);
  if (!IsServedBySupplier(action) && !IsGivenByPerformer(action)) {
    // First aid, the drop, bag and assembly actions and any other action: the performer starts
    // it on the object (on himself without one), as the action menu does.
    performer.StartUIAction(ActionBasic(static_cast<UIActionType>(action), other ? other : &performer), &unit);
    return;
  }
  // Supply needs two entities, so unlike the branch above there is no falling back on the
  // performer.
  if (!other) return;
  EntityAI* supplier = IsServedBySupplier(action) ? other : IsGivenByPerformer(action) ? &performer : nullptr;
  // For kUARefuel, performer A and object B give supplier B and served A; for kUAHealSoldier they
  // give supplier A and served B.
  EntityAI* served = supplier == other ? &performer : other;
  if (!supplier) return;
  const ActionBasic request(static_cast<UIActionType>(action), supplier);
  // A supplier already serving this entity with this action goes on with it.
  const Action* current = supplier->GetSupply() ? supplier->GetSupply()->GetAction() : nullptr;
  // All three must match: the same supplier with another served entity or another action type gets
  // the new request.
  if (supplier->GetSupplying() == served && current && current->GetType() == action) return;
  supplier->SetSupplying(served, request);
}

float CommandVehicleServices::GetWorstHitDamage(const EntityAI& entity) const { return entity.GetMaxHitDamage(); }

// Fetch it anew for each use, because a kept reference does not follow a later
// SetCommandVehicleServices.
CommandVehicleServices& GCommandVehicleServices() {
  static CommandVehicleServices base;
  return gCommandVehicleServices ? *gCommandVehicleServices : base;
}

// Installs without taking ownership: the object must outlive its time in force. The previous
// pointer is returned so the caller can put it back, and null brings back the default.
CommandVehicleServices* SetCommandVehicleServices(CommandVehicleServices* services) {
  CommandVehicleServices* previous = gCommandVehicleServices;
  gCommandVehicleServices = services;
  return previous;
}
