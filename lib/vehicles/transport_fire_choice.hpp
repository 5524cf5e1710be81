#pragma once

// The AI's choice of fire over a crewed vehicle's seats: the range window a weapon mode is
// weighed at, the best attack of all seats against one target (BestFireResultForTurret), the
// first gunner who finds something to shoot (WhatShootResultGunner), and the view cone a
// vehicle class reads from its configuration (ReadCone).
//
// Main thread only.

#include <limits>

#include "config/tree/param_entry.hpp"
#include "vehicles/crew_functors.hpp"

class Object;
class Transport;
class WeaponModeType;

// What one attack would bring: the gain (the damage it is expected to do) and what it costs;
// the slot it fires from.
struct FireResult {
  float gain = 0.0f;
  float cost = 0.0f;
  int slot = -1;
  float Surplus() const { return gain - cost; }
};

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
// the largest surplus, with the range it was weighed at. Never stops the walk.
class BestFireResultForTurret : public ITurretFuncV {
public:
  BestFireResultForTurret(Object* target, FireResult& result, float visibility)
      : target_(target), result_(result), visibility_(visibility) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;

  // The range the kept result was weighed at; the smallest lower and largest upper window
  // bounds of the attacks that succeeded.
  float range = 600.0f;
  float minRange = std::numeric_limits<float>::max();
  float maxRange = -std::numeric_limits<float>::max();
  // How long the commander gives an attack, handed to every evaluation.
  float timeLimit = 60.0f;
  bool found = false;

private:
  Object* target_;
  FireResult& result_;
  float visibility_;
};

// The first seat whose gunner shows (not turned in), lives and finds a target to shoot
// (Transport::SelectGunnerTarget): that seat's context is kept and the walk stops.
class WhatShootResultGunner : public ITurretFuncV {
public:
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  TurretContextV found;
};
