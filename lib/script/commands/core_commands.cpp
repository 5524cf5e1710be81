// Core nular commands and the registration of every core command table.

#include "script/commands/core_commands.hpp"

#include "script/commands/core_command_tables.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

GameValue& NularNil(GameValue& result, GameState& state) {
  result = GameValue(new GameDataNil(ANY));
  return result;
}
GameValue& NularTrue(GameValue& result, GameState& state) {
  result = true;
  return result;
}
GameValue& NularFalse(GameValue& result, GameState& state) {
  result = false;
  return result;
}
GameValue& NularPi(GameValue& result, GameState& state) {
  // The float 0x40490FDB.
  result = 3.14159265358979f;
  return result;
}

}  // namespace

void RegisterCoreNulars(GameState& state) {
  state.NewNular(NularCommandRecord(ANY, "nil", NularNil, "Nil value. This value can be used to undefine existing variables.",
                                    "variableToDestroy = nil", "", "", "", "Default"));
  state.NewNular(NularCommandRecord(BOOL, "true", NularTrue, "Always true.", "", "", "", "", "Default"));
  state.NewNular(NularCommandRecord(BOOL, "false", NularFalse, "Always false.", "", "", "", "", "Default"));
  state.NewNular(NularCommandRecord(SCALAR, "pi", NularPi, "pi (180 degrees converted to radians)", "pi", "3.1415", "",
                                    "", "Default"));
}

void RegisterCoreCommands(GameState& state) {
  RegisterCoreFunctions(state);
  RegisterCoreOperators(state);
  RegisterCoreNulars(state);
}
