// Starting, suspending and stopping scripts, reading script files and logging: "arg spawn
// {code}" and "arg execVM file" start a compiled script in the caller's global namespace,
// "arg exec file" a sequential one (a child of the sequential script that runs it); "sleep s"
// and "uisleep s" suspend the running script until the simulation or the user-interface clock
// has gone on by s seconds (saved as the seconds left); "scriptDone" and "terminate" watch and
// stop a compiled script; "loadFile", "preprocessFile" and "preprocessFileLineNumbers" read a
// script file as text; the log commands; "processInitCommands" and "runInitScript" run the
// mission's init statements and init scripts; "exit" and "goto" move in the running sequential
// script; "callExtension" calls an extension library.

#include "app/diagnostics/resource_paths.hpp"
#include "config/archive/param_archive.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/extensions/extension_library.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/script_vm.hpp"
#include "script/vm/vm_context.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/scripts/script_clocks.hpp"
#include "script_commands/tables/command_rows.hpp"

namespace {

// Suspends its script until the simulation clock reaches the wake-up time.
class CallStackItemSleep : public CallStackItem {
public:
  // The wake-up time is absolute: the Sleep command adds the seconds to the clock before it makes
  // the item.
  CallStackItemSleep(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                     Time wake)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _wake(wake) {}
  // The item has no instructions of its own, so it returns null and answers through code alone.
  // After "sleep 5" at time 100 each step suspends until now reaches 105; with 0 or negative
  // seconds the first step already finishes.
  const GameInstruction* Step(VMContext&, GameState&, CallStackStep& code) override {
    code = now >= _wake ? StepFinished : StepSuspend;
    return nullptr;
  }
  const char* GetTypeName() const override { return "sleep"; }
  const char* GetName() const override { return "Sleep command"; }
  // The base class goes first, and its error ends the call before the wake-up time is touched.
  // Loading must read in the same order.
  LSError Serialize(ParamArchive& ar) override {
    if (LSError r = CallStackItem::Serialize(ar)) return r;
    return ar.SerializeTime("waitUntil", _wake, 1);
  }
  Time _wake;
};

// The same on the user-interface clock.
class CallStackItemUISleep : public CallStackItem {
public:
  CallStackItemUISleep(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                       UITime wake)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _wake(wake) {}
  // Asks ScriptUITime() on each step, so an installed clock source also governs sleeps that have
  // already begun.
  const GameInstruction* Step(VMContext&, GameState&, CallStackStep& code) override {
    code = ScriptUITime() >= _wake ? StepFinished : StepSuspend;
    return nullptr;
  }
  const char* GetTypeName() const override { return "uisleep"; }
  const char* GetName() const override { return "UISleep command"; }
  LSError Serialize(ParamArchive& ar) override {
    if (LSError r = CallStackItem::Serialize(ar)) return r;
    // The wake-up time is stored as a distance, because a reading of this clock means nothing in
    // another run. With a wake-up time of 12000 ms and a clock at 9000 ms, 3 seconds are saved;
    // loaded when the clock shows 500 ms, the item wakes at 3500 ms.
    float left = ar.IsSaving() ? _wake.DiffClamped(ScriptUITime()) : 0.0f;
    if (LSError r = ar.SerializeFloatDefInt("waitUIDiff", left, 1, 0)) return r;
    // Set in the first pass only; doing it again in a later pass would count the remaining time
    // from a later clock reading.
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) _wake = ScriptUITime() + left;
    return LSOK;
  }
  UITime _wake;
};

// Makes an empty item for a saved script that is being loaded. The default wake-up time is a
// placeholder, which Serialize then replaces with the saved one.
CallStackItem* CreateSleep(CallStackItem* parent, GameVarSpace* parentVars, bool serializationCheck) {
  return new CallStackItemSleep(parent, parentVars, 0, serializationCheck, Time());
}
CallStackItem* CreateUISleep(CallStackItem* parent, GameVarSpace* parentVars, bool serializationCheck) {
  return new CallStackItemUISleep(parent, parentVars, 0, serializationCheck, UITime());
}


// Does not wait itself: it pushes an item onto the call stack of the running script, and that item
// suspends the script step by step. Without a VM context there is nothing to suspend, and the
// command has no effect.
GameValue& Sleep(GameValue& result, GameState& state, const GameValue& arg) {
  VMContext* vm = state.GetVMContext();
  if (!vm) return result;
  CallStackItem* top = vm->TopItem();
  // The current top item becomes the parent and lends its variable space; with an empty call stack
  // both are null.
  vm->Push(new CallStackItemSleep(top, top ? &top->_vars : nullptr, vm->_stack.Size() - 1, vm->_serializationCheck,
                                  now + arg.GetScalar()));
  return result;
}

