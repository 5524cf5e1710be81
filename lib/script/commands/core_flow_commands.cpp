// The control-flow and evaluator commands of the core tables (conditions, loops, switch,
// exceptions, calls, scopes, compile, supportInfo). Registered in the table order through the
// group hooks of RegisterCoreFunctions and RegisterCoreOperators.

#include "script/commands/core_command_tables.hpp"
#include "script/evaluator/game_state.hpp"

void RegisterCoreFlowFunctions(GameState& state, int group) {}
void RegisterCoreFlowOperators(GameState& state, int group) {}
