// Aiming of armed entities: the aim point and vector of a target for a weapon slot, the aim
// error and the hit test the AI fires on, the aim quality, locks, and the player's aiming helpers.

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/network/replication_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_aim.hpp"
#include "sim/effects/triggers/marker_targets.hpp"

namespace {

// Not exact, a target must have been seen this recently (s) and at least this well.
constexpr float kAimSeenWithin = 5.0f;
// Compared with AimSolution::quality, which runs from 0 to 1.
constexpr float kAimMinQuality = 0.3f;
// The laser marker: the beam's width, how far above the ground and short of an object it sits.
constexpr float kLaserBeamRadius = 0.2f;
constexpr float kLaserAboveGround = 0.05f;
constexpr float kLaserShortOfObject = 0.07f;
// The cover line: how long after a shot and how often it is registered (ms), up to what speed
// of the entity (m/s, squared), its longest reach, and the share of the ammunition's hit it
// counts. The times are whole milliseconds: Time's difference in seconds is below 1 s (0.2 s)
// exactly when the milliseconds between are below 1000 (200).
constexpr int64_t kCoverAfterShotMs = 1000;
constexpr int64_t kCoverIntervalMs = 200;
// Compared with a squared speed, so 100 stands for 10 m/s.
constexpr float kCoverMaxSpeed2 = 100.0f;
// A weapon of shorter range lowers this further; the smaller of the two is used.
constexpr float kCoverRange = 150.0f;
constexpr float kCoverStrength = 0.3f;

// The angle (rad) within which the player's auto-aim holds the weapon on a target: 0.15 of its
// radius (0.1 m without a shape) over the distance to its aim point.
float AutoAimHold(const EntityAI& target, const Vector3& aim) {
  // The small-angle ratio stands in for the arc tangent. A target of radius 4 m gives 0.6 m, and
  // with its aim point 300 m away the hold is 0.6 / 300 = 0.002 rad.
  const float radius = target.GetShape() ? target.GetRadius() * 0.15f : 0.1f;
  const float distance = aim.Size();
  // An aim point on the weapon itself gives a hold of 0 instead of a division by zero. Callers
  // must therefore not divide by the hold before comparing against it.
  return distance > 0.0f ? radius / distance : 0.0f;
}

// The angle (rad, 0 to pi) between two vectors of whatever length. A zero vector has no direction
// and gives 0. The cosine is clamped because rounding can carry it just past 1 for parallel
// vectors, where acos returns NaN.
float AngleBetween(const Vector3& a, const Vector3& b) {
  const float lengths = a.Size() * b.Size();
  if (lengths <= 0.0f) return 0.0f;
  return std::acos(std::clamp(a.DotProduct(b) / lengths, -1.0f, 1.0f));
}

// The byte with its bits in reverse order (bit 0 becomes bit 7 and so on).
int ReverseByte(int value) {
  // Halves, then pairs, then neighbouring bits are swapped. 0x06 (00000110) becomes 01100000, then
  // 10010000, then 01100000, which is 0x60.
  int b = value & 0xFF;
  b = ((b & 0xF0) >> 4) | ((b & 0x0F) << 4);
  b = ((b & 0xCC) >> 2) | ((b & 0x33) << 2);
  return ((b & 0xAA) >> 1) | ((b & 0x55) << 1);
}

// The cover sweep's step for the time's low digits: k * 0.0255 rounded, halves away from zero,
// as std::lround rounds it. The fraction of a double this small is exact, so the rounding is.
int CoverSweepStep(int64_t ms) {
  // The remainder makes the step repeat every 10 s and keeps it within 0 to 255 for times from 0
  // on, as 9999 * 0.0255 is 254.97. At 100 ms the product is 2.55: whole is 2, the fraction passes
  // one half, and the step is 3.
  const double x = static_cast<double>(ms % 10000) * 0.0255;
  const auto whole = static_cast<int64_t>(x);
  const double fraction = x - static_cast<double>(whole);
  // The cast truncates toward zero, so a negative product has a negative fraction and needs its
  // own correction downward.
  return static_cast<int>(whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}

// The milliseconds from `since` to now, as Time's difference counts them before it turns them
// into seconds.
int64_t MsSince(Time since) { return int64_t(now.Ms()) - since.Ms(); }

// The nearest hit of a line of fire on the objects along it (but `ignore`), as a fraction of
// the segment; above 1 when nothing is hit.
float FirstObjectHit(const Vector3& from, const Vector3& to, float radius, const Object* ignore, const Object* other,
                     Vector3* point) {
  // The landscape only proposes the objects near the segment; each is then tested with its own
  // shape below. The starting value of 2 lies beyond the segment's end at 1, so callers test for a
  // hit with `<= 1`.
  AutoArray<Object*> objects;
  GLandscapeSurface().ObjectsAlongSegment(objects, from, to, radius, ignore);
  float nearest = 2.0f;
  if (objects.Size() == 0) return nearest;
  CollisionBuffer hits;
  for (Object* object : objects) {
    // Both excluded objects are checked here, since the landscape query is told only of `ignore`.
    // An object without a visual state has nothing to intersect and is passed over.
    const ObjectVisualState* state = object && object != ignore && object != other ? object->GetVisualState() : nullptr;
    if (!state) continue;
    // The buffer is shared by the whole loop and must be emptied for each object, or the hits of
    // the previous one would be read again.
    hits.Resize(0);
    object->IntersectLine(*state, hits, from, to, radius, Object::kLineFire);
    for (const CollisionHit& h : hits) {
      // The point is written together with the fraction, so on return it belongs to the nearest
      // hit. It stays untouched when nothing is hit.
      if (h.under < nearest) {
        nearest = h.under;
        if (point) *point = h.position;
      }
    }
  }
  return nearest;
}

// The ammunition of the loaded magazine, or null when the slot has no magazine, or the magazine no
// type or ammunition.
const AmmoType* AimSlotAmmo(const MagazineSlot& slot) {
  const MagazineType* type = slot.magazine ? slot.magazine->GetType() : nullptr;
  return type ? type->ammo.GetRef() : nullptr;
}

// What the gunner's group knows of the target, or null.
const TargetNormal* AimKnowledge(const EntityAIFull& entity, const TurretContext& context, const EntityAI& target) {
  return entity.TargetKnowledge(context, target);
}

}  // namespace

// Null when the position has no gunner, when the gunner is not an EntityAI, or when he has no
// brain. The routines below use it both as the way to the group's knowledge and as the test for
// somebody manning the weapon.
const AIBrain* EntityAIFull::PositionGunnerBrain(const TurretContext& context) const {
  const auto* gunner = DynCast<const EntityAI>(GunnerOf(context));
  return gunner ? gunner->PersonBrain() : nullptr;
}

// The special targets are settled first, by one ammunition flag each, so a laser target ignores
// the airborne and infrared rules further down. For ordinary targets each rule can only refuse:
// laser-only ammunition, an airborne target without airLock, and infrared ammunition on a type
// that is no irTarget. Whatever passes them all can be locked, including by ammunition with no
// lock flag set.
bool EntityAI::CanBeLockedBy(const AmmoType& ammo) const {
  const EntityAIType* type = GetAIType();
  if (type && type->laserTarget) return ammo.laserLock;
  if (type && type->nvTarget) return ammo.nvLock;
  if (type && type->artilleryTarget) return ammo.artilleryLock;
  if (ammo.laserLock && !ammo.irLock) return false;
  if (IsAirborne() && !ammo.airLock) return false;
  if (ammo.irLock && !(type && type->irTarget)) return false;
  return true;
}

// An object that is null or not an EntityAI becomes a null target in the cast, for which the
// quality is 0.
float EntityAIFull::AimQualityAt(const TurretContext& context, int slot, const Object* target) {
  return GetAimQuality(context, slot, dynamic_cast<const EntityAI*>(target), false);
}

// With `exact` the target's real aiming position and reported speed are used; without it the
// group's record replaces both, if there is one. A target the group has no record of keeps its
// real values, so a caller that needs real knowledge must look the record up itself, as
// GetAimQuality does. No prediction is made here; GetTargetAimPoint does that.
bool EntityAIFull::GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                               AimSolution& out) const {
  const AmmoType* ammo = context.weapons ? context.weapons->GetSlotAmmo(slot) : nullptr;
  out.point = target.AimingPositionFor(ammo);
  // The speed it reports: a soldier in a one-shot move reports none, and is not led.
  out.velocity = target.ReportedSpeed();
  out.quality = 1.0f;
  if (exact) return true;
  if (const TargetNormal* known = AimKnowledge(*this, context, target)) {
    // The record holds the object's aiming position; only the ammunition's own shift of it
    // (a weak round aimed at the crew) is added.
    out.point = known->position + (out.point - target.AimingPosition());
    out.velocity = known->speed;
  }
  return true;
}