// Differs from Sleep only in the clock and the item class, so a change to the way items are pushed
// belongs in both.
GameValue& UISleep(GameValue& result, GameState& state, const GameValue& arg) {
  VMContext* vm = state.GetVMContext();
  if (!vm) return result;
  CallStackItem* top = vm->TopItem();
  vm->Push(new CallStackItemUISleep(top, top ? &top->_vars : nullptr, vm->_stack.Size() - 1, vm->_serializationCheck,
                                    ScriptUITime() + arg.GetScalar()));
  return result;
}

// The new script gets the left operand as its argument and the caller's global namespace, so both
// see the same global variables. If the right value holds no code, no script starts and result
// stays as it was.
GameValue& Spawn(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  auto* code = dynamic_cast<GameDataCode*>(right.GetData());
  if (!code) return result;
  ScriptVM* vm = new ScriptVM(state, code, left, state.GetGlobalNamespace());
  result = CreateScriptValue(vm);
  GScriptWorld().AddScriptVM(vm);
  return result;
}

// Common part of both execVM forms. The name is resolved before the VM is made, so a file that is
// not found starts nothing and leaves result without a script handle.
GameValue& StartFile(GameValue& result, GameState& state, const GameValue& argument, const GameValue& name) {
  const RStringCT file = FindScript(name.GetString());
  if (file.IsEmpty()) return result;
  ScriptVM* vm = new ScriptVM(file.CStr(), argument, state.GetGlobalNamespace());
  result = CreateScriptValue(vm);
  GScriptWorld().AddScriptVM(vm);
  return result;
}

// The form without a left operand passes a default GameValue as the script's argument.
GameValue& ExecVM(GameValue& result, GameState& state, const GameValue& arg) { return StartFile(result, state, GameValue(), arg); }

GameValue& ExecVMWith(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  return StartFile(result, state, left, right);
}

// Unlike StartFile this hands the name to the Script as written and returns no handle. When a
// sequential script is running, the new one is linked to it as a child before the world gets it; a
// call from elsewhere starts a script without a parent.
GameValue& Exec(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Script* script = new Script(right.GetString().CStr(), left, state.GetGlobalNamespace());
  if (Script* running = Script::GetRunning()) running->AddChild(script);
  GScriptWorld().AddScript(script);
  return result;
}

// Compares the pointer and not a state: a value that no longer leads to a script answers true.
GameValue& ScriptDone(GameValue& result, GameState&, const GameValue& arg) {
  return result = GetScriptFromValue(arg) == nullptr;
}

// Stops the script by emptying its call stack, so no item is left to step. The VM itself is not
// deleted here, and a value without a script is ignored.
GameValue& Terminate(GameValue& result, GameState&, const GameValue& arg) {
  if (ScriptVM* vm = GetScriptFromValue(arg)) vm->_context.ClearCallStack();
  return result;
}

enum class ScriptFileRead { Whole, Preprocessed, PreprocessedWithLines };

// The script file as text: whole, or through the preprocessor (with or without its "#line"
// marks); empty when it does not resolve.
RStringCT ReadScriptFile(const GameValue& name, ScriptFileRead read) {
  // An unresolved name, a failed read and an empty file all give the empty string, so a script
  // cannot tell them apart by the result.
  const RStringCT file = FindScript(name.GetString());
  if (file.IsEmpty()) return RStringCT();
  QOStrStream out;
  PreprocessorDefines options;
  // Matters only for the two preprocessing modes; the whole-file branch below does not pass the
  // options on.
  options.lineMarkers = read == ScriptFileRead::PreprocessedWithLines;
  const bool done = read == ScriptFileRead::Whole ? GPreprocessorFunctions->OpenFile(out, file.CStr())
                                                  : GPreprocessorFunctions->PreprocessFile(out, file.CStr(), &options);
  if (!done) return RStringCT();
  // The length comes from pcount(), so the copy does not depend on a terminating zero in the
  // stream's buffer.
  return RStringCT(out.str(), static_cast<int>(out.pcount()));
}

GameValue& LoadFile(GameValue& result, GameState&, const GameValue& arg) {
  return result = ReadScriptFile(arg, ScriptFileRead::Whole);
}
GameValue& PreprocessFile(GameValue& result, GameState&, const GameValue& arg) {
  return result = ReadScriptFile(arg, ScriptFileRead::Preprocessed);
}
GameValue& PreprocessFileLineNumbers(GameValue& result, GameState&, const GameValue& arg) {
  return result = ReadScriptFile(arg, ScriptFileRead::PreprocessedWithLines);
}

// One handler for textLog, debugLog and textLogFormat. The argument is already evaluated when it
// gets here, so side effects of that expression still happen.
GameValue& NoLog(GameValue& result, GameState&, const GameValue&) { return result; }

// This and the next two commands only forward to the script world, which keeps mission handling
// out of the script commands.
GameValue& ProcessInitCommands(GameValue& result, GameState&) {
  GScriptWorld().ProcessInitCommands();
  return result;
}

GameValue& RunInitScript(GameValue& result, GameState&) {
  GScriptWorld().RunMissionInitScripts();
  return result;
}

