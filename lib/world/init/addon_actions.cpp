/*
 * Gathers what a content bank offers and turns it into the rows of an action list, and copies the
 * signature files lying beside a bank. CollectAddonContent reads each config folder into an
 * AddonContent: mission classes pass the hidden and key checks, while vehicles and weapons are
 * taken as bare class names. FillAddonActions works from that content and only then looks up
 * titles, display names and mod folders. Every row carries an action value and a data string, so
 * the choice can be carried out without reading the row's text.
 */
#include "world/init/addon_actions.hpp"

#include <algorithm>
#include <cctype>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/os/file.hpp"
#include "ui/display_addon_actions.hpp"
#include "ui/list_box_container.hpp"
#include "world/init/start_file.hpp"
#include "world/init/world_init_config.hpp"

namespace {

// Nesting of mission groups; deeper classes are not searched.
constexpr int kMaxMissionDepth = 16;
// How much of a text mission.sqm is searched for its title, and the longest title taken.
constexpr size_t kTitleSearchBytes = 4096;
constexpr size_t kMaxTitleLength = 1023;

bool ContainsNoCase(const std::vector<std::string>& names, const char* name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return CompareNoCase(n.c_str(), name) == 0; });
}

// Anything that keeps the condition from being read counts as unlocked: no description.ext, one
// that fails to parse, or one lacking either entry.
bool MissionUnlocked(const std::string& directory, const std::vector<std::string>& activeKeys) {
  ParamFile description;
  const std::string path = directory + "\\description.ext";
  if (!BankOrDiskFileExists(path.c_str()) || description.Parse(path.c_str()) != 0) return true;
  const ParamEntryPtr keys = description.FindEntry("keys");
  if (keys.IsNull()) return true;
  const ParamEntryPtr limit = description.FindEntry("keysLimit");
  if (limit.IsNull()) return true;
  int found = 0;
  // If `keys` is not an array, nothing is counted and the mission opens only for a limit of zero
  // or less.
  if (keys->IsArray()) {
    for (int i = 0; i < keys->GetSize(); i++) {
      // Counts entries of `keys`, not distinct names: with keys {a, b, a} and only "a" active,
      // found is 2, which meets a limit of 2.
      if (ContainsNoCase(activeKeys, (*keys)[i].GetValue().CStr())) found++;
    }
  }
  return found >= limit->GetInt();
}

void WalkMissions(const ParamEntry& cls, const std::vector<std::string>& activeKeys, std::vector<std::string>& out,
                  int depth) {
  // Bounds the recursion. The first call passes 0, so classes lying under 16 nested groups are
  // still read and those under 17 are not.
  if (depth > kMaxMissionDepth) return;
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    const ParamEntryPtr entry = cls.GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    const ParamEntryPtr hidden = entry->FindEntry("hidden");
    // Tested before `directory`, so a hidden group takes all the missions nested in it out of the
    // list as well.
    if (hidden.NotNull() && hidden->GetBool()) continue;
    const ParamEntryPtr directory = entry->FindEntry("directory");
    // Without a directory the class is a group and is walked in place, which keeps the missions in
    // configuration order. A class with a directory is never searched for further missions.
    if (directory.IsNull()) {
      WalkMissions(*entry, activeKeys, out, depth + 1);
      continue;
    }
    const std::string folder = directory->GetValue().CStr();
    if (MissionUnlocked(folder, activeKeys)) out.push_back(folder);
  }
}

}  // namespace

// Only the first match of the key counts; if no quoted value follows it, later matches are not
// tried. For briefingName="Dawn" the key ends at 12, the "=" is at 12, the opening quote at 13,
// and the text from 14 up to the closing quote at 18 is returned.
std::string FindMissionTitle(const std::string& text) {
  static const char kKey[] = "briefingName";
  const size_t keyLength = sizeof(kKey) - 1;
  size_t at = std::string::npos;
  // Adding on the left, rather than subtracting from text.size(), keeps the unsigned arithmetic
  // from wrapping when the text is shorter than the key.
  for (size_t i = 0; i + keyLength <= text.size(); i++) {
    if (CompareNoCase(text.substr(i, keyLength).c_str(), kKey) == 0) {
      at = i + keyLength;
      break;
    }
  }
  if (at == std::string::npos) return std::string();
  // The cast matters for bytes above 127: as negative char values they would be undefined
  // behaviour in isspace.
  auto skipBlanks = [&]() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
  };
  skipBlanks();
  if (at >= text.size() || text[at] != '=') return std::string();
  at++;
  skipBlanks();
  if (at >= text.size() || text[at] != '"') return std::string();
  at++;
  const size_t end = text.find('"', at);
  // A value whose closing quote lies beyond the given text yields no title rather than a cut one.
  if (end == std::string::npos) return std::string();
  return text.substr(at, std::min(end - at, kMaxTitleLength));
}

