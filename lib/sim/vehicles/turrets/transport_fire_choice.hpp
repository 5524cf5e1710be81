#pragma once

// The AI's choice of fire over a crewed vehicle's seats: the range window a weapon mode is
// weighed at, the best attack of all seats against one target (BestFireResultForTurret), the
// first gunner of a vehicle too strong for a weapon whom that weapon can harm
// (WhatShootResultGunner), and the view cone a vehicle class reads from its configuration
// (ReadCone).
//
// Main thread only.

#include <limits>

#include "config/tree/param_entry.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"

class Object;
class TargetNormal;
class Transport;
class WeaponModeType;

// The ranges a mode is weighed at: lower = 0.75 minRange + 0.25 midRange, upper = 0.75 maxRange
// + 0.25 midRange, best = the preferred range held to lower .. upper. Within the seeing range
// `seen`, best and upper are cut to it; a window whose lower end lies beyond `seen` is not
// weighed at all (false).
struct FireRangeWindow {
  float lower = 0.0f, upper = 0.0f, best = 0.0f;
};
bool FireRangeWindowOf(const WeaponModeType& mode, float seen, FireRangeWindow& window);

// How far the vehicle can see the target: the visibility range, or the vehicle type's
// infrared scan range when that is longer and the target shows in infrared ("irTarget") while
// the vehicle scans the ground ("irScanGround") or the target is in the air.
float FireSeeingRange(const Transport& vehicle, const Object& target, float visibility);

// Weighs every weapon of every seat against the target (a seat without a gunner, one that may
// not fire, or a vehicle without an effective commander is skipped) and keeps the result with
// the largest surplus (gain - cost; the first on ties), with the range it was weighed at.
// Never stops the walk. Each weapon is weighed at its window's best range, with the commander's
// survival and attack time, seen fully and aimed at once, an empty magazine counted with the
// next one.
//
// Made on a target record, the attack is weighed on what the group knows of it (its speed),
// and `withSplash` adds what the shot's blast does to the other known records around it. With
// `distance` set (not negative) every weapon is weighed at that distance instead, aimed as the
// vehicle aims the slot at the target (a slot it cannot aim is skipped): the fire of the
// moment rather than of the best place.
class BestFireResultForTurret : public ITurretFuncV {
public:
  BestFireResultForTurret(Object* target, AttackResult& result, float visibility)
      : target_(target), result_(result), visibility_(visibility) {}
  BestFireResultForTurret(const TargetNormal& record, AttackResult& result, float visibility);
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;

  // The range the kept result was weighed at; the smallest lower and largest upper window
  // bounds of the attacks that succeeded.
  float range = 600.0f;
  float minRange = std::numeric_limits<float>::max();
  float maxRange = -std::numeric_limits<float>::max();
  // Where the target stands from the vehicle; negative: each weapon at its best range.
  float distance = -1.0f;
  bool withSplash = false;
  bool allowReload = true;
  // Only weapons marked "enableAttack".
  bool onlyAttackWeapons = false;
  // Only this weapon slot, when not negative.
  int onlySlot = -1;
  bool found = false;

private:
  Object* target_;
  const TargetNormal* record_ = nullptr;
  AttackResult& result_;
  float visibility_;
};

// One gunner of a vehicle the shooter's weapon cannot harm, as the shooter's target instead:
// walked over the target vehicle's seats, it skips a seat without gunner or turret, a gunner
// turned in (hidden in his turret) or dead, and weighs the shooter's slot against each other
// gunner (WhatShootResult at the vehicle's speed, with the shot as given); the first the
// weapon would harm fills the result and stops the walk.
class WhatShootResultGunner : public ITurretFuncV {
public:
  WhatShootResultGunner(const EntityAIFull& shooter, AttackResult& result, const Vector3& velocity,
                        const TurretContext& seat, int slot, const AttackShot& shot)
      : shooter_(shooter), result_(result), velocity_(velocity), seat_(seat), slot_(slot), shot_(shot) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;

private:
  const EntityAIFull& shooter_;
  AttackResult& result_;
  Vector3 velocity_;
  const TurretContext& seat_;
  int slot_;
  const AttackShot& shot_;
};
