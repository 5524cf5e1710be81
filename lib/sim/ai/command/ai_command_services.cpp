#include "sim/ai/command/ai_command_services.hpp"

#include <algorithm>

#include "entity/collision_buffer.hpp"
#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/placement/object_contacts.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/moves/moves_type.hpp"

namespace {

CommandVehicleServices* gCommandVehicleServices = nullptr;

// The straight way of a mover is tested this high above its ground points: what a man steps
// over (a kerb, a low step) does not block it.
constexpr float kWayTestHeight = 0.5f;

}  // namespace

bool CommandVehicleServices::IsStopped(const Entity& vehicle) const { return vehicle.Speed().SquareSize() < 0.25f; }

Vector3 CommandVehicleServices::GetPredictedPosition(const Entity& vehicle) const {
  return vehicle.Position() + vehicle.Speed() * 2.0f + vehicle.CurrentState().Acceleration() * 2.0f;
}

Vector3 CommandVehicleServices::GetInPosition(const Entity& vehicle, const AIBrain& unit) const {
  return vehicle.Position();
}

bool CommandVehicleServices::Touches(Entity& mover, const Vector3& at, Object& other) const {
  // A copy of the mover's state placed at `at`: the contact search between their geometry
  // levels (and the proxies of either) there finds any pair of components that meet.
  const ObjectVisualState* moverState = mover.GetVisualState();
  const ObjectVisualState* otherState = other.GetVisualState();
  if (!moverState || !otherState || &mover == &other) return false;
  Ref<ObjectVisualState> moved(moverState->Clone());
  moved->SetPosition(at);
  CollisionBuffer contacts;
  FindObjectContacts(contacts, mover, other, *moved, *otherState, 0);
  return contacts.Size() > 0;
}

bool CommandVehicleServices::HasPathLeft(const AIBrain& unit) const {
  const Entity* vehicle = unit.GetVehicle();
  return vehicle && vehicle->Speed().SquareSize() >= 0.25f;
}

float CommandVehicleServices::FreeFraction(const Entity& mover, const Vector3& from, const Vector3& to) const {
  const Vector3 lift(0.0f, kWayTestHeight, 0.0f);
  const Vector3 a = from + lift;
  const Vector3 b = to + lift;
  AutoArray<Object*> objects;
  GLandscapeSurface().ObjectsAlongSegment(objects, a, b, 0.0f, &mover);
  float first = 1.0f;
  CollisionBuffer hits;
  for (Object* object : objects) {
    if (!object || object == &mover || object->IsDeleted()) continue;
    if (object->GetAttachedTo() == &mover || mover.GetAttachedTo() == object) continue;
    const ObjectVisualState* state = object->GetVisualState();
    if (!state) continue;
    hits.Resize(0);
    object->IntersectLine(*state, hits, a, b, 0.0f, Object::kLineGeometry);
    for (const CollisionHit& hit : hits) first = std::min(first, hit.under);
  }
  return std::clamp(first, 0.0f, 1.0f);
}

Vector3 CommandVehicleServices::PlaceFor(const AIBrain& unit, const Vector3& point) const {
  Vector3 placed = point;
  unit.FindFreePosition(placed);
  placed.y = GLandscapeSurface().RoadSurfaceY(placed, nullptr, nullptr);
  return placed;
}

Vector3 CommandVehicleServices::SupplyPoint(const Entity& supplier) const {
  const auto* armed = dynamic_cast<const EntityAI*>(&supplier);
  return armed ? Supply::SupplyPoint(*armed) : supplier.Position();
}

Object* CommandVehicleServices::GetAlloc(const EntityAI& supplier) const { return supplier.GetAlloc(); }
void CommandVehicleServices::SetAlloc(EntityAI& supplier, Object* vehicle) {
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

float CommandVehicleServices::GetWeaponAmmoNeed(const EntityAI& entity) const { return entity.GetAmmoNeed(); }

bool CommandVehicleServices::HasFittingMagazine(const EntityAI& supplier, const EntityAI& soldier) const {
  const auto* full = dynamic_cast<const EntityAIFull*>(&soldier);
  if (!full) return false;
  for (const Ref<Magazine>& m : supplier.GetMagazineCargo()) {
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
    if (loads && full->CanTakeMagazine(type, drop) && drop.empty()) return true;
  }
  return false;
}

bool CommandVehicleServices::IsFreeInWorld(const Object& object) const {
  if (object.IsDeleted()) return false;
  const auto* entity = dynamic_cast<const Entity*>(&object);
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
  return false;
}

void CommandVehicleServices::StartAction(EntityAI& performer, int action, Object* object, AIBrain& unit) {
  auto* other = dynamic_cast<EntityAI*>(object);
  // The building reads a ladder action as one that names its ladder.
  if (IsLadderAction(action)) return;
  if (!IsServedBySupplier(action) && !IsGivenByPerformer(action)) {
    // First aid, the drop, bag and assembly actions and any other action: the performer starts
    // it on the object (on himself without one), as the action menu does.
    performer.StartUIAction(ActionBasic(static_cast<UIActionType>(action), other ? other : &performer), &unit);
    return;
  }
  if (!other) return;
  EntityAI* supplier = IsServedBySupplier(action) ? other : IsGivenByPerformer(action) ? &performer : nullptr;
  EntityAI* served = supplier == other ? &performer : other;
  if (!supplier) return;
  const ActionBasic request(static_cast<UIActionType>(action), supplier);
  // A supplier already serving this entity with this action goes on with it.
  const Action* current = supplier->GetSupply() ? supplier->GetSupply()->GetAction() : nullptr;
  if (supplier->GetSupplying() == served && current && current->GetType() == action) return;
  supplier->SetSupplying(served, request);
}

void CommandVehicleServices::StartLadderAction(EntityAI& performer, int action, Object& building, int ladder,
                                               bool top, AIBrain& unit) {
  auto* owner = dynamic_cast<EntityAI*>(&building);
  if (!IsLadderAction(action) || !owner) return;
  performer.StartUIAction(ActionLadderPos(static_cast<UIActionType>(action), owner, ladder, top ? 1 : 0), &unit);
}

float CommandVehicleServices::GetWorstHitDamage(const EntityAI& entity) const { return entity.GetMaxHitDamage(); }

CommandVehicleServices& GCommandVehicleServices() {
  static CommandVehicleServices base;
  return gCommandVehicleServices ? *gCommandVehicleServices : base;
}

CommandVehicleServices* SetCommandVehicleServices(CommandVehicleServices* services) {
  CommandVehicleServices* previous = gCommandVehicleServices;
  gCommandVehicleServices = services;
  return previous;
}
