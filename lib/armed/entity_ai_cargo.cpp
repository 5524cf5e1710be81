// The cargo of weapons and magazines an armed entity carries: how much fits, adding with the
// surplus laid on the ground in weapon holders, removing (a holder that must exist only while
// it holds something deletes itself once empty) and finding magazines in it.

#include <algorithm>

#include "armed/entity_ai.hpp"
#include "armed/supply.hpp"
#include "armed/weapon_type_bank.hpp"
#include "armed/weapons_state.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_services.hpp"

namespace {

// Decides how cargo is counted: a backpack shares one space, by size, between weapons and
// magazines, while other containers count pieces of each kind separately.
bool IsBackpackContainer(const EntityAI& entity) {
  const EntityType* type = entity.GetEntityType();
  return type && type->IsBackpack();
}

bool IsSlotWeapon(const WeaponType* weapon) {
  return weapon && (weapon->type & (kWeaponTypePrimary | kWeaponTypeHandGun | kWeaponTypeSecondary)) != 0;
}

// A holder on the ground at the entity's supply point, in the world, for surplus cargo; null
// when the world makes none.
EntityAI* NewGroundHolder(const EntityAI& owner) {
  Entity* made = GDamageServices().CreateVehicleWithID(EntityAI::kWeaponHolderClass);
  auto* holder = dynamic_cast<EntityAI*>(made);
  if (!holder) return nullptr;
  // The holder gets its place before it joins the world, so it never appears there at a default
  // position.
  holder->SetPosition(Supply::SupplyPoint(owner));
  GDamageServices().AddVehicle(holder);
  return holder;
}

}  // namespace

// Space one weapon takes in a backpack. The type is a set of bits and the larger class is tested
// first, so a weapon marked both primary and handgun takes 10.
int EntityAI::CargoWeaponSize(const WeaponType* weapon) {
  if (!weapon) return 0;
  if (weapon->type & (kWeaponTypePrimary | kWeaponTypeSecondary)) return 10;
  if (weapon->type & kWeaponTypeHandGun) return 5;
  return 1;
}

int EntityAI::CargoMagazineSize(const MagazineType* type) {
  if (!type) return 0;
  // The size sits in bits 8 to 11, or in bits 4 to 7 when those are zero: 0x320 gives 3 and 0x020
  // gives 2. With both zero the magazine takes no space.
  const int large = (type->type >> 8) & 0xF;
  return large != 0 ? large : (type->type >> 4) & 0xF;
}

// How many more of this weapon fit, never below zero. In a backpack _transportMaxMagazines is the
// shared space, and _transportMaxWeapons limits slot weapons on top of it. An empty backpack with
// space 20 and one weapon slot takes min(1, 20 / 10) = 1 primary weapon.
int EntityAI::FreeWeaponCargo(const WeaponType* weapon) const {
  const EntityAIType* type = GetAIType();
  if (!type || !weapon) return 0;
  if (!IsBackpackContainer(*this)) return std::max(0, type->_transportMaxWeapons - static_cast<int>(weaponCargo_.size()));
  int used = 0, slotWeapons = 0;
  for (const Ref<WeaponType>& w : weaponCargo_) {
    used += CargoWeaponSize(w.GetRef());
    if (IsSlotWeapon(w.GetRef())) slotWeapons++;
  }
  for (const Ref<Magazine>& m : magazineCargo_) used += CargoMagazineSize(m->GetType());
  const int space = std::max(0, type->_transportMaxMagazines - used);
  if (!IsSlotWeapon(weapon)) return space;
  // The division is sound because a slot weapon's size is 10 or 5, never 0.
  return std::max(0, std::min(type->_transportMaxWeapons - slotWeapons, space / CargoWeaponSize(weapon)));
}

int EntityAI::FreeMagazineCargo(const MagazineType* magazine) const {
  const EntityAIType* type = GetAIType();
  if (!type || !magazine) return 0;
  if (!IsBackpackContainer(*this)) {
    return std::max(0, type->_transportMaxMagazines - static_cast<int>(magazineCargo_.size()));
  }
  int used = 0;
  for (const Ref<WeaponType>& w : weaponCargo_) used += CargoWeaponSize(w.GetRef());
  for (const Ref<Magazine>& m : magazineCargo_) used += CargoMagazineSize(m->GetType());
  // The divisor is at least 1 because a magazine's size can be 0. With space 20, 7 used and size
  // 3, 13 / 3 gives 4.
  return std::max(0, type->_transportMaxMagazines - used) / std::max(1, CargoMagazineSize(magazine));
}

