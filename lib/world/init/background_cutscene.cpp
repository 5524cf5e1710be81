#include "world/init/background_cutscene.hpp"

#include <algorithm>
#include <cmath>

#include "app/startup_options.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_loading.hpp"
#include "mission/mission_state.hpp"
#include "mission/mission_world_functions.hpp"
#include "render_base/engine.hpp"
#include "terrain/landscape.hpp"
#include "world/init/world_init_config.hpp"

namespace {

// The folder of the cutscene missions that no "CfgMissions" >> "Cutscenes" class names.
constexpr const char* kCutsceneFolder = "anims\\";

// No campaign, no mission, an empty template; the menu world is shown.
void ClearMissionAndShowWorld(const std::string& worldName) {
  SetCurrentCampaignName(RStringCT());
  SetMission(RStringCT(), RStringCT(), RStringCT(), false);
  CurrentTemplate.Clear();
  if (TheLandscape == nullptr) return;
  // The menu world: the one the landscape holds. At the start (no intro was played yet, as
  // with "skipintro") the landscape holds none: the current world is loaded, so the menu
  // shows the island at its own date and weather, not an empty landscape at midnight.
  const RStringCT& held = TheLandscape->GetWorldName();
  if (!held.IsEmpty()) {
    GMissionWorldFunctions().SwitchLandscape(held);
  } else if (!worldName.empty()) {
    GMissionWorldFunctions().SwitchLandscape(RStringCT(worldName.c_str()));
  }
  // The post effects a mission or an earlier cutscene left go with them.
  if (TheEngine != nullptr) TheEngine->ResetPostEffects();
}

}  // namespace

bool PlayBackgroundCutscene(const std::string& worldName) {
  if (worldName.empty() || GStartupOptions.SkipIntro) {
    ClearMissionAndShowWorld(worldName);
    return false;
  }
  const ParamEntryPtr cutscenes = world_init::FindMember(world_init::FindIslandClass(worldName.c_str()), "cutscenes");
  if (cutscenes.IsNull() || !cutscenes->IsArray() || cutscenes->GetSize() == 0) {
    ClearMissionAndShowWorld(worldName);
    return false;
  }
  const int count = cutscenes->GetSize();
  const int index = std::min(count - 1, static_cast<int>(std::floor(GRandGen.RandomValue() * static_cast<float>(count))));
  const RStringCT name = (*cutscenes)[index].GetValue();
  SetCurrentCampaignName(RStringCT());
  const ParamEntryPtr listed =
      world_init::FindMember(world_init::FindMember(ParamEntryPtr(&MainConfig()), "CfgMissions"), "Cutscenes");
  const ParamEntryPtr cls = world_init::FindMember(listed, name.CStr());
  const bool set = cls.NotNull() && cls->IsClass()
                       ? SetMissionFromDirectory(*cls)
                       : SetMission(RStringCT(worldName.c_str()), name, RStringCT(kCutsceneFolder), true);
  if (!set) {
    ClearMissionAndShowWorld(worldName);
    return false;
  }
  CurrentTemplate.Clear();
  LoadIntro(true);
  MissionWorldFunctions& world = GMissionWorldFunctions();
  world.SwitchLandscape(RStringCT(worldName.c_str()));
  if (CurrentTemplate.IsEmpty()) {
    LogMessage("Cutscene %s of %s: no intro to play", name.CStr(), worldName.c_str());
    return false;
  }
  world.ActivateAddons(CurrentTemplate.addOns, RStringCT(worldName.c_str()));
  world.ApplyIntel(CurrentTemplate.intel);
  const bool started = world.InitMission(2, CurrentTemplate);
  LogMessage("Cutscene %s started on %s", name.CStr(), worldName.c_str());
  return started;
}
