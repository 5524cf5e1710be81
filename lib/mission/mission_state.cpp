/*
 * Keeps which campaign and mission are current and switches to others on request. The setters
 * check the names first, then store them in one static state and hand them on through overloads
 * with fewer parameters, which are separate functions. Switching also clears the matching
 * description and reads it again, with the string table, from the new folder. The campaign
 * directory is set before the mission, since the missions folder is the campaign directory
 * followed by the subdirectory.
 */
#include "mission/mission_state.hpp"

#include <cstring>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "mission/editor_names.hpp"
#include "mission/mission_world_functions.hpp"

namespace {

struct MissionState {
  bool userMission = false;
  RStringCT directory;
  // Ends with a backslash, because paths are made by plain concatenation. ResetMissionState passes
  // the same default on, so the two must change together.
  RStringCT subdirectory = RStringCT("missions\\");
  RStringCT worldName;
  RStringCT missionName;
  RStringCT missionParameters;
  RStringCT missionDisplayName;
  RStringCT campaign;
};

MissionState& State() {
  static MissionState state;
  return state;
}

// Refuses a world or mission name that could leave the data folders.
bool IsSafeName(const RStringCT& name) {
  if (IsRelativeResourcePath(name.CStr())) return true;
  ReportMessage("Invalid path (only relative paths supported): '%s'", name.CStr());
  return false;
}

// Folders may be the program's own absolute folders (the profile's, for a mission selected from
// a file path), but never climb out of where they point.
bool IsSafeFolder(const RStringCT& folder) {
  // Two dots in a row are refused anywhere in the text, so "a..b\" fails as "..\" does.
  if (std::strstr(folder.CStr(), "..") == nullptr) return true;
  ReportMessage("Invalid path (only relative paths supported): '%s'", folder.CStr());
  return false;
}

void ParseDescription(ParamFile& file, const std::string& path) {
  // Without a file the tree stays as it is, so callers clear it first.
  if (!BankOrDiskFileExists(path.c_str())) return;
  // A mission's own file: a syntax error in it is reported, not fatal.
  file.ParseReportingErrors(path.c_str(), nullptr, ParsingNamespace());
}

}  // namespace

bool IsUserMission() { return State().userMission; }
RStringCT GetCampaignBaseDirectory() { return State().directory; }
RStringCT GetMissionSubdirectory() { return State().subdirectory; }
RStringCT GetMissionDisplayName() { return State().missionDisplayName; }
RStringCT GetCurrentWorldName() { return State().worldName; }
RStringCT GetCurrentMissionName() { return State().missionName; }
RStringCT GetCurrentCampaign() { return State().campaign; }

RStringCT GetMissionsDirectory() { return GetCampaignDirectory() + State().subdirectory; }

// Takes no name into the folder lookup itself: it makes playerName current, asks for the current
// user's folder and puts the previous name back. Whatever runs in between sees the other player as
// current.
RStringCT GetUserDirectoryOf(const char* playerName) {
  const RStringCT previous = GetCurrentPlayerName();
  SetCurrentPlayerName(RStringCT(playerName));
  const RStringCT folder = GetCurrentUserDirectory();
  SetCurrentPlayerName(previous);
  return folder;
}

RStringCT AddBackslash(const RStringCT& text) { return text + "\\"; }

// Here campaignFolder comes without a trailing backslash: "campaigns\abc" and "m01.eden" give
// "campaigns\abc\missions\m01.eden\".
RStringCT GetCampaignMissionDirectory(const RStringCT& campaignFolder, const RStringCT& mission) {
  return campaignFolder + "\\missions\\" + mission + "\\";
}

// Allocated once and not deleted, so the reference stays valid until the program ends, even while
// other static objects are destroyed.
ParamFile& CampaignDescription() {
  static ParamFile* file = new ParamFile();
  return *file;
}

ParamFile& MissionDescription() {
  static ParamFile* file = new ParamFile();
  return *file;
}

void SetMissionParameters(const RStringCT& parameters, const RStringCT& displayName) {
  State().missionParameters = parameters;
  State().missionDisplayName = displayName;
  SetMissionParameters(parameters);
}

// A refused folder is reported and the old one stays; the caller gets no result to tell the two
// apart.
void SetMissionSubdirectory(const RStringCT& subdirectory) {
  if (!IsSafeFolder(subdirectory)) return;
  State().subdirectory = subdirectory;
  SetCurrentMissionsFolder(subdirectory);
}

