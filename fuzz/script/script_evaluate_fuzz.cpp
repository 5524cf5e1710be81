// Runs arbitrary script text as a spawned script under a statement budget, then once more
// through the evaluation entry point in check-only mode. Whatever the text does, the run must
// end within the budget, leave the game state's contexts balanced and free what it made.
//
// Seed corpus: fuzz/script/corpus/script_evaluate_fuzz; its 64 KiB seed sets libFuzzer's
// default -max_len to 65536.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/vm/script_vm.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
constexpr int kStatementBudget = 20000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  GameState& state = GGameState();
  const int depth = state.GetContextDepth();
  GameDataNamespace* ns = new GameDataNamespace(nullptr, "", false);
  Ref<GameData> hold(ns);
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    GameDataCode* code = new GameDataCode(state, RStringCT(text.c_str()), ns);
    Ref<GameData> keep(code);
    Ref<ScriptVM> vm(new ScriptVM(state, code, GameValue(1.0f), ns));
    EvalStepInterrupt budget(kStatementBudget);
    vm->Simulate(state, budget);
    state.SetError(EvalOK);
  }
  state.CheckExecute(text.c_str(), ns);
  state.SetError(EvalOK);
  ns->_variables.Clear();
  if (state.GetContextDepth() != depth) std::abort();
  return 0;
}
