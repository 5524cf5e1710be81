// How good a soldier's shot at a target would be now: the shot's flight is predicted to the
// target's lead point, the barrel line bent by gravity, and the miss compared with a tolerance
// made of the weapon's dispersion, the distance, the target's size and the aiming skill.

#include <algorithm>
#include <cmath>

#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/soldier.hpp"

// Two paths run side by side here. GetAimPoint yields the raised and led point that the gun is
// turned to, while GetFireAimQuality predicts the flight again from the unraised point and scores
// how well the weapon bears. That score passes a chain of refusals first, then one of three
// measures chosen by ammunition: the angle for guided missiles, the distance for placed charges,
// the ballistic miss for the rest. Both paths draw on the same aimOffset and on ability 1, taken
// as 0.2 without a brain, so a change to the flight model in one needs its match in the other.
float BulletTravelTime(float distance, float aimOffset, float initSpeed) {
  // The offset counts only beyond 40 m: at 140 m with an offset of 0.1 the path is 140 + 0.1 * 100
  // = 150 m. The 20 m floor also covers a negative offset.
  const float d = std::max(distance + aimOffset * std::max(distance - 40.0f, 0.0f), 20.0f);
  return initSpeed > 0.0f ? d / initSpeed : 0.0f;
}

// Both directions must be unit vectors. A cosine of 0.98 leaves 0.4 of q, and the score reaches 0
// at about 15 degrees off.
float GuidedAimScore(float cosine, float q) { return std::max(0.0f, 1.0f - (1.0f - cosine) * 30.0f) * q; }

float BallisticAimQuality(const BallisticAimInputs& in) {
  // Accuracy is a divisor further down, so zero or less is replaced before use.
  const float accuracy = in.aimingAccuracy > 0.0f ? in.aimingAccuracy : 0.2f;
  float q = 1.0f - (1.0f - in.q) * 0.5f;
  const Vector3& p = in.weaponPosition;
  const float distance = (in.aimPoint - p).Size();
  float lead = 1.0f, drop = 0.0f, time = 0.0f;
  const bool missile = in.kind == AmmoShotMissile;
  if (missile) {
    time = in.missileTime, drop = in.missileDrop;
    // The largest float stands for no intercept; multiplied into the target's velocity it would
    // overflow the lead point.
    if (time >= 3.4028235e38f) time = drop = 0.0f;
  } else if (in.kind == AmmoLaserDesignate || in.kind == AmmoShotNVGMarker) {
    lead = 0.0f;
  } else {
    time = BulletTravelTime(distance, in.aimOffset, in.initSpeed);
    drop = BulletDrop(time);
  }
  Vector3 velocity = in.targetVelocity;
  const float maxLead = accuracy * in.maxLeadSpeed;
  // With accuracy 0.5 and a lead speed of 20, a target moving at 30 is led as if it moved at 10.
  if (velocity.Size() > maxLead) velocity = velocity.Size() > 0.0f ? velocity * (maxLead / velocity.Size()) : velocity;
  const Vector3 leadPoint = in.aimPoint + velocity * (time * lead);
  const float range = (leadPoint - p).Size();
  // The lowered line is normalized and stretched to the range again, so the miss is taken at the
  // lead point's own distance.
  Vector3 bent = in.weaponDirection * range - Vector3(0.0f, drop, 0.0f);
  if (bent.SquareSize() > 0.0f) bent.Normalize();
  Vector3 error = p + bent * range - leadPoint;
  const bool thrown = in.kind == AmmoShotShell && in.initSpeed < 30.0f;
  if (in.kind == AmmoShotShell && !thrown) error.y *= 4.0f;
  float e = error.Size();
  // Less skill widens the tolerance: accuracy 0.5 with a random factor of 1 gives 2.5. Below 70 m
  // the next step caps it, to 1.5 at 35 m and never under 1.2.
  float m = std::max(1.0f, (1.0f / accuracy - 1.0f) * in.randomAimFactor * 1.5f + 1.0f);
  if (range < 70.0f) m = std::min(m, std::max(range / 70.0f, 0.2f) + 1.0f);
  // This follows the short-range cap on purpose of order: the floor of 5 for thrown rounds would
  // otherwise be cut to 2 or less.
  if (thrown) e *= 0.5f, m = std::max(m, 5.0f);
  if (missile) e *= 2.0f;
  // Accuracy 0.2 gives k = 1, so a dispersion coefficient of 2 triples the spread; at accuracy 1
  // or more the coefficients have no effect.
  const float k = (std::max(1.0f, 1.0f / accuracy) - 1.0f) * 0.25f;
  const float a = std::max(in.aiDispersionCoefX * k + 1.0f, in.aiDispersionCoefY * k + 1.0f);
  const float t = in.dispersion * a * m * distance * 0.5f + in.targetSize * m;
  const float t2 = 1.2f * t;
  // Between t and 1.2 t the quality falls in a straight line: with t = 1, a miss of 1.1 keeps half
  // of q. A tolerance of 0 fails the strict comparison, so the division never meets a zero width.
  if (e < t2 && (in.exact || in.fireLineClear)) return e <= t ? q : q * (1.0f - (e - t) / (t2 - t));
  return 0.0f;
}

