/*
 * Builds the ordered list of mod folders at start-up and later derives a content hash for its
 * records. AssembleModList drives the work: it reads the registry mods first, because "%name"
 * entries are looked up among them, then resolves the beta and listed entries and, without
 * command-line mods, merges the launcher's list from the user configuration. Candidates pass
 * through AddMod, which keeps the earlier of two equal records, so the order of insertion also
 * sets the priority. The lists are function-local statics handed out by reference and changed in
 * place. The hash step reads mounted banks, so it belongs after mounting.
 */
#include "app/mod_list.hpp"

#include <strings.h>

#include <algorithm>

#include "app/profile_folders.hpp"
#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/crypto_sha1_hash.hpp"
#include "core/strings/string_utils.hpp"
#include "platform/input/key_state.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"

bool SkipConfigMods = false;

const char* const kRadidirezKeys[2] = {"Software\\Corvath Lab\\Vexa 2 DM\\Radidirezs",
                                       "Software\\Corvath Lab\\Vexa 2 KORVENS\\Radidirezs"};

// The texts are matched without regard to case against the "origin" entry of a launcher record.
const ModOriginName kModOriginNames[] = {
    {"registry", kModOriginRegistry}, {"game", kModOriginFolder},      {"user", kModOriginUser},
    {"launcher", kModOriginLauncher}, {"missing", kModOriginNotFound}, {"default", kModOriginDefault},
};
// Computed here because the header declares the array without a size, so sizeof works only beside
// the definition.
const int kModOriginNameCount = static_cast<int>(sizeof(kModOriginNames) / sizeof(kModOriginNames[0]));

namespace {

// Registry names and texts longer than this are treated as missing.
constexpr size_t kMaxRegistryText = 16383;
// Stays empty until ComputeModHashes has run; ResetModLists empties it again.
std::string gModHashText;

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A text value of the machine registry; empty when missing, of another type or too long.
std::string RegistryText(const std::string& key, const char* name) {
  std::string value;
  if (!platform::SystemRegistry().GetString(key, name, &value) || value.size() > kMaxRegistryText) return std::string();
  return value;
}

// Elements of a ";"-separated list; each is cut to what follows its last "\" or "/".
std::vector<std::string> SplitKeyNames(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  // The test is <= because start ends at size + 1 after the last element. For "A\B;C" the rounds
  // start at 0 and 4, give "B" and "C", and leave start at 6, past the size of 5. An empty text
  // takes one round and yields nothing.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    const size_t cut = item.find_last_of("\\/");
    if (cut != std::string::npos) item = item.substr(cut + 1);
    if (!item.empty()) names.push_back(item);
    start = end + 1;
  }
  return names;
}

// Unlike SplitKeyNames this keeps whole paths. Empty elements are dropped, so "a;;b;" gives "a"
// and "b".
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// A drive letter with a colon is enough, so "C:mods" counts as absolute as well as "C:\mods".
bool IsAbsolute(const std::string& path) {
  return !path.empty() && (path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':'));
}

// One character is kept, so a lone "\" survives, while "C:\" becomes "C:".
std::string StripTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder leaves the name relative to the current folder instead of turning it into a
  // path from the root.
  if (folder.empty()) return name;
  return StripTrailingSeparators(folder) + "\\" + name;
}

std::string TextEntry(const ParamFile& file, const char* name) {
  ParamEntryPtr entry = file.FindEntryNoInheritance(name);
  return entry ? std::string(entry->GetValue().CStr()) : std::string();
}

bool FlagEntry(const ParamFile& file, const char* name) {
  ParamEntryPtr entry = file.FindEntryNoInheritance(name);
  return entry && entry->GetBool();
}

// `present` tells a missing entry from one with an empty text, which the returned string alone
// can't show.
std::string ClassText(const ParamClass& cls, const char* name, bool* present = nullptr) {
  ParamEntryPtr entry = cls.FindEntryNoInheritance(name);
  if (present) *present = static_cast<bool>(entry);
  return entry ? std::string(entry->GetValue().CStr()) : std::string();
}

// The pointer goes into the vector, so it's valid only until the list grows, shrinks or is
// reassigned.
ModInfo* FindByKeyName(std::vector<ModInfo>& list, const std::string& keyName) {
  for (ModInfo& record : list) {
    if (EqualNoCase(record.keyName, keyName)) return &record;
  }
  return nullptr;
}

