#pragma once

// "unit fire muzzle" and "unit fire [muzzle, mode, magazine]": an armed entity fires the named
// muzzle (and fire mode) of the first of its weapon positions that has it, loading the named
// magazine first when the position carries one. A position of another machine is asked of its
// owner. Anything that is not an armed entity ignores the command.
//
// RegisterWeaponFireCommands adds it to a game state; a state that has it already is left as it
// is, so every World construction may call it.
//
// Main thread only.

#include "core/strings/rstring.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"

class GameState;

// Visits the positions of an entity until one has a slot of the muzzle (names without case; an
// empty mode name takes the muzzle's first slot). There the named magazine (none when empty),
// the first carried one of its class, is loaded into the muzzle; a slot that then holds a
// magazine with rounds left (or of a type without a capacity) is selected and fired. The walk
// stops at the first position with such a slot, fired or not.
class FireTurretWeapon : public ITurretFunc {
public:
  FireTurretWeapon(RStringCT muzzle, RStringCT mode, RStringCT magazine)
      : muzzle_(std::move(muzzle)), mode_(std::move(mode)), magazine_(std::move(magazine)) {}
  bool operator()(EntityAIFull& entity, TurretContext& context) override;
  // Whether the position that had the muzzle fired a round (or asked its owner to).
  bool Fired() const { return fired_; }

private:
  RStringCT muzzle_;
  RStringCT mode_;
  RStringCT magazine_;
  bool fired_ = false;
};

void RegisterWeaponFireCommands(GameState& state);
