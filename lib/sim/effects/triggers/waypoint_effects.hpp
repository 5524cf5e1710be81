#pragma once

// The waypoint effects as the world shows them (installed into the groups by the world): they
// apply when the condition's value is the player's person or vehicle, an array holding one, or
// true. Then a "sound" other than "$NONE$" plays in the world, a "voice" from the leader's
// vehicle, an environment sound is set, a "track" of "$STOP$" stops the music, "$NONE$" (or
// none) leaves it and any other name plays it, and a title of type 1 to 3 is shown.
//
// Main thread only.

#include "sim/ai/group/ai_group.hpp"

void PlayWaypointEffects(const ArcadeEffects& effects, const GameValue& condition, AIGroup& group);
