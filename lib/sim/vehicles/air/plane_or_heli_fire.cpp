// How the aircraft's rounds leave the airframe: guided missiles from their proxies on the model
// (without one, the helicopter's from its two missile points in turn), rockets from their two
// points in turn, shells from the turret's gun with their recoil, the fixed guns, the laser
// designator and the countermeasure salvos, the same for the aeroplane and the helicopter, each
// answering its own points.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

Vector3 UnitOr(const Vector3& v, const Vector3& fallback) {
  const float size = v.Size();
  return size > 0.0f ? v * (1.0f / size) : fallback;
}

}  // namespace

PlaneOrHeli::LaunchPoints AirplaneAuto::GetLaunchPoints() const {
  LaunchPoints points;
  const AirplaneType* type = PlaneType();
  if (!type) return points;
  points.leftRocket = type->leftRocketPos;
  points.rightRocket = type->rightRocketPos;
  points.rocketDir = type->rocketDir;
  points.gun = type->gunPos;
  points.gunDir = type->gunDir;
  points.cmPoints = &type->cmPoints;
  points.cmDirPoints = &type->cmDirPoints;
  return points;
}

PlaneOrHeli::LaunchPoints HelicopterAuto::GetLaunchPoints() const {
  LaunchPoints points;
  const HelicopterType* type = HeliType();
  if (!type) return points;
  points.leftRocket = type->lRocketPos;
  points.rightRocket = type->rRocketPos;
  points.missilePoints = true;
  points.leftMissile = type->lMissilePos;
  points.rightMissile = type->rMissilePos;
  points.guns = &type->gunPositions;
  points.gunDirs = &type->gunDirections;
  points.cmPoints = &type->cmPositions;
  points.cmDirPoints = &type->cmDirections;
  return points;
}

Vector3 PlaneOrHeli::NextRocketPoint() {
  const LaunchPoints points = GetLaunchPoints();
  const Vector3 point = rocketSide ? points.rightRocket : points.leftRocket;
  rocketSide = !rocketSide;
  return point;
}

AutoArray<int> PlaneOrHeli::CountermeasureSalvo(int rounds) {
  AutoArray<int> fired;
  const LaunchPoints points = GetLaunchPoints();
  const int count = points.cmPoints ? points.cmPoints->Size() : 0;
  if (count <= 0) return fired;
  const int n = std::min(std::max(rounds, 0), count);
  for (int i = 0; i < n; i++) {
    cmIndex = (cmIndex + 1) % count;
    if (cmIndex < 0) cmIndex = 0;
    fired.Add(cmIndex);
  }
  return fired;
}

bool PlaneOrHeli::LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) {
  if (!context.weapons) return false;
  const MagazineSlot* s = context.weapons->Slot(slot);
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  if (!ammo) return false;
  const Matrix3& orientation = Orientation();
  // The second missile kind leaves the airframe as a missile does.
  const int kind = ammo->simulation == kAmmoRocketKind ? AmmoShotMissile : ammo->simulation;
  switch (kind) {
    case AmmoNone:
      return false;
    case AmmoShotShell: {
      // Only the helicopter carries guns that fire shells.
      if (!dynamic_cast<const HelicopterAuto*>(this)) break;
      // A turret's gun, else the airframe's origin along its heading; the gun kicks the
      // airframe back at the muzzle.
      const Vector3 point = context.turret ? GetWeaponPoint(context, slot) : Vector3(0, 0, 0);
      const Vector3 direction =
          context.turret ? GetWeaponDirection(context, slot) : UnitOr(orientation.Direction(), Vector3(0, 0, 1));
      if (!FireShell(context, slot, point, direction, target, announce, replay)) return false;
      if (IsLocal() && !replay) {
        const Vector3 impulse = direction * (-ammo->hit * magazine->initSpeed / 52.0f);
        const Vector3 at = Transform().TransformPoint(point);
        AddImpulse(impulse, (at - WorldCenterOfMass()).CrossProduct(impulse));
      }
      return true;
    }
    case AmmoShotMissile: {
      const LaunchPoints points = GetLaunchPoints();
      Vector3 direction = UnitOr(orientation * points.rocketDir, orientation.Direction());
      Vector3 point, launchVelocity(0.0f, 0.0f, magazine->initSpeed);
      const bool guided = ammo->maxControlRange >= 10.0f;
      // A guided missile hangs on its own proxy of the model and leaves along it.
      const TransportType* type = GetTransportType();
      const int proxyIndex = guided ? GetMissileProxyIndex(*context.weapons, slot) : -1;
      Matrix4P proxy;
      if (proxyIndex >= 0 && type && type->GetMissileProxyTransform(proxyIndex, proxy)) {
        point = proxy.Position();
        const Vector3 along = UnitOr(proxy.Direction(), Vector3(0.0f, 0.0f, 1.0f));
        direction = orientation * along;
        launchVelocity = along * magazine->initSpeed;
      } else if (points.missilePoints && ammo->simulation == AmmoShotMissile) {
        // Every missile and rocket of the first kind leaves the missile points, the right first.
        point = missileSide ? points.leftMissile : points.rightMissile;
        missileSide = !missileSide;
      } else {
        point = NextRocketPoint();
      }
      return FireMissile(context, slot, point, direction, launchVelocity, target, announce, replay, false);
    }
    case AmmoShotBullet:
    case AmmoShotSpread: {
      if (context.turret) {
        return FireBullet(context, slot, GetWeaponPoint(context, slot), GetWeaponDirection(context, slot), target,
                          announce, replay);
      }
      const LaunchPoints points = GetLaunchPoints();
      Vector3 point = points.gun, local = points.gunDir;
      const int guns = points.guns ? points.guns->Size() : 0;
      if (guns > 0) {
        if (gunIndex < 0 || gunIndex >= guns) gunIndex = 0;
        point = (*points.guns)[gunIndex];
        const int dirs = points.gunDirs ? points.gunDirs->Size() : 0;
        local = dirs > 0 ? (*points.gunDirs)[std::min(gunIndex, dirs - 1)] : Vector3(0, 0, 1);
        gunIndex = (gunIndex + 1) % guns;
      }
      return FireBullet(context, slot, point, UnitOr(orientation * local, orientation.Direction()), target, announce,
                        replay);
    }
    case AmmoLaserDesignate:
      context.weapons->laserTargetOn = !context.weapons->laserTargetOn;
      return false;
    case AmmoShotCM: {
      if (ammo->maxControlRange >= 10.0f) break;
      const LaunchPoints points = GetLaunchPoints();
      const int dirs = points.cmDirPoints ? points.cmDirPoints->Size() : 0;
      bool fired = false;
      for (int index : CountermeasureSalvo(s->magazine->GetAmmo())) {
        const Vector3 from = (*points.cmPoints)[index];
        // A shorter direction list uses its last point for the points beyond it.
        const Vector3 toward = dirs > 0 ? (*points.cmDirPoints)[std::min(index, dirs - 1)] : from + Vector3(0, 0, 1);
        const Vector3 local = UnitOr(toward - from, Vector3(0, 0, 1));
        fired |= FireCountermeasure(context, slot, from, orientation * local, local * magazine->initSpeed, target,
                                    announce, replay);
      }
      return fired;
    }
    default:
      break;
  }
  LogMessage("%s", "Unknown ammo used.");
  return false;
}
