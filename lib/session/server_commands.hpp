#pragma once

// The script commands of the category "Server" that the host's own scripts use: `users`,
// `ban`, `kick`, `numberOfFiles` and `lock`. They act on the hosted session's server and do
// nothing without one; a user id is rounded to the nearest integer, and an id no player has
// does nothing (`numberOfFiles` answers 0).

class GameState;

// Adds the five commands; a state that has them already is left alone.
void RegisterServerCommands(GameState& state);