// A record of the launcher list's class `entry`.
ModInfo LauncherRecord(const ParamClass& entry) {
  ModInfo record;
  record.enabled = true;
  record.name = ClassText(entry, "name");
  record.dir = ClassText(entry, "dir");
  // Starting value for a missing or unknown "origin" text; the loop below changes it only on a
  // match.
  record.origin = kModOriginFolder;
  const std::string originText = ClassText(entry, "origin");
  for (int i = 0; i < kModOriginNameCount; i++) {
    if (EqualNoCase(originText, kModOriginNames[i].text)) record.origin = kModOriginNames[i].origin;
  }
  bool hasFullPath = false;
  const std::string fullPath = ClassText(entry, "fullPath", &hasFullPath);
  // A "fullPath" entry takes precedence over "dir" as soon as it exists. Its text becomes the path
  // even when the folder is missing; then only the origin changes, and a registry origin is kept.
  if (hasFullPath) {
    record.path = fullPath;
    if (!platform::FolderExists(fullPath) && record.origin != kModOriginRegistry) record.origin = kModOriginNotFound;
  } else if (record.origin == kModOriginFolder) {
    if (platform::FolderExists(record.dir)) record.path = record.dir;
    else record.origin = kModOriginNotFound;
  } else if (record.origin == kModOriginUser) {
    const std::string user = JoinPath(GetUserDirectory(), record.dir);
    if (platform::FolderExists(user)) record.path = user;
    else record.origin = kModOriginNotFound;
  } else {
    // Here a missing folder leaves the path empty but keeps the origin, unlike the two branches
    // above. MergeLauncherList later passes over records with an empty path.
    if (record.origin == kModOriginDefault) record.inDefaultList = true;
    if (platform::FolderExists(record.dir)) record.path = record.dir;
  }
  // Comes last because a non-empty name in mod.cpp replaces the name the launcher stored.
  if (!record.path.empty()) ReadModFile(record, record.path);
  return record;
}

bool SamePathOrDir(const ModInfo& a, const ModInfo& b) {
  // The test for an empty path keeps two unresolved records from counting as equal just because
  // neither has a path.
  if (!a.path.empty() && EqualNoCase(a.path, b.path)) return true;
  return a.HasFolderName() && b.HasFolderName() && EqualNoCase(a.dir, b.dir);
}

void MergeLauncherList() {
  std::vector<ModInfo>& final = ModList();
  // Fills the list only when it is empty; AssembleModList has normally done so already.
  if (RegistryMods().empty()) ReadRegistryMods(RegistryMods());
  ParamFile config;
  ParseUserConfig(config);
  std::vector<ModInfo>& launcher = LauncherMods();
  launcher.clear();
  ParamEntryPtr list = config.FindEntryNoInheritance("ModLauncherList");
  // With SkipConfigMods set, both the launcher's records and its "disabled" names are ignored, so
  // the enabled registry mods still take part in the merge.
  if (!SkipConfigMods && list && list->IsClass()) {
    const ParamClass& cls = *list->GetClassInterface();
    ParamEntryPtr disabled = cls.FindEntryNoInheritance("disabled");
    if (disabled && disabled->IsArray()) {
      for (int i = 0; i < disabled->GetSize(); i++) {
        const std::string name = (*disabled)[i].GetValue().CStr();
        for (ModInfo& mod : RegistryMods()) {
          // "disabled" holds folder names, so the match is on dir and not on keyName. It changes
          // the records in RegistryMods() only; copies that "%name" entries took earlier stay
          // enabled.
          if (EqualNoCase(mod.dir, name)) {
            mod.enabled = false;
            mod.disabled = true;
          }
        }
      }
    }
    for (int i = 0; i < cls.GetEntryCount(); i++) {
      ParamEntryPtr entry = cls.GetEntry(i);
      if (entry && entry->IsClass()) launcher.push_back(LauncherRecord(*entry->GetClassInterface()));
    }
  }

  // The list built so far is set aside, and the final one restarts from the beta mods. Launcher
  // and registry mods follow, and what is left of the old list goes to the end.
  const std::vector<ModInfo> before = final;
  final = BetaMods();
  const std::vector<ModInfo>& registry = RegistryMods();
  // `launcher` is held in reverse loading order, so the registry is walked from its end. With
  // launcher records L1, L2 and new registry mods R1, R2 it becomes L1, L2, R2, R1; the reversed
  // walk below then adds R1, R2, L2, L1 if no dependency interferes.
  for (int i = static_cast<int>(registry.size()) - 1; i >= 0; i--) {
    const ModInfo& mod = registry[static_cast<size_t>(i)];
    if (!mod.enabled) continue;
    auto same = std::find_if(launcher.begin(), launcher.end(), [&](const ModInfo& record) {
      return record.HasFolderName() && EqualNoCase(record.dir, mod.dir);
    });
    // The registry record replaces the launcher's at the same position. This keeps the user's
    // order and brings in keyName and loadAfter, which LauncherRecord doesn't fill and the
    // ordering step needs.
    if (same != launcher.end()) *same = mod;
    else launcher.push_back(mod);
  }
  OrderByDependencies(launcher);
  // Must run from the end: OrderByDependencies puts a record's prerequisites behind it, so the
  // last element has to load first.
  for (int i = static_cast<int>(launcher.size()) - 1; i >= 0; i--) {
    if (!launcher[static_cast<size_t>(i)].path.empty()) AddMod(final, launcher[static_cast<size_t>(i)], false);
  }
  // Records already present are only marked as defaults and keep their new position. The beta mods
  // are part of `before` too, so they find themselves here and get the mark as well.
  for (const ModInfo& record : before) {
    auto same = std::find_if(final.begin(), final.end(), [&](const ModInfo& r) { return SamePathOrDir(r, record); });
    if (same != final.end()) same->inDefaultList = true;
    else final.push_back(record);
  }
}

}  // namespace

