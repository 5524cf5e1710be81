#include "core/diagnostics/app_frame_functions.hpp"
#include "script/commands/core_commands.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/vm_context.hpp"

void CallStackItem::ExitFrame(VMContext& context, GameState& state) {
  GameArrayType& stack = context._stack;
  if (_stackLast < 1) {
    stack.Resize(0);
    context._break = false;
  } else if (stack.Size() < _stackLast - 1) {
    state.SetError(EvalGen);
  } else {
    stack.Resize(_stackLast - 1);
    stack.Add(context._breakValue);
    context._break = false;
  }
}

bool CallStackItem::OnBreak(VMContext& context, GameState& state) {
  if (!context._breakScope.IsEmpty()) {
    if (CompareNoCase(context._breakScope.CStr(), _scopeName.CStr()) != 0) return false;
    if (context._breakOut) {
      context._breakScope = RStringCT();
      context._breakOut = false;
      return false;
    }
    ExitFrame(context, state);
    return true;
  }
  if (context._breakOut) {
    context._breakOut = false;
    return false;
  }
  ExitFrame(context, state);
  return true;
}

CallStackItemSimple::CallStackItemSimple(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                         bool serializationCheck, GameState& state, const SourceDoc& doc,
                                         bool multiple, GameDataNamespace* ns)
    : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _content(doc), _multiple(multiple) {
  SourceDocPos pos(doc);
  if (multiple) {
    state.CompileMultiple(doc, pos, _code, false, ns);
  } else {
    state.Compile(doc, pos, _code, ns);
  }
}

CallStackItemSimple::CallStackItemSimple(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                         bool serializationCheck, const GameInstructionList& code,
                                         const SourceDoc& doc)
    : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _code(code), _content(doc), _multiple(true) {}

const GameInstruction* CallStackItemSimple::Step(VMContext& context, GameState& state, CallStackStep& code) {
  if (_ip < _code.Size()) {
    code = StepExecute;
    return _code[_ip++].GetRef();
  }
  code = StepFinished;
  return nullptr;
}

CallStackItemData::CallStackItemData(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                     bool serializationCheck, GameData* code)
    : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _code(code) {}

const GameInstruction* CallStackItemData::Step(VMContext& context, GameState& state, CallStackStep& code) {
  const GameDataCode* data = dynamic_cast<const GameDataCode*>(_code.GetRef());
  if (data && _ip < data->GetCode().Size()) {
    code = StepExecute;
    return data->GetCode()[_ip++].GetRef();
  }
  code = StepFinished;
  return nullptr;
}

namespace {
CallStackItem* CreateSimple(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemSimple(parent, vars, 0, check, GameInstructionList(), SourceDoc());
}
CallStackItem* CreateData(CallStackItem* parent, GameVarSpace* vars, bool check) {
  return new CallStackItemData(parent, vars, 0, check, nullptr);
}
}  // namespace

void RegisterCoreCallStackItems(GameState& state) {
  state.AddCallStackItemCreator("simple", CreateSimple);
  state.AddCallStackItemCreator("data", CreateData);
}
