// How the helicopter aims: the aim point with the round's drop and the lead of a moving target
// (held to the magazine's lead speed), how well its guided missiles bear on a target ahead, and
// how well its weapons bear on a direction below the nose.

#include <algorithm>
#include <cmath>

#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Any missing link (no weapons, no slot, no magazine) gives a null type, so callers need a single
// null test before they read speeds or ammunition.
const MagazineType* HeliAimMagazine(const TurretContext& context, int slot) {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  return s && s->magazine ? s->magazine->GetType() : nullptr;
}

// A missile that steers itself, as the aim quality counts it.
bool HeliGuidedMissile(const AmmoType& ammo) {
  // The comparison is strict, unlike the one in HeliSteeredRound: a missile whose control range
  // equals the limit flies without lead or drop, yet GetAimed rates it by the ordinary quality.
  return ammo.simulation == AmmoShotMissile && ammo.maxControlRange > HelicopterAuto::kGuidedControlRange;
}

// Missiles and rockets of either kind that need no lead or drop: a control range of 10 or more.
bool HeliSteeredRound(const AmmoType& ammo) {
  return (ammo.simulation == AmmoShotMissile || ammo.simulation == PlaneOrHeli::kAmmoRocketKind) &&
         ammo.maxControlRange >= HelicopterAuto::kGuidedControlRange;
}

bool HeliRocketKind(const AmmoType& ammo) {
  return ammo.simulation == AmmoShotMissile || ammo.simulation == PlaneOrHeli::kAmmoRocketKind;
}

// The slot's ammunition kind, -1 for an empty or missing slot.
int HeliSlotKind(const TurretContext& context, int slot) {
  const MagazineType* magazine = HeliAimMagazine(context, slot);
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  return ammo ? static_cast<int>(ammo->simulation) : -1;
}

}  // namespace

// The base class supplies the point, the target's velocity and the quality; drop and lead are then
// added to the point. A negative slot means the first one, and the call fails if there is no slot
// at all.
bool HelicopterAuto::GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                                 AimSolution& out) const {
  if (slot < 0) {
    if (!context.weapons || context.weapons->SlotCount() == 0) return false;
    slot = 0;
  }
  if (!EntityAIFull::GetAimPoint(context, slot, target, exact, out)) return false;
  const MagazineType* magazine = HeliAimMagazine(context, slot);
  // Without a magazine there is no round to correct for, so the base solution stands as it is and
  // still counts as a success.
  if (!magazine) return true;
  const AmmoType* ammo = magazine->ammo.GetRef();
  // Straight-line flight time, used when the magazine names no ammunition. A launch speed of zero
  // gives zero time and not a division by zero.
  float time = magazine->initSpeed > 0.0f ? (out.point - Position()).Size() / magazine->initSpeed : 0.0f;
  float drop = 0.0f;
  if (ammo) {
    const Vector3 from = GetWeaponWorldPoint(context, slot);
    if (HeliSteeredRound(*ammo)) {
      // Zero time leaves the drop at 0, but the lead below still uses its floor of a quarter
      // second.
      time = 0.0f;
    } else {
      time = HeliRocketKind(*ammo) ? PredictRocket(out.point, from, *magazine, *ammo, drop, nullptr, false)
                                                 : PredictShot(out.point, from, *magazine, *ammo, drop, nullptr, false);
      // Written as a negated comparison so that a time that is not a number is refused along with
      // an unreachable one. By now `out` already holds the base solution, so a caller must go by
      // the return value.
      if (!(time < kUnreachable)) return false;
    }
  }
  out.point.y += drop;
  // The lead: what the target gains on the helicopter over the flight, at most the magazine's
  // lead speed.
  Vector3 relative = out.velocity - Speed();
  const float limit = std::max(magazine->maxLeadSpeed, 0.0f);
  // Shortens the vector and keeps its direction: with a limit of 30, a relative speed of 60 is
  // halved. With a limit of 0 the lead vanishes, and a zero vector does not enter the division
  // because the test is strict.
  if (relative.SquareSize() > limit * limit) relative = relative * (limit / relative.Size());
  // A tenth of a second is added to the flight time and the sum is at least 0.25. A flight of 0.05
  // leads by 0.25 seconds, a flight of 2 by 2.1.
  out.point += relative * std::max(time + 0.1f, 0.25f);
  return true;
}

