#pragma once

// The start file of the command line (a saved game, a profile, a mission or a content bank
// opened from the desktop) and what it asks the program to do first. The text comes from
// outside the program: the helpers here take it apart without trusting its shape, and names
// taken from it become paths only through the file-name encoding.
//
// Main thread only.

#include <string>
#include <vector>

class ParamClass;
class QFBank;

struct StartFileParts {
  std::string name;       // after the last "\" or "/", or after a drive prefix "X:"
  std::string extension;  // after the name's last "."; empty when it has none
};
StartFileParts SplitStartFile(const std::string& path);

enum class StartFileKind { kNone, kSavedGame, kProfile, kWizardMission, kMission, kEditorMission, kBank };
// The kind of an existing start file by its extension (without the "."), compared without
// case against the product's save, profile and wizard extensions, then "sqm" and "qxedi".
StartFileKind ClassifyStartFile(const std::string& extension);

// The player of a profile path: the file name without its extension, decoded from the
// file-name encoding; false when the path has no folder separator before the extension.
bool ProfilePlayerName(const std::string& path, std::string& player);

// The class names of "CfgMissions" >> "Missions" of one configuration, appended in order.
void CollectMissionClasses(const ParamClass& config, std::vector<std::string>& out);
// The configuration folders of the bank, "\" included: the folder part of every file named
// "config.cpp" or "config.bin" (compared without case), each folder once, in the bank's order.
std::vector<std::string> CollectBankConfigFolders(QFBank& bank);
// The missions of every configuration folder of the bank (a folder holding "config.cpp" or
// "config.bin"; the text one wins).
std::vector<std::string> CollectBankMissions(QFBank& bank);

// The folder that mods are installed into (no trailing separator): by default the account's
// user directory (GetUserDirectory), "." when there is none; an empty root puts the default
// back.
void SetModsRoot(const std::string& root);
const std::string& GetModsRoot();
// The folder, with a trailing "\", that the mod `modName` is installed into: the mods root and
// the name reduced to one path segment. Empty for an empty name.
std::string ModInstallFolder(const char* modName);
