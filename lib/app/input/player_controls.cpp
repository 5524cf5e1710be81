#include "app/input/player_controls.hpp"

#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/file.hpp"

void LoadControlDefaults(const ParamClass& cfg, Input& input, DifficultySettings& difficulty) {
  input.LoadKeyDefaults(cfg);
  difficulty.Load(cfg);
  difficulty.currentLevel = difficulty.defaultLevel;
  input.ResetControls(&cfg);
}

bool LoadPlayerControls(ParamClass& cfg, ParamFile& profile, Input& input, DifficultySettings& difficulty) {
  if (ParseUserProfile(profile)) {
    input.LoadControls(profile, cfg);
    difficulty.LoadUser(profile, cfg);
    return true;
  }
  // No profile: the defaults stay, and the player starts from the configuration's default
  // profile. A profile that exists but could not be read is never overwritten: the player's
  // bindings in it would be lost.
  const std::string path = profile.GetName().CStr();
  if (path.empty() || platform::FileExists(path)) return false;
  ParamEntryPtr defaults = cfg.FindEntry("CfgDefaultSettings");
  if (defaults.NotNull() && defaults->IsClass()) {
    ParamEntryPtr info = defaults->GetClassInterface()->FindEntry("UserInfo");
    if (info.NotNull() && info->IsClass()) profile.Update(*info->GetClassInterface(), false, true);
  }
  const RStringCT folder = GetCurrentUserDirectory();
  if (!folder.IsEmpty()) platform::CreateFolders(folder.CStr());
  if (SaveParamFile(profile) != 0) ReportMessage("Cannot write the profile %s", path.c_str());
  // The new profile applies at once: its curves, dead zones and scheme are the player's from
  // the first run, not only from the next one.
  input.LoadControls(profile, cfg);
  difficulty.LoadUser(profile, cfg);
  return false;
}
