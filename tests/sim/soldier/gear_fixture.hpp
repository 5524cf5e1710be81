#pragma once

// Weapon and magazine types laid out by hand for the gear tests: a magazine of a slot value, a
// weapon of a type mask with one muzzle (one mode, so it has a slot) taking the given magazines.

#include <vector>

#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace gear_test {

inline Ref<MagazineType> MagazineOfSlots(const char* name, int slotValue) {
  Ref<MagazineType> type(new MagazineType(name, 10));
  type->type = slotValue;
  return type;
}

inline Ref<WeaponType> SlottedWeapon(const char* name, int type, std::vector<MagazineType*> takes = {}) {
  Ref<WeaponType> weapon(new WeaponType(name));
  weapon->type = type;
  Ref<MuzzleType> muzzle(new MuzzleType(name));
  for (MagazineType* m : takes) muzzle->magazines.Add(Ref<MagazineType>(m));
  muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("Single")));
  weapon->muzzles.Add(muzzle);
  return weapon;
}

}  // namespace gear_test
