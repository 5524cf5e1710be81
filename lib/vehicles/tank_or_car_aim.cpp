// Where the weapons of a car, tank or ship point: along the turret that carries them, as the
// turret stands in a visual state of the vehicle.

#include "armed/ammo_type.hpp"
#include "armed/magazine_type.hpp"
#include "vehicles/turret.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// The orientation of the gun of the turret at the path, in the vehicle's frame: each turret
// above it turns its children by its body's turn; the gun itself turns and elevates.
bool TurretGunOrientation(const ObjectVisualState& visual, const std::vector<int>& path, Matrix3& out) {
  out = M3Identity;
  const auto* state = dynamic_cast<const EntityVisualState*>(&visual);
  if (!state) return false;
  for (size_t depth = 0; depth < path.size(); depth++) {
    const TurretVisualState* turret = TurretStateByPath(*state, path.data(), static_cast<int>(depth + 1));
    if (!turret) return false;
    out = out * Matrix3::RotationY(turret->yRot);
    if (depth + 1 == path.size()) out = out * Matrix3::RotationX(-turret->xRot);
  }
  return !path.empty();
}

}  // namespace

Vector3 TankOrCar::GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const {
  const Vector3 facing = state.Orientation().Direction();
  if (!context.turret || !context.turretType || !context.weapons) return facing;
  if (slot < 0 || slot >= context.weapons->SlotCount()) return facing;
  std::vector<int> path;
  Matrix3 gun;
  if (!FindTurretPath(context.turret, path) || !TurretGunOrientation(state, path, gun)) return facing;
  Vector3 local = context.turretType->gunDir;
  const MagazineSlot* s = context.weapons->Slot(slot);
  const AmmoType* ammo = s && s->magazine && s->magazine->GetType() ? s->magazine->GetType()->ammo.GetRef() : nullptr;
  if (ammo && ammo->simulation == AmmoShotMissile) {
    if (const auto* type = dynamic_cast<const TankOrCarType*>(GetEntityType())) local = type->missileDir;
  }
  return state.Orientation() * (gun * local);
}