// True means the folder was accepted, not that a description was found in it. A refused folder
// changes nothing and does not reset the world.
bool SetCampaignDirectory(bool userMission, const RStringCT& directory, bool reset) {
  if (!IsSafeFolder(directory)) return false;
  if (reset) GMissionWorldFunctions().ResetWorld();
  State().userMission = userMission;
  State().directory = directory;
  SetCampaignDirectory(directory, userMission);
  // Cleared before the early return, so that leaving a campaign also drops its description.
  CampaignDescription().Clear();
  if (directory.IsEmpty()) return true;
  const std::string folder = GetCampaignDirectory().CStr();
  LoadStringtable("Campaign", (folder + "stringtable.csv").c_str(), 1.0f, true);
  ParseDescription(CampaignDescription(), folder + "description.ext");
  return true;
}

// The name "abc" becomes the directory "abc\", while an empty name becomes an empty directory,
// which ends the campaign. The world is reset in both cases.
bool SetCampaign(const RStringCT& name) {
  if (!IsSafeName(name)) return false;
  State().campaign = name;
  return SetCampaignDirectory(false, name.IsEmpty() ? RStringCT() : AddBackslash(name), true);
}

// Changes the name alone: directory, description and world stay as they are, unlike in
// SetCampaign.
bool SetCurrentCampaignName(const RStringCT& name) {
  if (!IsSafeName(name)) return false;
  State().campaign = name;
  return true;
}

// Makes the setters' checks without changing anything, so a caller can test a whole set of names
// before applying it. It stops at the first refused one, which gives a single report line.
bool MissionNamesAllowed(const RStringCT& campaign, const RStringCT& directory, const RStringCT& world,
                         const RStringCT& mission, const RStringCT& subdirectory) {
  return IsSafeName(campaign) && IsSafeFolder(directory) && IsSafeName(world) && IsSafeName(mission) &&
         IsSafeFolder(subdirectory);
}

bool SetMission(const RStringCT& world, const RStringCT& mission, const RStringCT& subdirectory,
                const RStringCT& parameters, const RStringCT& displayName, bool reset) {
  // All checks come before the first change, so a refused name leaves the current mission and its
  // data whole.
  if (!IsSafeName(world) || !IsSafeName(mission) || !IsSafeFolder(subdirectory)) return false;
  GMissionWorldFunctions().ClearMissionData();
  MissionState& state = State();
  state.missionParameters = parameters;
  state.missionDisplayName = displayName;
  state.worldName = world;
  state.missionName = mission;
  SetMissionParameters(parameters);
  SetResourceWorldName(world);
  SetCurrentMissionName(mission);
  if (reset) GMissionWorldFunctions().ResetWorld();
  state.subdirectory = subdirectory;
  SetCurrentMissionsFolder(subdirectory);
  MissionDescription().Clear();
  // GetMissionDirectory takes no arguments and works from what is current, so the world, mission
  // and subdirectory must be handed on before this call.
  const std::string folder = GetMissionDirectory().CStr();
  if (folder.empty()) return true;
  LoadStringtable("Mission", (folder + "stringtable.csv").c_str(), 2.0f, true);
  ParseDescription(MissionDescription(), folder + "description.ext");
  return true;
}

// Selects a mission without parameters: the empty strings also remove those of the mission before
// it.
bool SetMission(const RStringCT& world, const RStringCT& mission, const RStringCT& subdirectory, bool reset) {
  return SetMission(world, mission, subdirectory, RStringCT(), RStringCT(), reset);
}

bool SetMission(const RStringCT& world, const RStringCT& mission, bool reset) {
  return SetMission(world, mission, MissionsFolderName(), reset);
}

// Splits the class's "directory" at its last backslash and last dot: "missions\m01.eden" gives
// subdirectory "missions\", mission "m01" and world "eden".
bool SetMissionFromDirectory(const ParamEntry& cls) {
  ParamEntryPtr entry = cls >> "directory";
  const std::string text = entry->GetValue().CStr();
  const size_t slash = text.rfind('\\');
  if (slash == std::string::npos) return false;
  const size_t dot = text.rfind('.');
  // The dot must belong to the last component: in "anims.v2\m01" it is at 5, before the backslash
  // at 8, so there is no world name and nothing is selected.
  if (dot == std::string::npos || dot < slash) return false;
  const RStringCT subdirectory(text.substr(0, slash + 1).c_str());
  const RStringCT mission(text.substr(slash + 1, dot - slash - 1).c_str());
  const RStringCT world(text.substr(dot + 1).c_str());
  return SetMission(world, mission, subdirectory, RStringCT(), RStringCT(), true);
}

// Puts the state back to its defaults and passes the same values on, so that both sides agree. It
// calls the overloads that only hand values on, and therefore neither resets the world nor loads a
// file.
void ResetMissionState() {
  State() = MissionState();
  CampaignDescription().Clear();
  MissionDescription().Clear();
  SetCampaignDirectory(RStringCT(), false);
  SetCurrentMissionsFolder(RStringCT("missions\\"));
  SetCurrentMissionName(RStringCT());
  SetResourceWorldName(RStringCT());
  SetMissionParameters(RStringCT());
}