// Knowledge belongs to the group, not to the single gunner. Null when the position has no gunner's
// brain, the brain has no group, or the group has no record of the target.
const TargetNormal* EntityAIFull::TargetKnowledge(const TurretContext& context, const EntityAI& target) const {
  const AIBrain* brain = PositionGunnerBrain(context);
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  return group ? group->GetTargets().Find(&target) : nullptr;
}

// Like GetAimPoint, but the record's position is predicted forward and the quality drops with the
// uncertainty. Exact aiming and a target without a record leave early with the real position and a
// quality of 1.
void EntityAIFull::GetTargetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                                     AimSolution& out) const {
  const AmmoType* ammo = context.weapons ? context.weapons->GetSlotAmmo(slot) : nullptr;
  out.point = target.AimingPositionFor(ammo);
  out.velocity = target.ReportedSpeed();
  out.quality = 1.0f;
  const TargetNormal* known = exact ? nullptr : TargetKnowledge(context, target);
  if (!known) return;
  float predictionError = 0.0f;
  bool followed = false;
  const Vector3 predicted = known->PredictAimPosition(predictionError, followed);
  // The ammunition's aim point lies where it does on the object, wherever the record puts it.
  out.point = predicted + (out.point - target.AimingPosition());
  // When the prediction follows the target, the reported speed set above stays in place; otherwise
  // the remembered speed belongs with the remembered position.
  if (!followed) out.velocity = known->speed;
  // A target without a shape or with a zero radius counts as 1 m, which also keeps the division
  // below from having a zero divisor.
  const float radius = target.GetShape() && target.GetRadius() > 0.0f ? target.GetRadius() : 1.0f;
  // The quality is the target's share of the radius grown by the error. With a radius of 2 m and
  // errors of 1.5 and 0.5 m it is 2 / (2 + 2) = 0.5; a followed target has no error and gets 1.
  const float error = followed ? 0.0f : known->GetPositionError() + predictionError;
  out.quality = radius / (radius + error);
}

