#pragma once

// Script commands over a commander's high-command list: "hcSelected" gives the groups the
// commander has selected.
//
// RegisterHighCommandCommands adds them (and the GROUP type) to a game state; a state that has
// them already is left as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterHighCommandCommands(GameState& state);
