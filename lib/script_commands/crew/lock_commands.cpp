// The locks of a crewed vehicle (its lock state, the driver's seat, the cargo seats and the
// turrets), whether its crew may stay in it once it cannot move, and the sides holding the
// world's airports. The locks change this machine's copy only: no locality test and no message.
// A locked seat refuses the moveIn family and the AI's get-in alike.

#include <strings.h>

#include <iterator>
#include <string>

#include "entity/entity_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/crew/crew_values.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// The lock state's names, by value.
constexpr const char* kLockStateNames[] = {"UNLOCKED", "DEFAULT", "LOCKED"};

// Reports the count found against the 2 expected; both commands that use it take a pair.
void LockDimError(GameState& state, int count) {
  state.SetError(EvalDim, {RStringCT(std::to_string(count).c_str()), RStringCT("2")});
}

// "LOCKED" for true, "DEFAULT" for false.
GameValue& LockCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Transport* vehicle = CrewVehicleOf(left);
  // False does not mean "UNLOCKED": it sets the default state, and a script gets the unlocked
  // state through setVehicleLock.
  if (vehicle) vehicle->lock = right.GetBool() ? Transport::kLocked : Transport::kLockDefault;
  return result;
}

// True for the locked state alone; the default and the unlocked state both give false, so a script
// cannot tell them apart here.
GameValue& LockedCommand(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = GameValue(vehicle && vehicle->lock == Transport::kLocked);
}

// The state named, letters compared without case; another name leaves the state as it is.
GameValue& SetVehicleLock(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Transport* vehicle = CrewVehicleOf(left);
  if (!vehicle) return result;
  const RStringCT name = right.GetString();
  for (int state = 0; state < static_cast<int>(std::size(kLockStateNames)); state++) {
    // The index of the name is stored as the state, so the order of the names has to follow the
    // values of the vehicle's lock states: "locked" matches the third name and stores 2. With no
    // match nothing is written.
    if (strcasecmp(name.CStr(), kLockStateNames[state]) == 0) vehicle->lock = state;
  }
  return result;
}

// Writes the driver's own flag and leaves the vehicle's lock state as it is.
GameValue& LockDriver(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (Transport* vehicle = CrewVehicleOf(left)) vehicle->driverLocked = right.GetBool();
  return result;
}

// Reports the seat's flag alone: after "truck lock true" the answer is still false unless
// lockDriver has set the flag.
GameValue& LockedDriver(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = GameValue(vehicle && vehicle->driverLocked);
}

// Shares the script name lockCargo with LockOneCargo; a BOOL on the right side leads here, an
// ARRAY there. A vehicle without cargo seats is left unchanged, as the loop does not run.
GameValue& LockAllCargo(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Transport* vehicle = CrewVehicleOf(left);
  if (!vehicle) return result;
  for (int seat = 0; seat < vehicle->CargoSeatCount(); seat++) vehicle->SetCargoLocked(seat, right.GetBool());
  return result;
}

// vehicle lockCargo [seat, locked]: a seat out of range is left alone without an error.
GameValue& LockOneCargo(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Transport* vehicle = CrewVehicleOf(left);
  if (!vehicle) return result;
  // Read without a type test, because the operator row admits only an ARRAY here.
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    LockDimError(state, a.Size());
    return result;
  }
  if (a[0].GetType() != SCALAR) {
    state.TypeError(SCALAR, a[0].GetType());
    return result;
  }
  const int seat = RoundedSeatIndex(a[0].GetScalar());
  // The lower bound also catches kNoSeatIndex, the result for a number that is no index. As this
  // comes before the test of the second element, a seat out of range ends the command silently
  // even when that element is not a BOOL.
  if (seat < 0 || seat >= vehicle->CargoSeatCount()) return result;
  if (a[1].GetType() != BOOL) {
    state.TypeError(BOOL, a[1].GetType());
    return result;
  }
  vehicle->SetCargoLocked(seat, a[1].GetBool());
  return result;
}

// Rounds as lockCargo does, so one number names the same seat in both commands: 1.5 means seat 2
// in each. No vehicle gives false.
GameValue& LockedCargo(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const Transport* vehicle = CrewVehicleOf(left);
  return result = GameValue(vehicle && vehicle->IsCargoLocked(RoundedSeatIndex(right.GetScalar())));
}

// vehicle lockTurret [turret path, locked].
GameValue& LockTurret(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // The vehicle can be const although the command changes something, since the flag belongs to the
  // turret and not to the vehicle.
  const Transport* vehicle = CrewVehicleOf(left);
  if (!vehicle) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    LockDimError(state, a.Size());
    return result;
  }
  // The path is an array inside the pair, as in [[0, 0], true]; a bare number in its place is a
  // type error with ARRAY expected. When no turret is found, the second element is not looked at.
  Turret* turret = GetTurretFromPathValue(state, *vehicle, a[0]);
  if (!turret) return result;
  if (a[1].GetType() != BOOL) {
    state.TypeError(BOOL, a[1].GetType());
    return result;
  }
  turret->locked = a[1].GetBool();
  return result;
}

