#pragma once

// The rows of the command module's three tables, one literal row per command form. Each
// family of commands keeps its rows in a static array of its own .cpp file and hands them out
// through its row function below; the tables (command_tables.hpp) join the families in this
// order and register every row with the game state.
//
// Row texts are static literals; the types point at the module's type constants, so a row
// array is constant-initialised and may be read by any static initialiser.

#include "script/evaluator/command_records.hpp"

struct NularRow {
  const GameType* result;
  const char* name;
  NularHandler handler;
  const char* description = "";
  const char* example = "";
  const char* exampleResult = "";
  const char* since = "";
  const char* changed = "";
  const char* category = "General";
};

struct FunctionRow {
  const GameType* result;
  const char* name;
  FunctionHandler handler;
  const GameType* argument;
  const char* argDescription = "";
  const char* description = "";
  const char* example = "";
  const char* exampleResult = "";
  const char* since = "";
  const char* changed = "";
  const char* category = "General";
};

struct OperatorRow {
  const GameType* result;
  const char* name;
  int priority;
  OperatorHandler handler;
  const GameType* left;
  const GameType* right;
  const char* leftDescription = "";
  const char* rightDescription = "";
  const char* description = "";
  const char* example = "";
  const char* exampleResult = "";
  const char* since = "";
  const char* changed = "";
  const char* category = "General";
};

// One family's rows.
struct CommandRows {
  const NularRow* nulars = nullptr;
  int nularCount = 0;
  const FunctionRow* functions = nullptr;
  int functionCount = 0;
  const OperatorRow* operators = nullptr;
  int operatorCount = 0;
};

template <int N>
constexpr int RowCount(const NularRow (&)[N]) { return N; }
template <int N>
constexpr int RowCount(const FunctionRow (&)[N]) { return N; }
template <int N>
constexpr int RowCount(const OperatorRow (&)[N]) { return N; }

// The families, in table order.
CommandRows ValueCommandRows();   // null constants, sides, isNull, ==, !=, WFSideText
CommandRows ConfigCommandRows();  // configuration access
CommandRows TextCommandRows();    // formatting and localised strings
CommandRows StructuredTextCommandRows();  // TEXT values
CommandRows DiagnosticCommandRows();  // diag_log
CommandRows DamageCommandRows();      // damage, setDamage, allowDamage
CommandRows FireCommandRows();        // inflame, inflamed
CommandRows SoundCommandRows();       // playSound
CommandRows HighCommandCommandRows();  // hcSelected
CommandRows AircraftCommandRows();    // land, landResult, landAt, assignToAirport
CommandRows PositionCommandRows();    // getPos, setPos and the ASL and ATL forms, distance
CommandRows CreationCommandRows();    // createVehicle, createVehicleLocal, createUnit, createMine, group
CommandRows ScriptStartCommandRows();  // spawn, execVM, exec, sleep, script files, init commands
CommandRows VariableCommandRows();    // setVariable, getVariable, the namespaces, publicVariable, saveVar
CommandRows UnitAICommandRows();      // disableAI, enableAI
CommandRows GroupCommandRows();       // units, leader, createGroup, the joins, allGroups, synchronised objects
CommandRows OrderCommandRows();       // do and command orders, move, moveTo, stop, limitSpeed, getSpeed
CommandRows BehaviourCommandRows();   // behaviour, combat and speed modes, formations, AI features, courage
CommandRows SideCommandRows();        // side, centres, friendship, counts by side, player
CommandRows WaypointCommandRows();    // waypoints, their fields, insertion, deletion, copying, synchronisation
CommandRows TriggerCommandRows();     // triggers, their effects and those of waypoints, guarded points
CommandRows MarkerCommandRows();      // map markers, plain and Local forms
CommandRows EventHandlerCommandRows();  // add, remove and removeAll of entity and MP event handlers
CommandRows ObjectStateCommandRows();   // alive, damage, hit zones, fuel, cargo, engine, life state, types
CommandRows OrientationCommandRows();   // heading, vectors, velocity, speed, model space
CommandRows ObjectIdentityCommandRows();  // var names, mission ids, hiding, attachment
CommandRows UnitAttributeCommandRows();   // rating, skill, rank, captive, morale, local
CommandRows CrewCommandRows();           // driver, gunner, commander, crew, vehicle, in, seat assignments
CommandRows MoveInCommandRows();         // the moveIn family and moveOut
CommandRows VehicleLockCommandRows();    // vehicle, driver, cargo and turret locks, airport sides
CommandRows EnvironmentCommandRows();    // time, date, skipTime, weather and its forecast, rain, view distance
