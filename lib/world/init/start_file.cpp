// What the program does first: the start file by its kind (saved game, profile, wizard mission,
// mission, 3-D editor mission, content bank) and otherwise the intro or the first campaign;
// the installation of a bank as a mod. Main thread only.

#include "world/init/start_file.hpp"

#include <algorithm>
#include <memory>

#include "app/addon_loading.hpp"
#include "app/profile_folders.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/product_file.hpp"
#include "app/startup_options.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/strings/rstring.hpp"
#include "world/init/addon_actions.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/init/world_init_config.hpp"
#include "ui/display_addon_actions.hpp"
#include "world/world.hpp"

namespace {

// Empty until set or first used: the default then comes from the profile folders, which the
// command line has decided by the time a bank is installed.
std::string& ModsRootSetting() {
  static std::string root;
  return root;
}

// The account's user directory, where the mod list also looks for a mod named by a relative
// folder (and which, unlike the program's folder, is the user's to write); the working folder
// when there is none.
const std::string& ModsRoot() {
  std::string& root = ModsRootSetting();
  if (root.empty()) {
    root = GetUserDirectory();
    if (root.empty()) root = ".";
  }
  return root;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of a bank file name, "\" included, when the name after it is "config.cpp"
// or "config.bin".
void CollectConfigFolder(const FileInfo& info, void* context) {
  auto* folders = static_cast<std::vector<std::string>*>(context);
  const std::string name = info.name.CStr();
  const size_t cut = name.find_last_of('\\');
  const std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
  if (CompareNoCase(file.c_str(), "config.cpp") != 0 && CompareNoCase(file.c_str(), "config.bin") != 0) return;
  const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  if (std::find(folders->begin(), folders->end(), folder) == folders->end()) folders->push_back(folder);
}

// A campaign's name from the configuration becomes a folder name: one that could leave the
// profile's "Saved" folder is not used.
bool IsPlainFolderName(const char* name) {
  if (!IsRelativeResourcePath(name)) return false;
  for (const char* p = name; *p; ++p) {
    if (IsSeparator(*p)) return false;
  }
  return true;
}

}  // namespace

StartFileParts SplitStartFile(const std::string& path) {
  StartFileParts parts;
  size_t start = 0;
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) {
    start = slash + 1;
  } else if (path.size() >= 2 && path[1] == ':') {
    start = 2;
  }
  parts.name = path.substr(start);
  const size_t dot = parts.name.find_last_of('.');
  if (dot != std::string::npos) parts.extension = parts.name.substr(dot + 1);
  return parts;
}

StartFileKind ClassifyStartFile(const std::string& extension) {
  if (extension.empty()) return StartFileKind::kBank;
  const char* ext = extension.c_str();
  const ProductSettings settings = GetProductSettings();
  if (CompareNoCase(ext, settings.extensionSave.c_str()) == 0) return StartFileKind::kSavedGame;
  if (CompareNoCase(ext, settings.extensionProfile.c_str()) == 0) return StartFileKind::kProfile;
  if (CompareNoCase(ext, settings.extensionWizardMission.c_str()) == 0) return StartFileKind::kWizardMission;
  if (CompareNoCase(ext, "sqm") == 0) return StartFileKind::kMission;
  if (CompareNoCase(ext, "qxedi") == 0) return StartFileKind::kEditorMission;
  return StartFileKind::kBank;
}

bool ProfilePlayerName(const std::string& path, std::string& player) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  const std::string file = path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  const std::string encoded = dot == std::string::npos ? file : file.substr(0, dot);
  player = DecodeFileName(encoded.c_str()).CStr();
  return true;
}

void CollectMissionClasses(const ParamClass& config, std::vector<std::string>& out) {
  const ParamEntryPtr missions = world_init::FindMember(config.FindEntry("CfgMissions"), "Missions");
  if (missions.IsNull() || !missions->IsClass()) return;
  for (int i = 0; i < missions->GetEntryCount(); i++) {
    const ParamEntryPtr entry = missions->GetEntry(i);
    if (entry.NotNull() && entry->IsClass()) out.push_back(entry->GetName().CStr());
  }
}

std::vector<std::string> CollectBankConfigFolders(QFBank& bank) {
  std::vector<std::string> folders;
  bank.ForEachFile(CollectConfigFolder, &folders);
  return folders;
}

std::vector<std::string> CollectBankMissions(QFBank& bank) {
  const std::vector<std::string> folders = CollectBankConfigFolders(bank);
  std::vector<std::string> missions;
  for (const std::string& folder : folders) {
    ParamFile config;
    const std::string text = folder + "config.cpp";
    if (bank.FileExists(text.c_str())) {
      if (config.ParseFromBank(bank, text.c_str()) != 0) continue;
    } else {
      if (config.ParseBinFromBank(bank, (folder + "config.bin").c_str()) != 0) continue;
    }
    CollectMissionClasses(config, missions);
  }
  return missions;
}

void SetModsRoot(const std::string& root) { ModsRootSetting() = root; }
const std::string& GetModsRoot() { return ModsRoot(); }

std::string ModInstallFolder(const char* modName) {
  if (modName == nullptr || *modName == 0) return std::string();
  // The encoding keeps no separator, dot or colon, so the name is exactly one folder below
  // the root whatever it holds.
  const RStringCT segment = EncodeFileName(modName);
  return ModsRoot() + "\\" + segment.CStr() + "\\";
}

