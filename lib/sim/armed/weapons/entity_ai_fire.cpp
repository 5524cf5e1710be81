// Launching shots: the routines that make a round of the selected slot leave the weapon
// (shells and thrown or placed objects, bullets, missiles and rockets, countermeasures), the
// default fire step of an armed entity, and the seen and heard side of each shot with its
// "Fired" and "FiredNear" events.

#include <algorithm>
#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/things/thing_effect.hpp"

namespace {

// Ammunition that is thrown rather than fired: hand grenades, flares, smoke and markers below
// this initial speed take the thrower's strength.
constexpr float kThrowSpeedLimit = 30.0f;
// "FiredNear" reaches the entities in the landscape cells within this distance of the shooter.
constexpr float kFiredNearRange = 50.0f;
// Spent cases are only ejected this near the camera (m).
constexpr float kCartridgeCameraRange = 100.0f;
// The list kind under which a shot is announced: the world's fast entities.
constexpr int kShotListKind = 4;

// Mines and bombs also go through FireShell but are not listed, so the thrower's strength leaves
// them alone.
bool IsThrowable(AmmoSimulation s) {
  return s == AmmoShotShell || s == AmmoShotIlluminating || s == AmmoShotSmoke || s == AmmoShotNVGMarker;
}

// Null for a null slot, an empty one, or a magazine without type or ammunition, so callers can
// pass on the result of a slot lookup unchecked.
const AmmoType* SlotAmmo(const MagazineSlot* slot) {
  if (!slot || !slot->magazine) return nullptr;
  const MagazineType* type = slot->magazine->GetType();
  return type ? type->ammo.GetRef() : nullptr;
}

// A missile that no longer flies: gone, or deleted after it exploded.
bool IsGoneShot(const SoftLink<Entity>& link) {
  const Entity* e = link.GetLink();
  return !e || e->IsDeleted();
}

// The direction turned by the spread in the frame of the direction with world up.
Vector3 Spread(const Vector3& direction, const ShotDispersion& spread) {
  // The offsets are added as tangents: on a unit direction, a spread.x of 0.01 shifts the shot 1 m
  // sideways at 100 m. The sum is not normalized again; the callers only hand it on as a
  // direction.
  Matrix3 frame;
  frame.SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
  return frame.Aside() * spread.x + frame.Up() * spread.y + frame.Direction();
}

// The artillery spread of a velocity (x and z only).
void ArtillerySpread(Vector3& velocity, const WeaponModeType& mode, RandomGenerator& random) {
  // The charge scales the whole velocity before the scatter, so the scatter itself does not grow
  // with the charge. With an artilleryDispersion of 4, a draw of 0.75 adds (0.75 - 0.5) * 4 = 1
  // m/s. The x part comes from a Gaussian draw, the z part from a uniform one.
  velocity *= mode.artilleryCharge;
  const float g = random.Gauss(0.0f, 0.5f, 1.0f);
  const float u = random.RandomValue();
  velocity.x += (g - 0.5f) * mode.artilleryDispersion;
  velocity.z += (u - 0.5f) * mode.artilleryDispersion;
}

}  // namespace

// Counts the links that still lead to an object, so decoys that are gone do not count even while
// their entries remain in the list.
int EntityAIFull::LaunchedCounterMeasureCount() const {
  int n = 0;
  for (const SoftLink<Entity>& cm : launchedCounterMeasures_) n += cm.GetLink() ? 1 : 0;
  return n;
}

// The common start of all launches: checks that the entity can fire, decides which machine makes
// the shot, and creates it. False means no launch. True with leftToOwner set means that another
// machine makes it and `shot` is still null, so callers must test that flag before touching
// `shot`. On plain success `shot` exists but has no position, direction or speed from here.
bool EntityAIFull::LaunchPrologue(TurretContext& context, int slot, EntityAI* target, bool replay, bool withTracer,
                                  bool fireTimeFirst, Ref<Entity>& shot, bool& leftToOwner) {
  leftToOwner = false;
  if (GetIsDead() || IsUpsideDown() || !context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  // Set before the slot is checked, so the time moves even if the launch then fails for lack of a
  // magazine or ammunition. FireBullet passes false and sets it after drawing its spread.
  if (fireTimeFirst) weapons.fireStateTime = now + 0.5f * GetCommanderSkillInverse(7);
  MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->magazine || !s->magazine->GetType() || !s->magazine->GetType()->ammo) return false;
  const MagazineType& magazineType = *s->magazine->GetType();
  // In automatic modes the gunner's machine makes the shot, else the owner's.
  const Object* shooter = s->weaponMode && s->weaponMode->autoFire ? GunnerOf(context) : this;
  // An automatic weapon without a gunner falls back on this entity.
  if (!shooter) shooter = this;
  // A replay is created here even though the shooter is remote, because it only shows a shot that
  // was already made elsewhere.
  if (!shooter->IsLocal() && !replay) {
    leftToOwner = true;
    return true;
  }
  ShotRequest request;
  request.owner = this;
  request.ammo = magazineType.ammo.GetRef();
  request.slot = slot;
  request.muzzle = s->muzzle.GetRef();
  // Shells and bullets, launched with `withTracer`, carry no target in their request; missiles and
  // countermeasures do.
  request.target = withTracer ? nullptr : target;
  request.local = !replay;
  // Decided from the rounds still in the magazine at the moment of launch.
  request.tracer = withTracer &&
                   IsTracerRound(s->magazine->GetAmmo(), magazineType.lastRoundsTracer, magazineType.tracersEvery);
  shot = CreateShot(request);
  return shot.NotNull();
}

