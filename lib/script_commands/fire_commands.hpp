#pragma once

// Script commands of fireplaces: "fireplace inflame true" lights it or puts it out (the owner
// decides; on another machine the request goes to the owner), "inflamed fireplace" tells
// whether it burns. Other objects are left alone and read as not burning.
//
// RegisterFireCommands adds them to a game state; a state that has them already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterFireCommands(GameState& state);
