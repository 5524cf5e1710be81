#pragma once

// Script commands of the aircraft's stop: "land" orders a stop by its script name ("NONE",
// "LAND", "GET IN", "GET OUT"; any other text lands), "landResult" reads how the search for
// the place went ("Found", "NotFound", "NotReady"); "landAt" and "assignToAirport" give an
// aeroplane its landing airport and its home airport by their index in the world's table (an
// index the table lacks is refused with a report line).
//
// RegisterAircraftCommands adds them to a game state; a state that has them already is left as
// it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterAircraftCommands(GameState& state);
