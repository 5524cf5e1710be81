// The control-flow commands of the core tables. They do not run code themselves: a first
// command builds a construct value (IF, WHILE, FOR, SWITCH, EXCEPTION, WITH), and the operator
// that combines it with code pushes a call-stack item onto the running VM context, which the
// virtual machine then steps. The handler returns nothing as a placeholder; the item leaves
// the result at its stack bottom (the operand's slot: stack size - 2 for operators, - 1 for
// functions). Outside a running context (a handler called directly) no item is pushed.
//
// The evaluator commands of the same group (private, isNil, compile, supportInfo, ...) are in
// core_eval_commands.cpp; both are registered here, in table order.

#include "script/commands/core_command_tables.hpp"
#include "script/commands/core_eval_commands.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/vm_context.hpp"

namespace {

using V = const GameValue&;

// A nothing holds no state: every placeholder shares the one object.
GameValue& Nothing(GameValue& result) {
  result = SharedNothingValue();
  return result;
}

// Gives 0 when no context runs, so the callers' size - 2 or size - 1 becomes negative. That number
// never serves as a slot, because no item is pushed in that case.
int StackSize(GameState& state) {
  VMContext* vm = state.GetVMContext();
  return vm ? vm->_stack.Size() : 0;
}

// The parent of an item a handler pushes: the innermost item of the running context.
CallStackItem* Parent(VMContext& vm) { return vm.TopItem(); }
// The variable space a new item gets as its parent, so that its code can reach the locals of the
// code around it. An empty call stack gives null.
GameVarSpace* ParentVars(VMContext& vm) {
  CallStackItem* top = vm.TopItem();
  return top ? &top->_vars : nullptr;
}

// --- conditions ---

// An IF value never changes once made (an assignment stores a copy of its own), so every
// condition shares one of two objects, held for the life of the program.
struct SharedIfs {
  SharedIfs() : values{GameValue(new GameDataIf(false)), GameValue(new GameDataIf(true))} {}
  GameValue values[2];
};

GameValue& FuncIf(GameValue& result, GameState& state, V arg) {
  // Built on the first if and never deleted, so no destructor runs at program exit while other
  // values may still refer to these objects. Code that wrote into a GameDataIf would change the
  // condition for all its holders.
  static const SharedIfs* const shared = new SharedIfs();
  result = shared->values[arg.GetBool() ? 1 : 0];
  return result;
}

// With 5 values on the stack, the IF is at index 3 and the code at index 4, so the item gets
// bottom 3 and its result replaces the IF. For a false condition no item is pushed, and the
// nothing returned here is the real result, not a placeholder.
GameValue& OpThenCode(GameValue& result, GameState& state, V left, V right) {
  if (!left.GetBool()) return Nothing(result);
  PushCodeItem(state.GetVMContext(), right.GetData(), StackSize(state) - 2);
  return Nothing(result);
}

// Takes the array that OpElse builds, but a script can also write such an array by hand, so its
// size and element types are checked here.
GameValue& OpThenArray(GameValue& result, GameState& state, V left, V right) {
  const GameArrayType& codes = right.GetArrayConst();
  if (codes.Size() != 2) {
    state.SetError(EvalDim, {RStringFromInt(codes.Size()), RStringCT("2")});
    return result;
  }
  // Both elements are checked before one is chosen: if (true) then [{1}, 5] is a type error
  // although the 5 would not be run.
  for (int i = 0; i < 2; i++) {
    if (!(codes[i].GetType() == CODE)) {
      state.TypeError(CODE, codes[i].GetType());
      return result;
    }
  }
  // Index 0 is the code for true and index 1 the code for false, the order in which OpElse adds
  // its operands.
  PushCodeItem(state.GetVMContext(), codes[left.GetBool() ? 0 : 1].GetData(), StackSize(state) - 2);
  return Nothing(result);
}

GameValue& OpElse(GameValue& result, GameState& state, V left, V right) {
  result = state.CreateGameValue(ARRAY);
  result.GetArray().Add(left);
  result.GetArray().Add(right);
  return result;
}

// Unlike then, a false condition returns result unchanged instead of writing the shared nothing.
// For a true one the pushed item gets the code and does the leaving; the handler itself unwinds
// nothing.
GameValue& OpExitWith(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  if (!left.GetBool() || !vm) return result;
  vm->Push(new CallStackItemExitWith(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2, vm->_serializationCheck,
                                     right.GetData()));
  return Nothing(result);
}

// --- loops ---

GameValue& FuncWhile(GameValue& result, GameState& state, V arg) {
  result = GameValue(new GameDataWhile(arg.GetData()));
  return result;
}

GameValue& OpWhileDo(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  // Only a while value has the simple type WHILE from its constructor.
  const GameData* data = left.GetData();
  if (!vm || !data || data->ConstructedSimpleType() != &GTypeWhile) return result;
  // The type test above is what makes this static_cast valid; the other do handlers use
  // dynamic_cast for the same purpose. The test must stay ahead of the cast.
  const GameDataWhile* w = static_cast<const GameDataWhile*>(data);
  vm->Push(new CallStackItemRepeat(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2, vm->_serializationCheck,
                                   w->_code, right.GetData(), state.GetMaxLoopIterations()));
  return Nothing(result);
}

// The start of the chain for "_x" from 1 to 10 do {}: the value made here passes through from and
// to, which fill in its numbers, and reaches OpForDo, which turns it into a loop. The name is kept
// as written and lowered only there.
GameValue& FuncForName(GameValue& result, GameState& state, V arg) {
  GameDataForClass* f = new GameDataForClass();
  f->_varName = arg.GetString();
  result = GameValue(f);
  return result;
}

GameValue& FuncForArray(GameValue& result, GameState& state, V arg) {
  const GameArrayType& codes = arg.GetArrayConst();
  if (codes.Size() != 3) {
    state.SetError(EvalDim, {RStringFromInt(codes.Size()), RStringCT("3")});
    return result;
  }
  for (int i = 0; i < 3; i++) {
    if (!(codes[i].GetType() == CODE)) {
      state.TypeError(CODE, codes[i].GetType());
      return result;
    }
  }
  // Made only after all checks have passed, so the error returns above have no object to release.
  GameDataForClass* f = new GameDataForClass();
  f->_init = codes[0];
  f->_condition = codes[1];
  f->_stepCode = codes[2];
  result = GameValue(f);
  return result;
}

// from, to and step change the FOR value in place and give it back.
GameValue& OpForFrom(GameValue& result, GameState& state, V left, V right) {
  // The cast gives null when left holds no FOR value; the number is then dropped and left is
  // returned as it is.
  if (GameDataForClass* f = dynamic_cast<GameDataForClass*>(left.GetData())) f->_from = right.GetScalar();
  // Returning left passes the same FOR value on to the next operator of the chain, so to, step and
  // do see the numbers stored so far.
  result = left;
  return result;
}
GameValue& OpForTo(GameValue& result, GameState& state, V left, V right) {
  if (GameDataForClass* f = dynamic_cast<GameDataForClass*>(left.GetData())) f->_to = right.GetScalar();
  result = left;
  return result;
}
// An optional link of the chain. When it is left out, the loop uses the step with which
// GameDataForClass was constructed.
GameValue& OpForStep(GameValue& result, GameState& state, V left, V right) {
  if (GameDataForClass* f = dynamic_cast<GameDataForClass*>(left.GetData())) f->_step = right.GetScalar();
  result = left;
  return result;
}

// A FOR value whose update code has text runs the three-code loop; any other (the named form,
// or an update written as an empty block) the from-to loop.
GameValue& OpForDo(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  const GameDataForClass* f = dynamic_cast<const GameDataForClass*>(left.GetData());
  if (!vm || !f) return result;
  const int bottom = vm->_stack.Size() - 2;
  if (!f->_stepCode.GetString().IsEmpty()) {
    vm->Push(new CallStackItemForC(Parent(*vm), ParentVars(*vm), bottom, vm->_serializationCheck, f->_init.GetData(),
                                   f->_condition.GetData(), f->_stepCode.GetData(), right.GetData()));
  } else {
    // The limit is moved half a step beyond the end value: 1 to 10 step 1 gives 10.5, and 10 to 1
    // step -1 gives 0.5. A counter that float rounding has left slightly past the end, such as
    // 10.000001 for an end of 10, still lies within it. The name is lowered here, so for "_I" sets
    // _i.
    vm->Push(new CallStackItemForBASIC(Parent(*vm), ParentVars(*vm), bottom, vm->_serializationCheck,
                                       LowerCaseName(f->_varName.CStr()), f->_from, f->_to + f->_step / 2.0f,
                                       f->_step, right.GetData()));
  }
  return Nothing(result);
}

GameValue& OpCountCode(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  if (!vm) return result;
  vm->Push(new CallStackItemArrayCount(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2, vm->_serializationCheck,
                                       left.GetData(), right));
  return Nothing(result);
}

GameValue& OpForEach(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  if (!vm) return result;
  // The handler does not look into the array, so an empty one pushes an item as well.
  vm->Push(new CallStackItemArrayForEach(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2,
                                         vm->_serializationCheck, left.GetData(), right));
  return Nothing(result);
}

// --- switch ---

GameValue& FuncSwitch(GameValue& result, GameState& state, V arg) {
  // Holds the value to compare with and a small state that drives the construct: 0 while no case
  // has matched, 1 after a match whose code has not been seen yet, 2 once the code is stored. For
  // switch (2) do {case 1: {a}; case 2: {b}; default {c}} the first case leaves 0, the second sets
  // 1, and its colon stores {b} and sets 2.
  GameDataSwitch* s = new GameDataSwitch();
  s->_switchValue = arg;
  result = GameValue(s);
  return result;
}

// The SWITCH value of the enclosing switch body: "___switch" of the local spaces. A variable of
// that name holding anything else is not taken for a switch.
GameDataSwitch* CurrentSwitch(GameState& state, GameValue& read) {
  // The caller supplies read and must keep it as long as it uses the returned pointer, since the
  // pointer comes from the data that read refers to.
  GameVarSpace* local = state.GetLocalVariables();
  if (!local || !local->VarGet("___switch", read)) return nullptr;
  return dynamic_cast<GameDataSwitch*>(read.GetData());
}

GameValue& FuncCase(GameValue& result, GameState& state, V arg) {
  GameValue read;
  GameDataSwitch* s = CurrentSwitch(state, read);
  if (!s) {
    // A case outside a switch body gives an undefined value and sets no error; the cast in
    // OpCaseCode finds no switch in it and does nothing.
    result = GameValue(new GameDataNil(ANY));
    return result;
  }
  // The value is compared only in state 0, so a match already made is kept. This lets several
  // cases share one code: in switch (1) do {case 1; case 2: {a}} the first case sets 1, the second
  // skips its test, and its colon then stores {a}.
  if (s->_state == 0 && arg.IsEqualTo(s->_switchValue)) s->_state = 1;
  result = read;
  return result;
}

// A matched case stores its code and leaves the switch body at once, so no later case is
// tested.
GameValue& OpCaseCode(GameValue& result, GameState& state, V left, V right) {
  GameDataSwitch* s = dynamic_cast<GameDataSwitch*>(left.GetData());
  if (s && s->_state == 1) {
    // State and code are stored before Break, because they are what remains of the body once it
    // has been left. The chosen code is not run here.
    s->_state = 2;
    s->_caseCode = right;
    if (VMContext* vm = state.GetVMContext()) vm->Break(true, GameValue(new GameDataNothing()), RStringCT());
  }
  return Nothing(result);
}

GameValue& FuncDefault(GameValue& result, GameState& state, V arg) {
  GameValue read;
  GameDataSwitch* s = CurrentSwitch(state, read);
  if (!s) return Nothing(result);
  // Only remembers the code and does not leave the body, so in {default {0}; case 1: {1}} the case
  // after it is still tested and can win. A second default replaces the first.
  s->_defaultCode = arg;
  result = arg;
  return result;
}

GameValue& OpSwitchDo(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  if (!vm || !dynamic_cast<const GameDataSwitch*>(left.GetData())) return result;
  // Passes the whole SWITCH value and not just its data, because the case and default handlers
  // must work on the same object as the item. They find it through CurrentSwitch.
  vm->Push(new CallStackItemSwitch(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2, vm->_serializationCheck, left,
                                   right.GetData()));
  return Nothing(result);
}

// --- exceptions ---

GameValue& FuncTry(GameValue& result, GameState& state, V arg) {
  GameDataException* e = new GameDataException();
  e->_vars = state.GetLocalVariables();
  // The code is only stored, so a try with no catch after it runs nothing.
  e->_tryCode = arg;
  result = GameValue(e);
  return result;
}

GameValue& OpCatch(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  const GameDataException* e = dynamic_cast<const GameDataException*>(left.GetData());
  if (!vm || !e) return result;
  vm->Push(new CallStackItemTry(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2, vm->_serializationCheck,
                                e->_tryCode.GetData(), right.GetData()));
  return Nothing(result);
}

GameValue& FuncThrow(GameValue& result, GameState& state, V arg) {
  if (VMContext* vm = state.GetVMContext()) vm->Throw(arg);
  return Nothing(result);
}

// --- calls, scopes and breaks ---

GameValue& FuncCall(GameValue& result, GameState& state, V arg) {
  // The only operand is the code itself, so the bottom is size - 1: with 4 values on the stack it
  // is slot 3. No _this is set, so the code sees the caller's one.
  PushCodeItem(state.GetVMContext(), arg.GetData(), StackSize(state) - 1);
  return Nothing(result);
}

GameValue& OpCall(GameValue& result, GameState& state, V left, V right) {
  if (CallStackItemData* item = PushCodeItem(state.GetVMContext(), right.GetData(), StackSize(state) - 2, true)) {
    // Name and hash are the same for every call, so they are worked out once and kept in statics.
    static const RStringCT& name = *SharedVariableName("_this");
    static const unsigned int hash = GameVarSpace::NameHash("_this");
    // Set in the item's own variables, after the push but before the virtual machine steps the
    // code, so the first statement already sees left as _this and the caller's _this is not
    // overwritten.
    item->_vars.VarSetHereAfterWait(name, hash, left, true);
  }
  return Nothing(result);
}

GameValue& FuncWith(GameValue& result, GameState& state, V arg) {
  result = GameValue(new GameDataWith(arg.GetData()));
  return result;
}

GameValue& OpWithDo(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  const GameDataWith* w = dynamic_cast<const GameDataWith*>(left.GetData());
  if (!vm || !w) return result;
  CallStackItemWith* item =
      new CallStackItemWith(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 2, vm->_serializationCheck,
                            right.GetData(), dynamic_cast<GameDataNamespace*>(w->_namespace.GetRef()));
  vm->Push(item);
  item->Apply(state);
  return Nothing(result);
}

GameValue& FuncScopeName(GameValue& result, GameState& state, V arg) {
  VMContext* vm = state.GetVMContext();
  // A false return means the name was refused, which is reported as a scope name defined twice.
  if (vm && !vm->SetScopeName(arg.GetString())) state.SetError(EvalScopeNameDefinedTwice);
  return Nothing(result);
}

GameValue& FuncBreakTo(GameValue& result, GameState& state, V arg) {
  // The first argument is the whole difference from breakOut: false ends at the named scope and
  // stays inside it, true leaves that scope too. Both give a nothing value.
  if (VMContext* vm = state.GetVMContext()) vm->Break(false, GameValue(new GameDataNothing()), arg.GetString());
  return Nothing(result);
}

GameValue& FuncBreakOut(GameValue& result, GameState& state, V arg) {
  if (VMContext* vm = state.GetVMContext()) vm->Break(true, GameValue(new GameDataNothing()), arg.GetString());
  return Nothing(result);
}

GameValue& FuncWaitUntil(GameValue& result, GameState& state, V arg) {
  VMContext* vm = state.GetVMContext();
  if (!vm) return result;
  vm->Push(new CallStackItemWaitUntil(Parent(*vm), ParentVars(*vm), vm->_stack.Size() - 1, vm->_serializationCheck,
                                      arg.GetData()));
  return Nothing(result);
}

}  // namespace

