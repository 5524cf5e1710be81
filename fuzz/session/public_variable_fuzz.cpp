// Decodes arbitrary bytes as the value of a public variable (as another machine sends it).
// Whatever they hold, the decoder refuses or gives a value of a registered type, the variable
// keeps its value on a refusal, and an accepted simple value encodes again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "session/script_value_transfer.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static GameState* state = new GameState;
  GameValue variable(7.0f);
  if (!ReadScriptValue(data, size, *state, variable)) {
    if (variable.GetScalar() != 7.0f) __builtin_trap();
    return 0;
  }
  const GameTypeType* type = variable.GetType().GetSimpleType();
  if (!type || state->FindType(type->name) != type) __builtin_trap();
  if (type == &GTypeScalar || type == &GTypeBool || type == &GTypeString) {
    std::vector<uint8_t> again;
    if (!WriteScriptValue(variable, *state, again)) __builtin_trap();
    GameValue back;
    if (!ReadScriptValue(again.data(), again.size(), *state, back) || !back.IsEqualTo(variable)) {
      // A NaN scalar is not equal to itself; anything else must come back equal.
      if (!(type == &GTypeScalar && variable.GetScalar() != variable.GetScalar())) __builtin_trap();
    }
  }
  return 0;
}
