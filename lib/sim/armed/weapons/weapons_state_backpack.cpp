// The bag a soldier carries: taking one (which lays down the one carried before, and the
// soldier's launchers in a weapon holder) and dropping it in front of him.

#include "entity/damage/damage_services.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/weapons/weapon_holder_drop.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

// The soldier's heading; with `level` its height part removed (a bag lies level).
Vector3 HeadingOf(const EntityAIFull& soldier, bool level) {
  Vector3 d = soldier.Orientation().Direction();
  if (level) d.y = 0.0f;
  const float size = d.Size();
  return size > 0.0f ? d * (1.0f / size) : Vector3(0.0f, 0.0f, 1.0f);
}

}  // namespace

void WeaponsState::LayInFront(Entity& entity, const EntityAIFull& soldier, bool level) {
  const Vector3 heading = soldier.Orientation().Direction();
  const Vector3 ahead = level ? HeadingOf(soldier, true) : heading;
  entity.SetDirectionAndUp(HeadingOf(soldier, true), Vector3(0.0f, 1.0f, 0.0f));
  entity.SetPosition(soldier.Position() + ahead * 0.5f + Vector3(0.0f, 0.5f, 0.0f));
  if (auto* ai = dynamic_cast<EntityAI*>(&entity)) ai->OnEvent(EEInit);
  entity.SetContainment(0);
  GDamageServices().AddVehicle(&entity);
}

void WeaponsState::TakeBackpack(Entity* bag, EntityAIFull* soldier) {
  if (!bag || !soldier || !bag->GetEntityType() || !bag->GetEntityType()->IsBackpack()) return;
  // A remote soldier's bag changes on his owner's machine.
  if (!soldier->IsLocal()) return;
  const Ref<Entity> old = backpack;
  backpack = bag;
  bag->SetContainer(soldier);
  if (old && old.GetRef() != bag) LayInFront(*old, *soldier, true);
  // A soldier with a bag carries no launcher: it goes into a weapon holder in front of him.
  bool launcher = false;
  for (const Ref<WeaponType>& w : weapons) launcher = launcher || (w && (w->type & kWeaponTypeSecondary));
  if (!launcher) return;
  auto* holder = dynamic_cast<EntityAI*>(GDamageServices().CreateVehicleWithID(EntityAI::kWeaponHolderClass));
  if (!holder) return;
  LayInFront(*holder, *soldier, false);
  WeaponHolder::Announce(*holder);
  std::vector<Ref<WeaponType>> launchers;
  for (const Ref<WeaponType>& w : weapons) {
    if (w && (w->type & kWeaponTypeSecondary)) launchers.push_back(w);
  }
  for (const Ref<WeaponType>& w : launchers) Supply::PutWeapon(*holder, *soldier, w->GetName().CStr());
}

void WeaponsState::DropBackpack(EntityAIFull* soldier) {
  if (backpack.IsNull() || !soldier) return;
  const Ref<Entity> bag = backpack;
  backpack = nullptr;
  LayInFront(*bag, *soldier, true);
}

void WeaponsState::SetBackpack(EntityAIFull* soldier, Entity* bag) {
  if (!bag || !bag->IsFree()) return;
  backpack = bag;
  if (soldier) bag->SetContainer(soldier);
}