// The seconds a round needs to the point, scaled by `factor`. Missiles ask the rocket prediction;
// the others divide the straight distance by the initial speed, so neither drag nor drop counts
// for them. No ammunition, or a simulation not listed, gives 0.
float EntityAIFull::GetShotTravelTime(const TurretContext& context, int slot, const Vector3& point, float factor) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  if (!ammo) return 0.0f;
  const Vector3 from = GetWeaponWorldPoint(context, slot);
  float time = 0.0f;
  switch (ammo->simulation) {
    case AmmoShotMissile: {
      float drop = 0.0f;
      time = GetMissileInterceptTime(*magazine, from, point, drop);
      // The largest float means "never arrives" and must be returned before scaling: a factor
      // below 1 would turn it into an ordinary large time, one above 1 into infinity.
      if (time >= 3.4028235e38f) return time;
      break;
    }
    case AmmoShotShell:
    case AmmoShotBullet:
    case AmmoShotSpread:
    case AmmoShotIlluminating:
    case AmmoShotSmoke:
    case AmmoShotNVGMarker:
    case AmmoShotCM:
      // A round with no speed never arrives; this also keeps the division below from having a zero
      // divisor.
      if (magazine->initSpeed <= 0.0f) return 3.4028235e38f;
      time = (point - from).Size() / magazine->initSpeed;
      break;
    default: break;
  }
  return time * factor;
}

// The value is drawn once and held for kRandomAimPeriod, so calls within one period agree and take
// only one number from the weapons' random stream.
float EntityAIFull::GetRandomAimFactor() {
  if (now >= randomAimFactorTime) {
    randomAimFactor = WeaponsRandom().RandomValue();
    randomAimFactorTime = now + kRandomAimPeriod;
  }
  return randomAimFactor;
}

// The vector runs from the weapon's point to the aim point, in world space and not normalized, so
// its length is the distance. `out` and `solution` are written only on success. A caller that
// needs a direction must check the length first, because the two points can coincide.
bool EntityAIFull::GetAimVector(const TurretContext& context, int slot, Vector3& out, const EntityAI& target,
                                bool exact, AimSolution* solution) const {
  AimSolution aim;
  if (!GetAimPoint(context, slot, target, exact, aim)) return false;
  out = aim.point - GetWeaponWorldPoint(context, slot);
  if (solution) *solution = aim;
  return true;
}

// Only turns the weapon, through AimWeapon, and returns its answer; no launch routine is called
// here. A vector shorter than 1 mm is refused before the normalization, which would otherwise work
// on almost nothing.
bool EntityAIFull::AimAndFireAtTarget(TurretContext& context, int slot, EntityAI& target) {
  Vector3 direction;
  if (!GetAimVector(context, slot, direction, target, false)) return false;
  if (direction.SquareSize() < 1e-6f) return false;
  direction.Normalize();
  return AimWeapon(context, slot, direction);
}