// A group is a run of commands that stand next to each other in the core table.
// RegisterCoreFunctions calls the groups 0 to 4 between its own entries, so a command moved to
// another group changes its place in the table. An unknown number registers nothing.
void RegisterCoreFlowFunctions(GameState& state, int group) {
  const char* c = "Default";
  auto add = [&](const GameType& ret, const char* name, FunctionHandler h, const GameType& arg, const char* argDesc,
                 const char* desc, const char* example, const char* exampleResult, const char* since) {
    FunctionCommandRecord record(ret, name, h, arg, argDesc, desc, example, exampleResult, since, "", c);
    // The record is tagged before NewFunction takes it. The tag follows the handler and not the
    // name, so another command using FuncIf would be tagged as well.
    if (h == FuncIf) record._operator->_flow = FlowOperation::kIf;
    state.NewFunction(record);
  };
  switch (group) {
    case 0:
      add(ANY, "call", FuncCall, CODE, "code",
          "Executes the function string. The argument of the function is the caller's _this.",
          "call {\"x\" + \"y\"}", "\"xy\"", "1.85");
      break;
    case 1:
      add(NOTHING, "private", FuncPrivate, GameStringOrArray(), "name",
          "Declares the variable (or the variables of an array) local to the current scope.",
          "private [\"_a\", \"_b\"]", "", "1.85");
      add(IF, "if", FuncIf, BOOL, "condition", "The first part of the if command.", "if (a > b) then {a = b}", "",
          "1.85");
      add(WHILE, "while", FuncWhile, CODE, "condition", "Repeats the code while the condition is true.",
          "while {a < b} do {a = a + 1}", "", "1.85");
      add(WITH, "with", FuncWith, NAMESPACE, "namespace",
          "Runs the code of the following do with the namespace as the global namespace.",
          "with uiNamespace do {a = 1}", "", "5501");
      break;
    case 2:
      add(BOOL, "assert", FuncAssert, BOOL, "condition", "Records an error when the condition is false.",
          "assert (a > 0)", "", "2.00");
      add(NOTHING, "echo", FuncEcho, STRING, "text", "Sends the text to the debugger console.", "echo \"text\"", "",
          "2.00");
      break;
    case 3:
      add(BOOL, "isNil", FuncIsNil, GameCodeOrString(), "variable",
          "Tests whether the variable is undefined, or whether the code gives no value.", "isNil \"a\"", "true",
          "2.00");
      add(ARRAY, "supportInfo", FuncSupportInfo, STRING, "mask",
          "Lists the registered types and commands that match the mask (kind:name, * as wildcard).",
          "supportInfo \"b:select*\"", "", "2.00");
      // for is registered twice, and the argument type chooses the handler: a string starts the
      // named loop, an array the three-code loop.
      add(FOR, "for", FuncForName, STRING, "var", "Starts a for loop with the named variable.",
          "for \"_x\" from 1 to 10 do {}", "", "");
      add(FOR, "for", FuncForArray, ARRAY, "forspec", "Starts a for loop of three codes: init, condition, update.",
          "for [{_i = 0}, {_i < 10}, {_i = _i + 1}] do {}", "", "");
      add(SWITCH, "switch", FuncSwitch, ANY, "exp", "Starts a switch construct.",
          "switch (_a) do {case 1: {1}; default {0}}", "", "");
      add(SWITCH, "case", FuncCase, ANY, "b", "A case of a switch construct.", "case 1: {1}", "", "");
      add(NOTHING, "default", FuncDefault, CODE, "a", "The default case of a switch construct.", "default {0}", "",
          "");
      add(NOTHING, "scopeName", FuncScopeName, STRING, "name", "Names the current scope for breakTo and breakOut.",
          "scopeName \"main\"", "", "");
      add(NOTHING, "breakTo", FuncBreakTo, STRING, "name", "Breaks to the end of the named scope, staying inside it.",
          "breakTo \"main\"", "", "");
      add(NOTHING, "breakOut", FuncBreakOut, STRING, "name", "Breaks out of the named scope.", "breakOut \"main\"", "",
          "");
      add(EXCEPTION, "try", FuncTry, CODE, "code", "Runs the code; a thrown exception goes to the catch code.",
          "try {throw 1} catch {_exception}", "", "");
      add(NOTHING, "throw", FuncThrow, ANY, "expression", "Throws an exception (caught by the nearest try).",
          "throw \"invalid argument\"", "", "");
      add(CODE, "compile", FuncCompile, STRING, "expression", "Compiles the expression into code.",
          "_fn = compile \"a = 1\"", "", "2.60");
      add(NOTHING, "waitUntil", FuncWaitUntil, CODE, "condition",
          "Suspends the script until the condition is true.", "waitUntil {a > 0}", "", "2.60");
      break;
    case 4:
      add(NOTHING, "scriptName", FuncScriptName, STRING, "name", "Names the running script for the debugger.",
          "scriptName \"init\"", "", "5501");
      break;
    default:
      break;
  }
}

