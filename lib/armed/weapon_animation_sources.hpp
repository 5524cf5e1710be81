#pragma once

// The animation sources an armed type makes for its weapons ("reload", "revolving",
// "reloadmagazine" in AnimationSources): each follows one weapon type of the entity's own
// weapons. Least form: the phase is the reload state of the first magazine slot of that weapon
// (0 without one); the weapons state grows the revolving and magazine phases.
//
// Main thread only.

#include "armed/weapons_state.hpp"
#include "entity/animation/animation_source.hpp"

class AnimationSourceWeapon : public AnimationSource {
public:
  AnimationSourceWeapon(const char* name, WeaponType* weapon) : AnimationSource(name), weapon_(weapon) {}
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
  const WeaponType* GetWeapon() const { return weapon_.GetRef(); }

private:
  Ref<WeaponType> weapon_;
};

class AnimationSourceReload : public AnimationSourceWeapon {
public:
  using AnimationSourceWeapon::AnimationSourceWeapon;
};
class AnimationSourceRevolving : public AnimationSourceWeapon {
public:
  using AnimationSourceWeapon::AnimationSourceWeapon;
};
class AnimationSourceReloadMagazine : public AnimationSourceWeapon {
public:
  using AnimationSourceWeapon::AnimationSourceWeapon;
};