// Where a spent case leaves the weapon and how fast, from two points of the muzzle. Both outputs
// are reset first, so they hold the identity and zero on failure. A negative index means that the
// model lacks the point.
bool EntityAIFull::GetCartridgePos(const TurretContext& context, int slot, Matrix4P& transform,
                                   Vector3& velocity) const {
  transform = M4Identity;
  velocity = Vector3(0.0f, 0.0f, 0.0f);
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MuzzleType* muzzle = s ? s->muzzle.GetRef() : nullptr;
  if (!muzzle || muzzle->cartridgePosIndex < 0 || muzzle->cartridgeVelIndex < 0) return false;
  const ObjectVisualState& state = *GetVisualState();
  const Vector3 from = state.Transform().TransformPoint(AnimatePoint(state, muzzle->cartridgePosIndex));
  const Vector3 to = state.Transform().TransformPoint(AnimatePoint(state, muzzle->cartridgeVelIndex));
  // The distance between the two points sets the speed: 0.5 m apart gives 1.5 m/s. Both points are
  // already in world space, so the velocity is too.
  velocity = (to - from) * 3.0f;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(GetWeaponDirectionIn(state, context, slot), Vector3(0.0f, 1.0f, 0.0f));
  transform.SetOrientation(orientation);
  transform.SetPosition(from);
  return true;
}

// Measures the weapon's present direction against the vector to the target as the group knows it.
// kAimErrorNone is the answer when no aim vector can be had.
float EntityAIFull::GetAimError(const TurretContext& context, int slot, const EntityAI& target) const {
  Vector3 aim;
  if (!GetAimVector(context, slot, aim, target, false)) return kAimErrorNone;
  return AimErrorTangent(GetWeaponDirection(context, slot), aim);
}

// Gathers the facts for the free function of the same name, which decides. The leading :: in the
// return is required, since inside the class the plain name finds this member.
bool EntityAIFull::WillHit(const AimSolution& aim, const TurretContext& context, int slot, const EntityAI& target,
                           const AmmoType& ammo) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  HitTolerance t;
  t.aimTangent = GetAimError(context, slot, target);
  t.distance = (aim.point - Position()).Size();
  t.skillFactor = GetCommanderSkillInverse(1);
  t.targetSize = target.GetRadius();
  t.indirectHitRange = ammo.indirectHitRange;
  t.relativeSpeed = (aim.velocity - Speed()).Size();
  // Without a weapon mode the dispersion, fire mode and reload time keep the defaults of
  // HitTolerance.
  if (s && s->weaponMode) {
    t.dispersion = s->weaponMode->dispersion;
    t.autoFire = s->weaponMode->autoFire;
    t.reloadTime = s->weaponMode->reloadTime;
  }
  return ::WillHit(t);
}

// How good a shot now would be, 0 meaning do not fire. The checks run from cheap to costly: slot
// and target, range, a gunner with a brain, the group's knowledge, and last the hit test or the
// missile's cone. A slot without ammunition returns 1 before the range and the gunner are looked
// at.
float EntityAIFull::GetAimQuality(const TurretContext& context, int slot, const EntityAI* target, bool exact) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  if (!s || !target) return 0.0f;
  const AmmoType* ammo = AimSlotAmmo(*s);
  if (!ammo) return 1.0f;
  const Vector3 weapon = GetWeaponWorldPoint(context, slot);
  // The range is taken to the target's real position even when the aim is not exact. A maxRange of
  // 0 or less sets no limit.
  if (s->weaponMode && s->weaponMode->maxRange > 0.0f &&
      (target->AimingPosition() - weapon).SquareSize() > s->weaponMode->maxRange * s->weaponMode->maxRange) {
    return 0.0f;
  }
  if (!PositionGunnerBrain(context)) return 0.0f;
  AimSolution aim;
  if (!GetAimPoint(context, slot, *target, exact, aim)) return 0.0f;
  if (!exact) {
    if (aim.quality < kAimMinQuality) return 0.0f;
    // GetAimPoint falls back on the real position when the group has no record, so the record is
    // asked for again here. Without this an unseen target could be fired on.
    const TargetNormal* known = AimKnowledge(*this, context, *target);
    if (!known || known->lastSeen < now - kAimSeenWithin) return 0.0f;
  }
  // A round either hits or does not, so it gets the full aim quality or 0. A missile is graded by
  // how its launch direction lies to the aim point.
  if (!AimsAsMissile(*ammo)) return WillHit(aim, context, slot, *target, *ammo) ? aim.quality : 0.0f;
  return MissileAimQuality(weapon, GetWeaponDirection(context, slot), aim.point, aim.quality);
}

bool EntityAIFull::AimsAsMissile(const AmmoType& ammo) const { return ammo.simulation == AmmoShotMissile; }