// Tells the other machines of the shot, unless the caller asked for silence or there is no network
// game.
void EntityAIFull::AnnounceShot(Entity& shot, bool announce) {
  INetworkManager* network = GetNetworkManager();
  if (announce && network->GetClientState() != 0) network->CreateVehicle(&shot, kShotListKind, RStringCT(), -1);
}

// The common end of shells, bullets and missiles. It must come after the shot has its direction,
// speed and position, since it hands the shot to the world and to the network. It also records the
// shot as the weapons' last one, which the "Fired" event later passes to scripts.
void EntityAIFull::LaunchEpilogue(TurretContext& context, Entity& shot, EntityAI* target, bool announce) {
  GEntityServices().AddShot(&shot);
  AnnounceShot(shot, announce);
  const AIBrain* commander = EffectiveCommanderBrain();
  const TargetNormal* assigned = commander ? commander->GetTargetAssigned() : nullptr;
  // Only a shot at the very target assigned to the commander counts here; firing at something else
  // leaves the time as it was.
  if (target && assigned && assigned->GetObject() == target) lastShotAtAssignedTarget_ = now;
  context.weapons->lastShot = &shot;
  RerollFireRandom();
}

// Launches shells, and also thrown and placed objects. `muzzle` is a point in the entity's model
// space.
bool EntityAIFull::FireShell(TurretContext& context, int slot, const Vector3& muzzle, const Vector3& direction,
                             EntityAI* target, bool announce, bool replay) {
  Ref<Entity> shot;
  bool left = false;
  if (!LaunchPrologue(context, slot, target, replay, true, true, shot, left)) return false;
  // The owner's machine makes this shot, so it counts as success here and `shot` must not be used.
  if (left) return true;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot& s = *weapons.Slot(slot);
  const AmmoType& ammo = *s.magazine->GetType()->ammo;
  RandomGenerator& random = WeaponsRandom();
  const float dispersion = s.weaponMode ? s.weaponMode->dispersion : 0.0f;
  const Vector3 aimed = Spread(direction, DrawShotSpread(random, dispersion));
  // The velocity below is read back from the shot's orientation, so the spread has to be turned
  // into that orientation first.
  shot->SetDirectionAndUp(aimed, Vector3(0.0f, 1.0f, 0.0f));
  float speed = s.magazine->GetType()->initSpeed;
  // A thrown object takes the strength of the throw, which is then set back to 1 so that it serves
  // one throw only. At an initial speed of 20 m/s and a factor of 0.5 it leaves at 10 m/s.
  // Launchers at 30 m/s and above neither use nor reset the factor.
  if (IsThrowable(ammo.simulation) && speed < kThrowSpeedLimit) {
    speed *= weapons.throwSpeedFactor;
    weapons.throwSpeedFactor = 1.0f;
  }
  Vector3 velocity = shot->Orientation().Direction() * speed;
  if (ammo.artilleryLock && s.weaponMode) ArtillerySpread(velocity, *s.weaponMode, random);
  // The shooter's own motion is added last, after the charge and the scatter, so neither of them
  // changes it.
  shot->SetSpeed(velocity + Speed());
  shot->SetPosition(GetRenderTransform().TransformPoint(muzzle));
  LaunchEpilogue(context, *shot, target, announce);
  return true;
}

