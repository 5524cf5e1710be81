// Who sits where in a crewed vehicle and who is assigned where: the driver, gunner and
// commander, the whole crew, the vehicle a unit is in, the free positions, the gunner of a
// turret by its path, and the AI's seat assignments, which change what the units plan and move
// nobody at once. A null object or one of an unsuitable class is never an error: a query gives
// the null object, [], 0 or false, an order does nothing.

#include <strings.h>

#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/crew/crew_values.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// Casts to the wide EntityAI class, so a soldier passes here as well as a vehicle; the commands
// that need seats and turrets use the narrower CrewVehicleOf instead.
EntityAI* CrewEntityOf(const GameValue& value) { return DynCast<EntityAI>(GetObjectFromValue(value)); }

// Answers for whoever commands the object, not for the object as such: given a truck, the commands
// built on this speak of the truck's effective commander. Null when the value holds no such entity
// or when nobody commands it, so each caller has to test the result.
AIBrain* CommanderBrainOf(const GameValue& value) {
  const EntityAI* entity = CrewEntityOf(value);
  return entity ? entity->EffectiveCommanderBrain() : nullptr;
}

// A null brain becomes the null object, so callers can hand over the outcome of a lookup without
// testing it first.
GameValue PersonOf(const AIBrain* brain) { return CreateGameObject(brain ? brain->GetPerson() : nullptr); }

// A missing turret and an empty one both give the null object; a script cannot tell the two apart
// from the result.
GameValue GunnerOf(const Turret* turret) { return CreateGameObject(turret ? turret->GetGunner() : nullptr); }

// The vehicle the commanding unit is in, else his own person; the argument as it is for an
// object nobody commands.
GameValue& VehicleCommand(GameValue& result, GameState&, const GameValue& arg) {
  const AIBrain* brain = CommanderBrainOf(arg);
  // The fallback is the argument and not the null object: for a truck nobody commands, "vehicle
  // truck" gives the truck back.
  return result = brain ? CreateGameObject(brain->GetVehicle()) : arg;
}

// Two kinds of "no driver" are kept apart: a crewed vehicle with an empty seat gives the null
// object, while an object that is no crewed vehicle comes back unchanged, so "driver player" gives
// the player.
GameValue& DriverCommand(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = vehicle ? CreateGameObject(vehicle->GetDriver()) : arg;
}

// Looks at the primary gunner's turret alone. Whoever sits in another turret is reached through
// turretUnit with that turret's path.
GameValue& GunnerCommand(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = vehicle ? GunnerOf(vehicle->PrimaryGunnerTurret()) : arg;
}

// The person sitting in the commander's turret, empty seat included. This is a different question
// from effectiveCommander, which asks the vehicle who commands it at the moment, whatever his
// seat.
GameValue& CommanderCommand(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = vehicle ? GunnerOf(vehicle->CommanderTurret()) : arg;
}

// Has no fallback to the argument, unlike the commander, gunner and driver queries: an object
// nobody commands gives the null object.
GameValue& EffectiveCommanderCommand(GameValue& result, GameState&, const GameValue& arg) {
  return result = PersonOf(CommanderBrainOf(arg));
}

// Appends every crew member the walk visits; never stops it.
class ListCrewFunc final : public ICrewFunc {
public:
  // Keeps a reference to the caller's list, which therefore has to outlive the walk.
  explicit ListCrewFunc(GameArrayType& list) : list_(list) {}
  bool operator()(Person* person) override {
    // Added without a test of his state, so the dead whom the walk visits are listed too.
    list_.Add(CreateGameObject(person));
    return false;
  }

private:
  GameArrayType& list_;
};

// The list stays empty when the argument is no suitable entity, which gives []. It is turned into
// a value only after the walk, once the functor has filled it. The order of the result is the
// order in which ForEachCrew visits.
GameValue& CrewCommand(GameValue& result, GameState&, const GameValue& arg) {
  GameArrayType list;
  if (const EntityAI* entity = CrewEntityOf(arg)) {
    ListCrewFunc append(list);
    entity->ForEachCrew(append);
  }
  return result = GameValue(list);
}

// A soldier on foot is in himself.
GameValue& InCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const AIBrain* brain = CommanderBrainOf(left);
  // Read as an EntityAI and not as a Transport, because a unit on foot is compared with his own
  // person, which a cast to Transport would turn into null.
  const EntityAI* vehicle = CrewEntityOf(right);
  // Both pointers are tested before the comparison. Without the test of the vehicle, a null right
  // side would equal a null GetVehicle() and the answer would be true.
  return result = GameValue(brain && vehicle && brain->GetVehicle() == vehicle);
}

