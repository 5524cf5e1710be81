/*
 * Loads a vehicle's weapons with part of their full ammunition and picks out which turret crew a
 * player may switch to. Both jobs are functors that the entity's turret walk calls once per weapon
 * position, and both return false so that the walk goes on. They keep no result of their own: one
 * changes the magazines in place, the other reports through its callback.
 */
#include "sim/ai/turret_functors.hpp"

#include <cmath>
#include <vector>

bool SetAmmoFunc::operator()(EntityAIFull& entity, TurretContext& context) {
  if (!context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  // A NaN fraction fails this comparison too and counts as 0.
  const float fraction = fraction_ > 0.0f ? fraction_ : 0.0f;
  // The magazine types in order of first appearance, with their magazine counts.
  struct Group {
    const MagazineType* type;
    int count;
  };
  std::vector<Group> groups;
  for (const Ref<Magazine>& magazine : weapons.magazines) {
    const MagazineType* type = magazine ? magazine->GetType() : nullptr;
    if (!type || type->count <= 0) continue;
    bool found = false;
    for (Group& g : groups) {
      if (g.type == type) {
        g.count++;
        found = true;
        break;
      }
    }
    if (!found) groups.push_back(Group{type, 1});
  }
  // Three magazines of 30 at fraction 0.5 make 45 rounds: the first gets 30, the second 15, the
  // third is removed.
  for (const Group& g : groups) {
    const int full = g.type->count;
    // A fraction far above 1 fills every magazine all the same.
    double rounds = static_cast<double>(g.count) * fraction * full;
    // Converting a double beyond the range of long long is undefined, so the cap must come before
    // the cast.
    if (rounds > 1e15) rounds = 1e15;
    // The nearest integer, halves to the even one.
    long long total = static_cast<long long>(std::nearbyint(rounds));
    for (size_t i = 0; i < weapons.magazines.size();) {
      Magazine* magazine = weapons.magazines[i].GetRef();
      if (!magazine || magazine->GetType() != g.type) {
        i++;
        continue;
      }
      if (total <= 0) {
        // The magazine behind it takes its place.
        weapons.RemoveMagazine(&entity, magazine);
        continue;
      }
      if (total < full) {
        magazine->SetAmmo(static_cast<int>(total));
        total = 0;
      } else {
        magazine->SetAmmo(full);
        total -= full;
      }
      i++;
    }
  }
  (void)entity;
  return false;
}

void SetVehicleAmmo(EntityAIFull& entity, float fraction) {
  SetAmmoFunc func(fraction);
  entity.ForEachTurret(func);
}

bool AddTurretUnits::operator()(EntityAIFull& entity, TurretContext& context) {
  (void)entity;
  if (!context.turret || !context.gunner) return false;
  const bool decides = context.hasChildTurrets && !context.primaryObserver ? gunners_ : commanders_;
  // Calling an empty std::function throws, hence the test.
  if (decides && addSwitchable_) addSwitchable_(context.gunner);
  return false;
}
