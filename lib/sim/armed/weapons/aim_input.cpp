// The aim-input model: weapon inertia on the player's aim rates.

#include "sim/armed/weapons/aim_input.hpp"

#include <algorithm>
#include <cmath>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

// Rates this small with no input left are rest (the filter would never reach 0 exactly).
constexpr float kRestRate = 1e-5f;

// Moves the rate by the share k of its distance to the input: from 0 towards 1 with k = 0.5 it
// goes 0.5, then 0.75.
float Follow(float rate, float input, float k) {
  const float next = rate + (input - rate) * k;
  return input == 0.0f && std::fabs(next) < kRestRate ? 0.0f : next;
}

}  // namespace

void FilterAimInput(AimInputContext& context, float& horizontal, float& vertical, float dt, float deadZone,
                    float dexterity) {
  // Written as a negation so that a NaN step is refused too; rates and context stay unchanged.
  if (!(dt > 0.0f)) return;
  const float zone = std::fmax(deadZone, 0.0f);
  // Input beyond the zone passes whole, without the zone subtracted.
  const auto outsideZone = [zone](float v) { return std::fabs(v) <= zone ? 0.0f : v; };
  // Higher dexterity shortens the time constant; the floor keeps the divisor from reaching zero.
  const float tau = kAimInertiaTime / std::fmax(dexterity, kAimInertiaMinDexterity);
  // The exponential makes two steps of dt equal one of 2 * dt under constant input. At dt = tau, k
  // is about 0.63.
  const float k = 1.0f - std::exp(-dt / tau);
  context.horizontal = Follow(context.horizontal, outsideZone(horizontal), k);
  context.vertical = Follow(context.vertical, outsideZone(vertical), k);
  horizontal = context.horizontal;
  vertical = context.vertical;
}

void EntityAIFull::ApplyAimInput(AimInputContext& context, float& horizontal, float& vertical, float dt,
                                 float deadZone) const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  const WeaponType* weapon = slot ? slot->weapon.GetRef() : nullptr;
  // Without a current slot or weapon, the neutral dexterity 1 applies.
  FilterAimInput(context, horizontal, vertical, dt, deadZone, weapon ? weapon->dexterity : 1.0f);
}