// Returns the index of the last piece stored here, or -1 when none was. Pieces laid on the ground
// do not show in the result.
int EntityAI::AddWeaponCargo(WeaponType* weapon, int count, bool forced) {
  if (!weapon || count <= 0) return -1;
  if (!forced) {
    const int free = FreeWeaponCargo(weapon);
    // Each surplus piece gets a holder of its own: with room for 2 and a count of 5, three holders
    // are made. Adding there is forced, otherwise a full holder would spill into yet another one.
    // This loop needs the full count, so the cut comes after it.
    for (int i = free; i < count; i++) {
      if (EntityAI* holder = NewGroundHolder(*this)) holder->AddWeaponCargo(weapon, 1, true);
    }
    count = std::min(count, free);
  }
  for (int i = 0; i < count; i++) weaponCargo_.emplace_back(weapon);
  return count > 0 ? static_cast<int>(weaponCargo_.size()) - 1 : -1;
}

int EntityAI::AddMagazineCargo(MagazineType* type, int count, bool forced) {
  if (!type) return -1;
  int last = -1;
  for (int i = 0; i < count; i++) {
    // Each magazine starts full and is a separate object, so its ammo can change on its own. Room
    // is checked anew for each one, as those before it have used some up.
    Ref<Magazine> magazine(new Magazine(type));
    magazine->SetAmmo(type->count);
    const int index = AddMagazineToCargo(magazine.GetRef(), forced);
    if (index >= 0) last = index;
  }
  return last;
}

// A result of -1 can also mean that the magazine went to the ground instead of into this cargo.
int EntityAI::AddMagazineToCargo(Magazine* magazine, bool forced) {
  if (!magazine) return -1;
  if (forced || FreeMagazineCargo(magazine->GetType()) > 0) {
    magazineCargo_.emplace_back(magazine);
    return static_cast<int>(magazineCargo_.size()) - 1;
  }
  if (EntityAI* holder = NewGroundHolder(*this)) holder->AddMagazineToCargo(magazine, true);
  return -1;
}

namespace {

// A container that exists only for its cargo goes once it is empty.
void DeleteWhenEmpty(EntityAI& owner) {
  const EntityAIType* type = owner.GetAIType();
  // Only the owner's machine deletes the container, and backpacks still inside keep it alive as
  // well.
  if (!type || !type->_forceSupply || !owner.IsLocal()) return;
  if (owner.GetWeaponCargo().empty() && owner.GetMagazineCargo().empty() && owner.GetBackpackCargo().empty()) {
    owner.SetDelete();
  }
}

}  // namespace

// Takes out one piece, the first match; further weapons of the same type stay.
bool EntityAI::RemoveWeaponCargo(const WeaponType* weapon) {
  const auto found = std::find(weaponCargo_.begin(), weaponCargo_.end(), weapon);
  if (found == weaponCargo_.end()) return false;
  weaponCargo_.erase(found);
  DeleteWhenEmpty(*this);
  return true;
}

// Matches this very magazine object, not its type, so another one with equal ammo is left alone.
bool EntityAI::RemoveMagazineCargo(const Magazine* magazine) {
  const auto found = std::find(magazineCargo_.begin(), magazineCargo_.end(), magazine);
  if (found == magazineCargo_.end()) return false;
  magazineCargo_.erase(found);
  DeleteWhenEmpty(*this);
  return true;
}

bool EntityAI::RemoveMagazineCargoByAmmo(const char* className, int ammo) {
  const MagazineType* type = MagazineTypes().Peek(className);
  if (!type) {
    ReportMessage("Wrong magazine type %s", className ? className : "");
    return false;
  }
  for (const Ref<Magazine>& m : magazineCargo_) {
    // Has to leave the loop at once, since the removal erases from the list being walked.
    if (m->GetType() == type && m->GetAmmo() == ammo) return RemoveMagazineCargo(m.GetRef());
  }
  ReportMessage("Magazine %s (%d ammo left) not found", className, ammo);
  return false;
}

// Finds the fullest magazine of the type and, if asked, counts the non-empty ones. Among equals
// the first wins. The cargo still owns the result, so removing it from there may free it.
Magazine* EntityAI::FindBestCargoMagazine(const MagazineType* type, int* count) const {
  if (count) *count = 0;
  Magazine* best = nullptr;
  for (const Ref<Magazine>& m : magazineCargo_) {
    if (m->GetType() != type || m->GetAmmo() <= 0) continue;
    if (count) (*count)++;
    if (!best || m->GetAmmo() > best->GetAmmo()) best = m.GetRef();
  }
  return best;
}
