// The weighing of one weapon against a target and the choice of the best weapon over the seats.

#include "sim/ai/threat/ai_attack_evaluation.hpp"

#include <algorithm>
#include <cmath>

#include "entity/entity_services.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/transport_fire_choice.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// The magazine the slot fires from: its own while it holds rounds, else (when reloading is
// allowed) the next carried magazine of the same type that does.
const Magazine* FiringMagazine(const WeaponsState& weapons, const MagazineSlot& slot, bool allowReload) {
  // The carried list can hold empty entries and the slot's own magazine, so the loop below skips
  // both. Null means there is nothing to fire, which the caller turns into a refusal.
  if (slot.magazine->GetAmmo() > 0) return slot.magazine.GetRef();
  if (!allowReload) return nullptr;
  for (const Ref<Magazine>& m : weapons.magazines) {
    if (m && m.GetRef() != slot.magazine.GetRef() && m->GetType() == slot.magazine->GetType() && m->GetAmmo() > 0) {
      return m.GetRef();
    }
  }
  return nullptr;
}

// The floor keeps divisions by armor finite for a type with none. The quotient is then huge, so
// both users cap the share of damage they draw from it, at 4 for a hit and at 1 for splash.
float ArmorOf(const EntityAIType& type) { return type._armor > 1e-10f ? type._armor : 1e-10f; }

}  // namespace