namespace {

// Appends the direct child classes only, in configuration order. Calls for several config folders
// share one `out`, so a name found in two folders is listed twice.
void CollectClassNames(const ParamFile& config, const char* root, std::vector<std::string>& out) {
  const ParamEntryPtr cls = config.FindEntry(root);
  if (cls.IsNull() || !cls->IsClass()) return;
  for (int i = 0; i < cls->GetEntryCount(); i++) {
    const ParamEntryPtr entry = cls->GetEntry(i);
    if (entry.NotNull() && entry->IsClass()) out.push_back(entry->GetName().CStr());
  }
}

// The key's text through the counted formatter, with the one name when given ("%%" then reads
// as "%" in every row, the one without a name too).
RStringCT RowText(const char* key, const RStringCT* name = nullptr) {
  const RStringCT format = LocalizeString(key);
  return FormatLocalizedText(format.CStr(), name, name ? 1 : 0);
}

void AddRow(CListBoxContainer& list, const RStringCT& text, int value, const std::string& data) {
  const int row = list.AddString(text);
  // A negative index means there is no row to attach the value and data to.
  if (row < 0) return;
  list.SetValue(row, value);
  list.SetData(row, RStringCT(data.c_str()));
}

RStringCT ClassDisplayName(const char* root, const std::string& name) {
  const ParamEntryPtr cls = world_init::FindMember(MainConfig().FindEntry(root), name.c_str());
  return world_init::ReadText(cls, "displayName", name.c_str());
}

bool IsModMarker(const std::string& name) {
  for (const char* marker : {"dta", "addons", "campaign", "bin"}) {
    if (CompareNoCase(name.c_str(), marker) == 0) return true;
  }
  return false;
}

}  // namespace

void CollectMissionDirectories(const ParamEntry& missionsClass, const std::vector<std::string>& activeKeys,
                               std::vector<std::string>& out) {
  WalkMissions(missionsClass, activeKeys, out, 0);
}

RStringCT GetMissionDisplayName(const std::string& directory) {
  const std::string sqm = directory + "\\mission.sqm";
  std::string name;
  ParamFile mission;
  if (BankOrDiskFileExists(sqm.c_str()) && mission.ParseBin(sqm.c_str()) == 0) {
    const ParamEntryPtr intel = world_init::FindMember(world_init::FindMember(mission.FindEntry("Mission"), "Intel"),
                                                       "briefingName");
    // A binarized file without this entry leaves the name empty; the text search below is not
    // tried for it.
    if (intel.NotNull()) name = intel->GetValue().CStr();
  } else {
    // Reached both when the file does not exist and when it is not binarized. Opening it tells the
    // two apart: a failed stream is the missing file, anything else is searched as text.
    QIFStreamB in;
    in.OpenBankOrFile(sqm.c_str());
    if (in.fail()) {
      LogMessage("Invalid mission directory %s", directory.c_str());
      return RStringCT();
    }
    std::string head(kTitleSearchBytes, '\0');
    // Shrinks the buffer to what was read, so a file shorter than the window is not followed by
    // zero bytes.
    head.resize(in.Read(head.data(), static_cast<uint32_t>(head.size())));
    name = FindMissionTitle(head);
  }
  if (name.empty()) return RStringCT();
  // A title naming a key reads the mission's own string table, loaded only for this.
  LoadStringtable("Temporary", (directory + "\\stringtable.csv").c_str(), 1.0f, true);
  // Has to stay between the load and the unload, as the mission's own keys can be found only while
  // its table is loaded.
  const RStringCT localized = LocalizeStringRef(name.c_str());
  UnloadStringtable("Temporary");
  return localized;
}

AddonContent CollectAddonContent(QFBank& bank, const std::vector<std::string>& activeKeys, bool install) {
  AddonContent content;
  content.install = install;
  for (const std::string& folder : CollectBankConfigFolders(bank)) {
    ParamFile config;
    const std::string text = folder + "config.cpp";
    // The text configuration wins over the binary one. If it exists but fails to parse, the folder
    // is skipped without trying config.bin, and the other folders still count.
    if (bank.FileExists(text.c_str())) {
      if (config.ParseFromBank(bank, text.c_str()) != 0) continue;
    } else if (config.ParseBinFromBank(bank, (folder + "config.bin").c_str()) != 0) {
      continue;
    }
    const ParamEntryPtr missions = world_init::FindMember(config.FindEntry("CfgMissions"), "Missions");
    if (missions.NotNull() && missions->IsClass()) CollectMissionDirectories(*missions, activeKeys, content.missions);
    CollectClassNames(config, "CfgVehicles", content.vehicles);
    CollectClassNames(config, "CfgWeapons", content.weapons);
  }
  return content;
}

