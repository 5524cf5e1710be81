// How the block and loop items take the value a piece of their code left on the value stack.
// Internal to the VM's item files.

#pragma once

#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace call_stack_results {

inline const GameValue& NothingValue() { return SharedNothingValue(); }

// After a piece of code ran at stack bottom b: nothing is pushed when the code left no value.
// False (GEN recorded) when the stack does not hold the code's single value.
inline bool TakeCodeResult(GameState& state, GameArrayType& stack, int b) {
  if (stack.Size() == b) {
    stack.Add(NothingValue());
    return true;
  }
  if (stack.Size() != b + 1) {
    state.SetError(EvalGen);
    return false;
  }
  return true;
}

}  // namespace call_stack_results
