#pragma once

// The core commands (category "Default") and the core call-stack item creators, registered by
// GameState::Init in table order, which decides overload resolution.

class GameState;

void RegisterCoreCommands(GameState& state);
void RegisterCoreCallStackItems(GameState& state);
