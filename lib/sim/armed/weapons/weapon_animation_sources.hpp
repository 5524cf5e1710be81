#pragma once

// The animation sources an armed type makes for its weapons ("reload", "revolving",
// "reloadmagazine" in AnimationSources): each follows one weapon type, in the first weapons
// state of the entity's seats (driver's seat first, then the turrets) that holds it, and reads
// the selected slot when it holds that weapon; 0 when no seat has it or another is selected.
//
// Main thread only.

#include "entity/animation/animation_source.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

class AnimationSourceWeapon : public AnimationSource {
public:
  AnimationSourceWeapon(const char* name, WeaponType* weapon) : AnimationSource(name), weapon_(weapon) {}
  const WeaponType* GetWeapon() const { return weapon_.GetRef(); }

protected:
  // The selected slot of the first seat's weapons state that holds the weapon, when that slot
  // holds it; null otherwise.
  const MagazineSlot* SelectedSlot(const Entity* entity) const;

private:
  Ref<WeaponType> weapon_;
};

// The selected slot's reload phase, within [0, 1]; 0 without a magazine.
class AnimationSourceReload : public AnimationSourceWeapon {
public:
  using AnimationSourceWeapon::AnimationSourceWeapon;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};
// Turns one cartridge's share per shot: ((n + m x phase) / (C x m)) mod 1 for n cartridges left
// of the magazine type's C and the mode's multiplier m.
class AnimationSourceRevolving : public AnimationSourceWeapon {
public:
  using AnimationSourceWeapon::AnimationSourceWeapon;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};
// The reload phase plus the share of the magazine change done, at most 1.
class AnimationSourceReloadMagazine : public AnimationSourceWeapon {
public:
  using AnimationSourceWeapon::AnimationSourceWeapon;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};