// Launches a bullet: the weapon's spread is drawn, widened for gunners not under a player's
// command, and turned into the shot's direction, from which the velocity follows.
bool EntityAIFull::FireBullet(TurretContext& context, int slot, const Vector3& muzzle, const Vector3& direction,
                              EntityAI* target, bool announce, bool replay) {
  Ref<Entity> shot;
  bool left = false;
  if (!LaunchPrologue(context, slot, target, replay, true, false, shot, left)) return false;
  if (left) return true;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot& s = *weapons.Slot(slot);
  RandomGenerator& random = WeaponsRandom();
  ShotDispersion spread = DrawShotSpread(random, s.weaponMode ? s.weaponMode->dispersion : 0.0f);
  weapons.fireStateTime = now + 0.5f * GetCommanderSkillInverse(7);
  // An AI gunner spreads his shots wider the less accurate he is.
  const AIBrain* commander = EffectiveCommanderBrain();
  // Who commands decides whether the spread is widened, but the gunner's own skill decides by how
  // much. With a player in command the drawn spread stays as it is, whoever the gunner may be.
  if (!(commander && commander->IsPlayer())) {
    const Object* gunner = GunnerOf(context);
    const auto* gunnerEntity = dynamic_cast<const EntityAI*>(gunner);
    const AIBrain* brain = gunnerEntity ? gunnerEntity->PersonBrain() : nullptr;
    float a = 1.0f;
    if (brain) {
      const float skill = brain->GetAbility(1);
      // A skill of 0 would divide by zero and takes the upper limit instead. Without a gunner's
      // brain the value stays 1, which adds nothing.
      a = skill > 0.0f ? 1.0f / skill : 1000.0f;
    }
    a = std::clamp(a, 1.0f, 1000.0f);
    // A skill of 0.5 gives a = 2 and k = 0.25, so a coefficient of 1 widens that axis by a
    // quarter. A skill of 1 gives k = 0 and no widening.
    const float k = (a - 1.0f) * 0.25f;
    if (s.muzzle) {
      spread.x *= 1.0f + s.muzzle->aiDispersionCoefX * k;
      spread.y *= 1.0f + s.muzzle->aiDispersionCoefY * k;
    }
  }
  shot->SetDirectionAndUp(Spread(direction, spread), Vector3(0.0f, 1.0f, 0.0f));
  // The speed follows the direction just set, spread included, so the orientation must be set
  // before this.
  shot->SetSpeed(shot->Orientation().Direction() * s.magazine->GetType()->initSpeed + Speed());
  // Bullets leave from where the entity is at the moment of firing, not where it was drawn.
  shot->SetPosition(Transform().TransformPoint(muzzle));
  LaunchEpilogue(context, *shot, target, announce);
  return true;
}

// Launches a missile and warns its target. `guidedAt` is what the missile steers at and `target`
// what the shooter aimed at; they differ when the lock was not complete. `launchVelocity` is in
// the entity's model space, and `keepLock` skips the lock test altogether.
bool EntityAIFull::FireMissile(TurretContext& context, int slot, const Vector3& muzzle, const Vector3& direction,
                               const Vector3& launchVelocity, EntityAI* target, bool announce, bool replay,
                               bool keepLock) {
  Ref<Entity> shot;
  bool left = false;
  // A missile fired before its lock completes flies unguided, unless the shooter steers it.
  EntityAI* guidedAt = target;
  if (context.weapons && now < context.weapons->lockReadyTime && !keepLock) {
    const AmmoType* ammo = SlotAmmo(context.weapons->Slot(slot));
    if (ammo && !ammo->manualControl) guidedAt = nullptr;
  }
  // This is where the guidance is settled: the request receives guidedAt, so a null here creates a
  // missile without a target.
  if (!LaunchPrologue(context, slot, guidedAt, replay, false, true, shot, left)) return false;
  if (left) return true;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot& s = *weapons.Slot(slot);
  const AmmoType& ammo = *s.magazine->GetType()->ammo;
  // The launch velocity is only rotated, not moved, as it is a direction with a length. It does
  // not depend on `direction`, which sets just the way the missile points.
  Vector3 velocity = GetRenderTransform().Orientation() * launchVelocity;
  if (ammo.artilleryLock && s.weaponMode) ArtillerySpread(velocity, *s.weaponMode, WeaponsRandom());
  shot->SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
  shot->SetSpeed(velocity + Speed());
  shot->SetPosition(GetRenderTransform().TransformPoint(muzzle));
  LaunchEpilogue(context, *shot, target, announce);
  // The target is told of the missile whether or not it is guided; only a guided one enters the
  // list of incoming missiles further down, which decoys work through.
  if (target) {
    target->OnIncomingMissile(shot.GetRef(), this);
    // A replayed shot is the shooter's machine's, which told the others already.
    if (!replay) GetNetworkManager()->IncomingMissile(target, shot.GetRef(), this);
  }
  if (guidedAt) {
    // Missiles that are gone are dropped whenever a new one is added, so the list does not grow
    // with every missile ever fired at this entity.
    std::erase_if(guidedAt->IncomingMissiles(), [](const SoftLink<Entity>& m) { return IsGoneShot(m); });
    guidedAt->AddIncomingMissile(shot.GetRef());
  }
  return true;
}

