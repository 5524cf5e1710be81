#pragma once

// The post-effect script commands of the category "Visual": "ppEffectCreate", "ppEffectDestroy",
// "ppEffectEnable", "ppEffectAdjust", "ppEffectCommit" and "ppEffectCommitted". Overloads with a
// number (or an array of numbers) work on custom effects by handle, those with an effect name on
// the built-in instance of that kind; names compare without case. They act on TheEngine (an
// engine without post effects does nothing and answers its defaults).
//
// A number becomes a handle rounded to the nearest integer (ties to even); a number outside the
// 32-bit range, or any other value, is the invalid handle -1, which writes "Invalid post effect
// handle." and does nothing.
//
// Booleans among the numbers of an adjust are passed as the effect's parameter record expects
// them in both forms: 0 for true and 1 for false where a record's flag is on for a small number
// (the film grain's monochromatic flag, SSAO's resolution flags), 1 and -1 elsewhere.
//
// RegisterPostEffectCommands adds them to a game state; a state that has them already is left
// as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterPostEffectCommands(GameState& state);