Vector3 Man::GetLaunchDirection(const TurretContext& context, int slot) const {
  return GetLaunchDirection(context, slot, nullptr);
}

Vector3 Man::GetLaunchDirection(const TurretContext& context, int slot, const Vector3* weaponDirection) const {
  const MagazineSlot* s = GetWeapons().Slot(slot);
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  // AimWeaponAI lowers the pitch for shells under this same speed of 30, so the two limits have to
  // move together. For such rounds a direction passed in is ignored and the gun angles are used.
  if (!ammo || ammo->simulation != AmmoShotShell || magazine->initSpeed >= 30.0f) {
    return weaponDirection ? *weaponDirection : GetWeaponDirection(context, slot);
  }
  const Vector3 up = Vector3(0.0f, 0.4f, 1.0f).Normalized();
  const Vector3 local = Matrix3::RotationY(gunYRot) * (Matrix3::RotationX(-gunXRot) * up);
  return GetVisualState()->Orientation() * local;
}

bool Man::GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                      AimSolution& out) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  if (!s || !EntityAIFull::GetAimPoint(context, slot, target, exact, out)) return false;
  const MagazineType* magazine = s->magazine ? s->magazine->GetType() : nullptr;
  if (!magazine) return true;
  const AmmoType* ammo = magazine->ammo.GetRef();
  // The point is worked on in a copy and stored whole at the end: raised by a lone store of its
  // height, it would be read back whole while that store is still on its way.
  Vector3 point = out.point;
  const float c = (point - Position()).Size();
  // AimWeaponAI lets aimOffset wander to either side of zero, so the estimated flight comes out
  // too long or too short. The quality uses the same offset, so both err together.
  const float e = std::max(10.0f, c + aimOffset * std::max(0.0f, c - 40.0f));
  float time = e * magazine->invInitSpeed;
  float lead = 1.0f, gravity = 4.9033f;
  const int kind = ammo ? ammo->simulation : AmmoNone;
  if (kind == AmmoShotShell) {
    time *= magazine->initSpeed < 30.0f ? 1.3f : 1.1f;
  } else if (kind == AmmoShotMissile) {
    time = ammo->maxSpeed > 0.0f ? e / ammo->maxSpeed + 0.1f : 0.1f;
    lead = 1.4f, gravity = 1.8142209f;
  } else if (kind != AmmoShotBullet && kind != AmmoShotSpread) {
    time = 0.0f;
  }
  if (time > 0.0f) time = std::min(time, 4.0f);
  // With 4.9033, half of gravity, a flight of 0.5 s raises the point by 1.23 m; the 4 s cap keeps
  // that raise below 79 m.
  float drop = gravity * time * time;
  if (kind == AmmoShotMissile) {
    time = GetMissileInterceptTime(*magazine, GetWeaponWorldPoint(context, slot), point, drop);
    // A rocket that cannot get there is aimed straight at the point.
    if (time >= 3.4028235e38f) time = drop = 0.0f;
  }
  // The raise comes after the intercept query, which has to see the point itself and not the
  // raised one.
  point.y += drop;
  const AIBrain* brain = GetBrain();
  const float limit = (brain ? brain->GetAbility(1) : 0.2f) * magazine->maxLeadSpeed;
  Vector3 relative = out.velocity - Speed();
  // A limit of 0 gives no lead at all.
  if (relative.SquareSize() > limit * limit) {
    relative = limit > 0.0f ? relative * (limit / relative.Size()) : Vector3(0.0f, 0.0f, 0.0f);
  }
  point += relative * (time * lead);
  const AimSolution solved{point, out.velocity, out.quality};
  out = solved;
  return true;
}

