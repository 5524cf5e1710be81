/*
 * Registers the autosave commands and passes them on to TheWorld as requests. The handlers do no
 * saving or loading themselves, and without a world they have no effect. Each returns the result
 * value untouched, as the commands give back nothing.
 */
#include "world/scripts/save_commands.hpp"

#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "world/world.hpp"

namespace save_commands {
namespace {

GameValue& SaveGame(GameValue& result, GameState&) {
  // A missing or dead real player makes the command a silent no-op; no script error is raised.
  if (TheWorld && TheWorld->GetRealPlayerPerson() && !TheWorld->IsRealPlayerDead()) TheWorld->RequestSave();
  return result;
}

GameValue& LoadGame(GameValue& result, GameState&) {
  if (TheWorld) TheWorld->RequestLoad();
  return result;
}

// A Boolean switches saving on or off with a last autosave on the way off; [enable, save]
// chooses whether that autosave is made. A malformed array changes nothing.
GameValue& EnableSaving(GameValue& result, GameState& state, const GameValue& argument) {
  // The save default serves the plain Boolean form: "enableSaving false" passes (false, true),
  // while [false, false] passes (false, false).
  bool enable = false, save = true;
  if (argument.GetType() == BOOL) {
    enable = argument.GetBool();
  } else {
    const GameArrayType& a = argument.GetArrayConst();
    // The size check must come first, because the short circuit keeps a[0] and a[1] from being
    // read in an array of the wrong length.
    if (!CheckArraySize(state, a, 2) || !CheckGameValueType(state, a[0], BOOL) ||
        !CheckGameValueType(state, a[1], BOOL))
      return result;
    enable = a[0].GetBool();
    save = a[1].GetBool();
  }
  if (TheWorld) TheWorld->EnableSaving(enable, save);
  return result;
}

}  // namespace
}  // namespace save_commands

void RegisterSaveCommands(GameState& state) {
  using namespace save_commands;
  // This one name stands for all three commands, so they must be registered together. The lookup
  // key is written in lower case, unlike the registered name.
  if (state.FindNular("savegame")) return;
  state.NewNular(NularCommandRecord(NOTHING, "saveGame", SaveGame,
                                    "Autosaves the game (at the next simulation step), while the player is alive."));
  state.NewNular(NularCommandRecord(NOTHING, "loadGame", LoadGame,
                                    "Loads the autosave (at the next simulation step)."));
  state.NewFunction(FunctionCommandRecord(NOTHING, "enableSaving", EnableSaving, BOOL | ARRAY, "enable",
                                          "Switches saving on or off; switched off, one more autosave is made unless "
                                          "[false, false] is given.",
                                          "enableSaving [false, true]"));
}
