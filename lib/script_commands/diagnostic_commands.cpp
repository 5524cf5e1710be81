// Diagnostics: "diag_log value" writes one report line, the value's text form (an object's debug
// name, "<NULL-object>" for no object).

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/tables/command_rows.hpp"

namespace {

GameValue& DiagLog(GameValue& result, GameState&, const GameValue& value) {
  ReportMessage("%s", value.GetText().CStr());
  return result;
}

const FunctionRow kDiagnosticFunctions[] = {
    {&NOTHING, "diag_log", DiagLog, &ANY, "value", "Write the value's text form as one report line.",
     "diag_log [player, damage player]"},
};

}  // namespace

CommandRows DiagnosticCommandRows() {
  return {nullptr, 0, kDiagnosticFunctions, RowCount(kDiagnosticFunctions), nullptr, 0};
}
