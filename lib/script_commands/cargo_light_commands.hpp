#pragma once

// Script commands that fill a vehicle's cargo on every machine ("addWeaponCargoGlobal",
// "addMagazineCargoGlobal", "addBackpackCargoGlobal") and set the brightness of a light object
// ("setLightBrightness").
//
// The cargo commands act only on a living armed entity with a right operand of exactly
// [class name, count]; anything else does nothing and is no error. The count is rounded to the
// nearest integer (ties to even); a count below 1 adds nothing.
//
// RegisterCargoLightCommands adds them to a game state; a state that has them already is left
// as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterCargoLightCommands(GameState& state);
