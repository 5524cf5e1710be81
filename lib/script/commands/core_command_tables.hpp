#pragma once

// The three core tables, each registered in its own order.

class GameState;

void RegisterCoreFunctions(GameState& state);
void RegisterCoreOperators(GameState& state);
void RegisterCoreNulars(GameState& state);
// The control-flow and evaluator commands, registered in table order between the value
// commands: functions group 0 follows "count", 1 "comment", 2 "typeName", 3 "str" and 4
// "toString"; operators group 0 follows "resize", 1 "find".
void RegisterCoreFlowFunctions(GameState& state, int group);
void RegisterCoreFlowOperators(GameState& state, int group);
