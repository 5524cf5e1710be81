// Reads arbitrary text as a sequential script file and, when it holds no code block (so that
// no loop can run for long), runs it on its own clock for a bounded number of steps. Lines of
// any length, delays past the delay buffer and stray labels must be handled without overflow.
//
// Seed corpus: fuzz/script/corpus/sequential_script_fuzz (its long-line seed reaches the line
// and delay limits).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  GameState& state = GGameState();
  const int depth = state.GetContextDepth();
  GameDataNamespace* ns = new GameDataNamespace(nullptr, "", false);
  Ref<GameData> hold(ns);
  Ref<GameDataNamespace> previousNs = state.SetGlobalNamespace(ns);
  {
    Ref<Script> script(new Script(ns));
    QIStrStream in(data, static_cast<uint32_t>(size));
    script->LoadFromStream(state, in);
    if (!std::memchr(data, '{', size)) {
      for (int i = 0; i < 16; i++) {
        if (script->SimulateStep(0.5f)) break;
      }
      script->Terminate();
    }
  }
  state.SetGlobalNamespace(previousNs);
  state.SetError(EvalOK);
  ns->_variables.Clear();
  if (state.GetContextDepth() != depth) std::abort();
  return 0;
}
