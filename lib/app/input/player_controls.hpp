#pragma once

// Start-up of the controls and the difficulty: the main configuration's defaults first, then
// the current player's profile. Main thread, after the add-on configurations are merged into
// the main configuration.

#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"

class ParamClass;
class ParamFile;

// The main configuration's key defaults (Input::LoadKeyDefaults), the difficulty levels
// (DifficultySettings::Load, with the default level made the current one) and the controls
// reset to those defaults (Input::ResetControls).
void LoadControlDefaults(const ParamClass& mainConfig, Input& input = GInput(),
                         DifficultySettings& difficulty = GDifficultySettings);

// The current player's profile (ParseUserProfile): when it was read, the controls and
// controller settings (Input::LoadControls) and the difficulty choices
// (DifficultySettings::LoadUser) come from it. Otherwise the defaults stay and, when there is
// no profile file at all, a new profile, a copy of CfgDefaultSettings >> UserInfo, is written
// to the player's profile file and loaded as a read one would be (a file that exists but does
// not read is left alone). `profile` receives the profile either way. True when an existing
// profile was read.
bool LoadPlayerControls(ParamClass& mainConfig, ParamFile& profile, Input& input = GInput(),
                        DifficultySettings& difficulty = GDifficultySettings);
