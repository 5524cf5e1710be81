// How the ground vehicles fire and aim: where a turret's rounds leave (its gun bone as the model
// poses it), how each kind of round is launched, the aim point with the drop and lead of the
// flight, how well a turret's gun bears on a direction and the shot's sound.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Guided missiles steer themselves: no drop or lead is aimed for them.
constexpr float kGuidedControlRange = 10.0f;

// Walks slot, magazine and type, and gives null as soon as one link is missing. A non-null result
// therefore proves that context.weapons, the slot and its magazine exist, which LaunchAmmo relies
// on when it later dereferences them unchecked.
const MagazineType* FiredMagazineType(const TurretContext& context, int slot) {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  return s && s->magazine ? s->magazine->GetType() : nullptr;
}

// The machine-gun point of the turret that fires next: one of its gun points in turn, else its
// single gun point.
Vector3 MachineGunPoint(const TurretType& turret, int index) {
  // The index is clamped because mgunIndex belongs to the vehicle, not to the turret: an index of
  // 3 on a turret with two points gives the last one, a negative index the first.
  const int n = static_cast<int>(turret.gunMemoryPoints.size());
  if (n == 0) return turret.gunMemoryPoint;
  return turret.gunMemoryPoints[static_cast<size_t>(std::clamp(index, 0, n - 1))];
}

// Only bullet and spread rounds qualify, and a weapon with shotFromTurret set opts out, so its
// rounds leave from gunPos. A slot without a weapon still counts as a machine gun.
bool FiresFromMachineGun(const TurretContext& context, int slot, const AmmoType& ammo) {
  if (!context.turretType || (ammo.simulation != AmmoShotBullet && ammo.simulation != AmmoShotSpread)) return false;
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  return !(s && s->weapon && s->weapon->shotFromTurret);
}

}  // namespace

Matrix4P TankOrCar::TurretFrame(const ObjectVisualState& state, const TurretContext& context) const {
  return TurretGunFrame(*this, state, context);
}

// Picks a point in the gun's frame by the kind of round, then carries it through TurretFrame with
// the current visual state, so the result follows the turret. Without a turret type it is the
// model origin.
Vector3 TankOrCar::GetWeaponPoint(const TurretContext& context, int slot) const {
  if (!context.turretType) return Vector3(0.0f, 0.0f, 0.0f);
  const TurretType& turret = *context.turretType;
  const AmmoType* ammo = context.weapons ? context.weapons->GetSlotAmmo(slot) : nullptr;
  Vector3 local = turret.gunPos;
  if (ammo && ammo->simulation == AmmoShotMissile) {
    // The vehicle type's missilePos is returned as it stands, without the turret frame, so this
    // launch point does not move with the gun.
    if (!turret.missileFromPoints) {
      const auto* type = DynCast<const TankOrCarType>(GetEntityType());
      return type ? type->missilePos : Vector3(0.0f, 0.0f, 0.0f);
    }
    local = turret.missilePos;
  } else if (ammo && FiresFromMachineGun(context, slot, *ammo)) {
    local = MachineGunPoint(turret, mgunIndex);
  }
  return TurretFrame(*GetVisualState(), context).TransformPoint(local);
}

// The result tells whether a round left. The ammo comes from the magazine loaded in the slot; an
// empty slot ends here, before any case touches context.weapons.
bool TankOrCar::LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) {
  const MagazineType* magazine = FiredMagazineType(context, slot);
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  if (!ammo) return false;
  switch (ammo->simulation) {
    case AmmoNone:
      return false;
    case AmmoShotShell:
    case AmmoShotIlluminating:
    case AmmoShotSmoke:
    case AmmoShotNVGMarker: {
      const Vector3 point = GetWeaponPoint(context, slot);
      const Vector3 direction = GetWeaponDirection(context, slot);
      if (!FireShell(context, slot, point, direction, target, announce, replay)) return false;
      // A shell's blast raises dust around the hull for a second.
      if (ammo->simulation == AmmoShotShell) {
        invFireDustTimeTotal = 1.0f;
        fireDustTimeLeft = 1.0f;
      }
      // The gun kicks the hull back at the muzzle.
      if (ammo->simulation == AmmoShotShell && IsLocal() && !replay) {
        // The impulse runs against the shot and grows with hit and muzzle speed: hit 104 at 1000
        // gives 104 * 1000 / 52 = 2000. Unlike the dust, it is applied only where the vehicle is
        // local and the shot is not a replay.
        const Vector3 impulse = direction * (-ammo->hit * magazine->initSpeed / 52.0f);
        const Vector3 at = Transform().TransformPoint(point);
        // The lever arm from the centre of mass to the muzzle turns the push into a torque as
        // well, so a shot to the side rocks the hull.
        AddImpulse(impulse, (at - WorldCenterOfMass()).CrossProduct(impulse));
      }
      return true;
    }
    case AmmoShotMissile: {
      const Vector3 direction = GetWeaponDirection(context, slot);
      // For a pure rotation the transpose is the inverse, so the launch velocity is turned from
      // world space into the vehicle's own frame.
      Matrix3 inverse;
      inverse.SetTranspose(GetRenderTransform().Orientation());
      return FireMissile(context, slot, GetWeaponPoint(context, slot), direction,
                         inverse * (direction * magazine->initSpeed), target, announce, replay, false);
    }
    case AmmoShotBullet:
    case AmmoShotSpread: {
      const bool machineGun = FiresFromMachineGun(context, slot, *ammo);
      if (!FireBullet(context, slot, GetWeaponPoint(context, slot), GetWeaponDirection(context, slot), target,
                      announce, replay)) {
        return false;
      }
      // The muzzle moves on only after a successful shot, so GetWeaponPoint above still saw the
      // point this round used. With two points the index runs 0, 1, 0. A non-zero count also
      // implies a turret type, since FiresFromMachineGun refuses without one.
      const int points = machineGun ? static_cast<int>(context.turretType->gunMemoryPoints.size()) : 0;
      if (points > 0) mgunIndex = (std::max(mgunIndex, 0) + 1) % points;
      return true;
    }
    case AmmoLaserDesignate:
      // Firing only toggles the laser; false is returned because no round was spent.
      context.weapons->laserTargetOn = !context.weapons->laserTargetOn;
      return false;
    case AmmoShotCM: {
      const auto* type = DynCast<const TankOrCarType>(GetEntityType());
      // One launch per countermeasure point, capped by the rounds left: 3 rounds and 4 points give
      // 3 launches. The count is taken before the loop, as firing may change the ammo. One
      // successful launch is enough for a true result.
      const int n = std::min(context.weapons->Slot(slot)->magazine->GetAmmo(), type ? type->cmPoints.Size() : 0);
      bool fired = false;
      for (int i = 0; i < n; i++) {
        Vector3 from, local;
        NextCountermeasure(from, local);
        fired |= FireCountermeasure(context, slot, from, Orientation() * local, local * magazine->initSpeed, target,
                                    announce, replay);
      }
      return fired;
    }
    default:
      LogMessage("%s", "Unknown ammo used.");
      return false;
  }
}

