// Loads arbitrary bytes as saved-state text and reads a path from it in both loading passes (the
// points with their type, clearance and road object, which no landscape here holds; the marks or
// an old archive's "maxIndex", the cover and the flags); what loaded is saved and loaded again,
// twice: every save must load, and the last two loads give the same path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz/sim/ai/archive_round_trip.hpp"
#include "sim/ai/paths/path.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct State {
  Path path;
  std::string Describe() const {
    std::string out;
    char line[200];
    for (int i = 0; i < path.Size(); i++) {
      const OperInfoResult& p = path[i];
      std::snprintf(line, sizeof(line), "%a %a %a %a %d %d\n", p.pos.x, p.pos.y, p.pos.z, p.cost, p.type, p.clearance);
      out += line;
    }
    const CoverInfo& c = path.GetCover();
    std::snprintf(line, sizeof(line), "%a %a %a %a %a %a %d %d %d %d\n", path.GetReplanCost(),
                  path.GetForceReplanCost(), c.pos.x, c.pos.y, c.pos.z, c.heading, c.operX, c.operZ,
                  path.IsOpenCover(), path.IsCompleted());
    return out + line;
  }
};

LSError Walk(ParamArchive& ar, State& state) { return state.path.Serialize(ar); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  fuzz_archive::RoundTrip<State>(data, size, 25);
  return 0;
}
