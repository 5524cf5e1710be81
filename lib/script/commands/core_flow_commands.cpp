// The control-flow commands of the core tables. They do not run code themselves: "if" and
// "while" build construct values, and the operators that combine a construct with code push a
// call-stack item onto the running VM context, which the virtual machine then steps. The
// handler returns nothing as a placeholder; the item leaves the result at its stack bottom
// (the operand's slot: stack size - 2 for operators, - 1 for functions).
//
// Built here: if, then (code and [then, else] forms), else, while ... do, call (both forms).
// The rest of the group (for, switch, try, scopes, private, compile, ...) joins through the
// same group hooks.

#include "script/commands/core_command_tables.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/vm_context.hpp"

namespace {

using V = const GameValue&;

GameValue& Nothing(GameValue& result) {
  result = GameValue(new GameDataNothing());
  return result;
}

int StackSize(GameState& state) {
  VMContext* vm = state.GetVMContext();
  return vm ? vm->_stack.Size() : 0;
}

GameValue& FuncIf(GameValue& result, GameState& state, V arg) {
  result = GameValue(new GameDataIf(arg.GetBool()));
  return result;
}

GameValue& FuncWhile(GameValue& result, GameState& state, V arg) {
  result = GameValue(new GameDataWhile(arg.GetData()));
  return result;
}

GameValue& FuncCall(GameValue& result, GameState& state, V arg) {
  PushCodeItem(state.GetVMContext(), arg.GetData(), StackSize(state) - 1);
  return Nothing(result);
}

GameValue& OpCall(GameValue& result, GameState& state, V left, V right) {
  if (CallStackItemData* item = PushCodeItem(state.GetVMContext(), right.GetData(), StackSize(state) - 2)) {
    item->_vars.VarLocal("_this");
    item->_vars.VarSet("_this", left, true);
  }
  return Nothing(result);
}

GameValue& OpThenCode(GameValue& result, GameState& state, V left, V right) {
  if (!left.GetBool()) return result;
  PushCodeItem(state.GetVMContext(), right.GetData(), StackSize(state) - 2);
  return Nothing(result);
}

GameValue& OpThenArray(GameValue& result, GameState& state, V left, V right) {
  const GameArrayType& codes = right.GetArrayConst();
  if (codes.Size() != 2) {
    state.SetError(EvalDim, {RStringFromInt(codes.Size()), RStringCT("2")});
    return result;
  }
  for (int i = 0; i < 2; i++) {
    if (!(codes[i].GetType() == CODE)) {
      state.TypeError(CODE, codes[i].GetType());
      return result;
    }
  }
  PushCodeItem(state.GetVMContext(), codes[left.GetBool() ? 0 : 1].GetData(), StackSize(state) - 2);
  return Nothing(result);
}

GameValue& OpElse(GameValue& result, GameState& state, V left, V right) {
  result = state.CreateGameValue(ARRAY);
  result.GetArray().Add(left);
  result.GetArray().Add(right);
  return result;
}

GameValue& OpWhileDo(GameValue& result, GameState& state, V left, V right) {
  VMContext* vm = state.GetVMContext();
  const GameDataWhile* w = dynamic_cast<const GameDataWhile*>(left.GetData());
  if (!vm || !w) return result;
  CallStackItem* parent = vm->TopItem();
  vm->Push(new CallStackItemRepeat(parent, parent ? &parent->_vars : nullptr, vm->_stack.Size() - 2,
                                   vm->_serializationCheck, w->_code, right.GetData(), state.GetMaxLoopIterations()));
  return Nothing(result);
}

}  // namespace

void RegisterCoreFlowFunctions(GameState& state, int group) {
  const char* c = "Default";
  switch (group) {
    case 0:
      state.NewFunction(FunctionCommandRecord(ANY, "call", FuncCall, CODE, "code",
                                              "Executes the function string. The argument of the function is the "
                                              "caller's _this.",
                                              "call {\"x\" + \"y\"}", "\"xy\"", "1.85", "", c));
      break;
    case 1:
      state.NewFunction(FunctionCommandRecord(IF, "if", FuncIf, BOOL, "condition",
                                              "The first part of the if command.", "if (a > b) then {a = b}", "",
                                              "1.85", "", c));
      state.NewFunction(FunctionCommandRecord(WHILE, "while", FuncWhile, CODE, "condition",
                                              "Repeats the code while the condition is true.",
                                              "while {a < b} do {a = a + 1}", "", "1.85", "", c));
      break;
    default:
      break;
  }
}

void RegisterCoreFlowOperators(GameState& state, int group) {
  const char* c = "Default";
  if (group != 1) return;
  state.NewOperator(OperatorCommandRecord(ANY, "then", 4, OpThenCode, IF, CODE, "if", "code",
                                          "The code is executed when the condition is true.",
                                          "if (a > b) then {c = 0}", "", "1.85", "", c));
  state.NewOperator(OperatorCommandRecord(ANY, "then", 4, OpThenArray, IF, ARRAY, "if", "[then, else]",
                                          "The first code is executed when the condition is true, the second one "
                                          "when it is false.",
                                          "if (a > b) then {c = 0} else {c = 1}", "", "1.85", "", c));
  state.NewOperator(OperatorCommandRecord(ARRAY, "else", 5, OpElse, CODE, CODE, "then", "else",
                                          "Builds the two-branch array of then.", "if (a) then {1} else {2}", "",
                                          "1.85", "", c));
  state.NewOperator(OperatorCommandRecord(NOTHING, "do", 4, OpWhileDo, WHILE, CODE, "while", "code",
                                          "Runs the code while the condition is true.",
                                          "while {a < b} do {a = a + 1}", "", "1.85", "", c));
  state.NewOperator(OperatorCommandRecord(ANY, "call", 4, OpCall, ANY, CODE, "argument", "code",
                                          "Executes the code with the argument given as _this.",
                                          "[1, 2] call {_this select 1}", "2", "1.85", "", c));
}
