#pragma once

// The least form of the script library's vehicle creation: "type createVehicle position" makes
// an entity of the named type (a configuration class or an internal "#" type such as
// "#particlesource") at the script position [x, y] or [x, y, height above the ground], lists it
// in the world and answers it as an OBJECT (the null object when nothing could be made).
//
// RegisterVehicleCreationCommands adds it to a game state; a state that has it already is left
// as it is.
//
// Main thread only.

class GameState;

void RegisterVehicleCreationCommands(GameState& state);
