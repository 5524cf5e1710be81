#pragma once

// Enum name tables of the crewed vehicles and the armed entities: the names their values are
// saved, loaded, sent and printed by, each table in value order. Names are looked up without
// case through FindEnumValue; FindEnumName gives the empty name for a value outside a table.
// Also the weighted lists of small effect objects and the pick from them.
//
// Main thread only.

#include "sim/armed/types/unit_name_tables.hpp"  // TargetStateNames, the fire record's
#include "config/strings/enum_names.hpp"

// "NONE" 0, "LAND" 1, "GET IN" 2, "GET OUT" 3.
const ValueNameEntry* LandingModeNames();
// "FORWARD" 0 .. "CANCEL MANUAL FIRE" 15 (the crew's simple commands).
const ValueNameEntry* SimpleCommandNames();
// "FORMATION" 0, "MOVE" 1, "BACK" 2, "STOP" 3, "SLOW" 4, "FORWARD" 5, "FAST" 6.
const ValueNameEntry* VehicleMoveModeNames();
// "NONE" 0, "LEFT" 1, "RIGHT" 2, "ABS" 3.
const ValueNameEntry* VehicleTurnModeNames();
// "MPKilled" 0, "MPHit" 1, "MPRespawn" 2.
const ValueNameEntry* MPEntityEventNames();
// "Near" 0, "Far" 1, "InvisNear" 2, "InvisFar" 3, "Default" 4.
const ValueNameEntry* SimulationListNames();
// "INIT" 0, "AIM" 1, "AIMED" 2, "DONE" 3.
const ValueNameEntry* FireStateNames();

// One record of a weighted effect list; a list ends with the record of a negative weight.
struct WeightedEffect {
  const char* name;
  float weight;
};
// Effect kinds: 1 the armour's explosion fragments, 3 ejected cartridges.
constexpr int kEffectArmorFragments = 1, kEffectCartridge = 3;
// The list of the kind; null (logged "Bad effect kind") for another kind.
const WeightedEffect* EffectList(int kind);
// The pick for x in [0, 1): each weight in turn is taken from x and the first record that
// leaves x below 0 is the one; null (logged "No corresponding effect") past the end.
const char* PickWeightedEffect(const WeightedEffect* list, float x);
