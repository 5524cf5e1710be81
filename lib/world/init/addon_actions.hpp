#pragma once

// The list of actions offered for a content bank the program was started on: install it into
// the game or into a mod, play one of its missions, try one of its vehicles or weapons. Here the
// bank's content is collected and the list filled; the chosen row is carried out by the world
// (World::InstallOrPlayBank). Installing also carries the bank's signature files along.
//
// Texts of the rows are string-table texts with one "%s" for the name, formatted by the counted
// formatter.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "core/strings/rstring.hpp"

class CListBoxContainer;
class DisplayAddonActions;
class ParamEntry;
class QFBank;

// The row values: what the chosen row asks for.
enum AddonActionValue {
  kAddonActionInstall = 0,  // data: empty for the game, else the mod folder
  kAddonActionPlayMission = 1,  // data: the mission directory
  kAddonActionTryVehicle = 2,   // data: the class name
  kAddonActionTryWeapon = 3,    // data: the class name
};

struct AddonContent {
  bool install = false;               // the bank can be installed
  std::vector<std::string> missions;  // mission directories
  std::vector<std::string> vehicles;  // class names of the bank's CfgVehicles
  std::vector<std::string> weapons;   // class names of the bank's CfgWeapons
};

// The missions of `missionsClass` in order, as their directories: classes with a true `hidden`
// are skipped, a class with `directory` is a mission (listed when the keys unlock it), any other
// class groups nested missions (at most 16 levels deep). A mission is unlocked when the
// description.ext in its own directory has no `keys`, or has `keys` without `keysLimit`, or when
// at least `keysLimit` of its keys are among `activeKeys` (compared without case).
void CollectMissionDirectories(const ParamEntry& missionsClass, const std::vector<std::string>& activeKeys,
                               std::vector<std::string>& out);

// The name shown for a mission directory: `briefingName` of its mission.sqm (binarized, or the
// first quoted value after "briefingName =" in the first 4096 bytes of a text file), localised
// through the directory's own stringtable.csv when it names a key ("@KEY"). Empty when there is
// none; a missing mission.sqm is logged as "Invalid mission directory <dir>".
RStringCT GetMissionDisplayName(const std::string& directory);
// The title search of a text mission.sqm: the quoted value (at most 1023 characters) after the
// first "briefingName" (any case), blanks, "=" and blanks of `head`; empty when none follows.
std::string FindMissionTitle(const std::string& head);

// The bank's missions (by the active keys), vehicles and weapons, from the configuration of each
// of its config folders; `install` as given.
AddonContent CollectAddonContent(QFBank& bank, const std::vector<std::string>& activeKeys, bool install);

struct ModFolder {
  std::string folder;  // the sub-folder's name
  std::string name;    // `name` of its mod.cpp, else the folder's name
};
// The sub-folders of `root` that are mods: those holding a folder "dta", "addons", "campaign"
// or "bin" (compared without case), in the order the folder lists them.
std::vector<ModFolder> FindModFolders(const std::string& root);

// Fills `list`: with `install`, the install-into-the-game row and one row per mod folder of
// `modsRoot`; then one row per mission, vehicle and weapon. Vehicle and weapon rows show the
// `displayName` of their class in the main configuration.
void FillAddonActions(CListBoxContainer& list, const AddonContent& content, const std::string& modsRoot);

// The actions display over the content: its list filled by FillAddonActions.
std::unique_ptr<DisplayAddonActions> CreateAddonActionsDisplay(const AddonContent& content,
                                                               const std::string& modsRoot);

// Copies the signature files of the bank at `bankPath` ("<bank file>.<word>.qxsign" beside it,
// names compared without case, one dot-free word) into `targetFolder` under the same names. The
// number copied; a copy that fails is logged and skipped.
int CopyBankSignatureFiles(const std::string& bankPath, const std::string& targetFolder);
