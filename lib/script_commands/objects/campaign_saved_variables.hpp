#pragma once

// The mission variables kept for the rest of a campaign ("saveVar"): one entry per name, a
// later save of the same name replacing the earlier. Main thread only.

#include <vector>

#include "script/values/game_value.hpp"

std::vector<GameVariable>& CampaignSavedVariables();
