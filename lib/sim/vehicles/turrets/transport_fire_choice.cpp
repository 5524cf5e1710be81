// The AI's choice of fire over a crewed vehicle's seats: the range window of a weapon mode, the
// seeing range against a target, the best attack of all seats, the crew gunner a weapon too
// weak for his vehicle can harm, and the seat's attack weighed by the AI's evaluation; and the
// view cone of a vehicle class.

#include <algorithm>

#include "config/tree/param_value.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/transport_fire_choice.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

bool FireRangeWindowOf(const WeaponModeType& mode, float seen, FireRangeWindow& window) {
  window.lower = 0.75f * mode.minRange + 0.25f * mode.midRange;
  window.upper = 0.75f * mode.maxRange + 0.25f * mode.midRange;
  window.best = std::clamp(mode.GetPreferredRange(), window.lower, std::max(window.lower, window.upper));
  if (seen < window.lower) return false;
  window.best = std::min(window.best, seen);
  window.upper = std::min(window.upper, seen);
  return true;
}

float FireSeeingRange(const Transport& vehicle, const Object& target, float visibility) {
  const auto* own = DynCast<const EntityAIType>(vehicle.GetEntityType());
  const auto* armed = DynCast<const EntityAI>(&target);
  const auto* theirs = armed ? DynCast<const EntityAIType>(armed->GetEntityType()) : nullptr;
  float infrared = 0.0f;
  if (own && theirs && theirs->irTarget && (own->irScanGround || armed->IsAirborne())) {
    infrared = own->_irScanRangeMax;
  }
  return std::max(visibility, infrared);
}

BestFireResultForTurret::BestFireResultForTurret(const TargetNormal& record, AttackResult& result, float visibility)
    : target_(record.GetObject()), record_(&record), result_(result), visibility_(visibility) {}

bool BestFireResultForTurret::operator()(EntityAIFull& entity, TurretContextV& context) {
  auto* vehicle = DynCast<Transport>(&entity);
  if (!vehicle || !target_ || !context.gunner || !context.weapons) return false;
  const AIBrain* commander = vehicle->EffectiveCommanderBrain();
  if (!vehicle->IsAbleToFireTurret(context) || !commander) return false;
  // The commander's survival, and the time he gives an attack: a day below COMBAT, an hour
  // from COMBAT on.
  const float survival = AttackSurvivalTime(*commander);
  const float timeLimit = commander->GetCombatMode() < AIBrain::kCombatCombat ? 86400.0f : 3600.0f;
  const float seen = FireSeeingRange(*vehicle, *target_, visibility_);
  const auto* aimed = DynCast<const EntityAI>(target_);
  const WeaponsState& weapons = *context.weapons;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot& slot = *weapons.Slot(i);
    if (!slot.weaponMode || !slot.magazine) continue;
    if (onlySlot >= 0 && i != onlySlot) continue;
    if (onlyAttackWeapons && !(slot.muzzle && slot.muzzle->enableAttack)) continue;
    const AmmoType* ammo = weapons.GetSlotAmmo(i);
    if (ammo && ammo->simulation == AmmoShotTimeBomb) continue;
    FireRangeWindow window;
    if (!FireRangeWindowOf(*slot.weaponMode, seen, window)) continue;
    AttackShot shot;
    shot.survivalTime = survival;
    shot.timeLimit = timeLimit;
    shot.allowReload = allowReload;
    shot.distance = window.best;
    if (distance >= 0.0f) {
      // The fire of the moment: the target where it stands, the gun as it must turn to it.
      if (distance > seen) continue;
      shot.distance = distance;
      float aimTime = 0.0f;
      shot.fireAngle = vehicle->GetTargetAimQuality(context, i, aimTime, aimed);
      if (shot.fireAngle <= 1e-6f) continue;
      shot.timeToReach = aimTime;
    }
    AttackResult attack;
    if (!vehicle->EvaluateSeatAttack(context, i, *target_, record_, shot, withSplash, attack)) continue;
    minRange = std::min(minRange, window.lower);
    maxRange = std::max(maxRange, window.upper);
    if (!found || attack.Surplus() > result_.Surplus()) {
      result_ = attack;
      found = true;
      range = shot.distance;
    }
  }
  return false;
}

bool WhatShootResultGunner::operator()(EntityAIFull&, TurretContextV& context) {
  Person* gunner = context.gunner;
  if (!gunner || !context.turret) return false;
  if (context.turretVisualState && context.turretVisualState->IsGunnerHidden()) return false;
  if (gunner->GetIsDead() || gunner->IsDead()) return false;
  const EntityAIType* type = gunner->GetAIType();
  if (!type) return false;
  AttackResult r;
  if (!WhatShootResult(shooter_, r, *gunner, *type, velocity_, seat_, slot_, shot_)) return false;
  result_ = r;
  return true;
}

bool Transport::EvaluateSeatAttack(const TurretContext& context, int slot, const Object& target,
                                   const TargetNormal* record, const AttackShot& shot, bool withSplash,
                                   AttackResult& result) {
  result.Clear();
  if (record) return EvaluateAttack(*this, result, *record, context, slot, shot, withSplash);
  const auto* armed = DynCast<const EntityAI>(&target);
  const EntityAIType* type = armed ? armed->GetAIType() : nullptr;
  if (!armed || !type) return false;
  return WhatShootResult(*this, result, *armed, *type, armed->Speed(), context, slot, shot);
}

bool Transport::ReadCone(const ParamEntryPtr& cls, float (&cone)[4]) {
  if (cls.IsNull()) return false;
  // A class without a cone is no error.
  const ParamEntryPtr entry = cls->FindEntry("cone");
  if (!entry || !entry->IsArray() || entry->GetSize() != 4) return false;
  static constexpr int kSlot[4] = {2, 3, 0, 1};
  for (int i = 0; i < 4; i++) cone[kSlot[i]] = (*entry)[i].GetFloat();
  return true;
}