// The zero set first is the answer for an unsuitable object and for a dead vehicle, whose seats do
// not count as empty. An unknown position name also ends at 0, since no branch touches the count.
// The three crew seats give 0 or 1; with an empty driver's seat and three free cargo seats,
// "DRIVER" gives 1 and "cargo" gives 3.
GameValue& EmptyPositions(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  result = GameValue(0.0f);
  const Transport* vehicle = CrewVehicleOf(left);
  if (!vehicle || vehicle->IsDead()) return result;
  const TransportType* type = vehicle->GetTransportType();
  const RStringCT name = right.GetString();
  // A turret that does not exist passes as empty here, so whether the vehicle has such a seat is
  // decided by the type's flag, which is tested before this in each branch.
  const auto emptyTurret = [](const Turret* turret) { return !turret || !turret->GetGunner(); };
  int count = 0;
  if (strcasecmp(name.CStr(), "driver") == 0) {
    // The whole chain of && is the condition of the ?:, so a missing type gives 0 before any flag
    // is read.
    count = type && type->hasDriver && !vehicle->GetDriver() ? 1 : 0;
  } else if (strcasecmp(name.CStr(), "gunner") == 0) {
    count = type && type->hasPrimaryGunner && emptyTurret(vehicle->PrimaryGunnerTurret()) ? 1 : 0;
  } else if (strcasecmp(name.CStr(), "commander") == 0) {
    count = type && type->hasPrimaryObserver && emptyTurret(vehicle->CommanderTurret()) ? 1 : 0;
  } else if (strcasecmp(name.CStr(), "cargo") == 0) {
    // Cargo is a true count taken from the vehicle and does not depend on the type's flags.
    count = vehicle->FreeCargoCount();
  }
  return result = GameValue(count);
}

// The vehicle is tested before the path is converted, so a null vehicle with a malformed path
// reports no error. With a vehicle, a bad element in the path is reported through the state and
// the result is the null object.
GameValue& TurretUnit(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = CreateGameObject(nullptr);
  const Transport* vehicle = CrewVehicleOf(left);
  if (!vehicle) return result;
  return result = GunnerOf(GetTurretFromPathValue(state, *vehicle, right));
}

// Read from the type, so all vehicles of one type give the same answer; no vehicle or no type
// gives false.
GameValue& CanUnloadInCombat(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  const TransportType* type = vehicle ? vehicle->GetTransportType() : nullptr;
  return result = GameValue(type && type->unloadInCombat);
}

// ---- Assignments.

GameValue& AssignedVehicle(GameValue& result, GameState&, const GameValue& arg) {
  // The assignment is the plan, not the present seat: a unit on foot can have an assigned vehicle,
  // and "vehicle" may name a different one.
  const AIBrain* brain = CommanderBrainOf(arg);
  return result = CreateGameObject(brain ? brain->GetVehicleAssigned() : nullptr);
}

// ["Driver"], ["Turret", path] or ["Cargo"] by the seat of the assigned vehicle the commanding
// unit is assigned to; [] for an object without one.
GameValue& AssignedVehicleRole(GameValue& result, GameState&, const GameValue& arg) {
  result = GameValue(GameArrayType());
  const AIBrain* brain = CommanderBrainOf(arg);
  // Only a Transport has the seats searched below, so an assigned object of another class, like no
  // assigned object at all, leaves the [] set above.
  auto* vehicle = brain ? dynamic_cast<Transport*>(brain->GetVehicleAssigned()) : nullptr;
  if (!vehicle) return result;
  GameArrayType role;
  TurretContext seat;
  std::vector<int> path;
  // The seats are tried in a fixed order, driver, turret, cargo, and the first match decides, so
  // at most one role is reported.
  if (vehicle->GetDriverAssigned() == brain) {
    role.Add(GameValue("Driver"));
  } else if (vehicle->FindAssignedTurret(brain, seat) && seat.turret && vehicle->FindTurretPath(seat.turret, path)) {
    GameArrayType numbers;
    // The path is copied number by number into a script array: a path of 0 and 1 gives ["Turret",
    // [0, 1]].
    for (int index : path) numbers.Add(GameValue(index));
    role.Add(GameValue("Turret"));
    role.Add(GameValue(numbers));
  } else {
    // The test of the role's size ends the loop at the first match, so "Cargo" is added once even
    // if two seats name the unit.
    for (int i = 0; i < vehicle->CargoSeatCount() && role.Size() == 0; i++) {
      if (vehicle->GetCargoAssigned(i) == brain) role.Add(GameValue("Cargo"));
    }
  }
  // Reached when the unit names the vehicle as his but no seat of the vehicle names him. That is
  // logged, and the script gets the [] stored at the start.
  if (role.Size() == 0) {
    LogMessage("%s", "Unit not found in assigned vehicle.");
    return result;
  }
  return result = GameValue(role);
}

// Asks who should drive, not who does. An object that is no crewed vehicle gives the null object
// here, where "driver" would give the argument back.
GameValue& AssignedDriver(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = PersonOf(vehicle ? vehicle->GetDriverAssigned() : nullptr);
}

