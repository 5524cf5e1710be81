#pragma once

// Turret functors of mission start and the scripts: a partial load of ammunition for every
// weapon position of an entity, and the gunners of a vehicle's turrets made switchable for the
// player.
//
// Main thread only.

#include <functional>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

class Person;

// Gives each magazine type of a position `fraction` of what its magazines hold when full: the
// rounds n x fraction x full count (rounded to nearest) fill the magazines of the type in list
// order, and the magazines left empty are removed (and unloaded from their slots). Magazines of
// a type with no full count are not touched. A fraction below 0 counts as 0; the walk goes on
// over every position.
class SetAmmoFunc : public ITurretFunc {
public:
  explicit SetAmmoFunc(float fraction) : fraction_(fraction) {}
  bool operator()(EntityAIFull& entity, TurretContext& context) override;

private:
  float fraction_;
};

// SetAmmoFunc over every weapon position of the entity (the mission item's "ammo" and the script
// command setVehicleAmmo).
void SetVehicleAmmo(EntityAIFull& entity, float fraction);

// Hands the gunner of each manned turret to `addSwitchable` when the turret's flag is set: a
// turret with child turrets that is not the primary observer by `gunners`, any other turret by
// `commanders`. The entity's own seat (no turret) is passed over.
class AddTurretUnits : public ITurretFunc {
public:
  AddTurretUnits(bool gunners, bool commanders, std::function<void(Person*)> addSwitchable)
      : gunners_(gunners), commanders_(commanders), addSwitchable_(std::move(addSwitchable)) {}
  bool operator()(EntityAIFull& entity, TurretContext& context) override;

private:
  bool gunners_;
  bool commanders_;
  std::function<void(Person*)> addSwitchable_;
};
