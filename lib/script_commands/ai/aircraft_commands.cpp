// The aircraft's stop: "land" orders a stop by its script name ("NONE", "LAND", "GET IN", "GET OUT";
// any other text lands), "landResult" reads how the search for the place went ("Found",
// "NotFound", "NotReady"); "landAt" and "assignToAirport" give an aeroplane its landing airport
// and its home airport by their index in the world's table (an index the table lacks is refused
// with a report line).

#include "script_commands/tables/command_rows.hpp"

#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/airplane/airplane.hpp"

namespace {

// aircraft land mode: the aircraft's landing order; anything but an aircraft is left alone. A
// mode without a name of its own lands, with a report line saying so.
GameValue& LandCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (PlaneOrHeli* aircraft = DynCast<PlaneOrHeli>(GetObjectFromValue(left))) {
    const RStringCT mode = right.GetString();
    const StopMode stop = StopModeFromScriptName(mode.CStr());
    if (stop == StopMode::Land && std::strcmp(mode.CStr(), "LAND") != 0) {
      ReportMessage("land: unknown mode \"%s\", landing", mode.CStr());
    }
    aircraft->Land(stop);
  }
  return result;
}

// landResult aircraft: the name of the last search's result; "" for anything but an aircraft.
GameValue& LandResultCommand(GameValue& result, GameState&, const GameValue& argument) {
  const PlaneOrHeli* aircraft = DynCast<PlaneOrHeli>(GetObjectFromValue(argument));
  return result = RStringCT(aircraft ? StopResultName(aircraft->stopResult) : "");
}

// The airport index a script names, or -1 with a report line when the world has no such
// airport (mission scripts are outside input: a fraction, a number out of the table or no number
// at all is refused).
int ScriptAirportIndex(const char* command, const GameValue& value) {
  const float index = value.GetScalar();
  const int count = GEntityServices().AirportCount();
  if (!(index >= 0.0f) || index >= static_cast<float>(count) || index != std::floor(index)) {
    ReportMessage("%s: there is no airport %g (the world has %d)", command, static_cast<double>(index), count);
    return -1;
  }
  return static_cast<int>(index);
}

// aeroplane landAt airport: lands at that airport; anything but an aeroplane is left alone.
GameValue& LandAtCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (AirplaneAuto* plane = DynCast<AirplaneAuto>(GetObjectFromValue(left))) {
    if (const int airport = ScriptAirportIndex("landAt", right); airport >= 0) plane->LandAt(airport);
  }
  return result;
}

// aeroplane assignToAirport airport: the airport the aeroplane belongs to.
GameValue& AssignToAirportCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (AirplaneAuto* plane = DynCast<AirplaneAuto>(GetObjectFromValue(left))) {
    if (const int airport = ScriptAirportIndex("assignToAirport", right); airport >= 0) plane->AssignToAirport(airport);
  }
  return result;
}

const FunctionRow kAircraftFunctions[] = {
    {&STRING, "landResult", LandResultCommand, &OBJECT, "helicopter",
     "How the search for the place to stop went: \"Found\", \"NotFound\" or \"NotReady\".", "landResult cobraOne"},
};

const OperatorRow kAircraftOperators[] = {
    {&NOTHING, "land", 4, LandCommand, &OBJECT, &STRING, "helicopter", "mode",
     "Orders the helicopter to stop: \"LAND\" on the ground, \"GET IN\" hovering very low, \"GET OUT\" hovering "
     "low; \"NONE\" cancels the stop.",
     "cobraOne land \"LAND\""},
    {&NOTHING, "landAt", 4, LandAtCommand, &OBJECT, &SCALAR, "aeroplane", "airport",
     "Orders the flying aeroplane to land at the airport of that index.", "planeOne landAt 0"},
    {&NOTHING, "assignToAirport", 4, AssignToAirportCommand, &OBJECT, &SCALAR, "aeroplane", "airport",
     "Makes the airport of that index the aeroplane's home airport.", "planeOne assignToAirport 0"},
};

}  // namespace

CommandRows AircraftCommandRows() {
  return {nullptr, 0, kAircraftFunctions, RowCount(kAircraftFunctions), kAircraftOperators,
          RowCount(kAircraftOperators)};
}
