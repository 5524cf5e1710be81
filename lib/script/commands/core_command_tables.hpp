#pragma once

// The three core tables, each registered in its own order.

class GameState;

void RegisterCoreFunctions(GameState& state);
void RegisterCoreOperators(GameState& state);
void RegisterCoreNulars(GameState& state);
