// Feeds arbitrary configuration text to the move-graph loader: every root class is loaded as a
// soldier move graph (its gesture graph through the bank), then paths are planned between
// moves and a move state walks them for a few steps. Report lines go nowhere.

#include <cstddef>
#include <cstdint>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/animation/collision_capsule.hpp"
#include "sim/soldier/moves/moves_state.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  ParamFile file;
  {
    QIStrStream source(data, static_cast<uint32_t>(size));
    QIPreprocessedStream in(&source);
    file.SetName("fuzz.cpp");
    if (file.ParseStream(in) != 0) return 0;
  }
  for (int i = 0; i < file.GetEntryCount() && i < 8; i++) {
    const ParamEntryPtr cls = file.GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    Ref<MovesTypeMan> graph = MoveGraphBanks::GetMoves(file, cls->GetName().CStr());
    const int n = graph->NMoves();
    MovesState::Queue queue;
    for (int from = 0; from < n && from < 16; from++) {
      for (int to = 0; to < n && to < 16; to++) graph->FindPath(queue, from, to, nullptr);
    }
    MovesState state(10);
    MoveBlend blend;
    state.SwitchMove(blend, *graph, MoveRef(n > 0 ? 0 : -1));
    for (int step = 0; step < 8; step++) {
      bool changed = false;
      bool finished = false;
      MoveStepInfo info;
      state.SetTarget(blend, *graph, changed, MoveRef(n > 0 ? (step * 7) % n : -1), step % 2 == 0);
      state.Advance(blend, *graph, 0.1f * static_cast<float>(step), 1.0f, info, finished);
    }
  }
  MoveGraphBanks::Clear();
  AnimationRTBank::Clear();
  CollisionCapsuleBank::Clear();
  return 0;
}
