#pragma once

// The per-unit values that desynchronise the manoeuvres of units of one kind: a hash of the unit
// and a pseudo-random pattern index that changes with the world's clock.
//
// Main thread only (the pattern reads the world's clock through the entity services).

#include <cstdint>

class AIBrain;

// The unit's id x 25689, plus 13 x its group's id and 5 x its side when it belongs to a group
// (with a centre); 0 without a unit.
int32_t UnitHashValue(const AIBrain* unit);
// The hash of a name for an object without a unit: each byte added to 33 x the running value.
int32_t UnitHashValue(const char* name);
// An index in 0 .. n-1 for the unit that changes every `period` seconds of the world's clock,
// each unit shifted by its hash; `phase` (0..1) tells how far the present period has run.
int UnitPatternIndex(int32_t hash, int n, float period, float& phase);