GameValue& FinishMissionInit(GameValue& result, GameState&) {
  GScriptWorld().FinishMissionInit();
  return result;
}

// Acts on the sequential script that is running at this moment; when there is none, the command
// does nothing.
GameValue& ExitScript(GameValue& result, GameState&) {
  if (Script* running = Script::GetRunning()) running->Exit();
  return result;
}

// Needs a running sequential script just as ExitScript does. The label goes on as text, and
// finding it is left to the script.
GameValue& GotoLabel(GameValue& result, GameState&, const GameValue& arg) {
  if (Script* running = Script::GetRunning()) running->Goto(arg.GetString().CStr());
  return result;
}

// Left is the extension's name and right the argument; both travel as C strings, so text after an
// embedded zero would not be seen.
GameValue& CallExtensionCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  return result = CallExtension(left.GetString().CStr(), right.GetString().CStr());
}

// The rows hold the addresses of the types, so building these tables reads no type's value.
const NularRow kScriptNulars[] = {
    {&NOTHING, "exit", ExitScript, "End the sequential script that runs it."},
    {&NOTHING, "processInitCommands", ProcessInitCommands,
     "Run the postponed events and the init statements of the mission's entities."},
    {&NOTHING, "runInitScript", RunInitScript, "Run the mission's init scripts."},
    {&NOTHING, "finishMissionInit", FinishMissionInit,
     "Prepare the mission's units and let the side centres plan, as the mission start does."},
};

// execVM stands here and among the operators: this row takes the file alone, the operator also
// takes an argument for the script.
const FunctionRow kScriptFunctions[] = {
    {&SCRIPT, "execVM", ExecVM, &STRING, "file", "Start a compiled script from the file.", "execVM \"second.sqf\""},
    {&NOTHING, "sleep", Sleep, &SCALAR, "seconds", "Suspend the script for the seconds of simulation time.",
     "sleep 5"},
    {&NOTHING, "uisleep", UISleep, &SCALAR, "seconds", "Suspend the script for the seconds of user-interface time.",
     "uisleep 1"},
    {&BOOL, "scriptDone", ScriptDone, &SCRIPT, "script", "Whether the script has ended.", "scriptDone _handle"},
    {&NOTHING, "terminate", Terminate, &SCRIPT, "script", "Stop the script.", "terminate _handle"},
    {&STRING, "loadFile", LoadFile, &STRING, "file", "The script file's text.", "loadFile \"data.txt\""},
    {&STRING, "preprocessFile", PreprocessFile, &STRING, "file", "The script file's text after the preprocessor.",
     "call compile preprocessFile \"functions.sqf\""},
    {&STRING, "preprocessFileLineNumbers", PreprocessFileLineNumbers, &STRING, "file",
     "The script file's text after the preprocessor, with its line marks.", "call compile preprocessFileLineNumbers \"functions.sqf\""},
    {&NOTHING, "textLog", NoLog, &ANY, "value", "Does nothing."},
    {&NOTHING, "debugLog", NoLog, &ANY, "value", "Does nothing."},
    {&NOTHING, "textLogFormat", NoLog, &ARRAY, "array", "Does nothing."},
    {&NOTHING, "goto", GotoLabel, &STRING, "label", "Continue the sequential script after the label.", "goto \"loop\""},
};

const OperatorRow kScriptOperators[] = {
    {&SCRIPT, "spawn", 4, Spawn, &ANY, &CODE, "argument", "code", "Start the code as a script with _this the argument.",
     "_handle = [] spawn {sleep 1}"},
    {&SCRIPT, "execVM", 4, ExecVMWith, &ANY, &STRING, "argument", "file",
     "Start a compiled script from the file with _this the argument.", "_handle = [1] execVM \"second.sqf\""},
    {&NOTHING, "exec", 4, Exec, &ANY, &STRING, "argument", "file", "Start a sequential script from the file.",
     "[] exec \"init.sqs\""},
    {&STRING, "callExtension", 4, CallExtensionCommand, &STRING, &STRING, "extension", "argument",
     "Call the extension library with the argument; its answer.", "\"test\" callExtension \"hello\""},
};

}  // namespace

// The names must equal what GetTypeName returns in the two classes, as a saved item is made again
// by its type name. Both kinds are added together, so finding "sleep" is enough to skip the rest.
void RegisterSleepItemKinds(GameState& state) {
  if (state.FindCallStackItemCreator("sleep")) return;
  state.AddCallStackItemCreator("sleep", CreateSleep);
  state.AddCallStackItemCreator("uisleep", CreateUISleep);
}

// Hands out pointers to the static tables, which live as long as the program, with counts taken
// from the arrays themselves; a new row needs no change here.
CommandRows ScriptStartCommandRows() {
  return {kScriptNulars, RowCount(kScriptNulars), kScriptFunctions, RowCount(kScriptFunctions), kScriptOperators,
          RowCount(kScriptOperators)};
}
