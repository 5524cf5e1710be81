#include "effects/shot_factory.hpp"

#include "effects/shot.hpp"

Entity* NewShot(const ShotRequest& request) {
  AmmoType* ammo = request.ammo;
  if (!ammo) return nullptr;
  LODShape* shape = ammo->GetShape();
  Shot* shot = nullptr;
  switch (ammo->simulation) {
    case AmmoShotShell:
    case AmmoShotIlluminating:
    case AmmoShotSmoke:
    case AmmoShotNVGMarker:
    case AmmoShotTimeBomb:
    case AmmoShotPipeBomb:
    case AmmoShotMine:
    case AmmoShotCM:
      shot = new ShotShell(ammo, shape);
      break;
    case AmmoShotBullet:
    case AmmoShotSpread:
      shot = new ShotBullet(ammo, shape, request.tracer, 0.0f);
      break;
    case AmmoShotMissile:
      shot = new Shot(ammo, shape);
      break;
    default:
      return nullptr;
  }
  shot->SetLocal(request.local);
  return shot;
}
