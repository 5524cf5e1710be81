// The hand-over of weapons, magazines and backpacks between a container's cargo and an entity
// that takes them: the taker asks, the container gives and the taker receives, putting into the
// container what must go for it. Both sides must be local: with a remote one nothing changes
// here (the network session's take and give requests are to carry those).

#include <algorithm>

#include "core/strings/rstring.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

// Free-slot budgets: magazine units in bits 8-11, hand-gun magazine units in bits 4-7.
constexpr int kTransferMagazineUnits = 0xF00;
constexpr int kTransferHandGunUnits = 0xF0;

// Matches by pointer, not by name, so only the very type object the cargo lists counts; null when
// it is absent.
WeaponType* CargoWeaponNamed(const EntityAI& container, const WeaponType* weapon) {
  for (const Ref<WeaponType>& w : container.GetWeaponCargo()) {
    if (w.GetRef() == weapon) return w.GetRef();
  }
  return nullptr;
}

}  // namespace

// The weapon moves first and its magazines follow within the free-slot budget. A weapon the cargo
// does not hold, or a receiver that is not local, ends the call before anything changes.
void EntityAI::GiveWeaponTo(EntityAIFull& receiver, WeaponType* weapon, int freeSlots, bool weaponOnly) {
  if (!weapon || !CargoWeaponNamed(*this, weapon) || !receiver.IsLocal()) return;
  // Removing the weapon from the cargo may release a reference to it, and its muzzles are still
  // read further down, so one is held here for the whole call.
  const Ref<WeaponType> keep(weapon);
  const EntityType* type = GetEntityType();
  if (type && type->IsBackpack()) {
    // A backpack makes room first: the receiver may put what he gives up into it.
    RemoveWeaponCargo(weapon);
    // A refusal puts the weapon back into the backpack, and the call still goes on to the
    // magazines.
    if (!receiver.ReceiveWeapon(this, weapon)) AddWeaponCargo(weapon, 1, true);
  } else {
    // Other containers give the weapon up only after it is accepted, so a refusal leaves their
    // cargo as it was and ends the call.
    if (!receiver.ReceiveWeapon(this, weapon)) return;
    RemoveWeaponCargo(weapon);
  }
  if (weaponOnly) return;
  // The masked budgets are not shifted down, so they compare directly with the equally masked bits
  // of a magazine type. With freeSlots 0x320 the budgets are 0x300 and 0x20.
  int magazineUnits = freeSlots & kTransferMagazineUnits;
  int handGunUnits = freeSlots & kTransferHandGunUnits;
  for (const Ref<MuzzleType>& muzzle : weapon->muzzles) {
    for (int t = 0; muzzle && t < muzzle->magazines.Size(); t++) {
      const MagazineType* magazineType = muzzle->magazines[t].GetRef();
      if (!magazineType) continue;
      const int units = magazineType->type & kTransferMagazineUnits;
      const int handGun = magazineType->type & kTransferHandGunUnits;
      // Both budgets must cover the magazine. From 0x300, a type costing 0x100 and no hand-gun
      // units can move three times; the fourth test compares 0 with 0x100 and stops. A type
      // without bits in either mask costs nothing, so only an empty cargo or a refusal ends its
      // loop.
      while (magazineUnits >= units && handGunUnits >= handGun) {
        Magazine* best = FindBestCargoMagazine(magazineType);
        if (!best) break;
        const Ref<Magazine> moved(best);
        // A refused magazine stays in the cargo and costs no units; the search goes on with the
        // muzzle's next magazine type.
        if (!receiver.ReceiveMagazine(this, best, false)) break;
        RemoveMagazineCargo(best);
        magazineUnits -= units;
        handGunUnits -= handGun;
      }
    }
  }
}