float Man::GetFireAimQuality(int slot, const EntityAI* target, bool exact, bool lock) {
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  return GetFireAimQuality(context, slot, target, exact, lock, nullptr, nullptr);
}

// Returns 0 for every refusal. With exact set, the checks on knowledge, on a shot still in flight
// and on the line of fire are skipped. With lock set, some refusals also push the lock time
// forward, so the call is not a pure query. The two pointers are optional values already worked
// out, the point in world coordinates; null has them computed here.
float Man::GetFireAimQuality(TurretContext& context, int slot, const EntityAI* target, bool exact, bool lock,
                             const Vector3* weaponPoint, const Vector3* weaponDirection) {
  WeaponsState& weapons = GetWeapons();
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !target) return 0.0f;
  // The weapon cannot be locked on while it cannot bear: the lock starts over from now.
  const auto pushLock = [&] {
    if (lock && s->weapon) weapons.lockReadyTime = now + s->weapon->weaponLockDelay;
  };
  const bool disabled = TestMoveProperty([](const MoveInfoBase& info) {
    const MoveInfoManCommon* man = AsManCommon(info);
    return man && man->disableWeapons;
  });
  if (disabled) {
    pushLock();
    return 0.0f;
  }
  const MagazineType* magazine = s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  const WeaponModeType* mode = s->weaponMode;
  AIBrain* brain = GetBrain();
  // From fire state 2 (combat) he fires at what he believes, as long as no shot of his is still
  // on its way there.
  const int fireState = brain ? GSoldierAI().FireState(*brain) : 0;
  const TargetNormal* known = exact ? nullptr : TargetKnowledge(context, *target);
  if (known && fireState < 2 && !known->IsPositionAccurateFor(ammo, brain)) return 0.0f;
  AimSolution aim;
  GetTargetAimPoint(context, slot, *target, exact, aim);
  float q = aim.quality;
  if (!exact) {
    // This floor is tested before combat raises q to 0.6, so a very poor aim point is still
    // refused in combat.
    if (q < 0.3f) return 0.0f;
    if (fireState < 2) {
      if (known && now - known->GetLastSeen() > 5.0f) return 0.0f;
    } else {
      const float travel = GetShotTravelTime(context, slot, aim.point, fireState == 3 ? 0.33f : 1.0f);
      // At time 100 with a travel time of 3 s, a shot fired at 98 still blocks the next one, since
      // 97 < 98.
      if (travel >= 3.4028235e38f || now - travel < weapons.lastShotTime) return 0.0f;
    }
  }
  if (fireState >= 2) q = std::max(q, 0.6f);
  const Vector3& aimPoint = aim.point;
  // A thrown round is measured along the way it leaves the hand, not along the lowered gun line.
  const Vector3 direction = GetLaunchDirection(context, slot, weaponDirection);
  if (!mode || !ammo || (ammo->simulation == AmmoShotMissile && ammo->maxControlRange >= 10.0f)) {
    if (q >= 0.5f) q = 1.0f - (1.0f - q) * 0.5f;
    Vector3 to = aimPoint - Position();
    // Within 30 m, or with q under 0.5, the guided shot is refused and its lock starts over.
    if (q < 0.5f || to.SquareSize() <= 900.0f) {
      pushLock();
      return 0.0f;
    }
    to.Normalize();
    const float score = GuidedAimScore(direction.DotProduct(to), q);
    return score <= 0.0f || exact || IsLineOfFireClear(context, slot, target) ? score : 0.0f;
  }
  if (ammo->simulation == AmmoShotTimeBomb || ammo->simulation == AmmoShotPipeBomb || ammo->simulation == AmmoShotMine) {
    // One listed charge blocks every further placing until TouchOffBombs takes it off the list.
    if (pipeBombs.Size() > 0) return 0.0f;
    const float d = (aimPoint - Position()).Size();
    const float r = target->GetRadius() > 0.0f ? target->GetRadius() * 0.5f : 5.0f;
    // A target of radius 4 gives r = 2 and a limit of at most 6 m; without a radius, r is 5 and
    // the limit at most 15 m.
    return d < std::min(mode->maxRange * 0.3f + mode->midRange * 0.7f + r, 3.0f * r) ? q : 0.0f;
  }
  BallisticAimInputs in;
  in.weaponPosition = weaponPoint ? *weaponPoint : Transform().TransformPoint(GetWeaponPoint(context, slot));
  in.weaponDirection = direction;
  in.aimPoint = aimPoint;
  in.targetVelocity = aim.velocity;
  in.q = q;
  in.kind = ammo->simulation;
  in.initSpeed = magazine->initSpeed;
  in.maxLeadSpeed = magazine->maxLeadSpeed;
  in.aimOffset = aimOffset;
  in.aimingAccuracy = brain ? brain->GetAbility(1) : 0.2f;
  in.randomAimFactor = GetRandomAimFactor();
  in.dispersion = mode->dispersion;
  if (s->muzzle) in.aiDispersionCoefX = s->muzzle->aiDispersionCoefX, in.aiDispersionCoefY = s->muzzle->aiDispersionCoefY;
  in.targetSize = target->GetTargetSize();
  // The line of fire is asked last, and only of a shot that would hit.
  in.exact = true;
  if (ammo->simulation == AmmoShotMissile) {
    in.missileTime = GetMissileInterceptTime(*magazine, in.weaponPosition, aimPoint, in.missileDrop);
  }
  const float quality = BallisticAimQuality(in);
  return quality <= 0.0f || exact || IsLineOfFireClear(context, slot, target) ? quality : 0.0f;
}