// Works on a local result and copies it out at the end, so a refusal on the way leaves the
// caller's result untouched. Reaching the end overwrites it even when the gain is 0 and false is
// returned, so callers that compare weapons pass a fresh one for each slot.
bool WhatShootResult(const EntityAIFull& shooter, AttackResult& result, const EntityAI& target,
                     const EntityAIType& targetType, const Vector3& velocity, const TurretContext& seat, int slot,
                     const AttackShot& shot) {
  // 1. A seat that can fire, a slot with a magazine of some ammunition.
  if (!seat.weapons || !shooter.IsAbleToFireTurret(seat)) return false;
  const WeaponsState& weapons = *seat.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->magazine || !s->weaponMode || !s->magazine->GetType()) return false;
  const AmmoType* ammo = weapons.GetSlotAmmo(slot);
  if (!ammo) return false;
  // 2. An empty magazine counts with the next one.
  const Magazine* magazine = FiringMagazine(weapons, *s, shot.allowReload);
  if (!magazine) return false;
  // 3. Within the mode's range.
  const WeaponModeType& mode = *s->weaponMode;
  const float d = shot.distance;
  if (d > mode.maxRange || d < mode.minRange) return false;
  // 4. The own exposure costs while the shooter gets there and while it fires.
  const EntityAIType* own = shooter.GetAIType();
  const float ownCost = own ? own->cost : 1.0f;
  // The floor avoids dividing by zero below. The rate is the shooter's cost spread over its
  // expected life: a cost of 1000 over 3600 s charges about 0.28 for each second of exposure.
  const float e = std::max(shot.survivalTime, 1e-3f);
  const float riskRate = ownCost / e;
  // However long the caller allows, an attack is weighed over at most 120 s, which includes the
  // time to get in place.
  const float h = std::min(shot.timeLimit, 120.0f);
  AttackResult r;
  r.risk = riskRate * shot.timeToReach;
  // 5. Seen well enough and hit often enough.
  if (shot.visibility < 0.55f) return false;
  // The 5 % limit is tested before the fire angle comes in, so a weapon that points badly is not
  // refused here but only earns less through g.
  const float p = mode.GetProbabilityAt(d) * shot.visibility;
  if (p < 0.05f) return false;
  float g = p * shot.fireAngle;
  // 6, 7. The target's size and the projectile's speed.
  const float radius = target.GetRadius();
  // A target without a radius counts as 3 m. The lower bound matters because the size divides the
  // hit strength in step 11.
  const float size = std::max(0.1f, radius > 0.0f ? radius : 3.0f);
  const MagazineType& magType = *magazine->GetType();
  const float speed = std::max(0.5f, std::max(magType.initSpeed, ammo->maxSpeed));
  // 8. A target too fast to lead; 9. a moving one is hit less.
  const float v = velocity.Size();
  if (v > magType.maxLeadSpeed) {
    // How far the target outruns the lead during the flight plus 0.3 s. With 10 m/s of excess, 500
    // m and a 1000 m/s projectile, q is 8 m; an indirect range of 10 m and a size of 3 m give a
    // reach of 3.9 m, so g is multiplied by about 0.49. Below 0.2 the shot is refused.
    const float q = (v - magType.maxLeadSpeed) * (d / speed + 0.3f);
    const float reach = (ammo->indirectHitRange + size) * 0.3f;
    if (q > reach) {
      const float k = reach / q;
      if (k < 0.2f) return false;
      g *= k;
    }
  }
  // Applies above 0.5 m/s, which also keeps v from being a zero divisor. A projectile of 800 m/s
  // loses nothing up to 24 m/s (800 x 0.03); at 48 m/s g is halved.
  if (v * v > 0.25f) g *= std::clamp(std::max(speed, 2.0f) * 0.03f / v, 0.0f, 1.0f);
  // 10. What the target would cost the shooter while it lives.
  const float targetDamage = target.GetTotalDamageClamped();
  float loss = 0.0f;
  // A target damaged to 0.75 or more adds no threat. Otherwise the threat is taken at a distance
  // shortened by the shooter's own top speed (500 m and a maxSpeed of 60 give 478 m), never below
  // 0, and handed over squared. It raises the target's worth, so a dangerous target is preferred
  // to a harmless one of equal cost.
  if (targetDamage < 0.75f) {
    const float closer = std::max(0.0f, d - (own ? own->maxSpeed : 0.0f) * 0.3666667f);
    loss = shooter.ThreatFactor(targetType, closer * closer, e);
  }
  // 11. Damage per hit; a weapon that cannot harm the target goes for its crew.
  const float armor = ArmorOf(targetType);
  // The share of the target one hit destroys, growing with the square of the hit strength: hit 100
  // against size 3 and armor 50 gives 9 x 9 / 50 = 1.62, so one hit is enough.
  const float pierce = 0.27f * ammo->hit / size;
  const float perHit = pierce * pierce / armor;
  if (ammo->hit / armor < 0.1f || perHit < targetType._damageResistance) {
    // What was gathered in r so far is dropped; the crew attack starts again from the same shot
    // and weighs each person as a target of its own.
    return EvaluateCrewAttack(shooter, result, target, targetType, velocity, seat, slot, shot);
  }
  // A share of 1 or more means that a single hit destroys the target.
  const float a = std::min(4.0f, perHit);
  // 12. Worth, rounds, the interval between shots and the price of one.
  const float worth = targetType.cost + loss;
  int rounds = magazine->GetAmmo();
  float interval = mode.reloadTime;
  // Up to aiRateOfFireDistance the interval grows in proportion to the distance, but never falls
  // below the reload time. With reload 0.1 s, aiRateOfFire 2 s and a distance of 500 m, a target
  // at 250 m is fired at every 1 s. A distance of 0 or less would be a bad divisor and takes the
  // full interval.
  if (mode.aiRateOfFire > mode.reloadTime) {
    interval = d > mode.aiRateOfFireDistance || mode.aiRateOfFireDistance <= 0.0f
                   ? mode.aiRateOfFire
                   : std::max(interval, mode.aiRateOfFire * d / mode.aiRateOfFireDistance);
  }
  float price = ammo->cost;
  if (ammo->simulation == AmmoShotMissile && ammo->maxControlRange > 10.0f) {
    const bool misuse = ammo->airLock ? !target.IsAirborne() : targetType.typeClass == 0;
    if (misuse) {
      price += ammo->airLock ? 2.0f * ownCost : ownCost;
      // Both values of AttackSurvivalTime lie far above 60 s, so the choices below that use it
      // never pick such a misuse.
      if (e >= 60.0f) return false;
    }
  }
  const float timeLeft = h - shot.timeToReach;
  // 13. A burst: each shot that pays for itself and for the exposure it takes.
  if (timeLeft > 0.0f) {
    float x = targetDamage;
    float destroying = 0.0f;
    float t = 0.0f;
    bool first = true;
    // x is the expected damage so far and destroying the chance that the target is already gone.
    // The first shot is counted even if it does not pay; later ones must cover their price and the
    // exposure of one interval. The loop ends when rounds, time or profit run out, since x only
    // creeps towards 1 while g is below 1.
    while (x < 1.0f) {
      if (x + a >= 1.0f) {
        // Half the worth rests on destroying the target and half on the damage left to do. For a
        // worth of 1000, g 0.5 and an undamaged target the first shot is worth 500 and the second
        // 250. The value must be taken before destroying and x are advanced.
        const float value = g * worth * 0.5f * ((1.0f - destroying) + (1.0f - x));
        if (price + interval * riskRate > value && !first) break;
        r.gain += value;
        r.damage += g * (1.0f - x);
        destroying = std::min(1.0f, destroying + g);
        x += g * (1.0f - x);
      } else {
        // A hit that cannot finish the target earns only the damage half: worth 1000, a 0.25 and g
        // 0.5 give 62.5, and x rises by 0.125.
        const float value = worth * a * g * 0.5f;
        if (price + interval * riskRate > value && !first) break;
        r.gain += value;
        r.damage += a * g;
        x += a * g;
      }
      r.risk += interval * riskRate;
      r.cost += price;
      first = false;
      // With an interval of 0 the time never advances, and this count of rounds is what ends the
      // burst.
      if (--rounds <= 0) break;
      t += interval;
      if (t >= timeLeft) break;
    }
  }
  // 14. An aimed volley of j shots, when it is worth more than the burst.
  const float x0 = targetDamage;
  // An interval of 0 cannot be divided by, so the magazine alone limits the volley then.
  const int volley = interval > 0.0f ? static_cast<int>(std::floor(std::max(0.0f, timeLeft) / interval)) : magazine->GetAmmo();
  const int m = std::min(magazine->GetAmmo(), volley);
  for (int j = 1; j < m; j++) {
    // Counts whole hits, roughly rounded down: with g 0.4 two shots count as no hit and three as
    // one. Unlike the burst, a volley therefore earns nothing until a full hit is likely.
    const float hits = std::nearbyint(static_cast<float>(j) * g - 0.5f);
    const float done = hits * a;
    if (x0 + done < 1.0f) {
      const float value = done * worth * 0.5f;
      if (value > r.gain) {
        r.damage = done;
        r.gain = value;
        r.cost = static_cast<float>(j) * price;
        r.risk = static_cast<float>(j - 1) * interval * riskRate;
      }
    } else {
      // A volley that destroys the target earns the damage still missing plus the full destruction
      // half: from a damage of 0.2 that is 0.9 of the worth.
      const float value = ((1.0f - x0) + 1.0f) * 0.5f * worth;
      if (value > r.gain) {
        r.damage = 1.0f - x0;
        r.gain = value;
        r.cost = static_cast<float>(j) * price;
        r.risk = static_cast<float>(j - 1) * interval * riskRate;
      }
      // Further shots at a destroyed target would add cost but no gain.
      break;
    }
  }
  // 15.
  r.weapon = slot;
  result = r;
  return r.gain > 0.0f;
}

