#pragma once

// The evaluator state that compiles simple expressions: a game state of its own with the core
// types and commands, the EXPRESSION type and the commands that build step lists ("+", "-",
// "randomGen", "*", "/", "min", "max", "factor", "interpolate" over expressions and numbers).
// Each input of a formula is a read-only local holding the one-step expression that pushes it,
// so evaluating the formula text yields the whole formula as one EXPRESSION value.
//
// The state is made on first use and lives until the process ends (values released by
// exit-time destructors still find it). Main thread only.

class GameState;

// The shared state, built when first asked for.
GameState& GetSimpleExpressionState();
// Builds a new state, replacing an older one (which is destroyed).
void CreateSimpleExpressionState();
