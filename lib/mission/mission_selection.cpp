/*
 * Splits a mission folder name or a file path into world, mission and parent folder and passes
 * them to SetMission, which checks the names and loads the mission's own files. The folder-name
 * form leaves the campaign as it is. The path form also works out the campaign folder and sets it
 * before the mission.
 */
#include "mission/mission_selection.hpp"

#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/editor_names.hpp"
#include "mission/mission_state.hpp"

CampaignStateNames& CurrentCampaignStateNames() {
  static CampaignStateNames names;
  return names;
}

bool SelectMission(const RStringCT& name, const RStringCT& parent) {
  const std::string text = name.CStr();
  if (static_cast<int>(text.size()) > kMaxMissionFolderName) {
    ReportMessage("Mission folder name too long: %.64s...", text.c_str());
    return false;
  }
  // The first dot ends the mission name and a second one ends the world name: "m01.eden.pbo" gives
  // mission "m01" and world "eden".
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  const std::string mission = text.substr(0, dot);
  std::string world = text.substr(dot + 1);
  const size_t extension = world.find('.');
  if (extension != std::string::npos) world.resize(extension);
  return SetMission(RStringCT(world.c_str()), RStringCT(mission.c_str()), parent, true);
}

bool SelectMission(const RStringCT& name) { return SelectMission(name, MissionsFolderName()); }

bool SelectMissionFromPath(const RStringCT& path) {
  std::string text = path.CStr();
  if (static_cast<int>(text.size()) > kMaxMissionFilePath) {
    ReportMessage("Mission path too long: %.64s...", text.c_str());
    return false;
  }
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The last component is dropped whatever it is, so a path that names only the folder needs a
  // trailing backslash.
  const size_t fileSlash = text.rfind('\\');
  if (fileSlash == std::string::npos) return false;
  text.resize(fileSlash);
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string world = text.substr(dot + 1);
  text.resize(dot);
  const size_t folderSlash = text.rfind('\\');
  if (folderSlash == std::string::npos) return false;
  const std::string mission = text.substr(folderSlash + 1);
  std::string parent = text.substr(0, folderSlash + 1);
  std::string campaign;
  const size_t campaigns = parent.find("campaigns\\");
  if (campaigns != std::string::npos) {
    // The 10 skips "campaigns\" itself. A parent of "campaigns\abc\missions\" splits into campaign
    // "campaigns\abc\" and parent "missions\"; without "campaigns\" the campaign stays empty and
    // the parent keeps the whole folder.
    const size_t end = parent.find('\\', campaigns + 10);
    if (end == std::string::npos) return false;
    campaign = parent.substr(0, end + 1);
    parent = parent.substr(end + 1);
  }
  CurrentCampaignStateNames() = CampaignStateNames();
  // An empty campaign is set as well, so that a campaign selected earlier does not stay current.
  if (!SetCampaignDirectory(false, RStringCT(campaign.c_str()), true)) return false;
  return SetMission(RStringCT(world.c_str()), RStringCT(mission.c_str()), RStringCT(parent.c_str()), true);
}
