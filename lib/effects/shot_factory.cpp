#include "effects/shot_factory.hpp"

#include "armed/entity_ai.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "effects/missile.hpp"
#include "effects/placed_charges.hpp"
#include "effects/shot.hpp"
#include "effects/special_shells.hpp"
#include "terrain/landscape.hpp"

namespace {

// Missile kind the type loader never produces but older data may still carry.
constexpr int kAmmoShotMissileOld = 3;

}  // namespace

Entity* NewShot(const ShotRequest& request) {
  AmmoType* ammo = request.ammo;
  if (!ammo) return nullptr;
  LODShape* shape = ammo->GetShape();
  Shot* shot = nullptr;
  switch (static_cast<int>(ammo->simulation)) {
    case AmmoShotShell:
    case AmmoShotCM:
      shot = new ShotShell(ammo, shape);
      break;
    case AmmoShotMissile:
    case kAmmoShotMissileOld:
      shot = new Missile(ammo, shape, request.target);
      break;
    case AmmoShotBullet:
    case AmmoShotSpread:
      shot = new ShotBullet(ammo, shape, request.tracer);
      break;
    case AmmoShotIlluminating:
      shot = new Flare(ammo, shape);
      break;
    case AmmoShotSmoke:
      shot = new SmokeShell(ammo, shape);
      break;
    case AmmoShotTimeBomb:
      LogMessage("Time bomb no longer supported");
      shot = new PipeBomb(ammo, shape);
      break;
    case AmmoShotPipeBomb:
      shot = new PipeBomb(ammo, shape);
      break;
    case AmmoShotMine:
      shot = new Mine(ammo, shape);
      break;
    case AmmoShotNVGMarker:
      shot = new MarkerLightShell(ammo, shape);
      break;
    default:
      LogMessage("Unsupported ammo type (type name %s)", ammo->GetName().CStr());
      return nullptr;
  }
  // The shooter is the shot's parent: its own fire geometry is skipped and hits are credited to it.
  shot->SetParent(request.owner);
  shot->SetLocal(request.local);
  // A fresh dynamic id, as every entity made during play gets.
  if (TheLandscape) shot->SetEntityIds(TheLandscape->AdvanceObjectId() - 1);
  return shot;
}
