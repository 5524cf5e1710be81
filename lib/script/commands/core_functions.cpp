#include "script/commands/core_command_tables.hpp"
#include "script/evaluator/game_state.hpp"

void RegisterCoreFunctions(GameState& state) {}
