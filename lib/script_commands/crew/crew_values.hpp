#pragma once

// What the crew, seat and lock commands share: the vehicle and soldier of an argument, turret
// paths given as script values, and the indices of seats and airports.
//
// A turret path is an ARRAY of numbers [i0, i1, ...]: i0 indexes the vehicle's top-level
// turrets, each further number the child turrets of the turret reached so far, all from 0, each
// rounded to the nearest integer (halves to the even neighbour). An empty path or an index out
// of range addresses no turret.
//
// Main thread only.

#include "script/values/game_value.hpp"

class GameState;
class Person;
class Transport;
class Turret;

// The crewed vehicle an OBJECT value holds; null for anything else.
Transport* CrewVehicleOf(const GameValue& value);
// The soldier an OBJECT value holds; null for anything else.
Person* CrewSoldierOf(const GameValue& value);
// The turret a path value addresses: not an ARRAY is a TYPE error (ARRAY expected), an element
// that is no number a TYPE error (SCALAR expected) for the first such; both give no turret.
Turret* GetTurretFromPathValue(GameState& state, const Transport& vehicle, const GameValue& value);
// A number made an index: rounded to the nearest integer, halves to even; kNoSeatIndex, below
// every index, for a number that is no index at all (not finite, or beyond a billion either way).
constexpr int kNoSeatIndex = -2000000000;
int RoundedSeatIndex(float value);
// The same truncated toward zero.
int TruncatedSeatIndex(float value);
