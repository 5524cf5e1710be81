#include "script_commands/sound_commands.hpp"

#include "script_commands/tables/command_rows.hpp"

#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "sim/effects/sounds/sound_objects.hpp"

namespace {

SoundCommandTarget* gTarget = nullptr;

// playSound name: the class plays to the player, not placed in the world.
GameValue& PlaySound(GameValue& result, GameState& state, const GameValue& arg) {
  SoundCommandTarget* target = gTarget;
  if (!target) return result;
  // Before the mission has its player (an init statement) the sound belongs to no one.
  Object* player = target->PlayerObject();
  Ref<SoundOnVehicle> sound(new SoundOnVehicle(arg.GetString(), player, false, 0.0f, -1.0f, nullptr));
  target->AddEntity(sound.GetRef());
  return result;
}

}  // namespace

SoundCommandTarget* SetSoundCommandTarget(SoundCommandTarget* target) {
  SoundCommandTarget* previous = gTarget;
  gTarget = target;
  return previous;
}

SoundCommandTarget* GetSoundCommandTarget() { return gTarget; }

namespace {

const FunctionRow kSoundFunctions[] = {
    {&NOTHING, "playSound", PlaySound, &STRING, "name", "Plays a sound of CfgSounds to the player, with its titles.",
     "playSound \"Talk\""},
};

}  // namespace

CommandRows SoundCommandRows() { return {nullptr, 0, kSoundFunctions, RowCount(kSoundFunctions), nullptr, 0}; }