// Grades a direction by its slope alone: level gives 1, a slope of 0.25 gives 0.5, and 0.5 or
// steeper, up or down, gives 0. Straight up or down has no horizontal part and returns 0 before
// the division.
float EntityAIFull::GetDirectionAimQuality(const TurretContext&, int, const Vector3& direction) const {
  const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  if (horizontal <= 0.0f) return 0.0f;
  return std::max(0.0f, 1.0f - 2.0f * std::fabs(direction.y) / horizontal);
}

// A missing slot or muzzle counts as enabled; callers that need a real slot must test for it as
// well.
bool EntityAIFull::IsSlotAutoAim(const TurretContext& context, int slot) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  return !s || !s->muzzle || s->muzzle->autoAimEnabled;
}

// Keeps the entity's heading and lifts the weapon with a vertical part of 3. For a level facing of
// length 1 that is atan(3), about 72 degrees, so the direction keeps a horizontal part and its
// heading stays defined.
bool EntityAIFull::AimWeaponUp(TurretContext& context) {
  if (!context.weapons) return false;
  const Vector3 facing = Orientation().Direction();
  Vector3 up(facing.x, 3.0f, facing.z);
  up.Normalize();
  return AimWeaponUser(context, context.weapons->currentWeapon, up);
}

// A negative slot means the currently selected one.
bool EntityAIFull::CanLockTarget(const EntityAI& target, const TurretContext& context, int slot) const {
  if (!context.weapons) return false;
  const MagazineSlot* s = context.weapons->Slot(slot < 0 ? context.weapons->currentWeapon : slot);
  if (!s) return false;
  const AmmoType* ammo = AimSlotAmmo(*s);
  // An empty slot is judged by what the muzzle would load: its first magazine type, or its typical
  // magazine if it lists none. The lock can thus be judged while no magazine is loaded.
  if (!ammo && s->muzzle) {
    const MagazineType* first =
        s->muzzle->magazines.Size() > 0 ? s->muzzle->magazines[0].GetRef() : s->muzzle->typicalMagazine.GetRef();
    ammo = first ? first->ammo.GetRef() : nullptr;
  }
  return ammo && target.CanBeLockedBy(*ammo);
}

// The stored solution is cleared first, so after each early return ballistics_ holds an empty
// solution rather than that of an earlier target. Only muzzles whose ballisticsComputer is 1 get
// one.
bool EntityAIFull::BallisticsComputer(const TurretContext& context, const EntityAI& target) {
  ballistics_ = BallisticsSolution();
  if (!context.weapons) return false;
  const int current = context.weapons->currentWeapon;
  const MagazineSlot* s = context.weapons->Slot(current >= 0 ? current : 0);
  if (!s || !s->muzzle || s->muzzle->ballisticsComputer != 1) return false;
  const MagazineType* magazine = s->magazine ? s->magazine->GetType() : nullptr;
  if (!magazine || !magazine->ammo) return false;
  const int slot = current >= 0 ? current : 0;
  AimSolution aim;
  if (!GetAimPoint(context, slot, target, false, aim)) return false;
  // Both arguments are relative to the shooter: the point to the weapon, the velocity to the
  // entity's own speed, since the round starts out with that speed too.
  ballistics_ = SolveBallistics(aim.point - GetWeaponWorldPoint(context, slot), aim.velocity - Speed(),
                                BallisticPars::Of(*magazine, *magazine->ammo));
  return ballistics_.state == 1;
}

