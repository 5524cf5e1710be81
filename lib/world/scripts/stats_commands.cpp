/*
 * Registers the mission start command, which asks the global statistics for the start date and
 * hands it to the script as an array of six numbers. The world is consulted just for whether the
 * game is multiplayer.
 */
#include "world/scripts/stats_commands.hpp"

#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "world/world.hpp"

namespace stats_commands {
namespace {

GameValue& MissionStart(GameValue& result, GameState&) {
  int date[6];
  // No world counts as not multiplayer. The array is not initialised here, so the call has to fill
  // all six values in either case.
  GStats().mission.MissionStart(TheWorld && TheWorld->GetMode() == World::kModeMultiplayer, date);
  GameArrayType out;
  for (int value : date) out.Add(GameValue(static_cast<float>(value)));
  result = GameValue(out);
  return result;
}

}  // namespace
}  // namespace stats_commands

void RegisterStatsCommands(GameState& state) {
  using namespace stats_commands;
  if (state.FindNular("missionstart")) return;
  state.NewNular(NularCommandRecord(ARRAY, "missionStart", MissionStart,
                                    "Returns the date and time the multiplayer mission began as [year, month, day, "
                                    "hour, minute, second] in local time; zeros outside multiplayer."));
}