// Launches a decoy and lets it act at once on missiles and lockers. It skips LaunchEpilogue, so
// the weapons' last shot and the time of the last shot at the assigned target stay as they were.
bool EntityAIFull::FireCountermeasure(TurretContext& context, int slot, const Vector3& position,
                                      const Vector3& direction, const Vector3& launchVelocity, EntityAI* target,
                                      bool announce, bool replay) {
  Ref<Entity> shot;
  bool left = false;
  if (!LaunchPrologue(context, slot, target, replay, false, true, shot, left)) return false;
  if (left) return true;
  shot->SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
  shot->SetSpeed(Speed() + GetRenderTransform().Orientation() * launchVelocity);
  shot->SetPosition(GetRenderTransform().TransformPoint(position));
  GEntityServices().AddShot(shot.GetRef());
  AnnounceShot(*shot, announce);
  // Gone countermeasures leave the list as new ones join it.
  std::erase_if(launchedCounterMeasures_, [](const SoftLink<Entity>& cm) { return !cm.GetLink(); });
  // The new decoy must be in the list before the next call, which counts the decoys in the air for
  // the lockers.
  launchedCounterMeasures_.emplace_back(shot.GetRef());
  DecoyWithCounterMeasure(*shot);
  return true;
}

// Goes through the missiles flying at this entity and the positions locking it, and gives those
// the decoy works against a chance to lose it. Whoever is local is handled here; the others are
// reached through the network, so each is decided on its own machine.
void EntityAIFull::DecoyWithCounterMeasure(Entity& countermeasure) {
  const auto* cmAmmo = dynamic_cast<const AmmoType*>(countermeasure.GetEntityType());
  // The lock systems the decoy disturbs, one per bit. It works on whatever shares a bit with it: 6
  // & 2 is not 0, 4 & 2 is. A decoy of another type gets 0 and disturbs nothing.
  const int mask = cmAmmo ? cmAmmo->weaponLockSystem : 0;
  const int count = LaunchedCounterMeasureCount();
  INetworkManager* network = GetNetworkManager();
  std::vector<SoftLink<Entity>>& missiles = IncomingMissiles();
  // Walked from the end, because erasing an entry shifts only those behind it, which have been
  // visited already.
  for (int i = static_cast<int>(missiles.size()) - 1; i >= 0; i--) {
    if (IsGoneShot(missiles[i])) {
      missiles.erase(missiles.begin() + i);
      continue;
    }
    // The link is known to lead to a live missile here, as gone ones were erased just above.
    Entity* missile = missiles[i].GetLink();
    const auto* ammo = dynamic_cast<const AmmoType*>(missile->GetEntityType());
    if (!ammo || (ammo->weaponLockSystem & mask) == 0) continue;
    // Each launch is one more chance for the missile to lose its lock, however many decoys
    // are already in the air; the lockers below weigh them all.
    if (missile->IsLocal()) {
      DecoyMissile(missile, &countermeasure, 1);
    } else {
      network->LaunchedCounterMeasures(&countermeasure, missile, 1);
    }
  }
  // The positions locking this entity may lose their lock.
  for (const SoftLink<Entity>& link : LockedBy()) {
    auto* locker = dynamic_cast<EntityAIFull*>(link.GetLink());
    TurretContext context;
    // A locker without a primary gunner's turret or weapons is passed over. Only its currently
    // selected weapon is looked at.
    if (!locker || !locker->GetPrimaryGunnerTurret(context) || !context.weapons) continue;
    const MagazineSlot* slot = context.weapons->CurrentSlot();
    if (!slot || !slot->weapon || (slot->weapon->weaponLockSystem & mask) == 0) continue;
    if (locker->IsLocal()) {
      locker->TakeCounterMeasures(mask, count);
    } else {
      network->LaunchedCounterMeasures(&countermeasure, locker, count);
    }
  }
}

// The receiving side of a decoy launch for a locker. The turret and the lock system are checked
// again, since this can be called with nothing but the mask and the count.
void EntityAIFull::TakeCounterMeasures(int lockSystemMask, int count) {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return;
  const MagazineSlot* slot = context.weapons->CurrentSlot();
  if (!slot || !slot->weapon || (slot->weapon->weaponLockSystem & lockSystemMask) == 0) return;
  BreakLockByCounterMeasures(*context.weapons, count);
}

// The rocket prediction gives the time and, through `drop`, a height. The height is passed on only
// for a point the rocket can reach; otherwise `drop` stays 0, so check the time before relying on
// it.
float EntityAIFull::GetMissileInterceptTime(const MagazineType& magazine, const Vector3& from, const Vector3& aimPoint,
                                            float& drop) {
  drop = 0.0f;
  if (!magazine.ammo) return kUnreachable;
  float height = 0.0f;
  const float time = PredictRocket(aimPoint, from, magazine, *magazine.ammo, height, nullptr, false);
  if (time < kUnreachable) drop = height;
  return time;
}

