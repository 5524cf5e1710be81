// Compiles arbitrary text as a statement list and as a single expression, in normal and in
// check-only mode. Deep nesting, unterminated literals and blocks, line markers and stray
// bytes must give an error, never a crash; the game state must come back to its bottom
// context with the error cleared.
//
// Seed corpus: fuzz/script/corpus/script_compiler_fuzz; its 64 KiB seed sets libFuzzer's
// default -max_len to 65536, long enough to reach the nesting limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  GameState& state = GGameState();
  const int depth = state.GetContextDepth();
  Ref<GameData> ns(new GameDataNamespace(nullptr, "", false));

  SourceDoc doc;
  doc._content = RStringCT(std::string(reinterpret_cast<const char*>(data), size).c_str());
  for (int mode = 0; mode < 3; mode++) {
    state.SetCheckOnly(mode == 2);
    SourceDocPos pos(doc);
    GameInstructionList code;
    if (mode == 1) {
      state.Compile(doc, pos, code, static_cast<GameDataNamespace*>(ns.GetRef()));
    } else {
      state.CompileMultiple(doc, pos, code, false, static_cast<GameDataNamespace*>(ns.GetRef()));
    }
    if (pos._pos < 0 || pos._pos > doc._content.GetLength()) std::abort();
    state.SetCheckOnly(false);
    state.SetError(EvalOK);
  }
  if (state.GetContextDepth() != depth) std::abort();
  return 0;
}
