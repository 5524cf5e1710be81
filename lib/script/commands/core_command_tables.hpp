#pragma once

// The three core tables, each registered in its own order.

class GameState;

void RegisterCoreFunctions(GameState& state);
void RegisterCoreOperators(GameState& state);
void RegisterCoreNulars(GameState& state);
// The control-flow and evaluator functions, registered in table order: group 0 follows
// "count", 1 "comment", 2 "typeName", 3 "str", 4 "toString". The operators likewise: group 0
// follows "find" (the "then" rows), 1 "catch"... see core_flow_commands.cpp.
void RegisterCoreFlowFunctions(GameState& state, int group);
void RegisterCoreFlowOperators(GameState& state, int group);