// Takes care of a missing turret, so the two commands below need to test only the vehicle.
const AIBrain* AssignedGunnerOf(const Turret* turret) { return turret ? turret->GetAssignedGunner() : nullptr; }

// Uses the same turret as "gunner", so both commands speak of one seat.
GameValue& AssignedGunner(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = PersonOf(vehicle ? AssignedGunnerOf(vehicle->PrimaryGunnerTurret()) : nullptr);
}

GameValue& AssignedCommander(GameValue& result, GameState&, const GameValue& arg) {
  const Transport* vehicle = CrewVehicleOf(arg);
  return result = PersonOf(vehicle ? AssignedGunnerOf(vehicle->CommanderTurret()) : nullptr);
}

// Seats without an assignment are skipped, so a position in the result is not a seat number: with
// seats 0 and 2 assigned, the array has two elements and the second belongs to seat 2.
GameValue& AssignedCargo(GameValue& result, GameState&, const GameValue& arg) {
  GameArrayType list;
  if (const Transport* vehicle = CrewVehicleOf(arg)) {
    for (int i = 0; i < vehicle->CargoSeatCount(); i++) {
      if (const AIBrain* brain = vehicle->GetCargoAssigned(i)) list.Add(PersonOf(brain));
    }
  }
  return result = GameValue(list);
}

// soldier assignAsX vehicle: the soldier's unit is assigned to the seat.
template <void (*kAssign)(AIBrain&, Transport&)>
GameValue& AssignAs(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The left side has to be a soldier himself. A vehicle does not stand for its commander here, as
  // it does in the queries that go through CommanderBrainOf.
  const Person* soldier = CrewSoldierOf(left);
  AIBrain* brain = soldier ? soldier->GetBrain() : nullptr;
  Transport* vehicle = CrewVehicleOf(right);
  if (brain && vehicle) kAssign(*brain, *vehicle);
  return result;
}

// These four give the brain's assignment calls one common signature, which AssignAs takes as its
// template argument. They take references because AssignAs has tested both pointers.
void AssignDriverSeat(AIBrain& brain, Transport& vehicle) { brain.AssignAsDriver(&vehicle); }
void AssignGunnerSeat(AIBrain& brain, Transport& vehicle) { brain.AssignAsGunner(&vehicle); }
void AssignCommanderSeat(AIBrain& brain, Transport& vehicle) { brain.AssignAsCommander(&vehicle); }
// The -1 names no particular seat; the script command has no way to ask for one.
void AssignAnyCargoSeat(AIBrain& brain, Transport& vehicle) { brain.AssignAsCargo(&vehicle, -1); }

// The unit gives up its vehicle and every seat it was assigned there.
GameValue& UnassignVehicle(GameValue& result, GameState&, const GameValue& arg) {
  const Person* soldier = CrewSoldierOf(arg);
  AIBrain* brain = soldier ? soldier->GetBrain() : nullptr;
  if (!brain) return result;
  // The assignment is held on both sides, by the vehicle's seats and by the brain. The seats are
  // cleared first, while the brain still tells which vehicle it is.
  if (auto* vehicle = dynamic_cast<Transport*>(brain->GetVehicleAssigned())) vehicle->RemoveAssignment(brain);
  brain->UnassignVehicle();
  return result;
}

// The group gives the vehicle up: its units lose their seats there and it is no longer one of
// the group's vehicles.
GameValue& LeaveVehicle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Accepts a unit or a group, which lets one handler serve both leaveVehicle rows.
  AIGroup* group = GetGroupFromValue(left);
  Transport* vehicle = CrewVehicleOf(right);
  if (!group || !vehicle) return result;
  group->LeaveVehicle(vehicle);
  group->RemoveVehicle(vehicle);
  return result;
}