// Picks the launch routine by the ammunition's simulation, with the weapon's point and direction
// in hand. False when the slot has no ammunition or its simulation has no launch routine.
bool EntityAIFull::LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) {
  if (!context.weapons) return false;
  const MagazineSlot* s = context.weapons->Slot(slot);
  const AmmoType* ammo = SlotAmmo(s);
  if (!ammo) return false;
  const Vector3 point = GetWeaponPoint(context, slot);
  const Vector3 direction = GetWeaponDirection(context, slot);
  switch (ammo->simulation) {
    case AmmoShotShell:
    case AmmoShotIlluminating:
    case AmmoShotSmoke:
    case AmmoShotNVGMarker:
      return FireShell(context, slot, point, direction, target, announce, replay);
    case AmmoShotTimeBomb:
    case AmmoShotPipeBomb:
    case AmmoShotMine:
      // Placed at the feet.
      return FireShell(context, slot, Vector3(0.0f, 0.0f, 0.0f), direction, target, announce, replay);
    case AmmoShotBullet:
    case AmmoShotSpread:
      return FireBullet(context, slot, point, direction, target, announce, replay);
    case AmmoShotMissile: {
      const float speed = s->magazine->GetType()->initSpeed;
      // The missile's initial speed lies along the model's z axis and is turned into the world in
      // FireMissile, so it follows the entity's orientation and not the weapon's direction.
      return FireMissile(context, slot, point, direction, Vector3(0.0f, 0.0f, speed), target, announce, replay,
                         false);
    }
    case AmmoShotCM:
      // With no launch velocity of its own the decoy starts out at the entity's speed.
      return FireCountermeasure(context, slot, point, direction, Vector3(0.0f, 0.0f, 0.0f), target, announce, replay);
    default:
      return false;
  }
}

// Default facts claim nothing, so every check is made.
bool EntityAIFull::FireWeapon(TurretContext& context, int slot, Entity* target) {
  return FireWeaponWith(context, slot, target, FireFacts());
}

// The default fire step: check, launch, then OnWeaponFired, which is reached only if the launch
// succeeded. `facts` carries what the caller has established already, to spare repeating it.
bool EntityAIFull::FireWeaponWith(TurretContext& context, int slot, Entity* target, const FireFacts& facts) {
  if (!context.weapons || !IsAbleToFireTurret(context)) return false;
  const MagazineSlot* s = context.weapons->Slot(slot);
  // A slotReady fact skips only the readiness test; the magazine must still be there and hold a
  // round.
  if (!s || !s->magazine || !(facts.slotReady || IsSlotReady(*context.weapons, slot)) || s->magazine->GetAmmo() <= 0) {
    return false;
  }
  // The static cast does no checking, so targetIsEntityAI may be set only when the target really
  // is an EntityAI. Without it another kind of entity becomes a null target and the shot is still
  // fired.
  auto* aimed = facts.targetIsEntityAI ? static_cast<EntityAI*>(target) : dynamic_cast<EntityAI*>(target);
  if (!LaunchAmmoWith(context, slot, aimed, facts)) return false;
  return OnWeaponFired(context, slot, target);
}

// Starts the smoke, flash or machine-gun effect that suits the kind of entity and the ammunition.
// Nothing happens out of the camera's view.
void EntityAIFull::StartMuzzleEffects(TurretContext& context, int slot, const Magazine& magazine) {
  const MuzzleEffectsClass kind = GetMuzzleEffectsClass();
  if (kind == MuzzleEffectsClass::None || !context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !GEntityServices().IsWithinCameraView(Position())) return;
  const MagazineType* magazineType = magazine.GetType();
  const AmmoType* ammo = magazineType ? magazineType->ammo.GetRef() : nullptr;
  const AmmoSimulation simulation = ammo ? ammo->simulation : AmmoNone;
  const bool bullet = simulation == AmmoShotBullet || simulation == AmmoShotSpread;
  const WeaponType* weapon = s->weapon.GetRef();
  switch (kind) {
    case MuzzleEffectsClass::Motorcycle:
    case MuzzleEffectsClass::TankOrCar:
      // A turret gun on a motorcycle gets the machine-gun effect here even if its weapon is marked
      // shotFromTurret, which on its own would give only the small clouds below.
      if (kind == MuzzleEffectsClass::Motorcycle && bullet && context.turret) weapons.StartMGunEffect(weapon, 0.1f, 0.012f);
      if (simulation == AmmoShotShell) {
        weapons.StartClouds(1.5f);
        weapons.StartFlash();
      } else if (bullet && weapon && weapon->shotFromTurret) {
        weapons.StartClouds(0.1f);
      } else if (bullet) {
        weapons.StartMGunEffect(weapon, 0.1f, 0.012f);
      }
      break;
    case MuzzleEffectsClass::Helicopter:
      if (simulation == AmmoShotShell) {
        weapons.StartClouds(1.5f);
        weapons.StartFlash();
      } else if (bullet) {
        weapons.StartMGunEffect(weapon, 0.1f, 0.06f);
      }
      break;
    case MuzzleEffectsClass::Airplane:
      if (bullet) weapons.StartMGunEffect(weapon, 0.1f, 0.06f);
      break;
    case MuzzleEffectsClass::Soldier:
      // Things thrown by hand, below 30 m/s, make no smoke, while the same ammunition from a
      // launcher does. magazineType needs no null test in the branch below: a simulation that
      // matches there can only have come from it.
      if (bullet) {
        weapons.StartMGunEffect(weapon, 0.05f, 0.012f);
      } else if ((simulation == AmmoShotShell || simulation == AmmoShotIlluminating || simulation == AmmoShotSmoke ||
                  simulation == AmmoShotNVGMarker) &&
                 magazineType->initSpeed >= kThrowSpeedLimit) {
        weapons.StartClouds(0.1f);
      }
      break;
    case MuzzleEffectsClass::None:
      break;
  }
}