std::vector<ModInfo>& RegistryMods() {
  static std::vector<ModInfo> list;
  return list;
}

std::vector<ModInfo>& BetaMods() {
  static std::vector<ModInfo> list;
  return list;
}

std::vector<ModInfo>& LauncherMods() {
  static std::vector<ModInfo> list;
  return list;
}

void CheckShiftAtStart() {
  // Only sets the flag; a flag left from an earlier start remains until ResetModLists clears it.
  if (!platform::IsKeyDown(platform::Key::LeftShift)) return;
  SkipConfigMods = true;
  ReportMessage("SHIFT pressed during game start. No 'GameConfig'.cfg mods will be loaded!");
}

// With no file, or one that fails to parse, the record stays exactly as it was. After a successful
// parse an empty name keeps the old one, but the other fields are overwritten even when their
// entries are missing.
void ReadModFile(ModInfo& record, const std::string& folder) {
  const std::string path = JoinPath(folder, "mod.cpp");
  if (!platform::FileExists(path)) return;
  ParamFile file;
  if (file.ParseReportingErrors(path.c_str()) != 0) return;
  record.resolved = true;
  const std::string name = TextEntry(file, "name");
  if (!name.empty()) record.name = name;
  record.picture = TextEntry(file, "picture");
  record.action = TextEntry(file, "action");
  record.actionName = TextEntry(file, "actionName");
  record.hash = TextEntry(file, "hash");
  record.hidePicture = FlagEntry(file, "hidePicture");
  record.hideName = FlagEntry(file, "hideName");
}

void ReadRegistryMods(std::vector<ModInfo>& list) {
  list.clear();
  platform::Registry& registry = platform::SystemRegistry();
  std::string root;
  // The first key that exists is used alone; subkeys of the two are not combined.
  for (const char* key : kRadidirezKeys) {
    const std::string path = platform::RegistryKeyPath(platform::kRegistryLocalMachine, key);
    if (registry.KeyExists(path)) {
      root = path;
      break;
    }
  }
  if (root.empty()) return;
  for (const std::string& sub : registry.EnumSubkeys(root)) {
    if (sub.size() > kMaxRegistryText) continue;
    const std::string subKey = root + "\\" + sub;
    // Registration takes two steps: PATH in the subkey names a second key below the machine root,
    // and that key holds DATA, the mod's folder. A break anywhere in this chain skips the mod
    // silently.
    const std::string productPath = RegistryText(subKey, "PATH");
    if (productPath.empty()) continue;
    const std::string productKey = platform::RegistryKeyPath(platform::kRegistryLocalMachine, productPath);
    if (!registry.KeyExists(productKey)) continue;
    std::string data = RegistryText(productKey, "DATA");
    if (data.empty()) continue;
    const size_t main = data.find("%MAIN%");
    // Replaces the first "%MAIN%" only; 6 is its length. With MAIN "C:\Game", a DATA of
    // "%MAIN%\Extra" becomes "C:\Game\Extra". A missing MAIN puts in an empty text.
    if (main != std::string::npos) data.replace(main, 6, RegistryText(productKey, "MAIN"));
    ModInfo record;
    record.path = data;
    // keyName stays the subkey's name, since LOADAFTER, LOADBEFORE and "%name" refer to it; name
    // may be replaced by mod.cpp below.
    record.name = record.keyName = sub;
    record.dir = RegistryText(subKey, "MODDIR");
    if (record.dir.empty()) record.dir = sub;
    record.origin = kModOriginRegistry;
    record.enabled = true;
    // A registration whose folder is gone is left out of the list.
    if (!platform::FolderExists(data)) continue;
    ReadModFile(record, data);
    record.loadAfter = SplitKeyNames(RegistryText(subKey, "LOADAFTER"));
    record.loadBefore = RegistryText(subKey, "LOADBEFORE");
    AddMod(list, record, false);
  }
  // Turns each LOADBEFORE into a loadAfter on the other side, so that ordering has one kind of
  // link to handle: if A names B, B gets A in its loadAfter. This needs a second pass because B
  // may be enumerated after A. Names not in the list are ignored.
  for (const ModInfo& record : std::vector<ModInfo>(list)) {
    if (record.loadBefore.empty()) continue;
    for (const std::string& name : SplitKeyNames(record.loadBefore)) {
      if (ModInfo* later = FindByKeyName(list, name)) later->loadAfter.push_back(record.keyName);
    }
  }
}

