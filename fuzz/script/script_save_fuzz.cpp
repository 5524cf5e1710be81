// Loads arbitrary bytes as a saved game holding script state: the first byte picks what the
// save is read into (a script VM, a sequential script or a state machine made by type name) and
// whether the rest is configuration text (even) or binarized (odd). A save that loads is run a
// bounded number of steps, saved again and loaded once more; nothing may crash, leak or leave
// the game state's contexts unbalanced.
//
// File lookups are refused for the whole run, so a save cannot make the loader read files.
//
// Seed corpus: fuzz/script/corpus/script_save_fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/fsm/fsm_scripted.hpp"
#include "script/sequential/script.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/vm/script_vm.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

class NoFiles : public ScriptFileFunctions {
public:
  RStringCT FindScript(const RStringCT& name) override { return RStringCT(); }
  RStringCT FindFSM(const RStringCT& name) override { return RStringCT(); }
};

constexpr int kSteps = 20;

// One saved object of each kind, as the world's lists hold them.
struct Saved {
  int kind = 0;
  Ref<ScriptVM> vm;
  Ref<Script> script;
  std::unique_ptr<FSM> fsm;

  LSError Serialize(ParamArchive& ar) {
    ParamArchive child;
    if (!ar.OpenSubclass("Item", child)) return LSNoEntry;
    LSError result = LSStructure;
    const bool create = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
    if (kind == 0) {
      if (create) vm = new ScriptVM();
      result = vm->Serialize(child);
    } else if (kind == 1) {
      if (create) script = new Script();
      result = script->Serialize(child);
    } else {
      if (create) fsm.reset(CreateFSMFromArchive(child));
      if (fsm) result = fsm->Serialize(child);
    }
    ar.CloseSubclass(child);
    return result;
  }

  void Run(GameState& state) {
    if (vm) {
      EvalStepInterrupt budget(2000);
      vm->Simulate(state, budget);
    }
    for (int i = 0; script && i < kSteps; i++) {
      if (script->SimulateStep(0.5f)) break;
    }
    for (int i = 0; fsm && i < kSteps; i++) {
      if (fsm->Update(nullptr)) break;
    }
    state.SetError(EvalOK);
  }
};

bool Load(const void* data, uint32_t size, bool binarized, Saved& saved) {
  QIStrStream in(data, size);
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in, binarized)) return false;
  if (saved.Serialize(ar) != LSOK) return false;
  ar.SetPass(ParamArchive::PassSecond);
  return saved.Serialize(ar) == LSOK;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  static NoFiles noFiles;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  GameState& state = GGameState();
  const int depth = state.GetContextDepth();
  ScriptFileFunctions* previousFiles = SetScriptFileFunctions(&noFiles);
  FSMScriptedTypeBank bank;
  FSMScriptedTypeBank* previousBank = SetFSMScriptedTypeBank(&bank);
  GameDataNamespace* ns = new GameDataNamespace(nullptr, "", false);
  Ref<GameData> hold(ns);
  Ref<GameDataNamespace> previousNs = state.SetGlobalNamespace(ns);
  {
    Saved saved;
    saved.kind = (data[0] >> 1) % 3;
    const bool binarized = (data[0] & 1) != 0;
    if (Load(data + 1, static_cast<uint32_t>(size - 1), binarized, saved)) {
      saved.Run(state);
      ParamArchiveSave save(22);
      if (saved.Serialize(save) == LSOK) {
        QOStrStream out;
        save.SaveToStream(out, binarized);
        Saved again;
        again.kind = saved.kind;
        Load(out.str(), out.pcount(), binarized, again);
      }
    }
  }
  state.SetGlobalNamespace(previousNs);
  state.SetError(EvalOK);
  ns->_variables.Clear();
  bank.Clear();
  SetFSMScriptedTypeBank(previousBank);
  SetScriptFileFunctions(previousFiles);
  if (state.GetContextDepth() != depth) std::abort();
  return 0;
}
