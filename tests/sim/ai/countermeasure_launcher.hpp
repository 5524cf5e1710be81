#pragma once

// Countermeasure launchers for the vehicle tests; the flare launcher's ten flares carry the lock
// bits (8) a detection system of 8 answers.

#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace ai_test {

// A countermeasure launcher in slot 1 of a seat's weapons: `weapon` (also its mode's name), its
// magazine of 10 (`rounds` left) of `ammo` whose lock bits are `lockSystem`.
inline void GiveLauncher(WeaponsState& weapons, const char* weapon, const char* magazine, const char* ammo,
                         int lockSystem, int rounds) {
  weapons.magazineSlots.resize(2);
  MagazineSlot& launcher = weapons.magazineSlots[1];
  launcher.weapon = new WeaponType(weapon);
  launcher.weapon->simulation = WSCMLauncher;
  launcher.weaponMode = new WeaponModeType(weapon);
  launcher.weaponMode->maxRange = 1000.0f;
  Ref<MagazineType> box(new MagazineType(magazine, 10));
  box->ammo = new AmmoType(ammo);
  box->ammo->weaponLockSystem = lockSystem;
  launcher.magazine = new Magazine(box.GetRef());
  launcher.magazine->SetAmmo(rounds);
}

inline void GiveFlareLauncher(WeaponsState& weapons) { GiveLauncher(weapons, "flares", "flareBox", "flare", 8, 10); }

}  // namespace ai_test
