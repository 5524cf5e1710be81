// Loads arbitrary bytes as saved-state text into a side centre ("Center": its groups with
// their waypoints and main subgroups, in the fixed group slots of archives older than version 6
// too, its mode, side, friendship and counters) and a subgroup's command stack ("Subgroup": the
// idle machine and every command with its machine), in both loading passes. What loaded is saved and loaded again: the save must
// load and give the same state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai/ai_center.hpp"
#include "ai/ai_subgroup.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct State {
  Ref<AICenter> center{new AICenter(1, 1)};
  Ref<AISubgroup> subgroup{new AISubgroup()};

  std::string Describe() const {
    std::string text = std::to_string(center->GetSide()) + "|" + std::to_string(center->GetMode()) + "|" +
                       std::to_string(center->GroupCount()) + "|";
    for (int s = 0; s < 4; s++) text += std::to_string(center->GetFriendship(s)) + ",";
    for (int i = 0; i < center->GroupCount(); i++) {
      const AIGroup* g = center->GetGroup(i);
      text += g ? std::to_string(g->GetId()) + ":" + std::to_string(g->WaypointCount()) + ":" +
                      std::to_string(g->GetCurrentWaypoint()) + ":" + std::to_string(g->GetMainSubgroup()->Size()) + ","
                : "-,";
    }
    text += "|";
    for (int i = 0; i < subgroup->Size(); i++) {
      text += std::to_string(subgroup->GetTask(i)->message) + ":" + subgroup->GetFSM(i)->GetStateName() + ",";
    }
    return text;
  }
};

LSError Walk(ParamArchive& ar, State& state) {
  ParamArchive child;
  if (ar.OpenSubclass("Center", child)) {
    const LSError e = state.center->Serialize(child);
    ar.CloseSubclass(child);
    if (e != LSOK) return e;
  } else if (ar.IsSaving()) {
    return LSStructure;
  }
  ParamArchive sub;
  if (!ar.OpenSubclass("Subgroup", sub)) return ar.IsSaving() ? LSStructure : LSOK;
  const LSError e = state.subgroup->Serialize(sub);
  ar.CloseSubclass(sub);
  return e;
}

bool Load(const void* data, uint32_t size, State& state) {
  QIStrStream in(data, size);
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in)) return false;
  if (Walk(ar, state) != LSOK) return false;
  ar.SetPass(ParamArchive::PassSecond);
  return Walk(ar, state) == LSOK;
}

std::string Save(State& state) {
  ParamArchiveSave save(AICenter::kGroupsArrayVersion);
  if (Walk(save, state) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  return std::string(out.str(), out.pcount());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  State state;
  if (!Load(data, static_cast<uint32_t>(size), state)) return 0;
  const std::string first = Save(state);
  State again;
  if (!Load(first.data(), static_cast<uint32_t>(first.size()), again)) std::abort();
  const std::string described = again.Describe();
  const std::string second = Save(again);
  State third;
  if (!Load(second.data(), static_cast<uint32_t>(second.size()), third)) std::abort();
  if (third.Describe() != described) std::abort();
  return 0;
}
