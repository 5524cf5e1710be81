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
#include "terrain/landscape.hpp"
#include "world/init/world_init_config.hpp"

namespace {

// The folder of the cutscene missions that no "CfgMissions" >> "Cutscenes" class names.
constexpr const char* kCutsceneFolder = "anims\\";

// No campaign, no mission, an empty template; the world the landscape holds stays shown.
void ClearMissionAndShowWorld() {
  SetCurrentCampaignName(RStringCT());
  SetMission(RStringCT(), RStringCT(), RStringCT(), false);
  CurrentTemplate.Clear();
  // The menu world: the one the landscape holds, when it holds one.
  if (TheLandscape != nullptr && !TheLandscape->GetWorldName().IsEmpty())
    GMissionWorldFunctions().SwitchLandscape(TheLandscape->GetWorldName());
}

}  // namespace

bool PlayBackgroundCutscene(const std::string& worldName) {
  if (worldName.empty() || GStartupOptions.SkipIntro) {
    ClearMissionAndShowWorld();
    return false;
  }
  const ParamEntryPtr cutscenes = world_init::FindMember(world_init::FindIslandClass(worldName.c_str()), "cutscenes");
  if (cutscenes.IsNull() || !cutscenes->IsArray() || cutscenes->GetSize() == 0) {
    ClearMissionAndShowWorld();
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
    ClearMissionAndShowWorld();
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