bool EvaluateCrewAttack(const EntityAIFull& shooter, AttackResult& result, const EntityAI& target,
                        const EntityAIType& targetType, const Vector3& velocity, const TurretContext& seat, int slot,
                        const AttackShot& shot) {
  (void)targetType;
  auto* vehicle = DynCast<Transport>(const_cast<EntityAI*>(&target));
  const TransportType* type = vehicle ? vehicle->GetTransportType() : nullptr;
  // A target that is not a transport ends here. This also stops the mutual calls with
  // WhatShootResult when the weapon cannot harm a crew member either.
  if (!type || !(type->crewVulnerable || type->hideProxyInCombat)) return false;
  // The driver only while the vehicle stands; the crew are people, whose own crew is none, so
  // this goes one level deep.
  auto* driver = DynCast<EntityAI>(vehicle->GetDriver());
  if (driver && !driver->IsDead() && !driver->GetIsDead() && vehicle->Speed().Size() < 0.1f) {
    if (const EntityAIType* driverType = driver->GetAIType()) {
      // A separate result keeps a failed try at the driver from leaking into what the gunners are
      // weighed into.
      AttackResult r;
      if (WhatShootResult(shooter, r, *driver, *driverType, velocity, seat, slot, shot)) {
        result = r;
        return true;
      }
    }
  }
  WhatShootResultGunner gunners(shooter, result, velocity, seat, slot, shot);
  const auto& state = static_cast<const EntityVisualState&>(*vehicle->GetVisualState());
  return vehicle->ForEachTurretV(state, gunners);
}

