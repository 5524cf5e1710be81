#pragma once

// Script commands over a vehicle's crew and weapons: whether a crew may stay in a vehicle
// whose tracks or wheels are broken ("allowCrewInImmobile") and the reload state of a
// gunner's weapons ("setWeaponReloadingTime").
//
// RegisterVehicleCrewCommands adds them to a game state; a state that has them already is
// left as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterVehicleCrewCommands(GameState& state);
