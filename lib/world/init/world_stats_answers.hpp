#pragma once

// What the statistics ask of the running game, answered by a world: whether the game is a
// multiplayer one (the world's mode), whether its mission counts AI kills (the mission
// description's "aiKills"), whether this machine hosts it (a dedicated server or the session's
// server; every game without a session), the mission's time of day and the player roles of the
// mission. The rest keeps the statistics' own answers (persons by their brains, sides by their
// centres, the view's player).

#include "sim/ai/stats/ai_stats.hpp"

class World;

AIStatsWorld MakeWorldStatsAnswers(const World& world);
