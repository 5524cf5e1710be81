// Loads arbitrary bytes as saved-state text into the statistics ("Stats": the mission's events,
// lives, start and multiplayer score rows, and the campaign's player info, awards, penalties,
// casualties, time in combat, kills, scores and date), in both loading passes. What loaded is
// saved and loaded again: the save must load and give the same state.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz/sim/ai/archive_round_trip.hpp"
#include "sim/ai/stats/ai_stats.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct State {
  AIStats stats;

  std::string Describe() const {
    const AIStatsMission& mission = stats.mission;
    std::string text = "lives " + std::to_string(mission.GetLives()) + " start " +
                       std::to_string(mission.GetStart().Ms()) + "\n";
    for (int i = 0; i < mission.Events().Size(); i++) {
      const AIStatsEvent& e = mission.Events()[i];
      text += "event " + std::to_string(e.type) + " " + std::to_string(e.time) + " " + e.message.CStr() + "|" +
              e.killedType.CStr() + "|" + e.killedName.CStr() + "|" + e.killerType.CStr() + "|" +
              e.killerName.CStr() + " " + std::to_string(e.killedPlayer) + std::to_string(e.killerPlayer) + "\n";
    }
    for (int i = 0; i < mission.Rows().Size(); i++) {
      const AIStatsMPRow& r = *mission.Rows()[i];
      text += "row " + std::to_string(r.dpid) + " " + std::to_string(r.role) + " " + r.name.CStr() + " " +
              std::to_string(r.side) + " " + std::to_string(r.killsInfantry) + " " + std::to_string(r.killsSoft) +
              " " + std::to_string(r.killsArmor) + " " + std::to_string(r.killsAir) + " " +
              std::to_string(r.killsPlayers) + " " + std::to_string(r.customScore) + " " +
              std::to_string(r.liveStats) + " " + std::to_string(r.killed) + " " + std::to_string(r.total) + "\n";
    }
    const AIStatsCampaign& c = stats.campaign;
    text += "campaign " + std::to_string(c.playerInfo.index) + " " + std::to_string(c.playerInfo.experience) + " " +
            std::to_string(c.playerInfo.rank) + " " + std::to_string(c.playerInfo.used) + " " +
            std::to_string(c.casualties) + " " + std::to_string(c.inCombat) + " " + std::to_string(c.score) + " " +
            std::to_string(c.lastScore) + " " + std::to_string(c.liveScore) + " " + std::to_string(c.date);
    for (int k : c.kills) text += " " + std::to_string(k);
    for (int i = 0; i < c.awards.Size(); i++) text += std::string(" a:") + c.awards[i].CStr();
    for (int i = 0; i < c.penalties.Size(); i++) text += std::string(" p:") + c.penalties[i].CStr();
    return text;
  }
};

LSError Walk(ParamArchive& ar, State& state) {
  ParamArchive child;
  if (!ar.OpenSubclass("Stats", child)) return ar.IsSaving() ? LSStructure : LSOK;
  const LSError e = state.stats.Serialize(child);
  ar.CloseSubclass(child);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  // A multiplayer save: the score rows are read too.
  static const bool multiplayer = [] {
    AIStatsWorld world;
    world.multiplayer = [] { return true; };
    SetAIStatsWorld(std::move(world));
    return true;
  }();
  (void)multiplayer;
  fuzz_archive::RoundTrip<State>(data, size, 3);
  return 0;
}
