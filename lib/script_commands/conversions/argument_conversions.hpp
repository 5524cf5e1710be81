#pragma once

// The argument conversions every family of commands shares: script positions to engine
// vectors, colours, waypoint values.
//
// A script position is [x, y] or [x, y, z]: x east, y north, z up; the engine's vector has the
// height second, so x, y, z go to the engine's x, z, y. A position of two elements lies on the
// surface (the terrain, or the water where the terrain is below it). The conversions that take
// a game state report a wrong element count (DIM, the count and the count expected) or a
// non-number (TYPE, SCALAR expected) through it; without a state they fail silently. Numbers
// made into indices are rounded to the nearest integer, halves to the even neighbour.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "script/values/game_value.hpp"

class AIGroup;
class AIUnit;
class GameState;
class PackedColor;
class Vector3;
struct GroupWaypoint;

// An object (what GetObjectFromValue accepts): its position with the height above the surface;
// an array of 2 or 3 numbers: (x, z or 0, y).
bool GetPosAGLFromValue(const GameValue& value, GameState* state, Vector3& position);
// GetPosAGLFromValue with the surface height at the point added: an object gives its own
// position.
bool GetWorldPosFromValue(GameState* state, Vector3& position, const GameValue& value);
bool GetWorldPosFromValueSilent(Vector3& position, const GameValue& value);
// Exactly 3 numbers, (x, z, y) with no height conversion.
bool GetVector3FromValue(const GameValue& value, GameState* state, Vector3& vector);

// [r, g, b, a], each channel times 255, rounded and clamped to 0..255.
bool GetColorFromValue(const GameValue& value, GameState& state, PackedColor& color);
// [r, g, b, a], each the channel's byte over 255 (the array is emptied first).
void PackedColorToArray(GameArrayType& array, PackedColor color);

// [group, index]: the waypoint of the group's list, or null when the group is gone or the
// index (rounded) is outside it; the group and index are given back with a waypoint.
GroupWaypoint* GetWaypointFromValue(const GameValue& value, GameState* state, AIGroup*& group, int& index);

// The group's unit of the brain that commands the object (for a vehicle its effective
// commander's); null for anything else.
AIUnit* GetUnitFromValue(const GameValue& value);
// The units a value addresses and their group: an OBJECT its unit, which must have a group;
// an ARRAY each element's unit in order, units without a group and units of another group than
// the first one found left out, each unit once. Null (and no units) when no element gives a
// unit with a group.
AIGroup* GetUnitsAndGroupFromValue(const GameValue& value, AutoArray<AIUnit*>& units);
