#include "script/vm/game_instructions.hpp"

#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/vm_context.hpp"

namespace {
// VMContext::StackBottom without a call: the bottom of the innermost item, 0 without one.
int FrameBottom(const VMContext& context) {
  const int n = context._callStack.Size();
  return n > 0 ? context._callStack[n - 1]->_stackBottom : 0;
}
}  // namespace

bool GameInstructionConst::Execute(GameState& state, VMContext& context) const {
  context._stack.Add(_value);
  return false;
}

RStringCT GameInstructionConst::GetDebugText() const { return RStringCT("const ") + _value.GetText(); }

GameInstructionVariable::GameInstructionVariable(const SourceDocPos& pos, const RStringCT& name)
    : GameInstruction(pos, 1, false, kVariable),
      _name(name),
      _hash(GameVarSpace::NameHash(name.CStr())),
      _localName(name.CStr()[0] == '_') {}

bool GameInstructionVariable::Execute(GameState& state, VMContext& context) const {
  GameValue value;
  if (!state.EvaluateName(_name.CStr(), _hash, value, &_cache, &_nular)) return true;
  context._stack.Add(static_cast<GameValue&&>(value));
  return false;
}

RStringCT GameInstructionVariable::GetDebugText() const { return RStringCT("var ") + _name; }

OperatorHandler GameInstructionOperator::CachedHandler(const GameState& state, const GameData* left,
                                                      const GameData* right) const {
  if (!left || !right || _cache.index < 0 || state.IsCheckOnly()) return nullptr;
  const AutoArray<OperatorCommandRecord>& overloads = _operator->_overloads;
  if (_cache.overloads != overloads.Data() || _cache.count != overloads.Size()) return nullptr;
  if (left->SimpleNonNilType() != _cache.left || right->SimpleNonNilType() != _cache.right) return nullptr;
  return overloads[_cache.index]._operator->_handler;
}

bool GameInstructionOperator::Execute(GameState& state, VMContext& context) const {
  const int count = context._stack.Size();
  if (count < FrameBottom(context) + 2) {
    state.SetErrorAt(_pos, EvalGen);
    return true;
  }
  // The operands stay on the stack while the handler runs (a handler that pushes a call-stack
  // item counts them below its result) and are passed as references to their slots: handlers
  // never change the value stack.
  GameValueStack& stack = context._stack;
  GameValue result;
  // The overload chosen before for the same simple types (neither value nil) is called at
  // once; CallOperator makes every other choice and fills the cache.
  const GameData* left = stack[count - 2].GetData();
  const GameData* right = stack[count - 1].GetData();
  const OperatorHandler handler = CachedHandler(state, left, right);
  if (handler) {
    GameValue& given = handler(result, state, stack[count - 2], stack[count - 1]);
    if (&given != &result) result = given;
  } else if (!state.CallOperator(*_operator, stack[count - 2], stack[count - 1], result, _pos, &_cache)) {
    return true;
  }
  if (stack.Size() < count) return true;
  stack[count - 2] = static_cast<GameValue&&>(result);
  stack.DropAbove(count - 1);
  return false;
}

RStringCT GameInstructionOperator::GetDebugText() const { return RStringCT("operator ") + _operator->_name; }

FunctionHandler GameInstructionFunction::CachedHandler(const GameState& state, const GameData* arg) const {
  if (!arg || _cache.index < 0 || state.IsCheckOnly()) return nullptr;
  const AutoArray<FunctionCommandRecord>& overloads = _function->_overloads;
  if (_cache.overloads != overloads.Data() || _cache.count != overloads.Size()) return nullptr;
  if (arg->SimpleNonNilType() != _cache.left) return nullptr;
  return overloads[_cache.index]._operator->_handler;
}

bool GameInstructionFunction::Execute(GameState& state, VMContext& context) const {
  const int count = context._stack.Size();
  if (count < FrameBottom(context) + 1) {
    state.SetErrorAt(_pos, EvalGen);
    return true;
  }
  GameValue result;
  const FunctionHandler handler = CachedHandler(state, context._stack[count - 1].GetData());
  if (handler) {
    GameValue& given = handler(result, state, context._stack[count - 1]);
    if (&given != &result) result = given;
  } else if (!state.CallFunction(*_function, context._stack[count - 1], result, _pos, &_cache)) {
    return true;
  }
  if (context._stack.Size() < count) return true;
  context._stack[count - 1] = static_cast<GameValue&&>(result);
  return false;
}

RStringCT GameInstructionFunction::GetDebugText() const { return RStringCT("function ") + _function->_name; }

GameInstructionArray::~GameInstructionArray() {
  if (!_literal) return;
  if (_literal->RefCounter() == 0) {
    delete _literal;
  } else {
    _literal->_literalSlot = nullptr;
  }
}

