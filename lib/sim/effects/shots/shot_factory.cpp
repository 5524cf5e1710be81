#include "sim/effects/shots/shot_factory.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_spread.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "terrain/landscape.hpp"

namespace {

// Missile kind the type loader never produces but older data may still carry.
constexpr int kAmmoShotMissileOld = 3;

Shot* MakeShotOfKind(AmmoType* ammo, LODShape* shape, const MuzzleType* muzzle, EntityAI* target, bool hitsEnabled,
                     bool tracer) {
  switch (static_cast<int>(ammo->simulation)) {
    case AmmoShotShell: {
      auto* shell = new ShotShell(ammo, shape);
      shell->SetHitsEnabled(hitsEnabled);
      return shell;
    }
    case AmmoShotMissile:
    case kAmmoShotMissileOld:
      return new Missile(ammo, shape, target);
    case AmmoShotBullet: {
      auto* bullet = new ShotBullet(ammo, shape, tracer);
      bullet->SetHitsEnabled(hitsEnabled);
      return bullet;
    }
    case AmmoShotSpread:
      return new ShotSpread(ammo, shape, muzzle, hitsEnabled);
    case AmmoShotIlluminating:
      return new Flare(ammo, shape);
    case AmmoShotSmoke:
      return new SmokeShell(ammo, shape);
    case AmmoShotTimeBomb:
      LogMessage("Time bomb no longer supported");
      return new PipeBomb(ammo, shape);
    case AmmoShotPipeBomb:
      return new PipeBomb(ammo, shape);
    case AmmoShotMine:
      return new Mine(ammo, shape);
    case AmmoShotCM:
      return new CounterMessure(ammo, shape);
    case AmmoShotNVGMarker:
      return new MarkerLightShell(ammo, shape);
    default:
      LogMessage("Unsupported ammo type (type name %s)", ammo->GetName().CStr());
      return nullptr;
  }
}

}  // namespace

Shot* NewShot(Entity* parent, AmmoType* type, const MuzzleType* muzzle, EntityAI* target, bool hitsEnabled,
              bool tracer) {
  if (!type) return nullptr;
  // The model stays built while the shot takes it.
  type->AddShapeRef();
  Shot* shot = MakeShotOfKind(type, type->GetShape(), muzzle, target, hitsEnabled, tracer);
  type->ReleaseShapeRef();
  if (!shot) return nullptr;
  // The shooter is the shot's parent: its own fire geometry is skipped and hits are credited to it.
  shot->SetParent(parent);
  // A fresh dynamic id, as every entity made during play gets.
  if (TheLandscape) shot->SetEntityIds(TheLandscape->AdvanceObjectId() - 1);
  return shot;
}

Entity* NewShot(const ShotRequest& request) {
  Shot* shot = NewShot(request.owner, request.ammo, request.muzzle, request.target, request.hitsEnabled,
                       request.tracer);
  if (shot) shot->SetLocal(request.local);
  return shot;
}
