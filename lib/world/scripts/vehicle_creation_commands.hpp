#pragma once

// The script library's vehicle creation: "type createVehicle position" makes
// an entity of the named type (a configuration class or an internal "#" type such as
// "#particlesource") at the script position [x, y] or [x, y, height above the ground], lists it
// in the world and answers it as an OBJECT (the null object when nothing could be made);
// "createMine [type, position, markers, radius]" lays a mine of the ammunition a vehicle class
// names at the placement position.
//
// RegisterVehicleCreationCommands adds it to a game state; a state that has it already is left
// as it is.
//
// Main thread only.

class GameState;
class GameValue;
class Vector3;

// The start position of an entity a script creates: the script position, moved to a mission
// marker picked at random among the names given (a draw per name, uniform over the names and the
// position itself, the last draw that finds a marker winning; a marker's name compares without
// regard to case), then to a uniform random point within the radius, keeping its height above
// the surface. False, with the type error set in the state, for a malformed position, a
// markers value that is not an array of strings or a radius that is not a number.
bool GetPlacementPosition(GameState& state, const GameValue& positionValue, const GameValue& markersValue,
                          const GameValue& radiusValue, Vector3& position);

void RegisterVehicleCreationCommands(GameState& state);