void AddSplash(const AIBrain& unit, AttackResult& result, const TargetNormal& target, const AmmoType& ammo) {
  // With indirectHit 100 and a range of 10 m the radius is min(40, 50) = 40 m; with 20 and 2 m it
  // is 2 m, too small to count.
  const float radius = std::min(4.0f * ammo.indirectHitRange, ammo.indirectHit * ammo.indirectHitRange * 0.05f);
  const AIGroup* group = unit.GetGroup();
  if (!(radius >= 4.0f) || !group) return;
  const AICenter* center = group->GetCenter();
  const TargetList& list = group->GetTargets();
  const Vector3 impact = target.GetEstimatedPosition();
  const float range2 = ammo.indirectHitRange * ammo.indirectHitRange;
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < list.Count(sub); i++) {
      const TargetNormal* other = list.Get(sub, i);
      // The target itself is skipped because WhatShootResult has already counted it.
      if (!other || other == &target || other->vanished || other->destroyed || !other->IsKnownAndDelayPassed()) continue;
      const EntityAIType* type = other->type ? other->type.GetRef() : nullptr;
      if (!type) continue;
      const float d2 = (other->GetEstimatedPosition() - impact).SquareSize();
      if (d2 > radius * radius) continue;
      float factor = 1.0f;
      if (center && center->IsEnemy(other->side)) {
        factor = 1.0f;
      } else if (other->side == TCivilian || (center && center->IsFriendly(other->side))) {
        factor = -6.0f;
      } else if (other->side == TSideUnknown) {
        factor = -0.5f;
      }
      // Full strength within the indirect range, then falling with the square of the distance: a
      // range of 10 m and a record at 20 m give 0.25. The division is only reached with a d2 above
      // range2, so two records at the same place do no harm.
      const float falloff = d2 > range2 ? range2 / d2 : 1.0f;
      const float share = std::max(0.0f, ammo.indirectHit / ArmorOf(*type) * falloff);
      // For a civilian type of cost 500 and armor 100, an indirectHit of 80 at falloff 0.25 gives
      // a share of 0.2 and a value of -600.
      const float value = type->cost * std::min(share, 1.0f) * factor;
      if (value > 0.0f) {
        result.gain += value;
      } else {
        // The value is zero or negative here, so subtracting it raises the cost. The gain is never
        // lowered by splash.
        result.cost -= value;
      }
    }
  }
}