void World::OpenStartFile(const char* worldName) {
  MissionFlowFunctions& flow = GetMissionFlowFunctions();
  const std::string world = worldName != nullptr ? worldName : "";
  // Step 1: no battle and no mission is current (what a save records as the current ones), and
  // no mission folder either.
  saveIdentity_.battle = RStringCT();
  saveIdentity_.mission = RStringCT();
  SetCurrentMissionName(RStringCT());
  // Step 2.
  const std::string& path = GStartupOptions.FileArgument;
  const StartFileParts parts = SplitStartFile(path);

  bool intro = path.empty();
  if (!path.empty() && DiskFileExists(path.c_str())) {
    // Step 3.
    StartFileKind kind = ClassifyStartFile(parts.extension);
    if (kind == StartFileKind::kSavedGame) {
      flow.LoadSavedGame(path);
      return;
    }
    if (kind == StartFileKind::kProfile) {
      std::string player;
      if (ProfilePlayerName(path, player)) {
        SetCurrentPlayerName(RStringCT(player.c_str()));
        flow.ParseUserProfile(player);
      }
      // The profile does not end the choice: a bank found at start-up is still offered.
      kind = StartFileKind::kBank;
    }
    if (kind == StartFileKind::kWizardMission) {
      flow.OpenWizardMission(path);
      return;
    }
    if (kind == StartFileKind::kMission || kind == StartFileKind::kEditorMission) {
      if (flow.LoadEditorMission(path)) {
        flow.OpenEditor(kind == StartFileKind::kEditorMission);
        return;
      }
      intro = true;
    }
    if (kind == StartFileKind::kBank) {
      if (MissionBankPath.empty()) {
        intro = true;
      } else if (FileArgumentIsMission) {
        InstallOrPlayBank(1, MissionBankPath.c_str());
        return;
      } else {
        // The bank is the start file itself.
        const size_t dot = path.find_last_of('.');
        const size_t slash = path.find_last_of("\\/");
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string base = hasExtension ? path.substr(0, dot) : path;
        // Opening a missing bank is a fatal error, so a start file that is not one is tested
        // first.
        Ref<QFBank> bank(new QFBank);
        if (!DiskFileExists((base + ".tbo").c_str()) || !bank->Open(base.c_str()) || !bank->LoadHeader()) {
          intro = true;
        } else {
          const std::vector<std::string> missions = CollectBankMissions(*bank);
          // Nothing to play: the player is told so before the intro (the bank may still be
          // installed as a mod from the bank's actions).
          if (missions.empty())
            WarningMessage("The bank %s holds no mission (no mission.sqm, no missions in its configuration)",
                           path.c_str());
          if (FileArgumentIsOpenBank && missions.size() == 1) {
            InstallOrPlayBank(1, missions[0].c_str());
            return;
          }
          if (!(FileArgumentIsOpenBank && missions.empty())) {
            ShowAddonActions(*bank, !FileArgumentIsOpenBank);
            flow.ShowAddonActions(missions, FileArgumentIsOpenBank);
          }
          intro = true;
        }
      }
    }
  } else if (!path.empty()) {
    // Step 4.
    const std::string mission = path + "\\mission.sqm";
    if (!DiskFileExists(mission.c_str())) {
      flow.OpenStartPath(path);
      return;
    }
    if (flow.LoadEditorMission(mission)) {
      flow.OpenEditor(false);
      return;
    }
    intro = true;
  }
  if (!intro) return;

  // Step 5.
  const RStringCT campaign =
      world_init::ReadText(world_init::FindMember(ParamEntryPtr(&MainConfig()), "CfgIntro"), "firstCampaign");
  if (!campaign.IsEmpty() && IsPlainFolderName(campaign.CStr())) {
    const RStringCT profile = GetCurrentUserDirectory();
    const bool progress = !profile.IsEmpty() &&
                          DiskFileExists((std::string(profile.CStr()) + "Saved\\" + campaign.CStr() + "\\campaign.sqc").c_str());
    if (!progress) {
      flow.StartCampaign(campaign.CStr());
      return;
    }
  }
  flow.StartIntro(world);
}

void World::ShowAddonActions(QFBank& bank, bool install) {
  // The player's profile keeps no activated mission keys yet: missions that need keys stay
  // locked.
  const AddonContent content = CollectAddonContent(bank, std::vector<std::string>(), install);
  CreateMainDisplay();
  if (mainDisplay_) mainDisplay_->SetChild(CreateAddonActionsDisplay(content, ModsRoot()));
}

void World::InstallOrPlayBank(int kind, const char* text, const char* modName) {
  const char* value = text != nullptr ? text : "";
  if (kind == 1) {
    GetMissionFlowFunctions().StartBankMission(value);
    return;
  }
  if (kind != 0) return;
  const std::string folder = ModInstallFolder(modName);
  if (folder.empty()) {
    LogMessage("Cannot install %s: no mod folder given", GStartupOptions.FileArgument.c_str());
    return;
  }
  CreatePath(folder.c_str());
  if (*value != 0) {
    // Written through the configuration writer, so the display name is quoted whatever it holds.
    ParamFile modFile;
    modFile.Add("name", value);
    if (modFile.SaveToFile((folder + "mod.cpp").c_str()) != 0) {
      LogMessage("Cannot write %smod.cpp", folder.c_str());
      return;
    }
  }
  const std::string addons = folder + "addons\\";
  CreatePath(addons.c_str());
  const std::string& bank = GStartupOptions.FileArgument;
  const std::string target = addons + SplitStartFile(bank).name;
  if (!CopyFileContent(bank.c_str(), target.c_str())) {
    LogMessage("Cannot copy %s to %s", bank.c_str(), target.c_str());
    return;
  }
  // The bank's signatures go with it, so that servers checking signatures still accept it.
  CopyBankSignatureFiles(bank, addons);
  GetMissionFlowFunctions().AddModToLauncher(folder);
}
