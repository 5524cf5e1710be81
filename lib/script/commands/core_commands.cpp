// Core nular commands and the registration of every core command table.

#include "script/commands/core_commands.hpp"

#include "script/commands/core_command_tables.hpp"
#include "script/commands/core_eval_commands.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/vm_context.hpp"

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

// Turns the serialization check off for the running script: its context and the variable space
// of every frame on its call stack. Outside a running script it does nothing.
GameValue& NularDisableSerialization(GameValue& result, GameState& state) {
  if (VMContext* vm = state.GetVMContext()) vm->DisableSerialization();
  return result;
}

}  // namespace

void RegisterCoreNulars(GameState& state) {
  state.NewNular(NularCommandRecord(ANY, "nil", NularNil, "Nil value. This value can be used to undefine existing variables.",
                                    "variableToDestroy = nil", "", "", "", "Default"));
  NularCommandRecord yes(BOOL, "true", NularTrue, "Always true.", "", "", "", "", "Default");
  yes._operator->_constant = GameValue(true);
  state.NewNular(yes);
  NularCommandRecord no(BOOL, "false", NularFalse, "Always false.", "", "", "", "", "Default");
  no._operator->_constant = GameValue(false);
  state.NewNular(no);
  state.NewNular(NularCommandRecord(SCALAR, "pi", NularPi, "pi (180 degrees converted to radians)", "pi", "3.1415", "",
                                    "", "Default"));
  state.NewNular(NularCommandRecord(NOTHING, "disableSerialization", NularDisableSerialization,
                                    "Disable saving of script containing this command. After this, script can work "
                                    "with the data types which do not support serialization (UI types).",
                                    "disableSerialization", "", "5501", "", "Default"));
  state.NewNular(NularCommandRecord(NOTHING, "halt", NularHalt, "Stops the program into a debugger.", "halt", "",
                                    "2.00", "", "Default"));
}

void RegisterCoreCommands(GameState& state) {
  RegisterCoreFunctions(state);
  RegisterCoreOperators(state);
  RegisterCoreNulars(state);
}
