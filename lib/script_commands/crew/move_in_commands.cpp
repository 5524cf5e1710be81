// Placing a soldier straight into a seat of a crewed vehicle (the moveIn family) and taking him
// out again. A soldier is moved where he is simulated: into a vehicle kept on this machine at
// once, into one kept elsewhere by asking its owner. He is then assigned to the seat and
// ordered in, so that the AI keeps him there, and the camera that follows him goes in with him.
// A soldier in another vehicle stays where he is, with a report line; every other refusal is
// silent.

#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/crew/crew_values.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_brain_getin.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

enum class MoveInSeat { kDriver, kGunner, kCommander, kCargo, kTurret };

// The seat of a move-in: the vehicle, the turret of a turret seat and the cargo seat wanted
// (-1: any).
struct MoveInTarget {
  Transport* vehicle = nullptr;
  Turret* turret = nullptr;
  int cargo = -1;
};

void MoveInDimError(GameState& state, int count) {
  state.SetError(EvalDim, {RStringCT(std::to_string(count).c_str()), RStringCT("2")});
}

// Whether the unit may be moved into the vehicle: not while he sits in it already (silently),
// nor while he sits in another one (with a report line).
bool CheckMoveIn(const Transport& vehicle, const AIBrain& brain) {
  const Entity* in = brain.GetVehicle();
  if (in == &vehicle) return false;
  if (!in || in == brain.GetPerson()) return true;
  ReportMessage("MoveIn: Soldier %s already in vehicle %s", brain.GetDebugName().CStr(), in->GetDebugName().CStr());
  return false;
}

// The seat test; the cargo seat found goes to `cargo`.
bool SeatTakes(MoveInSeat seat, const MoveInTarget& target, const Person& soldier, int& cargo) {
  const Transport& vehicle = *target.vehicle;
  switch (seat) {
    case MoveInSeat::kDriver:
      return vehicle.CanGetInDriver(&soldier);
    case MoveInSeat::kGunner:
      return vehicle.CanGetInTurret(vehicle.PrimaryGunnerTurret(), &soldier);
    case MoveInSeat::kCommander:
      return vehicle.CanGetInTurret(vehicle.CommanderTurret(), &soldier);
    case MoveInSeat::kTurret:
      return vehicle.CanGetInTurret(target.turret, &soldier);
    case MoveInSeat::kCargo:
      if (target.cargo < -1 || target.cargo >= vehicle.CargoSeatCount()) return false;
      cargo = vehicle.FreeCargoSeat(&soldier, target.cargo);
      return cargo >= 0;
  }
  return false;
}

// The turret a seat names (null for the driver's and the cargo seats).
Turret* SeatTurret(MoveInSeat seat, const MoveInTarget& target) {
  switch (seat) {
    case MoveInSeat::kGunner:
      return target.vehicle->PrimaryGunnerTurret();
    case MoveInSeat::kCommander:
      return target.vehicle->CommanderTurret();
    case MoveInSeat::kTurret:
      return target.turret;
    default:
      return nullptr;
  }
}

int GetInPosition(MoveInSeat seat) {
  switch (seat) {
    case MoveInSeat::kCommander:
      return INetworkManager::kGetInPositionCommander;
    case MoveInSeat::kDriver:
      return INetworkManager::kGetInPositionDriver;
    case MoveInSeat::kGunner:
      return INetworkManager::kGetInPositionGunner;
    case MoveInSeat::kCargo:
      return INetworkManager::kGetInPositionCargo;
    case MoveInSeat::kTurret:
      return INetworkManager::kGetInPositionTurret;
  }
  return INetworkManager::kGetInPositionCargo;
}

// Whether the camera that follows the unit goes in with him: a vehicle kept here, or for the
// driver the commander's turret, for a gunner his turret kept here.
bool CameraGoesIn(MoveInSeat seat, const MoveInTarget& target) {
  const Transport& vehicle = *target.vehicle;
  if (vehicle.IsLocal()) return true;
  const Turret* turret = nullptr;
  if (seat == MoveInSeat::kDriver) turret = vehicle.CommanderTurret();
  if (seat == MoveInSeat::kGunner || seat == MoveInSeat::kTurret) turret = SeatTurret(seat, target);
  return turret && turret->IsLocal();
}

void MoveIn(MoveInSeat seat, Person& soldier, AIBrain& brain, const MoveInTarget& target) {
  Transport& vehicle = *target.vehicle;
  if (!CheckMoveIn(vehicle, brain)) return;
  int cargo = -1;
  if (!SeatTakes(seat, target, soldier, cargo)) return;
  Turret* turret = SeatTurret(seat, target);
  if (vehicle.IsLocal()) {
    if (seat == MoveInSeat::kDriver) vehicle.GetInDriver(&soldier, true);
    else if (seat == MoveInSeat::kCargo) vehicle.GetInCargo(&soldier, true, cargo);
    else vehicle.GetInTurret(turret, &soldier, true);
  } else {
    GetNetworkManager()->AskForGetIn(&soldier, &vehicle, GetInPosition(seat),
                                     seat == MoveInSeat::kTurret ? turret : nullptr, cargo);
  }
  if (seat == MoveInSeat::kCargo) brain.SetInCargo(true);
  JoinVehicleSubgroup(vehicle, brain);
  switch (seat) {
    case MoveInSeat::kDriver:
      brain.AssignAsDriver(&vehicle);
      break;
    case MoveInSeat::kCargo:
      brain.AssignAsCargo(&vehicle, -1);
      break;
    default:
      brain.AssignToTurret(&vehicle, turret);
      break;
  }
  brain.OrderGetIn(true);
  ArmedViewServices& view = GArmedViewServices();
  if (view.CameraBrain() == &brain && CameraGoesIn(seat, target)) view.CameraGetsIn(&vehicle);
}