// A row holds the result type, script name, handler, argument type and name, help text and
// example. Handlers that give their argument back keep to the declared OBJECT result only because
// the argument is an OBJECT too.
const FunctionRow kCrewFunctions[] = {
    {&OBJECT, "vehicle", VehicleCommand, &OBJECT, "unit",
     "The vehicle the unit is in; the unit itself when he is on foot.", "vehicle player"},
    {&OBJECT, "driver", DriverCommand, &OBJECT, "vehicle",
     "The vehicle's driver (objNull when the seat is empty); anything else gives itself.", "driver vehicle player"},
    {&OBJECT, "commander", CommanderCommand, &OBJECT, "vehicle",
     "The vehicle's commander (objNull when the seat is empty or missing); anything else gives itself.",
     "commander vehicle player"},
    {&OBJECT, "gunner", GunnerCommand, &OBJECT, "vehicle",
     "The vehicle's gunner (objNull when the seat is empty or missing); anything else gives itself.",
     "gunner vehicle player"},
    {&ARRAY, "crew", CrewCommand, &OBJECT, "vehicle",
     "Everyone in the vehicle, dead or alive: the driver, the gunners, then the cargo; a soldier is his own crew.",
     "crew vehicle player"},
    {&OBJECT, "effectiveCommander", EffectiveCommanderCommand, &OBJECT, "vehicle",
     "The unit who commands the vehicle.", "effectiveCommander vehicle player"},
    {&OBJECT, "assignedVehicle", AssignedVehicle, &OBJECT, "unit", "The vehicle the unit is assigned to.",
     "assignedVehicle player"},
    {&ARRAY, "assignedVehicleRole", AssignedVehicleRole, &OBJECT, "unit",
     "The unit's seat in his assigned vehicle: [\"Driver\"], [\"Turret\", turret path] or [\"Cargo\"]; [] when "
     "he has none.",
     "assignedVehicleRole player"},
    {&OBJECT, "assignedDriver", AssignedDriver, &OBJECT, "vehicle", "The unit assigned to drive the vehicle.",
     "assignedDriver truck"},
    {&OBJECT, "assignedGunner", AssignedGunner, &OBJECT, "vehicle", "The unit assigned as the vehicle's gunner.",
     "assignedGunner tank"},
    {&OBJECT, "assignedCommander", AssignedCommander, &OBJECT, "vehicle",
     "The unit assigned as the vehicle's commander.", "assignedCommander tank"},
    {&ARRAY, "assignedCargo", AssignedCargo, &OBJECT, "vehicle",
     "The units assigned to the vehicle's cargo seats, in seat order.", "assignedCargo truck"},
    {&NOTHING, "unassignVehicle", UnassignVehicle, &OBJECT, "unit",
     "The unit is no longer assigned to a vehicle.", "unassignVehicle soldierOne"},
    {&BOOL, "canUnloadInCombat", CanUnloadInCombat, &OBJECT, "vehicle",
     "Whether the vehicle's type lets its cargo out in combat.", "canUnloadInCombat truck"},
};

// The operand types declared here are what the handlers rely on: EmptyPositions reads its right
// side as a string without testing it. A name may stand in several rows that differ in operand
// types, as leaveVehicle does.
const OperatorRow kCrewOperators[] = {
    {&BOOL, "in", 4, InCommand, &OBJECT, &OBJECT, "unit", "vehicle",
     "Whether the unit is in the vehicle; a unit on foot is in himself.", "player in truck"},
    {&SCALAR, "emptyPositions", 4, EmptyPositions, &OBJECT, &STRING, "vehicle", "position",
     "How many seats of the kind (\"Driver\", \"Gunner\", \"Commander\" or \"Cargo\") are empty.",
     "truck emptyPositions \"cargo\""},
    {&OBJECT, "turretUnit", 4, TurretUnit, &OBJECT, &ARRAY, "vehicle", "turret path",
     "The gunner of the turret at the path.", "tank turretUnit [0, 0]"},
    {&NOTHING, "assignAsDriver", 4, AssignAs<AssignDriverSeat>, &OBJECT, &OBJECT, "unit", "vehicle",
     "Assigns the unit as the vehicle's driver.", "soldierOne assignAsDriver truck"},
    {&NOTHING, "assignAsGunner", 4, AssignAs<AssignGunnerSeat>, &OBJECT, &OBJECT, "unit", "vehicle",
     "Assigns the unit as the vehicle's gunner.", "soldierOne assignAsGunner tank"},
    {&NOTHING, "assignAsCommander", 4, AssignAs<AssignCommanderSeat>, &OBJECT, &OBJECT, "unit", "vehicle",
     "Assigns the unit as the vehicle's commander.", "soldierOne assignAsCommander tank"},
    {&NOTHING, "assignAsCargo", 4, AssignAs<AssignAnyCargoSeat>, &OBJECT, &OBJECT, "unit", "vehicle",
     "Assigns the unit to a cargo seat of the vehicle.", "soldierOne assignAsCargo truck"},
    {&NOTHING, "leaveVehicle", 4, LeaveVehicle, &OBJECT, &OBJECT, "unit", "vehicle",
     "The unit's group gives the vehicle up: nobody of it is assigned there any more.",
     "soldierOne leaveVehicle truck"},
    {&NOTHING, "leaveVehicle", 4, LeaveVehicle, &GROUP, &OBJECT, "group", "vehicle",
     "The group gives the vehicle up: nobody of it is assigned there any more.", "groupOne leaveVehicle truck"},
};

}  // namespace

// The leading null and 0 stand for an empty first table. The row tables have static storage, so
// pointers to them stay valid after the return.
CommandRows CrewCommandRows() {
  return {nullptr, 0, kCrewFunctions, RowCount(kCrewFunctions), kCrewOperators, RowCount(kCrewOperators)};
}
