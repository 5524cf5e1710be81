// The shared conversions of the crew, seat and lock commands.

#include "script_commands/crew/crew_values.hpp"

#include <cmath>
#include <vector>

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// Well inside the range of a 32-bit int, so the casts below cannot overflow, and short of
// kNoSeatIndex, so no converted number can equal it.
constexpr float kLargestSeatIndex = 1e9f;

// A NaN fails both comparisons and an infinity fails one, so neither reaches a cast.
bool IsIndexRange(float value) { return value > -kLargestSeatIndex && value < kLargestSeatIndex; }

}  // namespace

Transport* CrewVehicleOf(const GameValue& value) { return DynCast<Transport>(GetObjectFromValue(value)); }

Person* CrewSoldierOf(const GameValue& value) { return DynCast<Person>(GetObjectFromValue(value)); }

Turret* GetTurretFromPathValue(GameState& state, const Transport& vehicle, const GameValue& value) {
  if (value.GetType() != ARRAY) {
    state.TypeError(ARRAY, value.GetType());
    return nullptr;
  }
  const GameArrayType& elements = value.GetArrayConst();
  std::vector<int> path;
  path.reserve(static_cast<size_t>(elements.Size()));
  for (int i = 0; i < elements.Size(); i++) {
    if (elements[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, elements[i].GetType());
      return nullptr;
    }
    // A number that is no index goes into the path as kNoSeatIndex, without a script error.
    path.push_back(RoundedSeatIndex(elements[i].GetScalar()));
  }
  if (path.empty()) return nullptr;
  return vehicle.GetTurretByPath(path.data(), static_cast<int>(path.size()));
}

// For example 1.5 and 2.5 both give 2.
int RoundedSeatIndex(float value) {
  return IsIndexRange(value) ? static_cast<int>(std::nearbyint(value)) : kNoSeatIndex;
}

// Differs from rounding for fractions: 1.9 gives 1 here and 2 above, and -0.7 gives 0.
int TruncatedSeatIndex(float value) {
  return IsIndexRange(value) ? static_cast<int>(std::trunc(value)) : kNoSeatIndex;
}