// The height is set against a level heading of length 1, so 10 points about 84 degrees up, 1 gives
// 45 and 0.5 about 27. Placed charges succeed without any aiming.
bool Man::AimUpward(TurretContext& context, int slot) {
  const MagazineSlot* s = (context.weapons ? *context.weapons : GetWeapons()).Slot(slot);
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  if (!magazine) return false;
  Vector3 direction = Orientation().Direction();
  direction.y = 10.0f;
  const AmmoType* ammo = magazine->ammo.GetRef();
  switch (ammo ? ammo->simulation : AmmoNone) {
    case AmmoShotShell: direction.y = magazine->initSpeed < 30.0f ? 0.5f : 1.0f; break;
    case AmmoShotTimeBomb:
    case AmmoShotPipeBomb:
    case AmmoShotMine: return true;
    case AmmoLaserDesignate: return false;
    default: break;
  }
  direction.Normalize();
  return AimWeapon(context, slot, direction);
}

bool Man::AimAndFireAtTarget(TurretContext& context, int slot, EntityAI& target) {
  AimSolution solution;
  if (!GetAimPoint(context, slot, target, false, solution)) return false;
  const Vector3 from = Transform().TransformPoint(GetWeaponPoint(context, slot));
  Vector3 direction = solution.point - from;
  if (direction.SquareSize() < 1e-6f) return false;
  direction.Normalize();
  const bool aimed = AimWeapon(context, slot, direction);
  if (AIBrain* brain = GetBrain()) GSoldierAI().OnShotPlanned(*brain, target, slot);
  // The body turns toward the target at three times the error, within the type's turning speed.
  const Vector3 d = Orientation().Direction();
  const Vector3 toTarget = solution.point - Position();
  if (toTarget.x * toTarget.x + toTarget.z * toTarget.z > 1e-6f) {
    float error = std::atan2(toTarget.x, toTarget.z) - std::atan2(d.x, d.z);
    // Wrapping picks the shorter way round: from heading 3.0 to -3.0 the raw error of -6.0 becomes
    // about 0.28.
    error = std::remainder(error, 6.2831853f);
    const float maxTurn = GetManType() ? GetManType()->maxTurnAngularVelocity : 0.0f;
    // Without a type the limit is 0 and he does not turn.
    turnWanted = std::min(std::max(error * 3.0f, -maxTurn), maxTurn);
  }
  return aimed;
}