// The caller must have checked the weapons and the slot; both are used here without a test. The
// routine either moves a continuous sound that is already playing or starts a new one for the
// slot.
void EntityAIFull::StartShotSound(TurretContext& context, int slot, const Magazine& magazine) {
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot& s = *weapons.Slot(slot);
  const WeaponModeType* mode = s.weaponMode.GetRef();
  const MagazineType* magazineType = magazine.GetType();
  if (!mode) return;
  const Vector3 at = Transform().TransformPoint(GetWeaponPoint(context, slot));
  // Reported before the early returns below, so this source also learns of shots that start no
  // sound of their own.
  weapons.FireSoundSource(slot).Shot(now, at, mode->reloadTime);
  // A burst sound already plays for the rest of its burst.
  if (magazineType && magazineType->ammo && mode->soundBurst && magazine.burstLeft >= 1) return;
  if (mode->soundBegin.Size() == 0) return;
  const float time = static_cast<float>(now.Ms()) * 0.001f;
  // Heard from inside the firing vehicle the sound is an interior one; from outside, in 3-D.
  const bool positional = !IsListenerInside();
  // A continuous mode's sound that still plays stays on, moved to the weapon and kept with the
  // shot's time; a new one starts only when the slot has none playing.
  if (mode->soundContinuous) {
    for (ContinuousWeaponSound& playing : weapons.continuousSounds) {
      // Only a live sound of the same slot is taken over. Its time is renewed, which marks the
      // latest shot it stands for.
      if (playing.slot != slot || !playing.wave || playing.wave->IsTerminated()) continue;
      playing.wave->SetPosition(at, Speed());
      playing.wave->SetPositional(positional);
      playing.time = time;
      return;
    }
  }
  // One variant needs no draw: the weapons' random stream only moves when there is a choice.
  const SoundPars* own = SelectWeaponSound(context, slot);
  const float pick = !own && mode->soundBegin.Size() > 1 ? WeaponsRandom().RandomValue() : 0.0f;
  const SoundPars& sound = own ? *own : SelectSound(mode->soundBegin, pick);
  if (sound.name.IsEmpty()) return;
  // The list is indexed by slot and grows to fit: slot 3 on an empty list makes four entries, the
  // first three without a sound.
  if (static_cast<int>(weapons.shotSounds.size()) <= slot) weapons.shotSounds.resize(slot + 1);
  weapons.shotSounds[slot] =
      GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), at, Speed(), sound.vol, sound.freq, sound.distance);
  if (weapons.shotSounds[slot]) {
    weapons.shotSounds[slot]->SetPositional(positional);
    // Heard from outside the shot loses its highs with distance.
    if (positional) weapons.shotSounds[slot]->SetFilterKind(1);
  }
  // The wave can be missing if the sound could not be opened, and only a real one is remembered
  // for the following shots.
  if (mode->soundContinuous && weapons.shotSounds[slot]) {
    weapons.continuousSounds.push_back({weapons.shotSounds[slot], time, slot});
  }
}

// The posture supplies the strength and chooses between the two recoil curves of the mode. An
// empty name means no recoil.
void EntityAIFull::StartShotRecoil(const MagazineSlot& slot) {
  if (!slot.weaponMode) return;
  float coef = 0.0f;
  bool prone = false;
  RecoilPosture(coef, prone);
  const RStringCT& name = prone ? slot.weaponMode->recoilProne : slot.weaponMode->recoil;
  if (!name.IsEmpty()) StartRecoil(name.CStr(), coef);
}

void EntityAIFull::StartRecoil(const char* name, float factor) { StartRecoilFunction(GetRecoilFunction(name), factor); }

