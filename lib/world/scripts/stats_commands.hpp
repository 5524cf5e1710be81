#pragma once

// Script commands over the statistics: "missionStart" gives the real-world date and time at which
// the current multiplayer mission began, [year, month, day, hour, minute, second] in local time,
// and six zeros in any other game.
//
// RegisterStatsCommands adds them to a game state; a state that has them already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterStatsCommands(GameState& state);
