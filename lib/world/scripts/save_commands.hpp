#pragma once

// Script commands over the autosave: "saveGame" asks for an autosave while the real player's
// person exists and is not dead, "loadGame" asks for the autosave to be loaded; the world acts
// on both at its next simulation step (save first). "enableSaving" switches saving on or off;
// switched off it asks for one more autosave first (unless given [false, false]), whoever plays:
// the one way a mission on a dedicated server, which has no player of its own, saves.
//
// RegisterSaveCommands adds them to a game state; a state that has them already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterSaveCommands(GameState& state);