// Starts a recoil curve unless a stronger one is still running: a factor of 0.5 does not interrupt
// 1.0, while an equal one restarts it. False when nothing was started.
bool EntityAIFull::StartRecoilFunction(RecoilFunction* function, float factor) {
  if (!function) return false;
  const AutoArray<RecoilFunction::Point>& points = function->Points();
  // A curve needs two points and a positive end time to have any length.
  if (points.Size() < 2 || points[points.Size() - 1].time <= 0.0f) return false;
  if (RunningRecoil() && runningRecoilFactor_ > factor) return false;
  runningRecoil_ = function;
  runningRecoilStart_ = now;
  runningRecoilFactor_ = factor;
  RandomGenerator& random = WeaponsRandom();
  // Each value lies between 0.5 and 1.5, so recoils of the same curve differ around their plain
  // strength.
  for (float& r : runningRecoilRandom_) r = 0.5f + random.RandomValue();
  if (GArmedViewServices().CameraVehicle() == this) UpdateForceFeedback();
  return true;
}

// Sends the forces of the running recoil to the controller. With no recoil, or a time outside its
// segments, zeros are sent, which replaces the earlier forces.
void EntityAIFull::UpdateForceFeedback() {
  float first = 0.0f, second = 0.0f, time = 0.0f;
  if (RecoilFunction* recoil = RunningRecoil()) {
    const float t = RunningRecoilTime();
    const int segment = recoil->GetSegment(t);
    if (segment >= 0) {
      float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
      recoil->GetComponents(segment, t, c1, c2, c3);
      first = runningRecoilFactor_ * 10.0f * c2;
      second = runningRecoilFactor_ * 10.0f * c3;
      time = c1;
    }
  }
  GArmedViewServices().ForceFeedback(first, second, time);
}

// The seconds since the recoil started, or 0 without one. UpdateForceFeedback and RunningRecoil
// both take the time from here and so agree on it.
float EntityAIFull::RunningRecoilTime() const { return runningRecoil_ ? now - runningRecoilStart_ : 0.0f; }

// A finished curve stays stored but counts as none, so callers should ask here and not read
// runningRecoil_ directly.
RecoilFunction* EntityAIFull::RunningRecoil() const {
  if (!runningRecoil_ || runningRecoil_->IsFinished(RunningRecoilTime())) return nullptr;
  return runningRecoil_.GetRef();
}

// Raises "Fired" on this entity and "FiredNear" on the armed entities around it. The order of the
// arguments is what scripts index by and must be kept. Parts the slot lacks are passed as empty
// names, so the positions do not shift.
void EntityAIFull::RaiseFiredEvents(WeaponsState& weapons, const MagazineSlot& s, const Magazine& magazine) {
  const MagazineType* magazineType = magazine.GetType();
  const AmmoType* ammo = magazineType ? magazineType->ammo.GetRef() : nullptr;
  const RStringCT weapon = s.weapon ? s.weapon->GetName() : RStringCT();
  const RStringCT muzzle = s.muzzle ? s.muzzle->GetName() : RStringCT();
  const RStringCT mode = s.weaponMode ? s.weaponMode->GetName() : RStringCT();
  const RStringCT ammoName = ammo ? ammo->GetName() : RStringCT();
  const RStringCT magazineName = magazineType ? magazineType->GetName() : RStringCT();
  const EntityServices& services = GEntityServices();
  // The argument array is built only if somebody listens; the same test spares the neighbours
  // below.
  if (HasEventHandlers(EEFired)) {
    GameArrayType args;
    args.Add(services.ObjectScriptValue(this));
    args.Add(GameValue(weapon));
    args.Add(GameValue(muzzle));
    args.Add(GameValue(mode));
    args.Add(GameValue(ammoName));
    args.Add(GameValue(magazineName));
    args.Add(services.ObjectScriptValue(weapons.lastShot.GetLink()));
    PostEvent(EEFired, GameValue(args));
  }
  // "FiredNear": every armed entity in the landscape cells that reach 50 m around the shooter.
  const DamageServices& world = GDamageServices();
  const float grid = world.LandGrid();
  if (grid <= 0.0f) return;
  const Vector3& at = Position();
  // Whole cells count, not the exact distance. With a grid of 50 m and the shooter at x = 120,
  // cells 1 to 3 are reached, so an entity at x = 199 is told although it is 79 m away. floor,
  // unlike a plain cast, also rounds negative coordinates down.
  const int x0 = static_cast<int>(std::floor((at.x - kFiredNearRange) / grid));
  const int x1 = static_cast<int>(std::floor((at.x + kFiredNearRange) / grid));
  const int z0 = static_cast<int>(std::floor((at.z - kFiredNearRange) / grid));
  const int z1 = static_cast<int>(std::floor((at.z + kFiredNearRange) / grid));
  AutoArray<Object*> near;
  // The cells reach at most 50 m plus one grid along each axis, and a corner lies a factor of the
  // square root of 2 farther. The circle covers that corner; the cell test below removes what it
  // takes in beyond the square.
  world.ObjectsInRange(at, (kFiredNearRange + grid) * 1.4143f, near);
  for (int i = 0; i < near.Size(); i++) {
    auto* other = dynamic_cast<EntityAI*>(near[i]);
    if (!other || !other->HasEventHandlers(EEFiredNear)) continue;
    const int cx = static_cast<int>(std::floor(other->Position().x / grid));
    const int cz = static_cast<int>(std::floor(other->Position().z / grid));
    if (cx < x0 || cx > x1 || cz < z0 || cz > z1) continue;
    GameArrayType args;
    args.Add(services.ObjectScriptValue(other));
    args.Add(services.ObjectScriptValue(this));
    args.Add(GameValue((other->Position() - at).Size()));
    args.Add(GameValue(weapon));
    args.Add(GameValue(muzzle));
    args.Add(GameValue(mode));
    args.Add(GameValue(ammoName));
    other->PostEvent(EEFiredNear, GameValue(args));
  }
}

