/*
 * Plays the effects of a waypoint through the detector world once a condition value passes a test
 * against the player. The test comes first, and nothing is touched when it fails. After it the
 * effects are handled one by one, so an empty one does not hold back the next.
 */
#include "sim/effects/triggers/waypoint_effects.hpp"

#include "script/values/game_value.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/triggers/detector.hpp"

namespace {

bool WaypointEffectsApply(const DetectorWorld& world, const GameValue& value) {
  // An array is judged by its elements alone: an empty one, or one holding just true, gives false.
  if (!(value.GetType() & ARRAY).IsEmpty()) {
    const GameArrayType& items = value.GetArrayConst();
    for (int i = 0; i < items.Size(); i++) {
      if (world.IsPlayerValue(items[i])) return true;
    }
    return false;
  }
  if (world.IsPlayerValue(value)) return true;
  return !(value.GetType() & BOOL).IsEmpty() && value.GetBool();
}

}  // namespace

void PlayWaypointEffects(const ArcadeEffects& effects, const GameValue& condition, AIGroup& group) {
  DetectorWorld& world = GDetectorWorld();
  if (!WaypointEffectsApply(world, condition)) return;
  if (!effects.sound.IsEmpty() && effects.sound != "$NONE$") world.PlaySoundObject(effects.sound, nullptr);
  if (!effects.voice.IsEmpty()) {
    // Spoken from the leader's vehicle (his person when on foot).
    const AIBrain* leader = group.GetLeader();
    // Without a leader or a vehicle the voice is skipped, not played without a source as the sound
    // is.
    if (Entity* vehicle = leader ? leader->GetVehicle() : nullptr) world.PlaySoundObject(effects.voice, vehicle);
  }
  if (!effects.soundEnv.IsEmpty()) world.SetEnvironmentSound(effects.soundEnv);
  if (effects.track == "$STOP$") {
    world.StopMusic();
  } else if (!effects.track.IsEmpty() && effects.track != "$NONE$") {
    world.PlayMusic(effects.track);
  }
  if (effects.titleType != TitleNone && !effects.title.IsEmpty()) {
    world.SetTitleEffect(effects.titleType, effects.titleEffect, effects.title);
  }
}
