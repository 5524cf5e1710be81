#pragma once

// The AI's weighing of an attack: what one weapon of a seat would achieve against a target
// (WhatShootResult: the share of the target destroyed, its worth, the ammunition spent and the
// own exposure meanwhile), and the best weapon over all the entity's seats against a target
// record with the range window it fires from (BestFireResult). The attack's firing places read
// it.
//
// Main thread only.

#include <limits>

#include "core/math/vector3.hpp"

class AIBrain;
class AmmoType;
class EntityAI;
class EntityAIFull;
class EntityAIType;
class TargetNormal;
struct TurretContext;

// What one attack would bring, in cost units: the expected share of the target destroyed
// (0..1), the value gained, the ammunition's cost and the cost of the own exposure meanwhile;
// the slot fired from.
struct AttackResult {
  float damage = 0.0f;
  float gain = 0.0f;
  float cost = 0.0f;
  float risk = 0.0f;
  int weapon = -1;
  void Clear() { *this = AttackResult(); }
  float Net() const { return gain - cost - risk; }
  float Surplus() const { return gain - cost; }
};

// How one attack is weighed: how well the weapon points at the target (0..1), the seconds
// before the shooter is in place, how long it expects to survive, how well it sees the target
// (0..1), the distance (m), the time it gives the attack, and whether an empty magazine may be
// replaced by the next one.
struct AttackShot {
  float fireAngle = 1.0f;
  float timeToReach = 0.0f;
  float survivalTime = 3600.0f;
  float visibility = 1.0f;
  float distance = 0.0f;
  float timeLimit = 30.0f;
  bool allowReload = true;
};

// One weapon slot of the seat against the target (of the type, moving at the velocity): false
// when the seat cannot fire, the slot holds no usable magazine, the target lies outside the
// mode's range, is seen too poorly (visibility below 0.55) or hit too seldom (below 5 %), leads
// too far ahead; a weapon that cannot harm the target is weighed against its crew
// (EvaluateCrewAttack); otherwise the result, true when it gains. A
// guided missile or rocket against what it is not made for costs extra and is refused to a
// shooter that expects to live a minute or more.
bool WhatShootResult(const EntityAIFull& shooter, AttackResult& result, const EntityAI& target,
                     const EntityAIType& targetType, const Vector3& velocity, const TurretContext& seat, int slot,
                     const AttackShot& shot);

// The same attack aimed at the crew of a vehicle the weapon cannot harm: nothing unless the
// vehicle's type leaves its crew open to fire; else the driver while the vehicle stands (below
// 0.1 m/s), then each gunner present, alive and not turned in; the first the weapon would harm
// gives the result.
bool EvaluateCrewAttack(const EntityAIFull& shooter, AttackResult& result, const EntityAI& target,
                        const EntityAIType& targetType, const Vector3& velocity, const TurretContext& seat, int slot,
                        const AttackShot& shot);

// The attack on a record: nothing when the seat cannot fire, the record is vanished or
// destroyed or has no object, or neither the seat's gunner nor the entity's commander lives to
// fire; otherwise WhatShootResult at the record's speed, and, with `withSplash` and a gain,
// what the shot's blast does to the other known records around where the target is (what
// it costs the side's friends and civilians counts against it).
bool EvaluateAttack(const EntityAIFull& shooter, AttackResult& result, const TargetNormal& target,
                    const TurretContext& seat, int slot, const AttackShot& shot, bool withSplash);

// The blast of the slot's ammunition around the target for the unit: a radius of
// min(4 x indirectHitRange, indirectHit x indirectHitRange x 0.05), none below 4 m; each other
// record of the unit's group known to it, neither vanished nor destroyed, within that radius
// of the target's place, adds its type's cost times its share of damage (at most 1) to the
// gain for an enemy (and for a side neither friend, enemy, civilian nor unknown), or 6 times
// that to the cost for a friend or a civilian, half of it for an unknown side.
void AddSplash(const AIBrain& unit, AttackResult& result, const TargetNormal& target, const AmmoType& ammo);

// The range window the best weapon fires from: its distance, and the nearest lower and the
// farthest upper bound over the weapons that gain (near above far: none does).
struct FireRange {
  float best = 600.0f;
  float near = std::numeric_limits<float>::max();
  float far = -std::numeric_limits<float>::max();
  bool Found() const { return near <= far; }
};

// Every weapon of every seat that has a gunner and may fire, while the entity has an effective
// commander (only weapons marked "enableAttack" with `onlyAttackWeapons`, never a
// countermeasure launcher), weighed once at its best distance (within the mode's window and the
// seeing range) against the record's target; the one of the largest surplus is kept (the first
// on ties). False when none gains: the result is left clear and the window as it was.
bool BestFireResult(EntityAIFull& shooter, AttackResult& result, const TargetNormal& target, FireRange& range,
                    float timeLimit, bool onlyAttackWeapons);

// How long the unit expects to live while fighting: a day below COMBAT, an hour from COMBAT on.
float AttackSurvivalTime(const AIBrain& unit);

// What the shooter says of one of its slots before the choice weighs it: whether it can be used
// now at all, how well it points at the target (0..1) and the seconds before it could fire.
class WeaponChoiceFilter {
public:
  virtual ~WeaponChoiceFilter() = default;
  virtual bool Usable(int slot, float& fireAngle, float& aimTime) const = 0;
};

// The seat's weapon against the record now: every slot whose magazine holds rounds (never a
// countermeasure launcher) that the filter lets through with a fire angle above 1e-6 (without a
// filter: 1, and no aim time), weighed at the record's distance from the shooter with that
// angle, the aim time as the time to reach, the commander's survival time (at least 5 s), the
// time limit, splash counted and no reload. The score is gain - cost - risk; the first slot of
// the highest score wins. The slot with its result, or -1 when none gains (the result clear).
int BestWeaponForTarget(EntityAIFull& shooter, const TurretContext& seat, const TargetNormal& target, float timeLimit,
                        const WeaponChoiceFilter* filter, AttackResult& result);