// The soldier to move: a person simulated here with a unit.
AIBrain* MovedBrain(const GameValue& left, Person*& soldier) {
  soldier = CrewSoldierOf(left);
  if (!soldier || !soldier->IsLocal()) return nullptr;
  return soldier->GetBrain();
}

// soldier moveInDriver / moveInGunner / moveInCommander vehicle.
template <MoveInSeat kSeat>
GameValue& MoveInSeatCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Person* soldier = nullptr;
  AIBrain* brain = MovedBrain(left, soldier);
  MoveInTarget target;
  target.vehicle = brain ? CrewVehicleOf(right) : nullptr;
  if (target.vehicle) MoveIn(kSeat, *soldier, *brain, target);
  return result;
}

// soldier moveInCargo vehicle, soldier moveInCargo [vehicle, seat]: the seat truncated toward 0.
GameValue& MoveInCargo(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Person* soldier = nullptr;
  AIBrain* brain = MovedBrain(left, soldier);
  if (!brain) return result;
  MoveInTarget target;
  if (right.GetType() == ARRAY) {
    const GameArrayType& a = right.GetArrayConst();
    if (a.Size() != 2) {
      MoveInDimError(state, a.Size());
      return result;
    }
    if (a[0].GetType() != OBJECT) {
      state.TypeError(OBJECT, a[0].GetType());
      return result;
    }
    if (a[1].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[1].GetType());
      return result;
    }
    target.vehicle = CrewVehicleOf(a[0]);
    target.cargo = TruncatedSeatIndex(a[1].GetScalar());
  } else {
    target.vehicle = CrewVehicleOf(right);
  }
  if (target.vehicle) MoveIn(MoveInSeat::kCargo, *soldier, *brain, target);
  return result;
}

// soldier moveInTurret [vehicle, turret path].
GameValue& MoveInTurret(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Person* soldier = nullptr;
  AIBrain* brain = MovedBrain(left, soldier);
  if (!brain) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    MoveInDimError(state, a.Size());
    return result;
  }
  MoveInTarget target;
  target.vehicle = CrewVehicleOf(a[0]);
  if (!target.vehicle) return result;
  target.turret = GetTurretFromPathValue(state, *target.vehicle, a[1]);
  if (target.turret) MoveIn(MoveInSeat::kTurret, *soldier, *brain, target);
  return result;
}

// moveOut soldier: he gets out of the vehicle he is in, unless it keeps him in.
GameValue& MoveOut(GameValue& result, GameState&, const GameValue& arg) {
  const Person* soldier = CrewSoldierOf(arg);
  if (AIBrain* brain = soldier ? soldier->GetBrain() : nullptr) brain->ProcessGetOut(false);
  return result;
}

const FunctionRow kMoveInFunctions[] = {
    {&NOTHING, "moveOut", MoveOut, &OBJECT, "soldier", "The soldier gets out of the vehicle he is in.",
     "moveOut soldierOne"},
};

const OperatorRow kMoveInOperators[] = {
    {&NOTHING, "moveInCommander", 4, MoveInSeatCommand<MoveInSeat::kCommander>, &OBJECT, &OBJECT, "soldier",
     "vehicle", "Puts the soldier into the vehicle's commander seat at once.", "soldierOne moveInCommander tank"},
    {&NOTHING, "moveInDriver", 4, MoveInSeatCommand<MoveInSeat::kDriver>, &OBJECT, &OBJECT, "soldier", "vehicle",
     "Puts the soldier into the vehicle's driver seat at once.", "soldierOne moveInDriver truck"},
    {&NOTHING, "moveInGunner", 4, MoveInSeatCommand<MoveInSeat::kGunner>, &OBJECT, &OBJECT, "soldier", "vehicle",
     "Puts the soldier into the vehicle's gunner seat at once.", "soldierOne moveInGunner tank"},
    {&NOTHING, "moveInCargo", 4, MoveInCargo, &OBJECT, &OBJECT, "soldier", "vehicle",
     "Puts the soldier into a free cargo seat of the vehicle at once.", "soldierOne moveInCargo truck"},
    {&NOTHING, "moveInCargo", 4, MoveInCargo, &OBJECT, &ARRAY, "soldier", "[vehicle, seat]",
     "Puts the soldier into the cargo seat of that index at once (another free one when it is taken).",
     "soldierOne moveInCargo [truck, 1]"},
    {&NOTHING, "moveInTurret", 4, MoveInTurret, &OBJECT, &ARRAY, "soldier", "[vehicle, turret path]",
     "Puts the soldier into the turret at the path at once.", "soldierOne moveInTurret [tank, [0, 0]]"},
};

}  // namespace

CommandRows MoveInCommandRows() {
  return {nullptr, 0, kMoveInFunctions, RowCount(kMoveInFunctions), kMoveInOperators, RowCount(kMoveInOperators)};
}
