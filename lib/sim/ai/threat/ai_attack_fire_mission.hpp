#pragma once

// The order of an artillery fire mission: FIRE AT POSITION needs an object to aim at, so the
// order places an artillery marker of the ordering side at the aim point, makes it a target of
// the ordering unit's group and sends the command with that target to the units. The in-game
// order menus and the cursor commands call it for the player; scripts and tests may too.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

class AICenter;
class AIGroup;
class AIUnit;

// The marker class of a side's fire missions: "ArtilleryTargetW" for WEST, "ArtilleryTargetE"
// for EAST; resistance takes "ArtilleryTargetW" when it counts EAST as an enemy, else
// "ArtilleryTargetE" when it counts WEST as one; everyone else "ArtilleryTarget".
const char* FireMissionMarkerClass(const AICenter& center);

// Orders the units (the issuer's group's) to fire at the aim point with the magazine slot
// `slot` (negative: the weapon the gunner chooses): the marker is placed at the point for
// every machine, the issuer's group learns it as a target (fully identified, never acted on by
// itself), and the command (context UI, discretion MINOR, the marker's place relative to the
// issuer's vehicle) goes to the units. False when nothing was ordered (no issuer, group, centre
// or units, or no marker could be placed).
bool OrderFireAtPosition(AIUnit& issuer, const AutoArray<AIUnit*>& units, const Vector3& aim, int slot = -1);
