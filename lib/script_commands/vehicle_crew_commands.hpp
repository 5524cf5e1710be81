#pragma once

// Script commands over a vehicle's weapons and cargo: where a weapon points, the ammunition
// share, loading a turret's magazine, the reload state of a gunner's weapons
// ("setWeaponReloadingTime") and emptying the cargo on every machine.
//
// RegisterVehicleCrewCommands adds them to a game state; a state that has them already is
// left as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterVehicleCrewCommands(GameState& state);
