#include "script_commands/diagnostic_commands.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

GameValue& DiagLog(GameValue& result, GameState&, const GameValue& value) {
  ReportMessage("%s", value.GetText().CStr());
  return result;
}

}  // namespace

void RegisterDiagnosticCommands(GameState& state) {
  if (state.FindFunction("diag_log")) return;
  state.NewFunction(FunctionCommandRecord(NOTHING, "diag_log", DiagLog, ANY, "value",
                                          "Write the value's text form as one report line.",
                                          "diag_log [player, damage player]"));
}
