#pragma once

// Script command of diagnostics: "diag_log value" writes one report line, the value's text form
// (an object's debug name, "<NULL-object>" for no object).
//
// RegisterDiagnosticCommands adds it to a game state; a state that has it already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterDiagnosticCommands(GameState& state);
