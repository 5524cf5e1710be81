#include "world/init/bank_mission.hpp"

#include "app/addon_loading.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/report_file.hpp"
#include "app/startup_options.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_loading.hpp"
#include "mission/mission_state.hpp"
#include "mission/mission_world_functions.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "ui/progress_display_load_mission.hpp"
#include "world/init/mission_intel.hpp"
#include "world/init/world_init_config.hpp"
#include "world/world.hpp"

namespace {

// Where the mission is: its world, its name and the folder its folder sits in (empty at the
// root of the data).
struct BankMissionPlace {
  std::string world;
  std::string name;
  std::string subdirectory;
};

// The place of a mission path: the text after the file argument's disk folder is the bank's
// prefix, "[folder\]name.world\"; false (with the reason) when it names no mission folder.
bool PlaceOfPath(const std::string& text, BankMissionPlace& place, std::string& why) {
  std::string prefix = text;
  const std::string& argument = GStartupOptions.FileArgument;
  const size_t cut = argument.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
  if (!folder.empty() && prefix.compare(0, folder.size(), folder) == 0) prefix.erase(0, folder.size());
  while (!prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/')) prefix.pop_back();
  const size_t slash = prefix.find_last_of("\\/");
  const std::string leaf = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  const size_t dot = leaf.find_last_of('.');
  if (leaf.empty() || dot == std::string::npos || dot == 0 || dot + 1 == leaf.size()) {
    why = "its folder name \"" + leaf + "\" names no island (name.island)";
    return false;
  }
  place.subdirectory = slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
  place.name = leaf.substr(0, dot);
  place.world = leaf.substr(dot + 1);
  return true;
}

MissionIntel LoadingIntel(const ArcadeIntel& intel) {
  MissionIntel out;
  out.startWeather = intel.weather;
  out.startFog = intel.fog;
  out.forecastWeather = intel.weatherForecast;
  out.forecastFog = intel.fogForecast;
  out.year = intel.year;
  out.month = intel.month;
  out.day = intel.day;
  out.hour = intel.hour;
  out.minute = intel.minute;
  return out;
}

}  // namespace

bool PlayBankMission(const std::string& mission) {
  // A single mission starts with no warning counted as shown, so the reason it cannot start
  // reaches the player even when an earlier warning of its level was shown.
  ResetWarningSeverity();
  auto refuse = [&](const std::string& why) {
    WarningMessage("Cannot play the mission %s: %s", mission.c_str(), why.c_str());
    return false;
  };
  if (TheWorld == nullptr) return refuse("no world");
  if (mission.empty()) return refuse("no mission named");
  // A class of the bank's configuration names its folder as "subfolder\name.world".
  const ParamEntryPtr listed = world_init::FindMember(
      world_init::FindMember(world_init::FindMember(ParamEntryPtr(&MainConfig()), "CfgMissions"), "Missions"),
      mission.c_str());
  BankMissionPlace place;
  std::string why;
  if (listed.NotNull() && listed->IsClass()) {
    const std::string directory = world_init::ReadText(listed, "directory").CStr();
    if (!PlaceOfPath(directory, place, why)) return refuse(why);
  } else if (!PlaceOfPath(mission, place, why)) {
    return refuse(why);
  }
  if (world_init::FindIslandClass(place.world.c_str()).IsNull()) return refuse("unknown island " + place.world);
  const std::string file = place.subdirectory + place.name + "." + place.world + "\\mission.sqm";
  if (!BankOrDiskFileExists(file.c_str())) return refuse("the bank holds no mission.sqm");

  // The mission becomes current (no campaign), then its "Mission" section is read.
  SetCurrentCampaignName(RStringCT());
  if (!SetCampaignDirectory(false, RStringCT(), false) ||
      !SetMission(RStringCT(place.world.c_str()), RStringCT(place.name.c_str()), RStringCT(place.subdirectory.c_str()),
                  false))
    return refuse("not a mission folder name");
  CurrentTemplate.Clear();
  if (!LoadMission(false, false, false) || CurrentTemplate.IsEmpty()) {
    CurrentTemplate.Clear();
    SetMission(RStringCT(), RStringCT(), RStringCT(), false);
    return refuse(file + " does not load (a damaged file, or no player in it)");
  }

  // Behind the mission loading screen: the island, the add-ons, the weather and date, then the
  // mission itself.
  World& world = *TheWorld;
  MissionWorldFunctions& functions = GMissionWorldFunctions();
  const RStringCT island(place.world.c_str());
  Ref<ProgressDisplay> loading;
  const int entities = CurrentTemplate.emptyVehicles.Size() + [] {
    int units = 0;
    for (int i = 0; i < CurrentTemplate.groups.Size(); i++) units += CurrentTemplate.groups[i].units.Size();
    return units;
  }();
  world.StartMissionLoading(ParamEntryPtr(&MissionDescription()), place.world.c_str(),
                            LoadingIntel(CurrentTemplate.intel), entities, "", 1, loading);
  functions.SwitchLandscape(island);
  functions.ActivateAddons(CurrentTemplate.addOns, island);
  functions.ApplyIntel(CurrentTemplate.intel);
  // False only when a warning of the highest levels was shown since the mission began (its
  // box is already open): the mission's entities are in the world, so it plays on and its
  // report line says it had errors.
  const bool started = functions.InitMission(1, CurrentTemplate);
  FinishProgress(world.GetMissionLoadingProgress());
  // The mission runs under the main display, which lets the simulation run.
  world.CreateMainDisplay();
  LogMessage("Mission %s started on %s: %d entities%s", (place.name + "." + place.world).c_str(), island.CStr(),
             entities, started ? "" : " (with errors)");
  return true;
}

void RunSingleMissionInitScripts() {
  if (TheWorld == nullptr) return;
  World& world = *TheWorld;
  world.FadeInFromBlack();
  // The scripts are named with the mission folder's path (the scripts' own lookup knows only
  // the data root), so a mission's scripts never come from another folder.
  const std::string folder = GetMissionDirectory().CStr();
  if (folder.empty()) return;
  GameDataNamespace* space = world.GetMissionNamespace();
  const std::string vm = folder + "init.sqf";
  if (BankOrDiskFileExists(vm.c_str())) world.AddScriptVM(new ScriptVM(vm.c_str(), GameValue(), space), true);
  const std::string script = folder + "init.sqs";
  if (BankOrDiskFileExists(script.c_str())) world.AddScript(new Script(script.c_str(), GameValue(), space), true);
}

void RunIntroInitScripts() {
  if (TheWorld == nullptr || TheWorld->GetMode() != World::kModeIntro) return;
  World& world = *TheWorld;
  world.SetTitleEffect(nullptr);
  const std::string folder = GetMissionDirectory().CStr();
  if (folder.empty()) return;
  GameDataNamespace* space = world.GetMissionNamespace();
  const std::string vm = folder + "initintro.sqf";
  if (BankOrDiskFileExists(vm.c_str())) world.AddScriptVM(new ScriptVM(vm.c_str(), GameValue(), space), true);
  const std::string script = folder + "initintro.sqs";
  if (BankOrDiskFileExists(script.c_str())) world.AddScript(new Script(script.c_str(), GameValue(), space), true);
}