// Finds where the beam ends, on ground, sea or an object, and puts the marker there. An existing
// marker is moved; otherwise one is created for the gunner's side. A beam that reaches nothing
// within the view distance returns early, leaving an existing marker where it was.
void EntityAIFull::UpdateLaserTarget(TurretContext& context, int slot) {
  if (!context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  const Vector3 start = GetWeaponWorldPoint(context, slot);
  Vector3 direction = GetWeaponDirection(context, slot);
  if (direction.SquareSize() < 1e-12f) return;
  direction.Normalize();
  const float view = GEntityServices().ObjectViewDistance();
  const LandscapeSurface& land = GLandscapeSurface();
  Object* marker = weapons.laserTarget.GetLink();
  bool hit = false;
  // The end of the beam if the ground is not met; the object test below then covers the full view
  // distance.
  Vector3 point = start + direction * view;
  // Probed a tenth beyond the view distance, while only a hit nearer than the view distance is
  // accepted.
  const float ground = land.GroundOrSeaDistance(start, direction, 1.1f * view);
  if (ground < view) {
    point = start + direction * ground;
    point.y += kLaserAboveGround;
    hit = true;
  }
  Vector3 nearestPoint;
  // The segment already ends at the ground, so an object found on it is nearer and replaces that
  // point. The marker is passed as an excluded object, or the beam would stop at its own mark.
  if (FirstObjectHit(start, point, kLaserBeamRadius, this, marker, &nearestPoint) <= 1.0f) {
    point = nearestPoint - direction * kLaserShortOfObject;
    hit = true;
  }
  if (!hit) return;
  Matrix3 orientation;
  const Vector3 up(0.0f, 1.0f, 0.0f);
  // A squared difference of 0.04 is a chord of 0.2, about 11 degrees from straight up. There the
  // up vector is nearly parallel to the direction and cannot fix the rotation, so a sideways axis
  // is used.
  if ((direction - up).SquareSize() <= 0.04f) {
    orientation.SetDirectionAndAside(direction, Vector3(1.0f, 0.0f, 0.0f));
  } else {
    orientation.SetDirectionAndUp(direction, up);
  }
  Matrix4P transform;
  transform.SetOrientation(orientation);
  transform.SetPosition(point);
  if (marker) {
    // A laser marker keeps itself alive while it is moved.
    if (auto* laser = dynamic_cast<LaserTarget*>(marker)) {
      laser->Move(transform);
    } else {
      marker->SetTransform(transform);
    }
    return;
  }
  const AIBrain* brain = PositionGunnerBrain(context);
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  // The group's centre decides the side; the entity's own true side serves when the gunner has no
  // brain, group or centre. Side 0 and side 1 have their own marker classes, all other sides share
  // the third.
  const int side = group && group->GetCenter() ? group->GetCenter()->GetSide() : GetTrueSide();
  const char* name = side == 0 ? "LaserTargetE" : side == 1 ? "LaserTargetW" : "LaserTargetC";
  Ref<Entity> made(CreateVehicleByName(name, "", 0));
  if (!made) return;
  // A laser marker's first placement is a move too: it finds what the spot lies on.
  if (auto* laser = dynamic_cast<LaserTarget*>(made.GetRef())) {
    laser->Move(transform);
  } else {
    made->SetTransform(transform);
  }
  auto* markerEntity = dynamic_cast<EntityAI*>(made.GetRef());
  // The side is set and the marker placed before its init event is raised, so handlers find both
  // in order. Registration and the network announcement follow.
  if (markerEntity) {
    markerEntity->SetTrueSide(side);
    markerEntity->OnEvent(EEInit);
  }
  GReplicationServices().AddByListType(made.GetRef(), 0);
  if (GetNetworkManager()->GetClientState() != 0) GetNetworkManager()->CreateVehicle(made.GetRef(), 0, RStringCT(), -1);
  weapons.laserTarget = made.GetRef();
}

// Tells the ground where this weapon could fire, as a line, once it has been silent for a second.
// The line is scattered around the weapon's direction, fitted to the terrain, and cut at the first
// ground, sea or object. `kept` is handed on to the lookup of the weapon's point.
void EntityAIFull::RegisterWeaponCover(TurretContext& context, KeptWeaponPoint* kept) {
  if (!context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  if (MsSince(weapons.lastShotTime) < kCoverAfterShotMs || MsSince(weapons.lastCoverTime) < kCoverIntervalMs) return;
  // The slot's ammunition is looked up before the speed is asked for, so that its chain of
  // loads runs alongside.
  const int slot = weapons.currentWeapon >= 0 ? weapons.currentWeapon : 0;
  const MagazineSlot* s = weapons.Slot(slot);
  const AmmoType* ammo = s ? AimSlotAmmo(*s) : nullptr;
  if (Speed().SquareSize() > kCoverMaxSpeed2) return;
  // Stamped before the ammunition is checked, so a slot without any also waits 200 ms before the
  // next attempt.
  weapons.lastCoverTime = now;
  if (!ammo) return;
  const float strength = ammo->hit * kCoverStrength;
  // Turned aside: a random part and a sweep over about 0.52 rad that the time's low digits walk
  // through. The turn needs nothing of the weapon (and the weapon's point and direction draw no
  // random numbers), so it is under way while they are worked out.
  RandomGenerator& random = WeaponsRandom();
  // Reversing the bits scatters neighbouring steps over the whole fan. At 20 ms the step is 1,
  // reversed 128, which gives 128 * 0.004114871 - 0.524646 = 0.002 rad; at 60 ms it is 2, reversed
  // 64, which gives -0.261 rad. The random part is added to that.
  const int sweep = ReverseByte(CoverSweepStep(now.Ms()) & 0xFF);
  const float angle = random.PlusMinus(0.0f, 0.262323f) + sweep * 0.004114871f - 0.524646f;
  const Matrix3 turn = Matrix3::RotationY(angle);
  const float range = std::min(kCoverRange, GetMaxWeaponRange(weapons.weapons));
  const Vector3 start = GetWeaponWorldPoint(context, slot, kept);
  Vector3 direction = turn * GetWeaponDirection(context, slot);
  // Raised to the slope of the terrain ahead, then somewhere between that slope and itself.
  DamageServices& ground = GDamageServices();
  Vector3 flat(direction.x, 0.0f, direction.z);
  // A vertical direction has no ground ahead of it, so it skips the slope and the two random
  // draws.
  if (flat.SquareSize() > 1e-12f) {
    flat = flat.Normalized();
    const float ahead = random.PlusMinus(80.0f, 30.0f);
    const Vector3 far = start + flat * ahead;
    const float slope = (ground.SurfaceY(far.x, far.z) - ground.SurfaceY(start.x, start.z)) / ahead;
    // A direction below the slope is lifted onto it, after which the blend on the next line
    // changes nothing. One above it ends at a random height between the slope and itself, so it
    // never dips below the slope.
    if (direction.y < slope) direction.y = slope;
    direction.y = slope + random.RandomValue() * (direction.y - slope);
  }
  if (direction.SquareSize() < 1e-12f) return;
  direction = direction.Normalized();
  // For a land grid of 50 m this is about 1.56 m. Shorter lines are dropped, both before the
  // costly object search and after an object has cut the line.
  const float minLength = ground.LandGrid() / 32.0f;
  float length = GLandscapeSurface().GroundOrSeaDistance(start, direction, range);
  if (length > minLength) {
    const float hit = FirstObjectHit(start, start + direction * length, 0.0f, this, nullptr, nullptr);
    // The hit is a fraction of the current length: 0.25 on a 100 m line leaves 25 m.
    if (hit <= 1.0f) length *= hit;
  }
  if (length <= minLength) return;
  ground.AddFireLine(this, strength, length, start, start + direction * length);
}

// The best enemy near the line of fire among those the gunner's group knows of. `scale` widens
// both the distance and the angle limit of the difficulty settings. Null without a brain, group,
// centre or slot, for a zero direction, and when nobody fits.
EntityAI* EntityAIFull::FindTargetInLineOfFire(const TurretContext& context, int slot, const Vector3& direction,
                                               float scale) const {
  const AIBrain* brain = PositionGunnerBrain(context);
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (!center || !context.weapons || !context.weapons->Slot(slot)) return nullptr;
  Vector3 unit = direction;
  if (unit.SquareSize() < 1e-12f) return nullptr;
  unit.Normalize();
  LineOfFireLimits limits;
  limits.distance = GDifficultySettings.GetAutoAimDistance() * scale;
  limits.angle = GDifficultySettings.GetAutoAimAngle() * scale;
  limits.sizeFactor = GDifficultySettings.GetAutoAimSizeFactor();
  std::vector<LineOfFireCandidate> candidates;
  std::vector<EntityAI*> entities;
  const TargetList& list = group->GetTargets();
  // The two vectors grow in step, so the index the free function returns for a candidate also
  // finds its entity. An entry must be added to both or to neither.
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < list.Count(sub); i++) {
      const TargetNormal* known = list.Get(sub, i);
      EntityAI* entity = known ? known->GetObject() : nullptr;
      if (!entity || entity == this || entity->IsDead() || entity->GetIsDead()) continue;
      // Targets of unknown side stay in; known sides must be enemies of the centre.
      if (known->side != TSideUnknown && !center->IsEnemy(known->side)) continue;
      AimSolution aim;
      if (!GetAimPoint(context, slot, *entity, false, aim)) continue;
      // A radius of -1 marks an entity without a shape.
      candidates.push_back(LineOfFireCandidate{aim.point, entity->GetShape() ? entity->GetRadius() : -1.0f, true});
      entities.push_back(entity);
    }
  }
  const int best = ::FindTargetInLineOfFire(GetWeaponWorldPoint(context, slot), unit, candidates.data(),
                                            static_cast<int>(candidates.size()), limits);
  return best >= 0 ? entities[static_cast<size_t>(best)] : nullptr;
}

