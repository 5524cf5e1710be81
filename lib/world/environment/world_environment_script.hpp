#pragma once

// The environment's script command "selectBestPlaces", added to a game state by
// RegisterEnvironmentScripting; a state that already has it is left as it is, so every World
// construction may call it.
//
// Main thread only.

class GameState;

// Samples one "selectBestPlaces" call draws at most, whatever its radius and precision ask.
constexpr int kMaxBestPlaceSamples = 1 << 20;

void RegisterEnvironmentScripting(GameState& state);