// Takes the target in the helicopter's model space, z forward. The worse of the two axes decides,
// and anything under 0.5 falls to 0. At z 100, x 20 and y 40 the axes give 0.8 and 0.6, so the
// result is 0.6; with x 60 it would be 0.4 and therefore 0.
float HelicopterAuto::GuidedMissileAimQuality(const Vector3& target) {
  const float z = target.z;
  // The depth test comes first because z is the divisor below; targets behind or closer than 50
  // ahead end here.
  if (!(z > 50.0f) || std::fabs(target.x) > z || std::fabs(target.y) > z) return 0.0f;
  const float q = std::clamp(std::min(1.0f - std::fabs(target.x) / z, 1.0f - std::fabs(target.y) / z), 0.0f, 1.0f);
  return q < 0.5f ? 0.0f : q;
}

float HelicopterAuto::GetAimed(const TurretContext& context, int slot, const EntityAI* target, bool exact) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  // Guns, rockets, unguided missiles and a missing target take the general quality. Past this line
  // the slot and its magazine are known to exist, since the ammunition was reached through them.
  if (!target || !ammo || !HeliGuidedMissile(*ammo)) return GetAimQuality(context, slot, target, exact);
  if (s->magazine->GetAmmo() <= 0 || !PositionGunnerBrain(context)) return 0.0f;
  AimSolution aim;
  if (!GetAimPoint(context, slot, *target, exact, aim)) return 0.0f;
  const float q = GuidedMissileAimQuality(CurrentState().PositionWorldToModel(aim.point));
  if (q < 0.1f) return 0.0f;
  // An inexact aim loses at most half through the solution's own quality, as long as that lies
  // between 0 and 1: a bearing of 0.8 with a quality of 0.5 gives 0.8 * 0.75 = 0.6.
  return exact ? q : q * (1.0f - (1.0f - aim.quality) * 0.5f);
}

float HelicopterAuto::GetDirectionAimQuality(const TurretContext&, int, const Vector3& direction) const {
  const float horizontal2 = direction.x * direction.x + direction.z * direction.z;
  // Accepts level or downward directions no steeper than one in four; the squares spare a root.
  // For 10 across, 2 down passes (4 against 6.25) and 3 down fails (9). A zero horizontal part is
  // refused before it can become a divisor.
  if (direction.y > 0.0f || direction.y * direction.y > 0.0625f * horizontal2 || !(horizontal2 > 0.0f)) return 0.0f;
  return 1.0f - 4.0f * direction.y / std::sqrt(horizontal2);
}

// Selects the slot if it is not current, then hands the turret its wanted direction. Without a
// turret, or with one that has no mount, it still reports success.
bool HelicopterAuto::AimWeapon(TurretContext& context, int slot, const Vector3& direction) {
  if (slot < 0) {
    if (!context.weapons || context.weapons->SlotCount() == 0) return false;
    slot = 0;
  }
  if (context.weapons && context.weapons->currentWeapon != slot) context.weapons->SelectWeapon(this, slot, false);
  TurretMount mount;
  if (context.turret && context.turretType && FindTurretMount(*this, context.turret, mount)) {
    Matrix3 inverse;
    // The transpose of a pure rotation is its inverse, so the direction is turned into the
    // mounting's own frame before the turret gets it.
    inverse.SetTranspose(mount.mounting);
    // A resting helicopter is woken only when the turret reports that its aim changed; otherwise a
    // steady aim would keep it from coming to rest.
    if (context.turret->AimWanted(*mount.state, *context.turretType, inverse * direction, mount.mounting)) WakeUp();
  }
  return true;
}

Vector3 HelicopterAuto::GetWeaponPoint(const TurretContext& context, int slot) const {
  const int kind = HeliSlotKind(context, slot);
  // Missiles and rockets do not leave through the turret's gun, so they get the model origin, as
  // do empty slots and seats without a turret.
  if (kind < 0 || !context.turret || !context.turretType || kind == AmmoShotMissile || kind == kAmmoRocketKind) {
    return Vector3(0.0f, 0.0f, 0.0f);
  }
  return TurretGunFrame(*this, *GetVisualState(), context).TransformPoint(context.turretType->gunPos);
}