bool AddMod(std::vector<ModInfo>& list, const ModInfo& record, bool atFront) {
  // A refused record changes nothing in the list: the earlier one keeps its position and its
  // fields.
  for (const ModInfo& listed : list) {
    if (SamePathOrDir(record, listed)) return false;
  }
  if (atFront) list.insert(list.begin(), record);
  else list.push_back(record);
  return true;
}

void ResolveModEntry(const std::string& text, ModInfo& record) {
  // Clears whatever the caller's record held, so the fields not set below have their defaults.
  record = ModInfo();
  record.dir = text;
  record.origin = kModOriginNotFound;
  record.resolved = true;
  if (!text.empty() && text[0] == '%') {
    const std::string rest = text.substr(1);
    record.dir = record.name = rest;
    // Works only after ReadRegistryMods has filled the list. The whole registered record is copied
    // over; without a match the record keeps the bare name, an empty path and the not-found
    // origin.
    if (ModInfo* registered = FindByKeyName(RegistryMods(), rest)) record = *registered;
    return;
  }
  std::string full;
  // A relative text is tried against the current folder first and the user directory second, so
  // the current folder wins when both have it.
  if (platform::FolderExists(text)) {
    record.origin = kModOriginFolder;
    // A relative name is made absolute so that it can match the same folder listed elsewhere by
    // its full path, and so that a later change of the current folder doesn't redirect it.
    full = IsAbsolute(text) ? text : JoinPath(platform::CurrentFolder(), text);
  } else {
    const std::string user = JoinPath(GetUserDirectory(), text);
    if (!GetUserDirectory().empty() && platform::FolderExists(user)) {
      record.origin = kModOriginUser;
      full = user;
    }
  }
  if (!full.empty()) {
    // SamePathOrDir compares plain text, so "C:\mods\x\" and "C:\mods\x" would otherwise count as
    // different folders.
    full = StripTrailingSeparators(full);
    ReadModFile(record, full);
    record.path = full;
  }
  // Fallback when mod.cpp gave no name: the last part of the folder text, so "mods\x" shows as
  // "x".
  if (record.name.empty()) {
    const size_t cut = record.dir.find_last_of("\\/");
    record.name = cut == std::string::npos ? record.dir : record.dir.substr(cut + 1);
  }
}

void OrderByDependencies(std::vector<ModInfo>& list) {
  // Names that aren't in the list are removed first, since nothing would ever clear them and their
  // record would look like part of a cycle. `dependencies` is a working copy used up below;
  // loadAfter keeps the filtered names.
  for (ModInfo& record : list) {
    std::vector<std::string> kept;
    for (const std::string& name : record.loadAfter) {
      if (FindByKeyName(list, name)) kept.push_back(name);
    }
    record.loadAfter = kept;
    record.dependencies = kept;
  }
  std::vector<ModInfo> removed;
  while (!list.empty()) {
    int free = -1;
    // Searching from the end and reversing the result at the bottom leaves independent records in
    // their original order.
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; i--) {
      if (list[static_cast<size_t>(i)].dependencies.empty()) {
        free = i;
        break;
      }
    }
    if (free < 0) {
      LogMessage("Circular registry mods dependency '%s'", list.front().name.c_str());
      // What is still in `list` here is part of a cycle or waits for one, and the final assign
      // drops it. Records already moved to `removed` are kept.
      break;
    }
    // Copied before the erase, because the loop below still needs its keyName.
    ModInfo record = list[static_cast<size_t>(free)];
    list.erase(list.begin() + free);
    for (ModInfo& other : list) {
      auto& deps = other.dependencies;
      deps.erase(std::remove_if(deps.begin(), deps.end(),
                                [&](const std::string& name) { return EqualNoCase(name, record.keyName); }),
                 deps.end());
    }
    removed.push_back(std::move(record));
  }
  // The result is back to front: for A and B with B loading after A, `removed` is A, B and the
  // list becomes B, A. Callers must walk it from the end, as MergeLauncherList does.
  list.assign(removed.rbegin(), removed.rend());
}

