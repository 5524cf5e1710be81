// The AI's choice of fire over a crewed vehicle's seats: the range window of a weapon mode, the
// seeing range against a target, the best attack of all seats and the first gunner who finds
// something to shoot; and the view cone of a vehicle class.

#include <algorithm>

#include "ai/ai_brain.hpp"
#include "armed/ammo_type.hpp"
#include "armed/weapon_types.hpp"
#include "config/tree/param_value.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/transport_fire_choice.hpp"
#include "vehicles/vehicle_visual_states.hpp"

// Turns weapon modes and sight into a choice of fire, seat by seat. For each slot of a manned seat
// the seeing range cuts the mode's range window, the attack is evaluated at the window's best
// range, and the largest gain less cost is kept. That walk visits every seat, while the search for
// a gunner with a target ends at the first success. The view cone is read separately from a class
// entry.
bool FireRangeWindowOf(const WeaponModeType& mode, float seen, FireRangeWindow& window) {
  // With ranges 100, 300 and 800 the window is 150 to 675. A preferred range of 700 is held to
  // 675; seeing 400 cuts both best and upper to 400, and seeing 140 rejects the mode.
  window.lower = 0.75f * mode.minRange + 0.25f * mode.midRange;
  window.upper = 0.75f * mode.maxRange + 0.25f * mode.midRange;
  // std::clamp needs ordered bounds, so the upper one is raised to lower when the mode's ranges
  // would cross.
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

bool BestFireResultForTurret::operator()(EntityAIFull& entity, TurretContextV& context) {
  auto* vehicle = DynCast<Transport>(&entity);
  if (!vehicle || !target_ || !context.gunner || !context.weapons) return false;
  if (!vehicle->IsAbleToFireTurret(context) || !vehicle->EffectiveCommanderBrain()) return false;
  const float seen = FireSeeingRange(*vehicle, *target_, visibility_);
  const WeaponsState& weapons = *context.weapons;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot& slot = *weapons.Slot(i);
    if (!slot.weaponMode || !slot.magazine) continue;
    const AmmoType* ammo = weapons.GetSlotAmmo(i);
    if (ammo && ammo->simulation == AmmoShotTimeBomb) continue;
    FireRangeWindow window;
    if (!FireRangeWindowOf(*slot.weaponMode, seen, window)) continue;
    FireResult attack;
    if (!vehicle->EvaluateSeatAttack(context, i, *target_, window.best, timeLimit, attack)) continue;
    // Only attacks that were evaluated widen the reported range; a refused slot leaves no trace.
    minRange = std::min(minRange, window.lower);
    maxRange = std::max(maxRange, window.upper);
    // The first attack is kept even at a negative surplus, whatever the caller's result held
    // before. Later ones must be strictly better, so the first of equals wins.
    if (!found || attack.Surplus() > result_.Surplus()) {
      result_ = attack;
      found = true;
      range = window.best;
    }
  }
  return false;
}

bool WhatShootResultGunner::operator()(EntityAIFull& entity, TurretContextV& context) {
  auto* vehicle = DynCast<Transport>(&entity);
  if (!vehicle || !context.gunner || !context.turret || !context.weapons) return false;
  if (context.turretVisualState && context.turretVisualState->IsGunnerHidden()) return false;
  if (context.gunner->GetIsDead() || context.gunner->IsDead()) return false;
  // The target search gets a copy, so `found` below receives the context as the walk handed it
  // over.
  TurretContext seat = context;
  if (!vehicle->SelectGunnerTarget(seat)) return false;
  found = context;
  return true;
}

bool Transport::EvaluateSeatAttack(const TurretContext& context, int slot, const Object& target, float range,
                                   float timeLimit, FireResult& result) {
  (void)timeLimit;
  const auto* armed = DynCast<const EntityAI>(&target);
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  if (!armed || !s || !s->weaponMode || !s->magazine || s->magazine->GetAmmo() <= 0) return false;
  const AmmoType* ammo = context.weapons->GetSlotAmmo(slot);
  result = FireResult();
  result.slot = slot;
  // A hit probability of 0.4 with a hit value of 50 gains 20; a slot without ammo data gains
  // nothing.
  result.gain = s->weaponMode->GetProbabilityAt(range) * (ammo ? ammo->hit : 0.0f);
  GetTargetAimQuality(context, slot, result.cost, armed);
  return true;
}

bool Transport::ReadCone(const ParamEntryPtr& cls, float (&cone)[4]) {
  if (cls.IsNull()) return false;
  // A class without a cone is no error.
  const ParamEntryPtr entry = cls->FindEntry("cone");
  if (!entry || !entry->IsArray() || entry->GetSize() != 4) return false;
  // The entry's four values land in swapped pairs: a, b, c, d are stored as c, d, a, b. On failure
  // the caller's cone is left untouched.
  static constexpr int kSlot[4] = {2, 3, 0, 1};
  for (int i = 0; i < 4; i++) cone[kSlot[i]] = (*entry)[i].GetFloat();
  return true;
}