// Throws out a spent case, but only where it can be noticed. The tests on type, camera and
// distance come before the muzzle's points are worked out, because those need animated positions.
void EntityAIFull::EjectCartridge(const TurretContext& context, int slot, const AmmoType& ammo) {
  if (!ammo.cartridgeType) return;
  Vector3 camera;
  if (!GEntityServices().CameraPosition(camera)) return;
  if ((Position() - camera).SquareSize() > kCartridgeCameraRange * kCartridgeCameraRange) return;
  if (GetDistributionLevel(&camera, 1) != 0) return;
  Matrix4P transform;
  Vector3 velocity;
  if (!GetCartridgePos(context, slot, transform, velocity)) return;
  CreateCartridge(ammo.cartridgeType.GetRef(), transform, velocity);
  PlayCartridgeSound(transform.Position());
}

// The sound depends on the surface and comes back as a null reference when the surface has none.
// The wave is returned so that the caller can keep or change it; EjectCartridge lets it go.
Ref<AbstractWave> EntityAIFull::PlayCartridgeSound(const Vector3& at) const {
  const SoundPars& sound = GetSurfaceSound();
  if (sound.name.IsEmpty()) return Ref<AbstractWave>();
  // The case is heard as it lands, a moment after it leaves the weapon.
  constexpr float kCaseFallSeconds = 0.3f;
  Ref<AbstractWave> wave =
      GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), at, Vector3(0, 0, 0), sound.vol, sound.freq, sound.distance);
  if (wave) wave->SetStartDelay(kCaseFallSeconds);
  return wave;
}

// Everything a shot shows besides the round itself: muzzle effects, heat, sound, case, recoil,
// events and combat records. The magazine must be the one now in the slot, or nothing is done and
// false is returned.
bool EntityAIFull::FireEffects(TurretContext& context, int slot, Magazine* magazine, EntityAI* target,
                               const ShotRequest* prepared) {
  if (!context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  MagazineSlot* s = weapons.Slot(slot);
  if (!s || !magazine || s->magazine.GetRef() != magazine) return false;
  StartMuzzleEffects(context, slot, *magazine);
  // A prepared shot is launched here without announcing it, as a replay if its request was not
  // local. This has to come before RaiseFiredEvents, which passes the weapons' last shot to
  // scripts.
  if (prepared) LaunchAmmo(context, slot, prepared->target, false, !prepared->local);
  if (s->weapon) weapons.UpdateHeat(s->weapon->type, true, 0.0f);
  StartShotSound(context, slot, *magazine);
  const MagazineType* magazineType = magazine->GetType();
  const AmmoType* ammo = magazineType ? magazineType->ammo.GetRef() : nullptr;
  if (ammo) {
    // What others can see and hear of this shot, together with its target. Without ammunition the
    // values of the previous shot stay.
    lastShotVisible_ = ammo->visibleFire;
    lastShotAudible_ = ammo->audibleFire;
    lastShotVisibleTime_ = ammo->visibleFireTime;
    lastShotTarget_ = target;
    EjectCartridge(context, slot, *ammo);
  }
  StartShotRecoil(*s);
  RaiseFiredEvents(weapons, *s, *magazine);
  CombatEvent record;
  record.kind = CombatEvent::kShot;
  record.position = Position();
  // The cast only fits the record's non-const field; nothing is changed through it here. The
  // pointer is null for a magazine without ammunition.
  record.ammo = const_cast<AmmoType*>(ammo);
  record.link = this;
  record.radius = kFiredNearRange;
  EntityServices& services = GEntityServices();
  services.AddCombatEvent(record);
  // The player's own shots are told apart.
  if (GetMuzzleEffectsClass() == MuzzleEffectsClass::Soldier && services.RealPlayerPerson() == this) {
    // A shot by the player's own soldier gives two records: the general one above and this second
    // one, which reuses its position and ammunition but has no link and no radius.
    record.kind = CombatEvent::kPlayerShot;
    record.link = nullptr;
    record.radius = 0.0f;
    services.AddCombatEvent(record);
  }
  return true;
}