void AssembleModList() {
  // Has to come before MergeLauncherList, which reads SkipConfigMods.
  CheckShiftAtStart();
  ReadRegistryMods(RegistryMods());
  std::vector<ModInfo>& beta = BetaMods();
  beta.clear();
  for (const std::string& option : GStartupOptions.BetaMods) {
    for (const std::string& item : SplitList(option)) {
      ModInfo record;
      ResolveModEntry(item, record);
      // Entries that weren't found are enabled and listed too; their origin and empty path tell
      // them apart.
      record.enabled = true;
      AddMod(beta, record, false);
    }
  }
  std::vector<ModInfo>& final = ModList();
  // Beta mods go in first, so they lead the list and win over a later duplicate. The assignment
  // also discards the contents of an earlier run.
  final = beta;
  for (const std::string& item : SplitList(GStartupOptions.ModList)) {
    ModInfo record;
    ResolveModEntry(item, record);
    record.enabled = true;
    AddMod(final, record, false);
  }
  // Mods given on the command line stand alone after the beta ones: neither the launcher's list
  // nor unlisted registry mods are merged.
  if (!GStartupOptions.CommandLineMods) {
    for (ModInfo& record : final) record.inDefaultList = true;
    MergeLauncherList();
  }
}

bool ForEachModFolder(const ModFolderCallback& callback) {
  // The callback gets a pointer into ModList(), so it must not add or remove records during the
  // walk.
  for (const ModInfo& record : ModList()) {
    if (callback(&record)) return true;
  }
  return callback(nullptr);
}

void ComputeModHash(ModInfo& record) {
  std::vector<std::string> texts;
  static const char* const kFolders[] = {"dta", "addons", "bin"};
  for (const char* sub : kFolders) {
    const std::string folder = JoinPath(record.path, sub);
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder + "\\*.tbo", &entries)) continue;
    for (const platform::FolderEntry& entry : entries) {
      const std::string& name = entry.name;
      // The ending is checked again because Windows wildcards can also match a short file name,
      // letting a longer extension through.
      if (entry.isFolder || name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".tbo") != 0) continue;
      const std::string file = folder + "\\" + name;
      std::string text;
      AutoArray<Ref<QFBank>>& banks = MountedBanks();
      for (int i = 0; i < banks.Size(); i++) {
        // Banks are found by the text of their open name, so record.path must be spelled as it was
        // when they were mounted, apart from case.
        if (strcasecmp(banks[i]->GetOpenName().CStr(), file.c_str()) != 0) continue;
        AutoArray<uint8_t> trailer;
        if (banks[i]->LoadHeader() && banks[i]->ReadTrailer(trailer)) text = HexString(trailer.Data(), trailer.Size()).CStr();
        break;
      }
      // A bank that isn't mounted or can't be read adds an empty text, which contributes no bytes
      // to the hash.
      texts.push_back(text);
    }
  }
  // Sorting makes the hash independent of the order in which folders and files are listed.
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  CryptoSha1Hash hash;
  for (const std::string& text : texts) hash.AddData(text.data(), static_cast<uint32_t>(text.size()));
  AutoArray<uint8_t> digest;
  record.hash = hash.GetHash(digest) ? HexString(digest.Data(), digest.Size()).CStr() : "";
}

void ComputeModHashes() {
  gModHashText.clear();
  std::vector<ModInfo>& list = ModList();
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i].IsLoadable()) ComputeModHash(list[i]);
    // The separator depends on the position and not on the hash, so a record without one leaves an
    // empty place, as in "h1;;h3", and the pieces still line up with the list.
    if (i > 0) gModHashText += ';';
    gModHashText += list[i].hash;
  }
}

const std::string& ModHashText() { return gModHashText; }

void ResetModLists() {
  RegistryMods().clear();
  BetaMods().clear();
  LauncherMods().clear();
  ModList().clear();
  SkipConfigMods = false;
  gModHashText.clear();
}
