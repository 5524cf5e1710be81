#include "world/scripts/save_commands.hpp"

#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "world/world.hpp"

namespace save_commands {
namespace {

GameValue& SaveGame(GameValue& result, GameState&) {
  if (TheWorld && TheWorld->GetRealPlayerPerson() && !TheWorld->IsRealPlayerDead()) TheWorld->RequestSave();
  return result;
}

GameValue& LoadGame(GameValue& result, GameState&) {
  if (TheWorld) TheWorld->RequestLoad();
  return result;
}

}  // namespace
}  // namespace save_commands

void RegisterSaveCommands(GameState& state) {
  using namespace save_commands;
  if (state.FindNular("savegame")) return;
  state.NewNular(NularCommandRecord(NOTHING, "saveGame", SaveGame,
                                    "Autosaves the game (at the next simulation step), while the player is alive."));
  state.NewNular(NularCommandRecord(NOTHING, "loadGame", LoadGame,
                                    "Loads the autosave (at the next simulation step)."));
}
