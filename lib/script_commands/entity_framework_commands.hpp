#pragma once

// Script commands whose handlers serve the entity framework's neighbours: the terrain height at
// a map point ("getTerrainHeightASL"), the host screen for a mission class ("hostMission"), the
// screen and interface sizes ("getResolution"), a dialog over the world's display
// ("createDialog") and the selected weapon of a soldier or turret
// ("weaponState").
//
// RegisterEntityFrameworkCommands adds them to a game state; a state that has them already is
// left as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterEntityFrameworkCommands(GameState& state);