// The operators added through the lambda share priority 4. They are combined from left to right,
// so for "_x" from 1 to 10 do {} is read as (((for "_x") from 1) to 10) do {}.
void RegisterCoreFlowOperators(GameState& state, int group) {
  const char* c = "Default";
  auto add = [&](const GameType& ret, const char* name, OperatorHandler h, const GameType& left,
                 const GameType& right, const char* leftDesc, const char* rightDesc, const char* desc,
                 const char* example, const char* exampleResult, const char* since) {
    OperatorCommandRecord record(ret, name, 4, h, left, right, leftDesc, rightDesc, desc, example, exampleResult,
                                 since, "", c);
    if (h == OpThenCode) record._operator->_flow = FlowOperation::kThenCode;
    if (h == OpCall) record._operator->_flow = FlowOperation::kCall;
    state.NewOperator(record);
  };
  switch (group) {
    case 0:
      add(SCALAR, "count", OpCountCode, CODE, ARRAY, "condition", "array",
          "Counts the elements for which the condition (with the element as _x) is true.",
          "{_x > 1} count [1, 2, 3]", "2", "");
      add(NOTHING, "forEach", OpForEach, CODE, ARRAY, "command", "array",
          "Runs the command for every element, the element as _x and its index as _forEachIndex.",
          "{a = a + _x} forEach [1, 2, 3]", "", "");
      break;
    case 1:
      add(ANY, "then", OpThenCode, IF, CODE, "if", "code", "The code is executed when the condition is true.",
          "if (a > b) then {c = 0}", "", "1.85");
      add(ANY, "then", OpThenArray, IF, ARRAY, "if", "[then, else]",
          "The first code is executed when the condition is true, the second one when it is false.",
          "if (a > b) then {c = 0} else {c = 1}", "", "1.85");
      // Registered with 5 instead of 4, so it binds tighter than then: in if (a) then {1} else {2}
      // the array [{1}, {2}] is built first, and then receives it as its right operand.
      state.NewOperator(OperatorCommandRecord(ARRAY, "else", 5, OpElse, CODE, CODE, "then", "else",
                                              "Builds the two-branch array of then.", "if (a) then {1} else {2}", "",
                                              "1.85", "", c));
      add(NOTHING, "do", OpWhileDo, WHILE, CODE, "while", "code", "Runs the code while the condition is true.",
          "while {a < b} do {a = a + 1}", "", "1.85");
      // do exists for WHILE, WITH, FOR and SWITCH, and the type of the left operand picks the
      // handler. A new construct that ends in do needs a left type of its own.
      add(NOTHING, "do", OpWithDo, WITH, CODE, "with", "code", "Runs the code in the namespace of with.",
          "with uiNamespace do {a = 1}", "", "5501");
      add(ANY, "exitWith", OpExitWith, IF, CODE, "if", "code",
          "When the condition is true, runs the code and leaves the current block (or loop) with its value.",
          "if (a > b) exitWith {1}", "", "2");
      add(ANY, "call", OpCall, ANY, CODE, "argument", "code", "Executes the code with the argument given as _this.",
          "[1, 2] call {_this select 1}", "2", "1.85");
      add(FOR, "from", OpForFrom, FOR, SCALAR, "for", "b", "The start value of a for loop.",
          "for \"_x\" from 1 to 10 do {}", "", "");
      add(FOR, "to", OpForTo, FOR, SCALAR, "for", "b", "The end value of a for loop.", "for \"_x\" from 1 to 10 do {}",
          "", "");
      add(FOR, "step", OpForStep, FOR, SCALAR, "for", "b", "The step of a for loop.",
          "for \"_x\" from 10 to 1 step -1 do {}", "", "");
      add(ANY, "do", OpForDo, FOR, CODE, "forCommand", "code", "Runs the code of a for loop.",
          "for \"_x\" from 1 to 10 do {}", "", "");
      add(NOTHING, ":", OpCaseCode, SWITCH, CODE, "case", "code", "The code of a switch case.", "case 1: {1}", "",
          "");
      add(ANY, "do", OpSwitchDo, SWITCH, CODE, "switch", "code", "Runs the switch body, then the chosen case.",
          "switch (_a) do {case 1: {1}; default {0}}", "", "");
      add(ANY, "catch", OpCatch, EXCEPTION, CODE, "try", "code", "The code run when the try code throws.",
          "try {throw 1} catch {_exception}", "", "");
      break;
    default:
      break;
  }
}
