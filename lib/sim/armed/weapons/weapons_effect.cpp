// The threat an observer reads from a set of weapons at a distance.

#include <algorithm>
#include <cmath>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

// Adds up, over all muzzles, the best firing mode with the muzzle's typical magazine, then weighs
// the sum by how well the observer senses it.
float EntityAIFull::EstimateWeaponsEffect(const WeaponsState& weapons, const EntityAIType& observer, float distance2,
                                          float factor, int flag) {
  float maxRange = 0.0f;
  for (const Ref<WeaponType>& weapon : weapons.weapons) {
    if (weapon) maxRange = std::max(maxRange, weapon->GetMaxRange());
  }
  // Compares squares to spare the root. It also guarantees that maxRange is above 150 when it is
  // used as a divisor below.
  if (distance2 > maxRange * maxRange) return 0.0f;
  const float distance = std::sqrt(distance2);
  float sum = 0.0f;
  for (const Ref<WeaponType>& weapon : weapons.weapons) {
    if (!weapon) continue;
    for (int m = 0; m < weapon->muzzles.Size(); m++) {
      const MuzzleType* muzzle = weapon->muzzles[m];
      const MagazineType* magazine = muzzle ? muzzle->typicalMagazine.GetRef() : nullptr;
      if (!magazine || !magazine->ammo) continue;
      float best = 0.0f;
      for (int i = 0; i < muzzle->modes.Size(); i++) {
        const WeaponModeType* mode = muzzle->modes[i];
        if (!mode) continue;
        float probability = 0.0f;
        // Within the preferred range the probability filled in by GetPreferredRange holds as it
        // is; beyond it the value at the real distance, times the factor, takes over.
        if (distance > mode->GetPreferredRange(&probability)) probability = mode->GetProbabilityAt(distance) * factor;
        // Rounds fired in 60 seconds, at most one magazine: a reload time of 0.1 allows 600, cut
        // to a count of 30. The floor of 0.01 prevents division by zero.
        const float rounds = std::min(60.0f / std::max(mode->reloadTime, 0.01f), static_cast<float>(magazine->count));
        best = std::max(best, probability * magazine->ammo->hit * factor * rounds);
      }
      sum += best;
    }
  }
  float weight = 0.3f * observer._sensitivityEar + 0.7f * observer.sensitivity;
  if (distance > 150.0f) {
    // Fades linearly to 0 at the longest range: at 300 of 400 a quarter remains. The two
    // sensitivities also swap weights beyond 150.
    sum *= 1.0f - distance / maxRange;
    weight = 0.7f * observer._sensitivityEar + 0.3f * observer.sensitivity;
  }
  return sum * 2.5f * (flag > 0 ? observer.sensitivity : weight);
}

float EntityAIFull::EstimateWeaponsEffectRange(const WeaponsState& weapons, float nearDistance, float farDistance,
                                               float factor) {
  // With no modes at all these start values fail the test below, and the result is 0.
  float minRange = 1e10f, maxRange = 0.0f;
  for (const Ref<WeaponType>& weapon : weapons.weapons) {
    if (!weapon) continue;
    for (const MuzzleType* muzzle : weapon->muzzles) {
      if (!muzzle) continue;
      for (const WeaponModeType* mode : muzzle->modes) {
        if (!mode) continue;
        minRange = std::min(minRange, mode->minRange);
        maxRange = std::max(maxRange, mode->maxRange);
      }
    }
  }
  // Zero unless the asked interval and the span of all modes overlap.
  if (farDistance < minRange || nearDistance > maxRange) return 0.0f;
  float sum = 0.0f;
  for (const Ref<WeaponType>& weapon : weapons.weapons) {
    if (!weapon) continue;
    for (const MuzzleType* muzzle : weapon->muzzles) {
      const MagazineType* magazine = muzzle ? muzzle->typicalMagazine.GetRef() : nullptr;
      if (!magazine || !magazine->ammo) continue;
      float best = 0.0f;
      for (const WeaponModeType* mode : muzzle->modes) {
        if (!mode) continue;
        const float rounds = std::min(60.0f / std::max(mode->reloadTime, 0.01f), static_cast<float>(magazine->count));
        // Takes the best probability inside the interval; the factor counts twice, and no observer
        // is weighed in.
        best = std::max(best, mode->GetBestProbability(nearDistance, farDistance) * factor * factor *
                                  magazine->ammo->hit * rounds);
      }
      sum += best;
    }
  }
  return sum;
}
