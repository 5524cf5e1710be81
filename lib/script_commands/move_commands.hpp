#pragma once

// Script commands that ask a soldier for a move: "playMove", "playMoveNow", "switchMove" (by
// move name), "playAction", "playActionNow", "switchAction" (by the action of the soldier's
// current posture) and "playGesture", "switchGesture" (on the gesture layer). Anything that is
// not a soldier ignores them. "action" makes a unit perform a built-in action (the two
// treatments, the gear and ladder actions and the get-in actions so far).
//
// RegisterMoveCommands adds them to a game state; a state that has them already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterMoveCommands(GameState& state);
