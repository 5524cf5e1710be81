// Weapons carried in two bags: a soldier with one of the bags puts the weapon together from the
// other one on the ground, and a weapon nobody mans is taken apart into its two bags again.

#include <cmath>

#include "core/strings/rstring.hpp"
#include "entity/damage/damage_services.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The kinds of "assembleInfo": a primary part, a secondary part, an assembled weapon.
constexpr int kAssemblyPrimary = 0;
constexpr int kAssemblySecondary = 1;
constexpr int kAssemblyWeapon = 3;

int AssemblyKind(const Entity* entity) {
  const EntityType* type = entity ? entity->GetEntityType() : nullptr;
  return type ? type->GetAssembleInfo().kind : -1;
}

// Whether `part`'s "base" names the type of `other`.
bool BaseNames(const Entity& part, const Entity& other) {
  const RStringCT& base = part.GetEntityType()->GetAssembleInfo().base;
  return !base.IsEmpty() && CompareNoCase(base.CStr(), other.GetEntityType()->GetName().CStr()) == 0;
}

Vector3 LevelHeading(const Object& object) {
  Vector3 d = object.Orientation().Direction();
  d.y = 0.0f;
  const float size = d.Size();
  return size > 0.0f ? d * (1.0f / size) : Vector3(0.0f, 0.0f, 1.0f);
}

// Gone here when local, else on its owner's machine.
void DeletePart(Entity& part) {
  if (part.IsLocal()) {
    part.SetDelete();
  } else if (INetworkManager* network = GetNetworkManager()) {
    network->AskForDeleteVehicle(&part);
  }
}

// Stands the entity at the position facing the heading, raises its "Init" and puts it into the
// world.
void SetUpright(Entity& entity, const Vector3& position, const Vector3& heading) {
  entity.SetDirectionAndUp(heading, Vector3(0.0f, 1.0f, 0.0f));
  entity.SetPosition(position);
  if (auto* armed = dynamic_cast<EntityAI*>(&entity)) armed->OnEvent(EEInit);
  entity.SetContainment(0);
  GDamageServices().AddVehicle(&entity);
}

}  // namespace

void EntityAI::AddAssemblyActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  Entity* person = unit ? unit->GetPerson() : nullptr;
  auto* soldier = dynamic_cast<EntityAIFull*>(person);
  if (!soldier || unit->GetVehicle() != person || !GetEntityType()) return;
  const int kind = AssemblyKind(this);
  // 6. A bag on the ground that makes a weapon with the one the soldier carries.
  if (GetEntityType()->IsBackpack() && !soldier->IsActionBusy("Assemble", this) &&
      Supply::IsInRange(*this, *soldier, forPlayer)) {
    const Entity* carried = soldier->GetWeapons().backpack.GetRef();
    const int carriedKind = AssemblyKind(carried);
    RStringCT name;
    if (carriedKind == kAssemblyPrimary && kind == kAssemblySecondary && BaseNames(*this, *carried)) {
      name = carried->GetEntityType()->GetAssembleInfo().displayName;
    } else if (carriedKind == kAssemblySecondary && kind == kAssemblyPrimary && BaseNames(*this, *carried)) {
      name = GetEntityType()->GetAssembleInfo().assembleTo;
    }
    if (!name.IsEmpty()) actions.Add(new ActionWeapon(ATAssemble, this, name)).position = Supply::SupplyPoint(*this);
  }
  // 7. An assembled weapon nobody mans.
  if (kind == kAssemblyWeapon && !EffectiveCommanderBrain() && Supply::IsInRange(*this, *soldier, forPlayer)) {
    actions.Add(new ActionBasic(ATDisAssemble, this)).position = Position();
  }
}

void EntityAI::PerformAssemble(AIBrain* unit) {
  auto* soldier = dynamic_cast<EntityAIFull*>(unit ? unit->GetPerson() : nullptr);
  if (!soldier) return;
  const Ref<Entity> carried = soldier->GetWeapons().backpack;
  if (carried.IsNull()) return;
  const Ref<Entity> self(this);
  // The primary part names the weapon and may hold it from its taking apart.
  RStringCT weaponName;
  Ref<Entity> weapon;
  for (Entity* part : {carried.GetRef(), static_cast<Entity*>(this)}) {
    if (AssemblyKind(part) != kAssemblyPrimary) continue;
    weaponName = part->GetEntityType()->GetAssembleInfo().assembleTo;
    if (auto* armed = dynamic_cast<EntityAI*>(part); armed && armed->assembledWeapon_.NotNull()) {
      weapon = armed->assembledWeapon_;
      armed->assembledWeapon_ = nullptr;
    }
  }
  if (weaponName.IsEmpty() && weapon.IsNull()) return;
  soldier->GetWeapons().backpack = nullptr;
  DeletePart(*carried);
  DeletePart(*this);
  const bool held = weapon.NotNull();
  if (!held) weapon = GDamageServices().CreateVehicleWithID(weaponName.CStr());
  if (weapon.IsNull()) return;
  const Vector3 heading = LevelHeading(*soldier);
  const Vector3 at = soldier->Position() + heading * weapon->GetRadius() + Vector3(0.0f, 0.5f, 0.0f);
  SetUpright(*weapon, at, heading);
  soldier->OnEvent(EEWeaponAssembled, weapon.GetRef());
}

void EntityAI::PerformDisassemble(AIBrain* unit) {
  auto* soldier = dynamic_cast<EntityAI*>(unit ? unit->GetPerson() : nullptr);
  const EntityType* type = GetEntityType();
  if (!soldier || !type || AssemblyKind(this) != kAssemblyWeapon) return;
  const EntityType::AssembleInfo& info = type->GetAssembleInfo();
  const Ref<Entity> self(this);
  Ref<Entity> bags[2];
  for (int i = 0; i < 2; i++) {
    if (!info.disassembleTo[i].IsEmpty()) bags[i] = GDamageServices().CreateVehicleWithID(info.disassembleTo[i].CStr());
  }
  // Side by side across the weapon's heading.
  const Vector3 d = Orientation().Direction();
  Vector3 side(d.z, 0.0f, -d.x);
  const float size = side.Size();
  side = size > 0.0f ? side * (1.0f / size) : Vector3(1.0f, 0.0f, 0.0f);
  const Vector3 base = Position() + Vector3(0.0f, 0.5f, 0.0f);
  const Vector3 heading = LevelHeading(*this);
  if (bags[0]) SetUpright(*bags[0], base + (bags[1] ? side * (0.5f * bags[0]->GetRadius()) : Vector3()), heading);
  if (bags[1]) SetUpright(*bags[1], base - side * (0.5f * bags[1]->GetRadius()), heading);
  // The primary bag keeps the weapon, out of the world.
  for (const Ref<Entity>& bag : bags) {
    auto* primary = dynamic_cast<EntityAI*>(bag.GetRef());
    if (!primary || AssemblyKind(primary) != kAssemblyPrimary) continue;
    // A remote weapon stays where it is: its own machine takes it apart.
    if (IsLocal()) {
      primary->assembledWeapon_ = this;
      MoveIntoContainer(primary);
    }
    break;
  }
  soldier->OnEvent(EEWeaponDisassembled, bags[0].GetRef(), bags[1].GetRef());
}