// The name is resolved against the magazines in the cargo, ignoring case, so a name that matches
// none of them gives nothing. The type found then selects the magazine through
// FindBestCargoMagazine.
void EntityAI::GiveMagazineTo(EntityAIFull& receiver, const char* typeName) {
  if (!typeName || !receiver.IsLocal()) return;
  const MagazineType* type = nullptr;
  for (const Ref<Magazine>& m : GetMagazineCargo()) {
    if (m && m->GetType() && CompareNoCase(m->GetType()->GetName().CStr(), typeName) == 0) type = m->GetType();
  }
  Magazine* best = type ? FindBestCargoMagazine(type) : nullptr;
  if (!best) return;
  const Ref<Magazine> moved(best);
  if (receiver.ReceiveMagazine(this, best, false)) RemoveMagazineCargo(best);
}

// A null or empty class name accepts the first bag that has a type. Only the first match is
// offered: when the receiver refuses it, no other bag is tried.
void EntityAI::GiveBackpackTo(EntityAIFull& receiver, const char* className) {
  if (!receiver.IsLocal()) return;
  for (const Ref<Entity>& bag : GetBackpackCargo()) {
    const EntityType* type = bag ? bag->GetEntityType() : nullptr;
    if (!type || (className && *className && CompareNoCase(type->GetName().CStr(), className) != 0)) continue;
    // This is a copy because the loop variable refers into the cargo list, which the removal
    // changes; the return below also keeps the loop from going on over the changed list.
    const Ref<Entity> moved = bag;
    if (receiver.ReceiveBackpack(moved.GetRef())) RemoveBackpackCargo(moved.GetRef());
    return;
  }
}

void EntityAIFull::TakeWeaponFromContainer(EntityAI& container, WeaponType* weapon, bool force) {
  if (!weapon || !container.IsLocal()) return;
  Supply::TakeWeapon(container, *this, weapon->GetName().CStr());
}

void EntityAIFull::TakeMagazineFromContainer(EntityAI& container, MagazineType* type, bool force) {
  if (!type || !container.IsLocal()) return;
  Supply::TakeMagazine(container, *this, type->GetName().CStr());
}

void EntityAIFull::TakeBackpackFromContainer(EntityAI& container, const char* className) {
  if (container.IsLocal()) container.GiveBackpackTo(*this, className);
}

// CanTakeWeapon fills the list of weapons that must go, and these leave before the new one is
// added so that their slots are free. A refusal at that test drops nothing.
bool EntityAIFull::ReceiveWeapon(EntityAI* container, WeaponType* weapon) {
  std::vector<Ref<WeaponType>> drop;
  if (!weapon || !CanTakeWeapon(weapon, drop)) return false;
  for (const Ref<WeaponType>& w : drop) {
    if (container) {
      Supply::PutWeapon(*container, *this, w->GetName().CStr());
    } else {
      weapons_.RemoveWeapon(this, w.GetRef(), true);
    }
  }
  return weapons_.AddWeapon(this, weapon, false, true) >= 0;
}

bool EntityAIFull::ReceiveMagazine(EntityAI* container, Magazine* magazine, bool load) {
  std::vector<Ref<Magazine>> drop;
  if (!magazine || !CanTakeMagazine(magazine->GetType(), drop)) return false;
  for (const Ref<Magazine>& m : drop) {
    weapons_.RemoveMagazine(this, m.GetRef());
    // The list's reference keeps the magazine alive between leaving the soldier and entering the
    // cargo. A magazine without rounds is not stored, and without a container the dropped ones are
    // just removed.
    if (container && m->GetAmmo() > 0) container->AddMagazineToCargo(m.GetRef(), false);
  }
  return weapons_.AddMagazine(this, magazine, true) >= 0;
}

bool EntityAIFull::ReceiveBackpack(Entity* backpack) {
  if (!backpack || !CanCarryBackpack()) return false;
  TakeBag(backpack);
  // Success is read from the state after TakeBag: the bag now carried must be this very one.
  return weapons_.backpack.GetRef() == backpack;
}