// Starts from the base class's aim point, raises it by the drop and shifts it by the lead. Without
// ammo the base point stands and the call still succeeds; a target out of reach fails. The flight
// time is zeroed first, so it is defined on every exit.
bool TankOrCar::CalculateAimPosition(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                                     AimSolution& out, float* flightTime) const {
  if (flightTime) *flightTime = 0.0f;
  if (!EntityAIFull::GetAimPoint(context, slot, target, exact, out)) return false;
  const MagazineType* magazine = FiredMagazineType(context, slot);
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  if (!ammo) return true;
  const bool missile = ammo->simulation == AmmoShotMissile;
  float time = 0.0f, drop = 0.0f;
  // Guided missiles skip the prediction, leaving time and drop at zero; they still get the minimum
  // lead below.
  if (!(missile && ammo->maxControlRange >= kGuidedControlRange)) {
    const Vector3 from = GetWeaponWorldPoint(context, slot);
    time = missile ? PredictRocket(out.point, from, *magazine, *ammo, drop, nullptr, false)
                   : PredictShot(out.point, from, *magazine, *ammo, drop, nullptr, false);
    if (time >= kUnreachable) return false;
  }
  out.point.y += drop;
  // The lead follows the target's velocity alone, believed up to its type's top speed; this
  // vehicle's own motion is not taken off (the round carries it, and the gunner aims as from a
  // standing vehicle).
  Vector3 velocity = out.velocity;
  if (const EntityAIType* type = target.GetAIType()) {
    // maxSpeed is in km/h, the velocity in m/s: 72 gives a limit of 20, and a measured 30 m/s is
    // scaled by 20 / 30. The strict comparison keeps a zero velocity out of the division.
    const float limit = std::max(type->maxSpeed, 0.0f) * (1.0f / 3.6f);
    if (velocity.SquareSize() > limit * limit) velocity = velocity * (limit / velocity.Size());
  }
  // The lead covers the flight time plus 0.1 s, but at least 0.25 s: a flight of 1 s leads by 1.1
  // s, one of 0.05 s by 0.25 s. The caller receives the bare flight time.
  out.point += velocity * std::max(time + 0.1f, 0.25f);
  if (flightTime) *flightTime = time;
  return true;
}

// Must stay the same test as the one that skips the prediction in CalculateAimPosition.
bool TankOrCar::AimsAsMissile(const AmmoType& ammo) const {
  return ammo.simulation == AmmoShotMissile && ammo.maxControlRange >= kGuidedControlRange;
}

float TankOrCar::GetDirectionAimQuality(const TurretContext& context, int slot, const Vector3& direction) const {
  if (!context.turretType) return EntityAIFull::GetDirectionAimQuality(context, slot, direction);
  const TurretType& turret = *context.turretType;
  const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  // A vertical direction has no finite slope, so it is rejected before the division.
  if (horizontal <= 0.0f) return 0.0f;
  const float slope = direction.y / horizontal;
  float limit = 0.0f;
  if (slope >= 0.0f) {
    limit = std::tan(turret.maxElev + turret.neutralElev);
    if (slope > limit) return 0.0f;
  } else {
    limit = std::fabs(turret.minElev + turret.neutralElev);
    if (-slope > limit) return 0.0f;
  }
  const float r = limit > 0.0f ? std::fabs(slope) / limit : 0.0f;
  // Quality is full up to 5/6 of the limit, then falls linearly to 0 at the limit: r = 0.9 gives 6
  // - 5.4 = 0.6.
  return std::min(1.0f, 6.0f - 6.0f * r);
}

const SoundPars* TankOrCar::SelectWeaponSound(const TurretContext& context, int slot) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const WeaponModeType* mode = s ? s->weaponMode.GetRef() : nullptr;
  // The size check ensures that SelectSound has at least one entry to choose from.
  if (!mode || mode->soundBegin.Size() == 0) return nullptr;
  return &SelectSound(mode->soundBegin, WeaponsRandom().RandomValue() * 0.33333f);
}
