/*
 * Steers a turret's last shot while it flies: a live missile under manual control gets a fresh
 * fixed target along the weapon's present direction on each call.
 */
#include <algorithm>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/effects/shots/missile.hpp"

void EntityAIFull::GuideMissile(TurretContext& context) {
  if (!context.weapons || !context.gunner) return;
  auto* missile = dynamic_cast<Missile*>(context.weapons->lastShot.GetLink());
  if (!missile || missile->IsDeleted()) return;
  const AmmoType* ammo = missile->GetAmmoType();
  if (!ammo || !ammo->manualControl) return;
  const Vector3 direction = GetWeaponDirection(context, context.weapons->currentWeapon);
  // maxSpeed puts the point beyond the missile's own distance, at 1000 m or more.
  const float reach = std::max(1000.0f, (missile->Position() - Position()).Size() + ammo->maxSpeed);
  missile->SetFixedTarget(Position() + direction * reach);
}