bool GameInstructionArray::Execute(GameState& state, VMContext& context) const {
  GameValueStack& stack = context._stack;
  const int count = stack.Size();
  if (_size < 0 || count < FrameBottom(context) + _size) {
    state.SetErrorAt(_pos, EvalGen);
    return true;
  }
  GameDataArray* array;
  if (!_literal) {
    _literal = new GameDataArray(&_literal);
    array = _literal;
  } else if (_literal->RefCounter() == 0) {
    array = _literal;
  } else {
    array = new GameDataArray();
  }
  // The block a new array would have.
  if (array->_value.MaxSize() != _size) array->_value.Realloc(_size);
  // The elements leave their stack slots, which go next; the array takes the first one.
  for (int i = count - _size; i < count; i++) array->_value.Add(static_cast<GameValue&&>(stack[i]));
  if (_size == 0) {
    stack.Push(GameValue(array));
  } else {
    stack[count - _size] = GameValue(array);
    stack.DropAbove(count - _size + 1);
  }
  return false;
}

RStringCT GameInstructionArray::GetDebugText() const { return FormatRString("array (%d items)", _size); }

GameInstructionAssignment::GameInstructionAssignment(const SourceDocPos& pos, const RStringCT& name, bool local)
    : GameInstruction(pos, -1, false, kAssignment),
      _name(name),
      _local(local),
      _localName(name.CStr()[0] == '_'),
      _hash(GameVarSpace::NameHash(name.CStr())) {}

bool GameInstructionAssignment::Execute(GameState& state, VMContext& context) const {
  GameValueStack& stack = context._stack;
  const int bottom = FrameBottom(context);
  if (stack.Size() != bottom + 1) {
    state.SetErrorAt(_pos, EvalGen);
    return true;
  }
  if (state.IsCheckOnly()) {
    const GameType type = stack[bottom].GetType();
    if (type == NOTHING || (!(type == ANY) && !(type & GameControlStructureTypes()).IsEmpty())) {
      state.TypeErrorAt(_pos, ANY, type);
      return true;
    }
  } else {
    const bool local = _local || context._localOnly;
    GameDataNamespace* ns = state.GetGlobalNamespace();
    if (!local && !ns) {
      state.SetErrorAt(_pos, EvalNamespace);
      return true;
    }
    // The value leaves its stack slot, which the assignment empties anyway.
    GameValue value = static_cast<GameValue&&>(stack[bottom]);
    // Arrays and namespaces are assigned by reference, every other value by copy when it is
    // shared (held by anything beside the value taken off the stack).
    const GameData* data = value.GetData();
    if (data && data->RefCounter() > 1) {
      const GameType type = value.GetType();
      if (!(type == ARRAY) && !(type == NAMESPACE)) value.Duplicate();
    }
    // A read-only flag (the "_this" of a call, the "_x" of a loop) is stored, not enforced:
    // the assignment replaces the value and clears the flag.
    const char* name = _name.CStr();
    if (local) {
      state.VarSetLocal(name, value, false, false);
    } else {
      // GameState::VarSet of a lower-case name, with the hash taken when compiled.
      if (name[0] != '_') {
        ns->VarSet(name, _hash, value, false);
      } else if (GameVarSpace* space = state.GetLocalVariables()) {
        if (GameVariable* var = space->Find(name, _hash, _cache)) {
          // GameVarSpace::VarSet on a variable the chain has.
          space->WarnUnserializable(name, value);
          var->_value = static_cast<GameValue&&>(value);
          var->_readOnly = false;
        } else {
          // GameVarSpace::VarSet of a name the chain does not have, as the lookup answered.
          space->VarAddHere(_name, _hash, value);
        }
      } else {
        state.SetError(EvalNamespace);
      }
    }
  }
  stack.DropAbove(bottom);
  return false;
}

RStringCT GameInstructionAssignment::GetDebugText() const {
  return FormatRString("%s = ...%s", _name.CStr(), _local ? " (local)" : "");
}

int GameInstructionNewExpression::GetStackChange(const VMContext& context) const {
  const int above = context._stack.Size() - FrameBottom(context);
  return above > 0 ? -above : 0;
}

bool GameInstructionNewExpression::Execute(GameState& state, VMContext& context) const {
  GameValueStack& stack = context._stack;
  const int bottom = FrameBottom(context);
  const int count = stack.Size();
  if (count <= bottom) return false;
  if (count > bottom + 1) {
    state.SetErrorAt(_pos, EvalGen);
    return true;
  }
  if (state.IsCheckOnly()) {
    const GameType type = stack[count - 1].GetType();
    if ((type & NOTHING).IsEmpty()) {
      state.TypeErrorAt(_pos, NOTHING, type);
      return true;
    }
  }
  stack.DropAbove(bottom);
  return false;
}