// Works for a given visual state and not just the present one. The slot's ammunition kind picks
// the source: the gun frame, a missile proxy, a rocket pod or a countermeasure point. What has no
// source yields the model origin.
Vector3 HelicopterAuto::GetWeaponPointInState(const ObjectVisualState& state, const TurretContext& context,
                                              int slot) const {
  const HelicopterType* type = HeliType();
  if (!type) return Vector3(0.0f, 0.0f, 0.0f);
  switch (HeliSlotKind(context, slot)) {
    case AmmoShotShell:
    case AmmoShotBullet:
    case AmmoShotSpread:
    case AmmoLaserDesignate:
      if (!context.turretType) return Vector3(0.0f, 0.0f, 0.0f);
      return TurretGunFrame(*this, state, context).TransformPoint(context.turretType->gunPos);
    case AmmoShotMissile: {
      const int proxyIndex = context.weapons ? GetMissileProxyIndex(*context.weapons, slot) : -1;
      Matrix4P proxy;
      // The missile's own proxy is preferred; the two fixed side points serve when the slot has no
      // proxy or the model lacks its transform.
      if (proxyIndex >= 0 && type->GetMissileProxyTransform(proxyIndex, proxy)) return proxy.Position();
      // The launch took the left point when the side was set and turned it over.
      return missileSide ? type->rMissilePos : type->lMissilePos;
    }
    case kAmmoRocketKind:
      // Likewise the pod the rocket left from, the side having been turned over since.
      return rocketSide ? type->lRocketPos : type->rRocketPos;
    case AmmoShotCM:
      // The index is checked at both ends, so an unset or outdated one gives the origin and does
      // not read past the array.
      return cmIndex >= 0 && cmIndex < type->cmPositions.Size() ? type->cmPositions[cmIndex] : Vector3(0.0f, 0.0f, 0.0f);
    default:
      return Vector3(0.0f, 0.0f, 0.0f);
  }
}

float HelicopterAuto::GetTargetAimQuality(const TurretContext& context, int slot, float& cost, const EntityAI*) const {
  // The cost is written only when the slot is not the one in hand. For the current weapon the
  // caller's value stays, so it must be set before the call.
  if (!context.weapons || context.weapons->CheckSlot(context.weapons->currentWeapon) != slot) cost = 0.25f;
  return 1.0f;
}

bool HelicopterAuto::GunnerTargetInRange(const TurretContext& context, int slot, const Object& target) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  // The range comes from the slot's weapon mode, so a slot without one counts as out of range.
  if (!s || !s->weaponMode) return false;
  return (target.Position() - AimingPosition()).Size() <= s->weaponMode->maxRange;
}

// Normally the step goes to Transport::AIGunner. Only when the gun may fire and its target is out
// of range does it look for a substitute in the group's target list, and then the base step is
// skipped.
void HelicopterAuto::AIGunner(TurretContext& context, float deltaT) {
  if (!context.weapons || GetIsDead() || IsDead()) return;
  WeaponsState& weapons = *context.weapons;
  Object* target = weapons.fireTarget.GetLink();
  if (!target) {
    // The link no longer leads to an object, so it is emptied, the weapon put away and the turret
    // sent back to neutral.
    weapons.fireTarget = SoftLink<Object>();
    if (weapons.currentWeapon != -1) weapons.SelectWeapon(this, -1, false);
    if (context.turret && context.turretType) context.turret->ResetToNeutral(*context.turretType);
    return;
  }
  // Kept so that a shot fired inside the base step can be noticed afterwards by comparing times.
  const Time lastShot = weapons.lastShotTime;
  const int slot = weapons.CheckSlot(weapons.currentWeapon);
  // An order to prepare only, a held fire, or manual fire on the primary gunner's turret all rule
  // out the substitute search; the base step then runs even with the target out of range.
  const bool mayFire = slot >= 0 && !weapons.firePrepareOnly && !IsHoldingFire(context.turret) &&
                       !(manualFire && context.turretType && context.turretType->primaryGunner);
  if (mayFire && !GunnerTargetInRange(context, slot, *target)) {
    // Another target the gunner's group knows well, in reach of the weapon and not a friend.
    const AIBrain* unit = context.gunner ? context.gunner->PersonBrain() : nullptr;
    const AIGroup* group = unit ? unit->GetGroup() : nullptr;
    if (!group) return;
    const TargetList& list = group->GetTargets();
    for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
      for (int i = 0; i < list.Count(sub); i++) {
        const TargetNormal* t = list.Get(sub, i);
        EntityAI* other = t ? t->GetObject() : nullptr;
        if (!other || other == target || !t->isKnown || t->vanished || t->destroyed) continue;
        if (t->KnowledgeLevel(*group) <= 2 || !GunnerTargetInRange(context, slot, *other)) continue;
        if (!CommanderMayEngage(other) || GunnerFriendTo(context, other)) continue;
        bool canFire = false;
        float surplus = 0.0f;
        int chosen = -1;
        // The seat's verdict alone decides here; the surplus and the chosen slot it also returns
        // are not used, and the shot goes out with the current slot.
        if (!SeatFireResult(context, *t, canFire, surplus, chosen) || !canFire) continue;
        if (FireWeapon(context, slot, other)) {
          fireState = kFireDone;
          fireStateDelay = now + 5.0f;
        }
        // The first target that passes ends the search, whether or not the shot came off. List
        // order therefore decides, not distance or worth.
        return;
      }
    }
    return;
  }
  Transport::AIGunner(context, deltaT);
  if (weapons.lastShotTime != lastShot) {
    fireState = kFireDone;
    fireStateDelay = now + 5.0f;
  }
}