bool EvaluateAttack(const EntityAIFull& shooter, AttackResult& result, const TargetNormal& target,
                    const TurretContext& seat, int slot, const AttackShot& shot, bool withSplash) {
  if (!seat.weapons || !shooter.IsAbleToFireTurret(seat) || target.vanished || target.destroyed) return false;
  const AIBrain* unit = seat.gunner ? seat.gunner->GetBrain() : nullptr;
  // Without a living gunner the commander's brain stands in; its group supplies the records the
  // splash is weighed on.
  if (!unit || !unit->IsAlive()) unit = shooter.EffectiveCommanderBrain();
  if (!unit || !unit->IsAlive()) return false;
  const EntityAI* object = target.GetObject();
  // The type the group believes in goes before the real one, so a misjudged target is weighed as
  // what it is taken for. Radius and damage still come from the object itself.
  const EntityAIType* type = target.type ? target.type.GetRef() : (object ? object->GetAIType() : nullptr);
  if (!object || !type) return false;
  if (!WhatShootResult(shooter, result, *object, *type, target.speed, seat, slot, shot)) return false;
  const AmmoType* ammo = seat.weapons->GetSlotAmmo(slot);
  if (withSplash && ammo) AddSplash(*unit, result, target, *ammo);
  // Splash on friends only adds cost, so a harmful shot still returns true here; it is the
  // caller's score that turns it down in favour of a better weapon.
  return result.gain > 0.0f;
}

// The value sets how much exposure weighs: for a shooter of cost 1000, a minute of it costs about
// 0.7 below COMBAT and about 17 from COMBAT on.
float AttackSurvivalTime(const AIBrain& unit) { return unit.GetCombatMode() < AIBrain::kCombatCombat ? 86400.0f : 3600.0f; }

int BestWeaponForTarget(EntityAIFull& shooter, const TurretContext& seat, const TargetNormal& target, float timeLimit,
                        const WeaponChoiceFilter* filter, AttackResult& result) {
  // Cleared before the first check, so that every return of -1 leaves an empty result.
  result.Clear();
  if (!seat.weapons || !target.GetObject()) return -1;
  const AIBrain* commander = shooter.EffectiveCommanderBrain();
  if (!commander || !commander->IsAlive()) return -1;
  const WeaponsState& weapons = *seat.weapons;
  AttackShot shot;
  shot.survivalTime = std::max(AttackSurvivalTime(*commander), 5.0f);
  // Measured to where the group believes the target to be, not to where the object really is.
  shot.distance = (target.GetEstimatedPosition() - shooter.Position()).Size();
  shot.timeLimit = timeLimit;
  shot.allowReload = false;
  int best = -1;
  // The start lies far below zero because a weapon that gains may still have a negative net; the
  // least bad one is then chosen rather than none.
  float bestScore = -1e10f;
  AttackResult kept;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot& slot = *weapons.Slot(i);
    if (!slot.weaponMode || !slot.magazine || slot.magazine->GetAmmo() <= 0 || !weapons.GetSlotAmmo(i)) continue;
    if (slot.weapon && slot.weapon->simulation == WSCMLauncher) continue;
    float angle = 1.0f, aimTime = 0.0f;
    if (filter && !filter->Usable(i, angle, aimTime)) continue;
    // Written as a negated comparison so that an angle that is not a number is skipped too.
    if (!(angle > 1e-6f)) continue;
    shot.fireAngle = angle;
    shot.timeToReach = aimTime;
    AttackResult r;
    if (!EvaluateAttack(shooter, r, target, seat, i, shot, true)) continue;
    if (r.Net() > bestScore) {
      bestScore = r.Net();
      kept = r;
      best = i;
    }
  }
  if (best >= 0) result = kept;
  return best;
}

namespace {

// The best weapon over the seats, each weighed once at its best distance.
class BestFireOverSeats : public ITurretFunc {
public:
  BestFireOverSeats(const TargetNormal& target, AttackResult& result, FireRange& range, float timeLimit, bool onlyAttack)
      : target_(target), result_(result), range_(range), timeLimit_(timeLimit), onlyAttack_(onlyAttack) {}