// The player's aim with help: when auto-aim is allowed and a target lies near the wanted
// direction, the weapon is held within a small angle of it; otherwise the input goes unchanged to
// AimWeaponUser. The target is cleared first and set again only just before the assisted aiming,
// so GetAutoAimLead does not follow an old one.
bool EntityAIFull::AimWeaponAuto(TurretContext& context, int slot, const Vector3& direction) {
  autoAimTarget_ = SoftLink<EntityAI>();
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  EntityAI* target = nullptr;
  // Assistance needs a gunner's brain, a slot with a muzzle that allows it, the difficulty option,
  // and a view mode other than 1.
  if (PositionGunnerBrain(context) && s && s->muzzle && IsSlotAutoAim(context, slot) &&
      GDifficultySettings.IsEnabled(DTAutoAim) && GArmedViewServices().ViewMode() != 1) {
    target = FindTargetInLineOfFire(context, slot, direction, 1.0f);
  }
  if (!target) return AimWeaponUser(context, slot, direction);
  Vector3 aim;
  if (!GetAimVector(context, slot, aim, *target, false) || aim.SquareSize() < 1e-12f) return false;
  const float hold = AutoAimHold(*target, aim);
  Vector3 wanted = direction;
  // Inside the hold the user's own direction is kept, so fine aiming still works. Outside it the
  // direction is pulled to the edge of the hold on the user's side: aimed 0.01 rad off with a hold
  // of 0.002, the weapon goes about 0.002 off the target, not onto its middle.
  if (AngleBetween(wanted, aim) >= hold) {
    Vector3 toward = aim;
    toward.Normalize();
    Vector3 off = wanted;
    off.Normalize();
    off = off - toward;
    // Opposite or equal directions need no special case, but a zero difference must not be
    // normalized.
    if (off.SquareSize() > 0.0f) off.Normalize();
    wanted = toward + off * hold;
  }
  autoAimTarget_ = SoftLink<EntityAI>(target);
  return AimWeapon(context, slot, wanted);
}