GameValue& LockedTurret(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = GameValue(false);
  const Transport* vehicle = CrewVehicleOf(left);
  // The path is converted only when there is a vehicle, so a null object gives false without an
  // error, whatever the path holds. A malformed path for a real vehicle is reported through the
  // state and gives false as well.
  const Turret* turret = vehicle ? GetTurretFromPathValue(state, *vehicle, right) : nullptr;
  return result = GameValue(turret && turret->locked);
}

// Stored where the vehicle is simulated, else asked of its owner.
GameValue& AllowCrewInImmobile(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Goes through a setter, unlike the lock flags that are written directly, because the change may
  // have to be sent to another machine.
  if (Transport* vehicle = CrewVehicleOf(left)) vehicle->SetAllowCrewInImmobile(right.GetBool());
  return result;
}

GameValue& AirportSide(GameValue& result, GameState&, const GameValue& arg) {
  // Airports share the rounding of the seat numbers: 0.4 asks for airport 0. A number that is no
  // index is passed on as kNoSeatIndex.
  return result = CreateSideValue(GEntityServices().AirportSide(RoundedSeatIndex(arg.GetScalar())));
}

GameValue& SetAirportSide(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Acts on the world's airports through the entity services, so no vehicle or other object takes
  // part.
  GEntityServices().SetAirportSide(RoundedSeatIndex(left.GetScalar()), GetSideFromValue(right));
  return result;
}

// These queries take a single argument; the ones that also need a seat number or a turret path are
// operators in the table below.
const FunctionRow kLockFunctions[] = {
    {&BOOL, "locked", LockedCommand, &OBJECT, "vehicle", "Whether the vehicle is locked.", "locked truck"},
    {&BOOL, "lockedDriver", LockedDriver, &OBJECT, "vehicle", "Whether the vehicle's driver seat is locked.",
     "lockedDriver truck"},
    {&SIDE, "airportSide", AirportSide, &SCALAR, "airport",
     "The side that holds the airport of that index (unknown for an index the world lacks).", "airportSide 0"},
};

// The right operand's type selects the handler where a name stands twice: lockCargo with an ARRAY
// sets one seat, with a BOOL all of them. Handlers read their operands by these declared types, so
// changing a type here means changing the handler too.
const OperatorRow kLockOperators[] = {
    {&NOTHING, "lock", 4, LockCommand, &OBJECT, &BOOL, "vehicle", "locked",
     "Locks the vehicle (true) or gives it its default lock (false).", "truck lock true"},
    {&NOTHING, "setVehicleLock", 4, SetVehicleLock, &OBJECT, &STRING, "vehicle", "state",
     "Sets the vehicle's lock state: \"UNLOCKED\", \"DEFAULT\" or \"LOCKED\".", "truck setVehicleLock \"LOCKED\""},
    {&NOTHING, "lockDriver", 4, LockDriver, &OBJECT, &BOOL, "vehicle", "locked",
     "Locks or unlocks the vehicle's driver seat.", "truck lockDriver true"},
    {&NOTHING, "lockTurret", 4, LockTurret, &OBJECT, &ARRAY, "vehicle", "[turret path, locked]",
     "Locks or unlocks the turret at the path.", "tank lockTurret [[0, 0], true]"},
    {&NOTHING, "lockCargo", 4, LockOneCargo, &OBJECT, &ARRAY, "vehicle", "[seat, locked]",
     "Locks or unlocks the cargo seat of that index.", "truck lockCargo [1, true]"},
    {&NOTHING, "lockCargo", 4, LockAllCargo, &OBJECT, &BOOL, "vehicle", "locked",
     "Locks or unlocks every cargo seat of the vehicle.", "truck lockCargo true"},
    {&BOOL, "lockedTurret", 4, LockedTurret, &OBJECT, &ARRAY, "vehicle", "turret path",
     "Whether the turret at the path is locked.", "tank lockedTurret [0, 0]"},
    {&BOOL, "lockedCargo", 4, LockedCargo, &OBJECT, &SCALAR, "vehicle", "seat",
     "Whether the cargo seat of that index is locked.", "truck lockedCargo 1"},
    {&NOTHING, "setAirportSide", 4, SetAirportSide, &SCALAR, &SIDE, "airport", "side",
     "Gives the airport of that index to the side.", "0 setAirportSide west"},
    {&NOTHING, "allowCrewInImmobile", 4, AllowCrewInImmobile, &OBJECT, &BOOL, "vehicle", "allow",
     "Whether the crew may stay in the vehicle once its tracks or wheels are broken.",
     "tank allowCrewInImmobile true"},
};

}  // namespace

// The first table is empty, hence the null and 0. The lengths come from RowCount, so a new row
// needs no other change here.
CommandRows VehicleLockCommandRows() {
  return {nullptr, 0, kLockFunctions, RowCount(kLockFunctions), kLockOperators, RowCount(kLockOperators)};
}
