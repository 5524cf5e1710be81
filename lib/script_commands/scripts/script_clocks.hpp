#pragma once

// The user-interface clock that "uisleep" wakes by: the application's tick count in
// milliseconds, unless a source is installed (tests step their own). The simulation clock is
// the global `now`. Main thread only.

#include "core/math/time_values.hpp"

class GameState;

UITime ScriptUITime();
using ScriptUIClockSource = UITime (*)();
// Installs a source (null puts the tick count back); the previous one.
ScriptUIClockSource SetScriptUIClockSource(ScriptUIClockSource source);

// Registers the "sleep" and "uisleep" item kinds with the state, so that saved scripts that
// sleep are made again; nothing when it has them.
void RegisterSleepItemKinds(GameState& state);
