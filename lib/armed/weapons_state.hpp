#pragma once

// The arsenal of one weapon position: weapon, muzzle, fire-mode and magazine types, magazines,
// the flat list of magazine slots (one per fire mode of every muzzle of every weapon) and the
// selected slot, and the context through which code reaches one position of an armed entity.
// Least form: the slots and their selection over the types loaded from CfgWeapons and
// CfgMagazines; reloading, firing and the network and save forms of the state come with the
// weapons state itself.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "armed/magazine_type.hpp"
#include "armed/weapon_types.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"

class Person;
class Turret;
class TurretType;

// The magazine loaded in a muzzle for one of its fire modes.
struct MagazineSlot {
  Ref<Magazine> magazine;  // null while the muzzle is empty
  Ref<WeaponType> weapon;
  Ref<MuzzleType> muzzle;
  Ref<WeaponModeType> weaponMode;
  // How far the weapon has reloaded, 0..1 of its reloading time.
  float reloadState = 0.0f;
};

class WeaponsState {
public:
  std::vector<Ref<WeaponType>> weapons;
  std::vector<MagazineSlot> magazineSlots;
  std::vector<Ref<Magazine>> magazines;
  // Index of the selected slot; -1 for none.
  int32_t currentWeapon = -1;
  // The three times from which the position's weapons are ready to fire again.
  Time readyTimes[3];

  // Takes the magazine out of the list and empties every slot that holds it; the magazines
  // behind it move up. Nothing when the list does not hold it.
  void RemoveMagazine(const Magazine* magazine) {
    for (MagazineSlot& slot : magazineSlots) {
      if (slot.magazine.GetRef() == magazine) slot.magazine = nullptr;
    }
    for (size_t i = 0; i < magazines.size(); i++) {
      if (magazines[i].GetRef() == magazine) {
        magazines.erase(magazines.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  // The selected slot, null when none is selected or the index is outside the slots.
  const MagazineSlot* CurrentSlot() const {
    if (currentWeapon < 0 || currentWeapon >= static_cast<int>(magazineSlots.size())) return nullptr;
    return &magazineSlots[static_cast<size_t>(currentWeapon)];
  }
};

// One weapon position: a turret (with its type and gunner), or the entity's own seat (turret
// and turret type null). Borrowed for the duration of a call.
struct TurretContext {
  Turret* turret = nullptr;
  TurretType* turretType = nullptr;
  Person* gunner = nullptr;
  WeaponsState* weapons = nullptr;
  // Whether the turret has child turrets, and whether its type is the vehicle's primary observer
  // (the commander's seat).
  bool hasChildTurrets = false;
  bool primaryObserver = false;
};

class EntityAIFull;
// What EntityAIFull::ForEachTurret calls for each weapon position; answering true stops the walk.
class ITurretFunc {
public:
  virtual ~ITurretFunc() = default;
  virtual bool operator()(EntityAIFull& entity, TurretContext& context) = 0;
};
