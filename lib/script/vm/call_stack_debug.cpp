// The debugger's view of a call-stack item (IDebugScope).

#include "script/evaluator/game_state.hpp"
#include "script/vm/call_stack_item.hpp"

int CallStackItem::NVariables() const {
  int count = 0;
  for (const GameVarSpace* space = &_vars; space; space = space->GetParent()) count += space->Variables().NItems();
  return count;
}

int CallStackItem::GetVariables(const GameVariable** storage, int capacity) const {
  int copied = 0;
  if (!storage || capacity <= 0) return 0;
  for (const GameVarSpace* space = &_vars; space && copied < capacity; space = space->GetParent()) {
    space->Variables().ForEachF([&](const GameVariable& var) {
      storage[copied++] = &var;
      return copied >= capacity;
    });
  }
  return copied;
}

bool CallStackItem::EvaluateExpression(const char* expression, GameValue& result) {
  result = GameValue();
  if (!expression) return false;
  GameState& state = GGameState();
  // A context of its own: an error of the expression is the debugger's, not the script's.
  state.BeginContext(&_vars);
  result = state.Evaluate(expression, EvalOptions(), state.GetGlobalNamespace());
  state.EndContext();
  return !result.IsEmpty() && !(result.GetType() == NOTHING);
}

void CallStackItem::GetDocumentPos(char* file, int fileSize, int& line) const {
  if (file && fileSize > 0) file[0] = 0;
  line = 0;
}
