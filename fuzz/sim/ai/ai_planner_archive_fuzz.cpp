// Loads arbitrary bytes as saved-state text and runs a brain's planner keys over it in both
// loading passes ("Planner" with its plan items, destination and cover flag, and the keys
// beside it); what loaded is saved and loaded again, twice: every save must load, and the last
// two loads give the same state.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz/sim/ai/archive_round_trip.hpp"
#include "sim/ai/units/ai_brain.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct State {
  AIBrain brain;
  std::string Describe() const {
    const AIPathPlanner& planner = brain.GetPlanner();
    std::string out;
    char line[160];
    for (int i = 0; i < planner.GetPlanSize(); i++) {
      const AIPathPlanner::PlanItem& item = planner.GetPlanItem(i);
      std::snprintf(line, sizeof(line), "%d %a %a %a %a\n", item.mode, item.pos.x, item.pos.y, item.pos.z, item.cost);
      out += line;
    }
    const Vector3& d = planner.GetDestination();
    std::snprintf(line, sizeof(line), "%a %a %a %d %d %d\n", d.x, d.y, d.z, planner.IsDestinationCover(),
                  planner.IsSearching(), brain.IsNoPath());
    return out + line;
  }
};

LSError Walk(ParamArchive& ar, State& state) { return state.brain.SerializePlanning(ar); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  fuzz_archive::RoundTrip<State>(data, size, 23);
  return 0;
}