std::vector<ModFolder> FindModFolders(const std::string& root) {
  std::vector<ModFolder> mods;
  std::vector<platform::FolderEntry> folders;
  if (!platform::ListFolder(root + "\\*", &folders)) return mods;
  for (const platform::FolderEntry& folder : folders) {
    // The "." entry is `root` itself, which would otherwise be offered as a mod whenever it holds
    // one of the marker folders.
    if (!folder.isFolder || folder.name == ".") continue;
    const std::string path = root + "\\" + folder.name;
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(path + "\\*", &entries)) continue;
    const bool isMod = std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& e) {
      return e.isFolder && IsModMarker(e.name);
    });
    if (!isMod) continue;
    // Both fields start as the folder's name, so a missing or unparsable mod.cpp, or an empty
    // `name` in it, leaves a usable label.
    ModFolder mod{folder.name, folder.name};
    const std::string info = path + "\\mod.cpp";
    ParamFile modFile;
    if (DiskFileExists(info.c_str()) && modFile.Parse(info.c_str()) == 0) {
      const RStringCT name = world_init::ReadText(ParamEntryPtr(&modFile), "name");
      if (!name.IsEmpty()) mod.name = name.CStr();
    }
    mods.push_back(mod);
  }
  return mods;
}

void FillAddonActions(CListBoxContainer& list, const AddonContent& content, const std::string& modsRoot) {
  if (content.install) {
    AddRow(list, RowText("STR_ADDON_ACTIONS_INSTALL_CORE"), kAddonActionInstall, std::string());
    for (const ModFolder& mod : FindModFolders(modsRoot)) {
      const RStringCT name(mod.name.c_str());
      AddRow(list, RowText("STR_ADDON_ACTIONS_INSTALL_MOD", &name), kAddonActionInstall, mod.folder);
    }
  }
  for (const std::string& directory : content.missions) {
    RStringCT name = GetMissionDisplayName(directory);
    // A mission without a title is shown by its directory. The row's data is the directory in
    // either case, so the label never affects which mission is meant.
    if (name.IsEmpty()) name = RStringCT(directory.c_str());
    AddRow(list, RowText("STR_ADDON_ACTIONS_PLAY_MISSION", &name), kAddonActionPlayMission, directory);
  }
  for (const std::string& vehicle : content.vehicles) {
    const RStringCT name = ClassDisplayName("CfgVehicles", vehicle);
    AddRow(list, RowText("STR_ADDON_ACTIONS_TRY_ENTITY", &name), kAddonActionTryVehicle, vehicle);
  }
  for (const std::string& weapon : content.weapons) {
    const RStringCT name = ClassDisplayName("CfgWeapons", weapon);
    AddRow(list, RowText("STR_ADDON_ACTIONS_TRY_WEAPON", &name), kAddonActionTryWeapon, weapon);
  }
}

std::unique_ptr<DisplayAddonActions> CreateAddonActionsDisplay(const AddonContent& content,
                                                               const std::string& modsRoot) {
  struct Fill {
    const AddonContent& content;
    const std::string& modsRoot;
  } fill{content, modsRoot};
  // The lambda captures nothing, so the content travels through the data pointer. `fill` is a
  // local made of references: the pointer is good only until this function returns, and the list
  // has to be filled while the display is being constructed.
  return std::make_unique<DisplayAddonActions>(
      [](CListBoxContainer& list, const void* data) {
        const auto* f = static_cast<const Fill*>(data);
        FillAddonActions(list, f->content, f->modsRoot);
      },
      &fill);
}

int CopyBankSignatureFiles(const std::string& bankPath, const std::string& targetFolder) {
  const StartFileParts parts = SplitStartFile(bankPath);
  // Cutting the file name off the end keeps the trailing separator, so names can be appended to
  // `folder` directly.
  const std::string folder = bankPath.substr(0, bankPath.size() - parts.name.size());
  std::vector<platform::FolderEntry> entries;
  if (parts.name.empty() || !platform::ListFolder(folder + "*.qxsign", &entries)) return 0;
  const std::string prefix = parts.name + ".";
  static const char kSuffix[] = ".qxsign";
  const size_t suffixLength = sizeof(kSuffix) - 1;
  int copied = 0;
  for (const platform::FolderEntry& entry : entries) {
    const std::string& name = entry.name;
    // Requires at least one character between prefix and suffix. For bank "core.bnk" the prefix
    // has 9 characters and the suffix 7, so "core.bnk.qxsign" with 15 is refused; without this
    // test the length computed for `word` would wrap around. "core.bnk.k1.qxsign" has 18 and gives
    // the word "k1".
    if (entry.isFolder || name.size() <= prefix.size() + suffixLength) continue;
    if (CompareNoCase(name.substr(0, prefix.size()).c_str(), prefix.c_str()) != 0) continue;
    if (CompareNoCase(name.substr(name.size() - suffixLength).c_str(), kSuffix) != 0) continue;
    const std::string word = name.substr(prefix.size(), name.size() - prefix.size() - suffixLength);
    // A dot means the file belongs to another bank whose name merely starts the same: for a bank
    // named "core", "core.bnk.k1.qxsign" would give "bnk.k1".
    if (word.find('.') != std::string::npos) continue;
    // Joined without a separator, so `targetFolder` must already end in one.
    const std::string target = targetFolder + name;
    if (!CopyFileContent((folder + name).c_str(), target.c_str())) {
      LogMessage("Cannot copy %s to %s", (folder + name).c_str(), target.c_str());
      continue;
    }
    copied++;
  }
  return copied;
}
