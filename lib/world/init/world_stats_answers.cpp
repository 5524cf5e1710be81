/*
 * Starts from the statistics' own answers and replaces five of them with lambdas that ask the
 * world, the mission description, the network manager and the clock at each call. The lambdas keep
 * a bare pointer to the world, so it must outlive the result and its copies.
 */
#include "world/init/world_stats_answers.hpp"

#include "app/diagnostics/app_state.hpp"
#include "config/tree/param_entry.hpp"
#include "mission/mission_state.hpp"
#include "net/network_manager.hpp"
#include "world/time/clock.hpp"
#include "world/world.hpp"

AIStatsWorld MakeWorldStatsAnswers(const World& world) {
  // The statistics' own answers for what a world does not change.
  AIStatsWorld answers = GAIStatsWorld();
  const World* w = &world;
  answers.multiplayer = [w] { return w->GetMode() == World::kModeMultiplayer; };
  answers.aiKills = [w] {
    if (w->GetMode() != World::kModeMultiplayer) return false;
    const ParamEntryPtr entry = MissionDescription().FindEntry("aiKills");
    // A missing entry, a class or an array counts as no.
    if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return false;
    return entry->GetInt() != 0;
  };
  answers.host = [w] {
    if (w->GetMode() != World::kModeMultiplayer || IsDedicatedServer()) return true;
    const INetworkManager* network = GetNetworkManager();
    return network != nullptr && network->IsServer();
  };
  answers.timeOfDay = [] { return GClock.GetTimeOfDay(); };
  answers.playerRole = [w](int dpid, int& side, int& role) {
    const std::vector<MissionPlayerRole>& roles = w->GetMissionRoles();
    // The role is the index of the first match: with players 7, 9, 9, asking for 9 gives 1.
    // Without a match, side and role stay untouched.
    for (size_t i = 0; i < roles.size(); i++) {
      if (roles[i].player != dpid) continue;
      side = roles[i].side;
      role = static_cast<int>(i);
      return true;
    }
    return false;
  };
  return answers;
}