// Yaw and pitch (rad) in the entity's own frame toward the auto-aim target, overshot by part of
// the weapon's remaining error. When it returns false neither output has been written.
bool EntityAIFull::GetAutoAimLead(const TurretContext& context, float& yaw, float& pitch, float weight) const {
  if (weight <= 0.0f || !context.weapons || !GDifficultySettings.IsEnabled(DTAutoAim)) return false;
  const int slot = context.weapons->currentWeapon;
  const MagazineSlot* s = context.weapons->Slot(slot);
  if (!s || !s->muzzle || !s->muzzle->autoAimEnabled) return false;
  EntityAI* target = autoAimTarget_.GetLink();
  const Vector3 direction = GetWeaponDirection(context, slot);
  // AimWeaponAuto leaves no target when it found none in its narrow cone; the search here takes
  // four times the distance and the angle.
  if (!target) target = FindTargetInLineOfFire(context, slot, direction, 4.0f);
  AimSolution aim;
  if (!target || !GetAimPoint(context, slot, *target, false, aim)) return false;
  const Matrix3& orientation = Transform().Orientation();
  // World vectors go through the inverse of the entity's rotation, so that the angles are relative
  // to its hull and not to the map.
  const auto toModel = [&orientation](const Vector3& world) {
    Vector3 model;
    model.SetInverseRotate(world, orientation);
    return model;
  };
  const auto yawOf = [](const Vector3& v) { return std::atan2(v.x, v.z); };
  const auto pitchOf = [](const Vector3& v) { return std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)); };
  const Vector3 toPoint = toModel(aim.point - GetWeaponWorldPoint(context, slot));
  yaw = yawOf(toPoint);
  pitch = pitchOf(toPoint);
  Vector3 aimVector;
  if (GetAimVector(context, slot, aimVector, *target, false)) {
    const Vector3 a = toModel(aimVector);
    const Vector3 d = toModel(direction);
    // Half the error, times the weight, is added. With weight 1, a target yaw of 0.10 and a weapon
    // yaw of 0.06, the result is 0.10 + 0.5 * 0.04 = 0.12. Yaw can wrap at pi and goes through
    // AngleDifference; pitch from this atan2 stays within a quarter turn, so a plain difference
    // will do.
    yaw += 0.5f * weight * AngleDifference(yawOf(a), yawOf(d));
    pitch += 0.5f * weight * (pitchOf(a) - pitchOf(d));
  }
  return true;
}

// Looks up the target near the direction, then lowers its exact aim quality by how far the
// direction is off. Nothing in sight gives 0.
float EntityAIFull::GetAimQualityInSight(const TurretContext& context, int slot, const Vector3& direction) const {
  EntityAI* target = FindTargetInLineOfFire(context, slot, direction, 1.0f);
  if (!target) return 0.0f;
  float factor = 1.0f;
  Vector3 aim;
  if (GetAimVector(context, slot, aim, *target, false)) {
    const float hold = AutoAimHold(*target, aim);
    const float a = AngleBetween(direction, aim);
    // The factor falls from 1 dead on to 0.5 at the edge of the hold and stays there; half way it
    // is 0.75. A hold of 0 cannot reach the division, because no angle is below it.
    factor = a < hold ? 1.0f - 0.5f * a / hold : 0.5f;
  }
  return GetAimQuality(context, slot, target, true) * factor;
}
