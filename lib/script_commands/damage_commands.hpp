#pragma once

// Script commands of object damage: "object setDamage value" sets the object's total damage with
// its consequences (a destroyed object starts its destruction effects, a repaired one loses
// them) on the machine that simulates it, and asks that machine elsewhere; "damage object" reads
// the total (0 for nothing).
//
// RegisterDamageCommands adds them to a game state; a state that has them already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterDamageCommands(GameState& state);
