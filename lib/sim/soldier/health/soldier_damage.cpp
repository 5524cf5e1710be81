// The soldier's share of a hit: a strong hit on the player's soldier noted among the world's recent
// combat events, and the hit indicator of a strong hit (its time, its strength and where it came
// from, in the terms of the view that watches the soldier), before the armed entity spreads the
// damage over the hit points.

#include "entity/entity_services.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Hits up to this strength leave the indicator alone.
constexpr float kStrongHit = 0.55f;
// A weaker hit replaces the indicator only once the last strong one is this old (s).
constexpr float kIndicatorHold = 1.0f;

}  // namespace

void Man::DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                   const RStringCT& ammo, const Vector3& direction, bool byShot) {
  const bool strong = !IsDead() && damage > kStrongHit;
  EntityServices& services = GEntityServices();
  if (strong && services.RealPlayerPerson() == this) {
    // Who fired is not known at this depth of the hit: the record names no shooter.
    CombatEvent record;
    record.kind = CombatEvent::kPlayerHit;
    record.position = Position();
    // Found, never made: the name comes from the shot that hit.
    if (!ammo.IsEmpty()) record.ammo = DynCast<AmmoType>(VehicleTypes().Map().Find(ammo.CStr(), ""));
    services.AddCombatEvent(record);
  }
  if (strong && (now.DiffClamped(hitTime) > kIndicatorHold || damage > hitStrength)) {
    hitTime = now;
    hitStrength = damage;
    // The view that watches the soldier looks along his body: the direction in his own frame;
    // seen from elsewhere the indicator shows no direction.
    if (services.IsCameraFocus(this)) {
      hitDirection.SetInverseRotate(direction, Orientation());
    } else {
      hitDirection = Vector3(0.0f, 0.0f, 0.0f);
    }
    // The player's soldier: the engine's hit blur.
    if (TheEngine && GPlayerControlInput().ControlsSoldier(*this)) {
      const float pars[2] = {1.0f, damage};
      TheEngine->SetSpecialEffectPars(Engine::kHitEffect, pars, 2);
    }
  }
  Person::DoDamage(out, modelPosition, damage, radius, ammo, direction, byShot);
  // A living soldier cries out when hurt.
  const AIBrain* brain = GetBrain();
  if (damage > 0.0f && brain && brain->IsAlive() && !IsDead()) PlayHitScream(nullptr);
}
