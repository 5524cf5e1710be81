/*
 * Copies the row arrays of the command families into three static record tables and registers them
 * in a game state. The path starts at a static object, whose callback calls the
 * RegisterCommandTables overload without parameters; that passes the global state to the overload
 * doing the work. The value types go in first, then functions, operators and nulars, all read from
 * the one set of tables that the three accessors below also hand out.
 */
#include "script_commands/tables/command_tables.hpp"

#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_config.hpp"
#include "script_commands/game_data_control.hpp"
#include "script_commands/game_data_display.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/scripts/script_clocks.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"

// Rows hold pointers to these constants, and BuiltTables copies the values through those pointers,
// so they need their values before the tables are first built. The extern declarations in the
// included header give them external linkage; a plain namespace-scope const would be private to
// this file.
const GameType BOOL_SCALAR = BOOL | SCALAR;
const GameType STRING_ARRAY = STRING | ARRAY;
const GameType SCALAR_ARRAY = SCALAR | ARRAY;
const GameType CODE_STRING = CODE | STRING;
const GameType NOTHING_SCALAR = NOTHING | SCALAR;
const GameType OBJECT_GROUP = OBJECT | GROUP;
const GameType OBJECT_ARRAY = OBJECT | ARRAY;
const GameType TEXT_STRING = TEXT | STRING;

namespace {

using RowFamily = CommandRows (*)();
// A family takes part only if it is listed here; declaring its row function in the header is not
// enough. The order here is the order of the records within each table.
constexpr RowFamily kFamilies[] = {ValueCommandRows, ConfigCommandRows, TextCommandRows,
                                     StructuredTextCommandRows, DiagnosticCommandRows, DamageCommandRows,
                                     FireCommandRows,  SoundCommandRows,      HighCommandCommandRows,
                                     AircraftCommandRows, PositionCommandRows, CreationCommandRows,
                                     VariableCommandRows, ScriptStartCommandRows, UnitAICommandRows,
                                     GroupCommandRows, OrderCommandRows, BehaviourCommandRows, SideCommandRows,
                                     WaypointCommandRows, TriggerCommandRows, MarkerCommandRows,
                                     EventHandlerCommandRows, ObjectStateCommandRows, OrientationCommandRows,
                                     ObjectIdentityCommandRows, UnitAttributeCommandRows, CrewCommandRows,
                                     MoveInCommandRows, VehicleLockCommandRows,
                                     EnvironmentCommandRows};

struct Tables {
  std::vector<NularCommandRecord> nulars;
  std::vector<FunctionCommandRecord> functions;
  std::vector<OperatorCommandRecord> operators;
};

// The local static is filled on the first call and is const afterwards, so the vectors do not
// reallocate and pointers from data() hold until exit.
const Tables& BuiltTables() {
  static const Tables tables = [] {
    Tables t;
    for (RowFamily family : kFamilies) {
      // The three loops are independent and a family may leave out a kind with a null pointer and
      // a count of 0. The sound family, for example, adds one function and no nulars or operators.
      const CommandRows rows = family();
      for (int i = 0; i < rows.nularCount; i++) {
        const NularRow& r = rows.nulars[i];
        // The type pointers are dereferenced here without a check, so each row must name its
        // types.
        t.nulars.emplace_back(*r.result, r.name, r.handler, r.description, r.example, r.exampleResult, r.since,
                              r.changed, r.category);
      }
      for (int i = 0; i < rows.functionCount; i++) {
        const FunctionRow& r = rows.functions[i];
        t.functions.emplace_back(*r.result, r.name, r.handler, *r.argument, r.argDescription, r.description,
                                 r.example, r.exampleResult, r.since, r.changed, r.category);
      }
      for (int i = 0; i < rows.operatorCount; i++) {
        const OperatorRow& r = rows.operators[i];
        t.operators.emplace_back(*r.result, r.name, r.priority, r.handler, *r.left, *r.right, r.leftDescription,
                                 r.rightDescription, r.description, r.example, r.exampleResult, r.since,
                                 r.changed, r.category);
      }
    }
    return t;
  }();
  return tables;
}

// The module's value types in registration order.
const GameTypeType* const kValueTypes[] = {
    &GTypeObject, &GTypeVector, &GTypeTrans,   &GTypeOrient,  &GTypeSide,   &GTypeGroup,     &GTypeText,
    &GTypeScript, &GTypeTarget, &GTypeConfig,  &GTypeDisplay, &GTypeControl, &GTypeTeamMember};

// Start-up registration with the global game state: the node joins the initialisation list
// before the entry point runs and leaves it at exit.
struct CommandTablesAtStart {
  // The node is a member of a static object, so it lives as long as its registration; the
  // destructor takes it out before the storage ends.
  InitCallbackNode node;
  CommandTablesAtStart() {
    node.priority = 2;
    // The constructor just stores this lambda, so the global game state is not touched until the
    // callback runs.
    node.function = [] { RegisterCommandTables(); };
    RegisterInitCallback(node);
  }
  ~CommandTablesAtStart() { UnregisterInitCallback(node); }
} gCommandTablesAtStart;

}  // namespace

// The count and the pointer describe the same shared table: valid indexes run from 0 to count - 1,
// and the caller must not free it.
const NularCommandRecord* NularCommandRecords(int& count) {
  count = static_cast<int>(BuiltTables().nulars.size());
  return BuiltTables().nulars.data();
}

const FunctionCommandRecord* FunctionCommandRecords(int& count) {
  count = static_cast<int>(BuiltTables().functions.size());
  return BuiltTables().functions.data();
}

const OperatorCommandRecord* OperatorCommandRecords(int& count) {
  count = static_cast<int>(BuiltTables().operators.size());
  return BuiltTables().operators.data();
}

void RegisterCommandTables(GameState& state) {
  // The VECTOR type serves as the mark of a finished registration. A state that has it gets
  // nothing from this function, including the sleep item kinds at the end.
  if (state.FindType("VECTOR")) return;
  for (const GameTypeType* type : kValueTypes) {
    // Types are also checked one by one, so a state that already holds some of the others does not
    // get them twice.
    if (!state.FindType(type->name)) state.AddType(type);
  }
  const Tables& tables = BuiltTables();
  for (const FunctionCommandRecord& record : tables.functions) state.NewFunction(record);
  for (const OperatorCommandRecord& record : tables.operators) state.NewOperator(record);
  for (const NularCommandRecord& record : tables.nulars) state.NewNular(record);
  RegisterSleepItemKinds(state);
}

void RegisterCommandTables() { RegisterCommandTables(GGameState()); }
