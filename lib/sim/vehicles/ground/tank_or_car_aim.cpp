// Where the weapons of cars, tanks, ships, motorcycles and helicopters point: along the turret
// that carries them, as the turret stands in a visual state of the vehicle.

#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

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

// The ammunition of a slot of the position; null for an empty slot.
const AmmoType* TurretSlotAmmo(const TurretContext& context, int slot) {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  return s && s->magazine && s->magazine->GetType() ? s->magazine->GetType()->ammo.GetRef() : nullptr;
}

// The turret gun's direction in the world, in the state; false for the seat without a turret, a
// slot the position lacks, or a state that does not hold the turret.
bool TurretGunDirection(const Transport& vehicle, const ObjectVisualState& state, const TurretContext& context,
                        int slot, const Vector3& local, Vector3& out) {
  if (!context.turret || !context.turretType || !context.weapons) return false;
  if (slot < 0 || slot >= context.weapons->SlotCount()) return false;
  std::vector<int> path;
  Matrix3 gun;
  if (!vehicle.FindTurretPath(context.turret, path) || !TurretGunOrientation(state, path, gun)) return false;
  out = state.Orientation() * (gun * local);
  return true;
}

}  // namespace

Vector3 Motorcycle::GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const {
  Vector3 direction;
  if (context.turretType && TurretGunDirection(*this, state, context, slot, context.turretType->gunDir, direction)) {
    return direction;
  }
  return state.Orientation().Direction();
}

Vector3 HelicopterAuto::GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context,
                                             int slot) const {
  const AmmoType* ammo = TurretSlotAmmo(context, slot);
  Vector3 direction;
  if (context.turretType && !(ammo && ammo->simulation == AmmoShotMissile) &&
      TurretGunDirection(*this, state, context, slot, context.turretType->gunDir, direction)) {
    return direction;
  }
  return state.Orientation().Direction();
}

Vector3 AirplaneAuto::GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context,
                                           int slot) const {
  const AmmoType* ammo = TurretSlotAmmo(context, slot);
  const bool gun = ammo && (ammo->simulation == AmmoShotBullet || ammo->simulation == AmmoShotSpread);
  Vector3 direction;
  if (gun && context.turretType &&
      TurretGunDirection(*this, state, context, slot, context.turretType->gunDir, direction)) {
    return direction;
  }
  return state.Orientation().Direction();
}

Vector3 TankOrCar::GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const {
  if (!context.turretType) return state.Orientation().Direction();
  Vector3 local = context.turretType->gunDir;
  const AmmoType* ammo = TurretSlotAmmo(context, slot);
  if (ammo && ammo->simulation == AmmoShotMissile) {
    if (const auto* type = dynamic_cast<const TankOrCarType*>(GetEntityType())) local = type->missileDir;
  }
  Vector3 direction;
  return TurretGunDirection(*this, state, context, slot, local, direction) ? direction : state.Orientation().Direction();
}

bool TankOrCar::CanFloat() const {
  const auto* type = dynamic_cast<const TankOrCarType*>(GetEntityType());
  return type && type->canFloat;
}

bool TankOrCar::AimWeapon(TurretContext& context, int slot, const Vector3& direction) {
  if (slot < 0) {
    if (!context.weapons || context.weapons->SlotCount() == 0) return false;
    slot = 0;
  }
  TurretMount mount;
  if (!context.turret || !context.turretType || !context.weapons || !FindTurretMount(*this, context.turret, mount)) {
    return false;
  }
  if (context.weapons->currentWeapon != slot) context.weapons->SelectWeapon(this, slot, false);
  Matrix3 inverse;
  inverse.SetTranspose(mount.mounting);
  return !context.turret->AimWanted(*mount.state, *context.turretType, inverse * direction, mount.mounting);
}

bool TankOrCar::AimTurret(TurretContext& context, const Vector3& direction) {
  TurretMount mount;
  if (!context.turret || !context.turretType || !FindTurretMount(*this, context.turret, mount)) return false;
  return !context.turret->AimWanted(*mount.state, *context.turretType, direction, mount.mounting);
}

namespace {

// The factor of a ground vehicle's look-ahead and of its path precision for its contacts.
float SwimmingSteerFactor(const TankOrCar& vehicle) {
  return vehicle.CanFloat() && vehicle.GetWaterContact() != 0 && vehicle.GetLandContact() == 0 ? 8.0f : 1.0f;
}
float SwimmingPrecisionFactor(const TankOrCar& vehicle) {
  return vehicle.CanFloat() && vehicle.GetWaterContact() != 0 ? 3.0f : 1.0f;
}

}  // namespace

float TankOrCar::SteerAheadSimul() const {
  const auto* type = dynamic_cast<const EntityAIType*>(GetEntityType());
  return type ? type->_steerAheadSimul * SwimmingSteerFactor(*this) : 0.0f;
}

float TankOrCar::SteerAheadPlan() const {
  const auto* type = dynamic_cast<const EntityAIType*>(GetEntityType());
  return type ? type->_steerAheadPlan * SwimmingSteerFactor(*this) : 0.0f;
}

float TankOrCar::Precision() const {
  const auto* type = dynamic_cast<const EntityAIType*>(GetEntityType());
  return type ? type->_precision * SwimmingPrecisionFactor(*this) : 0.0f;
}

void TankOrCar::DriverAimInput(float& yaw, float& pitch) const {
  CarDriverInput& input = GCarDriverInput();
  constexpr int kCameraExternal = 2;
  const bool active = input.VehicleAimActive();
  yaw = active ? 3.0f * input.AimAxis(false) : 0.0f;
  pitch = active || input.CameraType() == kCameraExternal ? 3.0f * input.AimAxis(true) : 0.0f;
}

void TankOrCar::DriverViewControl(float yaw, float pitch, float dt, const ViewPars* limits, Entity* person,
                                  bool headTurn) {
  auto* driver = DynCast<Person>(person);
  if (!driver) return;
  // A person's look carries his head with it, so the seats that would keep the head still
  // (the ship's) turn it too.
  static_cast<void>(headTurn);
  driver->TurnLook(yaw * dt, pitch * dt, limits, true, true);
}
