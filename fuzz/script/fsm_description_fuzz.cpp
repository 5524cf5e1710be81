// Reads arbitrary text as an FSM description (configuration text) and, when no piece of its
// code holds a code block (so that no loop can run for long), runs a machine of it for a
// bounded number of updates. Nothing may crash or leak; a damaged description is refused.
//
// Seed corpus: fuzz/script/corpus/fsm_description_fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/fsm/fsm_scripted.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

bool HasBlock(const FSMScriptedCode& code) { return std::strchr(code._text.CStr(), '{') != nullptr; }

bool Runnable(const FSMScriptedType& type) {
  for (int i = 0; i < type.GetStateCount(); i++) {
    const FSMScriptedState& state = type.GetState(i);
    if (HasBlock(state._init) || HasBlock(state._precondition)) return false;
    for (const FSMScriptedLink& link : state._links) {
      if (HasBlock(link._condition) || HasBlock(link._action) || HasBlock(link._precondition)) return false;
    }
  }
  return true;
}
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
    ParamFile file;
    QIStrStream in(data, static_cast<uint32_t>(size));
    file.ParseStream(in);
    Ref<FSMScriptedType> type(new FSMScriptedType("fuzz.fsm", false));
    type->LoadFromClass(file);
    if (Runnable(*type)) {
      FSMScripted fsm(type, nullptr, nullptr);
      for (int i = 0; i < 16; i++) {
        if (fsm.Update(nullptr)) break;
      }
    }
  }
  state.SetGlobalNamespace(previousNs);
  state.SetError(EvalOK);
  ns->_variables.Clear();
  if (state.GetContextDepth() != depth) std::abort();
  return 0;
}
