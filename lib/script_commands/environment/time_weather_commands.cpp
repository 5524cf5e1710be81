// The mission's time, date and weather and the view distance: the game time since the mission
// started, the clock's hours, the calendar date and its setting, time skips, the overcast and
// fog with their forecasts, the rain and the view distance override. The values live in the
// world and its landscape (environment_services.hpp); every machine keeps its own, so nothing
// here goes to the network.

#include <cmath>
#include <string>

#include "core/math/time_values.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/environment/environment_services.hpp"
#include "script_commands/tables/command_rows.hpp"

namespace {

// Scripts round their date numbers to the nearest integer, ties to even.
int RoundedEven(float value) { return static_cast<int>(std::nearbyint(value)); }

// Error arguments are strings, so SetDateCommand turns its element counts into text here.
RStringCT CountText(int n) { return RStringCT(std::to_string(n).c_str()); }

GameValue& GameTimeCommand(GameValue& result, GameState&) { return result = GameValue(now.DiffClamped(Time(0))); }

// The services answer with a fraction of a day, so 0.25 becomes 6 hours and 0.75 becomes 18.
GameValue& DayTimeCommand(GameValue& result, GameState&) {
  return result = GameValue(GEnvironment().TimeOfDay() * 24.0f);
}

GameValue& DateCommand(GameValue& result, GameState&) {
  const EnvironmentDate d = GEnvironment().Date();
  GameArrayType a;
  // The order year, month, day, hour, minute is the one SetDateCommand reads, so a script can
  // store this array and hand it back unchanged. Script numbers are floats, hence the cast; the
  // base services give [1985, 1, 1, 0, 0].
  for (int v : {d.year, d.month, d.day, d.hour, d.minute}) a.Add(GameValue(static_cast<float>(v)));
  return result = GameValue(a);
}

// Checks and converts the whole array before touching the clock, so a bad element leaves the date
// as it was, even when it is the last one. The result is returned as it came in on every path.
GameValue& SetDateCommand(GameValue& result, GameState& state, const GameValue& arg) {
  const GameArrayType& a = arg.GetArrayConst();
  // The size test must come before the loop, which indexes five elements without looking again. An
  // array of three reports 3 and 5: the size found, then the size needed.
  if (a.Size() != 5) {
    state.SetError(EvalDim, {CountText(a.Size()), CountText(5)});
    return result;
  }
  int fields[5];
  for (int i = 0; i < 5; i++) {
    if (a[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[i].GetType());
      return result;
    }
    // Ties go to the even neighbour: a day of 2.5 becomes 2, while 3.5 becomes 4.
    fields[i] = RoundedEven(a[i].GetScalar());
  }
  GEnvironment().SetDate({fields[0], fields[1], fields[2], fields[3], fields[4]});
  return result;
}

GameValue& SkipTimeCommand(GameValue& result, GameState&, const GameValue& arg) {
  GEnvironment().SkipTime(arg.GetScalar());
  return result;
}

// The getter is a template argument, so each instance is an ordinary function that fits a nular
// row. The call through the member pointer is still virtual and reaches the services installed at
// that moment, not those present when the table was built.
template <float (EnvironmentServices::*Read)() const>
GameValue& WeatherValue(GameValue& result, GameState&) {
  return result = GameValue((GEnvironment().*Read)());
}

// The left operand is the time and the right one the value, the reverse of SetWeather's order. "60
// setOvercast 1" calls SetWeather(1, -1, 60), where -1 keeps the current fog.
GameValue& SetOvercastCommand(GameValue& result, GameState&, const GameValue& time, const GameValue& value) {
  GEnvironment().SetWeather(value.GetScalar(), -1.0f, time.GetScalar());
  return result;
}

// Scripts may thicken the fog to 0.9 at most.
constexpr float kMostScriptFog = 0.9f;

GameValue& SetFogCommand(GameValue& result, GameState&, const GameValue& time, const GameValue& value) {
  // Only the upper end is limited: "60 setFog 1" passes 0.9, and -1 keeps the overcast. A negative
  // fog goes through fmin unchanged and so means "keep the current fog" to SetWeather.
  GEnvironment().SetWeather(-1.0f, std::fmin(value.GetScalar(), kMostScriptFog), time.GetScalar());
  return result;
}

// As with the overcast and fog, the time is on the left, but SetRain takes the density first, so
// the two are swapped here.
GameValue& SetRainCommand(GameValue& result, GameState&, const GameValue& time, const GameValue& density) {
  GEnvironment().SetRain(density.GetScalar(), time.GetScalar());
  return result;
}

// Passes the distance on as given; 0 or less removes the script's override rather than setting a
// distance.
GameValue& SetViewDistanceCommand(GameValue& result, GameState&, const GameValue& arg) {
  GEnvironment().SetViewDistance(arg.GetScalar());
  return result;
}

// A row gives the result type, name, handler, help and example; "date" alone adds an example
// result. A new plain float reading needs only a getter in EnvironmentServices and a WeatherValue
// row.
const NularRow kEnvironmentNulars[] = {
    {&SCALAR, "time", GameTimeCommand, "Seconds of game time since the mission started.", "time > 5"},
    {&SCALAR, "dayTime", DayTimeCommand, "The hours of the day (a fraction: 6.5 is half past six).", "dayTime"},
    {&ARRAY, "date", DateCommand, "The mission's date: [year, month, day, hour, minute].", "date",
     "[1985, 5, 1, 10, 0]"},
    {&SCALAR, "overcast", WeatherValue<&EnvironmentServices::Overcast>, "The overcast, 0 (clear) to 1.",
     "overcast"},
    {&SCALAR, "overcastForecast", WeatherValue<&EnvironmentServices::OvercastForecast>,
     "The overcast the weather is heading for.", "overcastForecast"},
    {&SCALAR, "fog", WeatherValue<&EnvironmentServices::Fog>, "The fog, 0 (none) to 1.", "fog"},
    {&SCALAR, "fogForecast", WeatherValue<&EnvironmentServices::FogForecast>,
     "The fog the weather is heading for.", "fogForecast"},
    {&SCALAR, "nextWeatherChange", WeatherValue<&EnvironmentServices::NextWeatherChange>,
     "Seconds until the weather reaches its forecast.", "nextWeatherChange"},
    {&SCALAR, "rain", WeatherValue<&EnvironmentServices::Rain>, "The rain's density, 0 to 1.", "rain"},
    {&SCALAR, "viewDistance", WeatherValue<&EnvironmentServices::ViewDistance>,
     "The view distance in metres.", "viewDistance"},
};

const FunctionRow kEnvironmentFunctions[] = {
    {&NOTHING, "skipTime", SkipTimeCommand, &SCALAR, "hours",
     "Moves the clock by the hours (negative: back); units are not simulated for the skipped time.",
     "skipTime 5"},
    {&NOTHING, "setDate", SetDateCommand, &ARRAY, "[year, month, day, hour, minute]",
     "Sets the mission's date and time of day.", "setDate [1986, 2, 25, 16, 0]"},
    {&NOTHING, "setViewDistance", SetViewDistanceCommand, &SCALAR, "distance",
     "Sets the view distance (200 to 15000 m); 0 returns to the user's setting.", "setViewDistance 2000"},
};

// Operand types and names are listed left then right, and must match the order of the handler's
// last two parameters: time first, then the value.
const OperatorRow kEnvironmentOperators[] = {
    {&NOTHING, "setOvercast", 4, SetOvercastCommand, &SCALAR, &SCALAR, "time", "overcast",
     "Changes the overcast to the value (0 to 1) over the seconds; 0 changes it at once.",
     "60 setOvercast 1"},
    {&NOTHING, "setFog", 4, SetFogCommand, &SCALAR, &SCALAR, "time", "fog",
     "Changes the fog to the value (0 to 0.9) over the seconds; 0 changes it at once.", "60 setFog 0.5"},
    {&NOTHING, "setRain", 4, SetRainCommand, &SCALAR, &SCALAR, "time", "density",
     "Changes the rain's density to the value (0 to 1) over the seconds.", "60 setRain 1"},
};

}  // namespace

// The tables have static storage, so the pointers stay valid for the whole run. Each count comes
// from its own array, so added rows are picked up without a change here.
CommandRows EnvironmentCommandRows() {
  return {kEnvironmentNulars,    RowCount(kEnvironmentNulars),    kEnvironmentFunctions,
          RowCount(kEnvironmentFunctions), kEnvironmentOperators, RowCount(kEnvironmentOperators)};
}
