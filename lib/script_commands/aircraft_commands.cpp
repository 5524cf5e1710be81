/*
 * Two script commands give an aircraft its landing order and read back how the search for a place
 * went. Both cast the left or sole operand to PlaneOrHeli first, and the aircraft itself holds the
 * state between them: the order goes in through Land, and the outcome is read from stopResult.
 */
#include "script_commands/aircraft_commands.hpp"

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "vehicles/plane_or_heli.hpp"

namespace {

// aircraft land mode: the aircraft's landing order; anything but an aircraft is left alone.
GameValue& LandCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // A failed cast skips the order without a script error.
  if (PlaneOrHeli* aircraft = DynCast<PlaneOrHeli>(GetObjectFromValue(left))) {
    // The local string owns the text that CStr points into, so it has to live until the mode is
    // translated.
    const RStringCT mode = right.GetString();
    aircraft->Land(StopModeFromScriptName(mode.CStr()));
  }
  return result;
}

// landResult aircraft: the name of the last search's result; "" for anything but an aircraft.
GameValue& LandResultCommand(GameValue& result, GameState&, const GameValue& argument) {
  const PlaneOrHeli* aircraft = DynCast<PlaneOrHeli>(GetObjectFromValue(argument));
  // Only reads the stored result and starts no search, so a script may poll it.
  return result = RStringCT(aircraft ? StopResultName(aircraft->stopResult) : "");
}

constexpr int kAircraftOperatorPriority = 4;

}  // namespace

void RegisterAircraftCommands(GameState& state) {
  // "land" answers for both commands, as they are registered together.
  if (state.FindOperator("land")) return;
  state.NewOperator(OperatorCommandRecord(NOTHING, "land", kAircraftOperatorPriority, LandCommand, OBJECT, STRING,
                                          "helicopter", "mode",
                                          "Orders the helicopter to stop: \"LAND\" on the ground, \"GET IN\" hovering "
                                          "very low, \"GET OUT\" hovering low; \"NONE\" cancels the stop.",
                                          "cobraOne land \"LAND\""));
  state.NewFunction(FunctionCommandRecord(STRING, "landResult", LandResultCommand, OBJECT, "helicopter",
                                          "How the search for the place to stop went: \"Found\", \"NotFound\" or "
                                          "\"NotReady\".",
                                          "landResult cobraOne"));
}
