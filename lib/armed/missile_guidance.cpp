/*
 * Steers a manually controlled missile by setting its fixed target along the direction of the
 * gunner's current weapon.
 */
#include <algorithm>

#include "armed/ammo_type.hpp"
#include "armed/entity_ai.hpp"
#include "armed/weapons_state.hpp"
#include "effects/missile.hpp"

void EntityAIFull::GuideMissile(TurretContext& context) {
  if (!context.weapons || !context.gunner) return;
  auto* missile = dynamic_cast<Missile*>(context.weapons->lastShot.GetLink());
  if (!missile || missile->IsDeleted()) return;
  const AmmoType* ammo = missile->GetAmmoType();
  if (!ammo || !ammo->manualControl) return;
  const Vector3 direction = GetWeaponDirection(context, context.weapons->currentWeapon);
  // Keeps the target ahead of the missile: 1500 m out with maxSpeed 300, it lies 1800 m away.
  const float reach = std::max(1000.0f, (missile->Position() - Position()).Size() + ammo->maxSpeed);
  missile->SetFixedTarget(Position() + direction * reach);
}