  bool operator()(EntityAIFull& entity, TurretContext& seat) override {
    const EntityAI* object = target_.GetObject();
    const EntityAIType* type = target_.type ? target_.type.GetRef() : (object ? object->GetAIType() : nullptr);
    const AIBrain* commander = entity.EffectiveCommanderBrain();
    // The entity's own seat is fired by the entity itself.
    const bool manned = seat.gunner || !seat.turret;
    if (!object || !type || !seat.weapons || !manned || !commander || !entity.IsAbleToFireTurret(seat)) return false;
    const float survival = AttackSurvivalTime(*commander);
    const float seen = SeeingRange(entity, *object);
    const WeaponsState& weapons = *seat.weapons;
    for (int i = 0; i < weapons.SlotCount(); i++) {
      const MagazineSlot& slot = *weapons.Slot(i);
      if (!slot.weaponMode || !slot.magazine) continue;
      if (slot.weapon && slot.weapon->simulation == WSCMLauncher) continue;
      if (onlyAttack_ && !(slot.muzzle && slot.muzzle->enableAttack)) continue;
      const WeaponModeType& mode = *slot.weaponMode;
      // The window is the mode's range drawn in by a quarter towards the middle: 0, 300 and 800 m
      // give 75 to 675 m.
      const float lower = 0.75f * mode.minRange + 0.25f * mode.midRange;
      float upper = 0.75f * mode.maxRange + 0.25f * mode.midRange;
      // std::clamp needs an upper bound not below the lower one, hence the inner max.
      float best = std::clamp(mode.GetPreferredRange(), lower, std::max(lower, upper));
      // A target that cannot be seen even from the near edge rules the weapon out. Past this
      // check, capping best and upper by the seeing range cannot push them below lower.
      if (seen < lower) continue;
      best = std::min(best, seen);
      upper = std::min(upper, seen);
      // Fire angle, time to reach and visibility keep their ideal defaults, as this asks what the
      // weapon could do from a good place. Reloading stays allowed, so an empty magazine with a
      // filled spare counts here, unlike in BestWeaponForTarget.
      AttackShot shot;
      shot.survivalTime = survival;
      shot.distance = best;
      shot.timeLimit = timeLimit_;
      AttackResult attack;
      if (!WhatShootResult(entity, attack, *object, *type, target_.speed, seat, i, shot)) continue;
      // Each weapon that gains widens the window, not just the chosen one, so it can span
      // distances from which the best weapon does not fire.
      range_.near = std::min(range_.near, lower);
      range_.far = std::max(range_.far, upper);
      // The first weapon that gains is taken whatever its surplus; compared with the cleared
      // result's 0, one that costs more than it gains would be lost.
      if (!found_ || attack.Surplus() > result_.Surplus()) {
        result_ = attack;
        range_.best = best;
        found_ = true;
      }
    }
    // Never ends the walk early, since a later seat may hold a better weapon.
    return false;
  }
  bool Found() const { return found_; }

private:
  // How far the entity sees the target: the view distance, or its infrared scan range when
  // longer and the target shows in infrared while the entity scans the ground or the target
  // flies.
  static float SeeingRange(const EntityAIFull& entity, const EntityAI& object) {
    const float view = GEntityServices().ViewDistance();
    const EntityAIType* own = entity.GetAIType();
    const EntityAIType* theirs = object.GetAIType();
    float infrared = 0.0f;
    if (own && theirs && theirs->irTarget && (own->irScanGround || object.IsAirborne())) {
      infrared = own->GetIRScanRange(view);
    }
    return std::max(view, infrared);
  }

  // The references belong to the caller, so the functor must not outlive the BestFireResult call
  // that builds it.
  const TargetNormal& target_;
  AttackResult& result_;
  FireRange& range_;
  float timeLimit_;
  bool onlyAttack_;
  bool found_ = false;
};

}  // namespace

bool BestFireResult(EntityAIFull& shooter, AttackResult& result, const TargetNormal& target, FireRange& range,
                    float timeLimit, bool onlyAttackWeapons) {
  result.Clear();
  if (target.vanished || target.destroyed) return false;
  // The window is widened in place, so a caller that wants it for this target alone passes a fresh
  // FireRange.
  BestFireOverSeats func(target, result, range, timeLimit, onlyAttackWeapons);
  shooter.ForEachTurret(func);
  return func.Found();
}
