/*
 * Mounts data banks, gathers the prefixes of those holding a config or string table, parses their
 * configs and merges them into the main configuration in dependency order. InitApplication drives
 * this: the bank filter fills the prefix list, LoadAddonConfigs turns prefixes into parsed files
 * and registry entries, and OrderAndMergeAddons consumes the files. The prefix and file lists are
 * emptied once used, while the registry stays for FindAddon until ResetAddonState. The core string
 * tables and core configuration have loaders of their own, which InitApplication does not call.
 */
#include "app/addon_loading.hpp"

#include <strings.h>

#include <algorithm>

#include "app/mod_list.hpp"
#include "app/profile_folders.hpp"
#include "app/shared/file_bank_list.hpp"
#include "app/startup_options.hpp"
#include "app/tools/mount_bank_folder.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_class_source.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/tree/service_functions.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_server.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/path.hpp"

const DataFolderRequest kDtaFolderRequest = {"dta", true, false, true, true, true};
const DataFolderRequest kAddonsFolderRequest = {"addons", true, true, false, true, true};
const DataFolderRequest kCommonFolderRequest = {"common", true, true, false, true, true};
const DataFolderRequest kCampaignsFolderRequest = {"Campaigns", false, false, false, false, false};

// Empty without a usable file argument, the bank's prefix for an open or data bank, and the folder
// followed by the prefix for a mission.
std::string MissionBankPath;
bool FileArgumentIsOpenBank = false;
bool FileArgumentIsMission = false;

namespace {

const PreprocessorDefine kCoreDefines[] = {{"VEXA", "1"}, {"VEXA2", "1"}, {nullptr, nullptr}};
std::string gScriptsPath = "scripts\\";

// Makes the registry's keys. Only A to Z change, so the result does not depend on the locale and
// other bytes pass through as they are.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool AddonEqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string ModFolder(const ModInfo& record, const char* sub) {
  // Trailing separators go first, so "mods\x\" and "addons" give "mods\x\addons" with a single
  // backslash between them.
  std::string path = record.path;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path + "\\" + sub;
}

// The classes of `CfgPatches` in `file`, in order.
std::vector<std::string> PatchNames(const ParamFile& file) {
  std::vector<std::string> names;
  ParamEntryPtr patches = file.FindEntryNoInheritance("CfgPatches");
  // A config without CfgPatches gives no names: it is still merged, but it enters no add-on in the
  // registry and nothing can require it.
  if (!patches || !patches->IsClass()) return names;
  const ParamClass& cls = *patches->GetClassInterface();
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    ParamEntryPtr entry = cls.GetEntry(i);
    if (entry && entry->IsClass()) names.push_back(entry->GetName().CStr());
  }
  return names;
}

// The texts of the array `name` of `cls`; empty when it is missing or not an array.
std::vector<std::string> ArrayTexts(const ParamClass& cls, const char* name) {
  std::vector<std::string> texts;
  ParamEntryPtr array = cls.FindEntryNoInheritance(name);
  if (!array || !array->IsArray()) return texts;
  for (int i = 0; i < array->GetSize(); i++) texts.push_back((*array)[i].GetValue().CStr());
  return texts;
}

// Every name in a `list` array of the classes of CfgAddons >> PreloadAddons of the main
// configuration.
std::vector<std::string> PreloadAddonNames() {
  std::vector<std::string> names;
  ParamEntryPtr addons = MainConfig().FindEntryNoInheritance("CfgAddons");
  if (!addons || !addons->IsClass()) return names;
  ParamEntryPtr preload = addons->GetClassInterface()->FindEntryNoInheritance("PreloadAddons");
  if (!preload || !preload->IsClass()) return names;
  const ParamClass& cls = *preload->GetClassInterface();
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    ParamEntryPtr entry = cls.GetEntry(i);
    if (!entry || !entry->IsClass()) continue;
    // Names listed twice stay twice, which does no harm because the merge only asks whether a name
    // is present.
    for (const std::string& name : ArrayTexts(*entry->GetClassInterface(), "list")) names.push_back(name);
  }
  return names;
}

bool BankHoldsFile(QFBank& bank, const char* name) { return bank.FileExists(name); }

// The bank observer: a bank that comes or goes takes its cached file data with it.
void ForgetBankFiles(QFBank& bank) {
  if (QIFileServerFunctions* server = GetFileServerFunctions()) server->FlushReadHandle(bank.GetOpenName().CStr());
}

// The header callback of the file argument's bank: damage found in its table is a warning.
bool WarnOnDamage(QFBank& bank, BankContextBase*) {
  bank.SetDamageIsWarning(true);
  return true;
}

// A bank given as the file argument: an open bank, or a mission or data bank opened now.
void OpenFileArgumentBank() {
  FileArgumentIsOpenBank = false;
  FileArgumentIsMission = false;
  MissionBankPath.clear();
  const std::string& argument = GStartupOptions.FileArgument;
  // The length test must come first, since size() - 4 would wrap round for a shorter argument. The
  // extension is compared without regard to case.
  if (argument.size() < 4 || strcasecmp(argument.c_str() + argument.size() - 4, kBankExtension) != 0) return;
  if (!platform::FileExists(argument)) return;
  const bool absolute = argument[0] == '\\' || argument[0] == '/' || (argument.size() > 1 && argument[1] == ':');
  const std::string full = absolute ? argument : platform::CurrentFolder() + "\\" + argument;
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    const std::string open = banks[i]->GetOpenName().CStr();
    const bool openAbsolute = !open.empty() && (open[0] == '\\' || open[0] == '/' || (open.size() > 1 && open[1] == ':'));
    const std::string openFull = openAbsolute ? open : platform::CurrentFolder() + "\\" + open;
    // Both names are made absolute and native before they are compared, so a bank mounted by a
    // relative name still matches an absolute argument. A match only notes the prefix and does not
    // open the bank again.
    if (platform::ToNativePath(openFull) == platform::ToNativePath(full)) {
      FileArgumentIsOpenBank = true;
      MissionBankPath = banks[i]->GetPrefix().CStr();
      return;
    }
  }
  // The folder keeps its separator. For "maps\intro" plus the four-character extension, cut is 4,
  // the folder is "maps\" and the name "intro"; without a separator the folder is empty and the
  // whole argument is the file.
  const size_t cut = argument.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
  const std::string file = argument.substr(cut == std::string::npos ? 0 : cut + 1);
  const std::string name = file.substr(0, file.size() - 4);
  // AddonBankFilter writes isAddon into this context while the bank is opened; it is read below to
  // tell an add-on from a mission.
  Ref<CheckAddonContext> context = new CheckAddonContext(true);
  Ref<QFBank> bank = GFileBankList().OpenBank(folder.c_str(), folder.c_str(), name.c_str(), true, WarnOnDamage,
                                              AddonBankFilter, context.GetRef());
  if (bank.IsNull()) return;
  // A damaged bank (cut, or unreadable) was reported while its table was read: it is taken
  // down again and the start goes on as without a bank.
  if (bank->IsError() || !bank->LoadHeader()) {
    WarningMessage("Cannot use the bank %s: it is damaged", argument.c_str());
    GFileBankList().RemoveBanksByPrefix(bank->GetPrefix().CStr());
    MissionBankPath.clear();
    return;
  }
  MissionBankPath = bank->GetPrefix().CStr();
  // A config outranks a mission file: a bank holding both counts as an add-on. A string table
  // alone does not set isAddon, so a mission may carry one.
  if (!context->isAddon && bank->FileExists("mission.sqm")) {
    FileArgumentIsMission = true;
    MissionBankPath = folder + bank->GetPrefix().CStr();
  }
}

}  // namespace

std::vector<std::string>& CollectedAddonPrefixes() {
  // A local static is built on the first call, so code that runs during another file's static
  // initialisation finds it ready. The same holds for the two accessors below.
  static std::vector<std::string> prefixes;
  return prefixes;
}

std::vector<AddonConfig>& AddonConfigList() {
  // Owns the parsed files between LoadAddonConfigs and OrderAndMergeAddons, which empties the list
  // whether it succeeds or not.
  static std::vector<AddonConfig> list;
  return list;
}

std::map<std::string, AddonRegistryEntry>& AddonRegistry() {
  static std::map<std::string, AddonRegistryEntry> registry;
  return registry;
}

const AddonRegistryEntry* FindAddon(const std::string& name) {
  auto& registry = AddonRegistry();
  // Keys are lower case, while the entry keeps the name as its config spells it. The pointer
  // returned stays valid as other add-ons are registered, until ResetAddonState clears the map.
  auto found = registry.find(Lower(name));
  return found == registry.end() ? nullptr : &found->second;
}

// Returns false to refuse a bank. The refusals all come before the collecting step, so a refused
// bank never leaves its prefix in the list.
bool AddonBankFilter(QFBank& bank, BankContextBase* context) {
  const AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    // The bank is not compared with itself, as it may already be in the list. Of two banks whose
    // prefixes differ at most in case, the one mounted first stays.
    if (banks[i].GetRef() != &bank && AddonEqualNoCase(banks[i]->GetPrefix().CStr(), bank.GetPrefix().CStr())) return false;
  }
  if (!bank.GetProperty("tboVersion").IsEmpty()) return false;
  const RStringCT product = bank.GetProperty("product");
  // A bank that names no product passes; one that does must match an entry of the list, which ends
  // with a null pointer.
  if (!product.IsEmpty()) {
    bool accepted = false;
    for (const char* const* name = kAcceptedProducts; *name; ++name) {
      if (product == *name) accepted = true;
    }
    if (!accepted) {
      ReportMessage("Unable to open %s ", bank.GetOpenName().CStr());
      return false;
    }
  }
  // The cast is unchecked, so a caller must pass a CheckAddonContext or null. With null the bank
  // is filtered but not collected.
  auto* check = static_cast<CheckAddonContext*>(context);
  if (check && check->collect) {
    check->isAddon = BankHoldsFile(bank, "config.cpp") || BankHoldsFile(bank, "config.bin");
    // A bank with only a string table is collected too: LoadAddonConfigs loads its texts and then
    // moves on for want of a config.
    if (check->isAddon || BankHoldsFile(bank, "stringtable.csv") || BankHoldsFile(bank, "stringtable.xml") ||
        BankHoldsFile(bank, "stringtable.bin")) {
      CollectedAddonPrefixes().push_back(bank.GetPrefix().CStr());
    }
  }
  return true;
}

void OpenDataFolderBanks(const DataFolderRequest& request) {
  ForEachModFolder([&](const ModInfo* record) {
    // A null record stands for the game's own folder, outside any mod, and the request's folder is
    // then used as it is.
    if (!record) {
      MountBankFolder(request, request.folder);
    } else if (record->IsLoadable()) {
      MountBankFolder(request, ModFolder(*record, request.folder));
    }
    return false;
  });
  // From here on paths under a mounted bank's prefix are answered by the bank.
  BanksActive = true;
}

bool LoadCoreStringTables() {
  bool loaded = false;
  ForEachModFolder([&](const ModInfo* record) {
    if (record && !record->IsLoadable()) return false;
    const std::string bin = record ? ModFolder(*record, "bin") : std::string("bin");
    const std::string core = record ? ModFolder(*record, "languageCore") : std::string("languageCore");
    // The |= operator, unlike ||, evaluates its right side even when loaded is already true, so
    // both tables of each folder visited are tried.
    loaded |= LoadStringtable("Global", (bin + "\\stringtable.csv").c_str(), 0, false, kCoreDefines);
    loaded |= LoadStringtable("Global", (core + "\\stringtable.csv").c_str(), 0, false, kCoreDefines);
    return false;
  });
  return loaded;
}

bool LoadCoreConfig() {
  bool loaded = false;
  bool found = false;
  ForEachModFolder([&](const ModInfo* record) {
    if (record && !record->IsLoadable()) return false;
    const std::string bin = record ? ModFolder(*record, "bin") : std::string("bin");
    const std::string text = bin + "\\config.cpp";
    const std::string binarized = bin + "\\config.bin";
    // The text config wins over the binarized one in the same folder. A file that is there but
    // fails to parse still sets found, so the caller gets false without the message that no
    // configuration exists.
    if (BankOrDiskFileExists(text.c_str())) {
      found = true;
      loaded = MainConfig().Parse(text.c_str()) == 0;
      return true;
    }
    if (BankOrDiskFileExists(binarized.c_str())) {
      found = true;
      loaded = MainConfig().ParseBin(binarized.c_str()) == 0;
      return true;
    }
    return false;
  });
  // Started outside a data root (or with its banks missing): say so once, before every later
  // look-up of the configuration reports its own missing entry.
  if (!found) WarningMessage("No core configuration found (bin\\config.cpp or bin\\config.bin)");
  return loaded;
}

void LoadAddonConfigs(const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    // File names are appended directly, so each prefix must end with its own separator. The texts
    // are loaded before the config is looked for and stay loaded if it is missing or does not
    // parse.
    LoadStringtable("Global", (prefix + "stringtable.csv").c_str(), 0, false);
    const std::string text = prefix + "config.cpp";
    const std::string binarized = prefix + "config.bin";
    auto file = std::make_unique<ParamFile>();
    if (BankOrDiskFileExists(text.c_str())) {
      // Zero means success. On failure the file is dropped before any name is registered, and the
      // loop goes on with the next prefix.
      if (file->Parse(text.c_str(), new ParamClassOwnerNoUnload(text.c_str()), nullptr, nullptr) != 0) continue;
    } else if (BankOrDiskFileExists(binarized.c_str())) {
      if (file->ParseBin(binarized.c_str(), new ParamClassOwnerFilename(binarized.c_str(), file.get(), binarized.c_str())) != 0)
        continue;
    } else {
      continue;
    }
    auto& registry = AddonRegistry();
    for (const std::string& name : PatchNames(*file)) {
      auto found = registry.find(Lower(name));
      // The first definition of a name keeps its entry. A later one is reported, yet its file is
      // still queued for the merge with its other names registered.
      if (found == registry.end()) {
        registry.emplace(Lower(name), AddonRegistryEntry{name, prefix});
      } else {
        ReportMessage("Conflicting addon %s in '%s', previous definition in '%s'", name.c_str(), prefix.c_str(),
                      found->second.prefix.c_str());
      }
    }
    AddonConfigList().push_back(AddonConfig{std::move(file), prefix});
  }
}

bool OrderAndMergeAddons() {
  std::vector<AddonConfig>& list = AddonConfigList();
  // Gives files that do not depend on each other a fixed order by config name, with ties left in
  // load order. It must precede everything below, which refers to files by their index in this
  // list.
  std::stable_sort(list.begin(), list.end(), [](const AddonConfig& a, const AddonConfig& b) {
    return strcasecmp(a.file->GetName().CStr(), b.file->GetName().CStr()) < 0;
  });
  // One file still to be merged; waiting holds the indices of the files that have to go before it,
  // each at most once.
  struct Work {
    bool preload = false;
    size_t file = 0;
    std::vector<size_t> waiting;
  };
  const std::vector<std::string> preloadNames = PreloadAddonNames();
  std::vector<std::vector<std::string>> patches(list.size());
  for (size_t i = 0; i < list.size(); i++) patches[i] = PatchNames(*list[i].file);
  // Finds the index of the first file in sorted order that defines the add-on, or -1 when no
  // loaded file does.
  auto definer = [&](const std::string& name) -> int {
    for (size_t i = 0; i < list.size(); i++) {
      for (const std::string& patch : patches[i]) {
        if (AddonEqualNoCase(patch, name)) return static_cast<int>(i);
      }
    }
    return -1;
  };

  std::vector<Work> work;
  for (size_t i = 0; i < list.size(); i++) {
    Work element;
    element.file = i;
    ParamEntryPtr cfgPatches = list[i].file->FindEntryNoInheritance("CfgPatches");
    for (const std::string& patch : patches[i]) {
      for (const std::string& preload : preloadNames) {
        if (AddonEqualNoCase(preload, patch)) element.preload = true;
      }
      // The entry is there and is a class, because the patch names were read from this same
      // CfgPatches.
      ParamEntryPtr cls = cfgPatches->GetClassInterface()->FindEntryNoInheritance(patch.c_str());
      for (const std::string& required : ArrayTexts(*cls->GetClassInterface(), "requiredAddons")) {
        const int by = definer(required);
        // A requirement that no file defines is only warned about and not waited for, so the
        // add-on is still merged.
        if (by < 0) {
          WarningMessage("Addon '%s' requires addon '%s'", patches[i].front().c_str(), required.c_str());
        } else if (static_cast<size_t>(by) != i &&
                   std::find(element.waiting.begin(), element.waiting.end(), static_cast<size_t>(by)) ==
                       element.waiting.end()) {
          // An add-on that names one of its own classes needs nothing more.
          element.waiting.push_back(static_cast<size_t>(by));
        }
      }
    }
    work.push_back(std::move(element));
  }

  // Take files A, B and C, where A requires B and C is preloaded. The first round takes C in the
  // preload pass, then passes over A and takes B, which frees A; the second round takes A. The
  // order is C, B, A.
  std::vector<size_t> order;
  while (!work.empty()) {
    const size_t before = order.size();
    // Preloaded files go first within a round, but dependencies rank higher: a preloaded file that
    // requires an ordinary one waits for a later round.
    for (const bool preload : {true, false}) {
      for (size_t k = 0; k < work.size();) {
        if (work[k].preload != preload || !work[k].waiting.empty()) {
          k++;
          continue;
        }
        const size_t done = work[k].file;
        order.push_back(done);
        // The next element slides into place k, so k is not advanced after the erase.
        work.erase(work.begin() + static_cast<long>(k));
        for (Work& other : work) {
          other.waiting.erase(std::remove(other.waiting.begin(), other.waiting.end(), done), other.waiting.end());
        }
      }
    }
    // A whole round that took nothing means every file left waits for another one left, which only
    // a cycle can cause. Nothing has been merged by then, since merging starts once the order is
    // complete.
    if (order.size() == before) {
      const std::vector<std::string>& names = patches[work.front().file];
      const std::string first = names.empty() ? list[work.front().file].prefix : names.front();
      ErrorMessage("Circular addon dependency in '%s'", first.c_str());
      list.clear();
      return false;
    }
  }
  for (const size_t i : order) MainConfig().Update(*list[i].file, true, false);
  list.clear();
  return true;
}

bool InitApplication() {
  // Registered ahead of the mounts below; ResetAddonState takes it off again.
  GFileBankList().AddObserver(ForgetBankFiles);
  // Stays true when add-ons are not loaded at all, so false from this function means a circular
  // dependency.
  bool ordered = true;
  if (GStartupOptions.ViewerLoadsAddons) {
    OpenDataFolderBanks(kAddonsFolderRequest);
    MountBankFolder(kCommonFolderRequest, kCommonFolderRequest.folder);
    OpenDataFolderBanks(kCampaignsFolderRequest);
    OpenFileArgumentBank();
    // Has to follow the mounts and the file argument, as opening those banks is what fills the
    // prefix list. The list is then cleared so that a later call does not load the same configs
    // again.
    LoadAddonConfigs(CollectedAddonPrefixes());
    CollectedAddonPrefixes().clear();
    ordered = OrderAndMergeAddons();
  }
  // Walks the registry and not the emptied prefix list, so banks with only a string table, or
  // whose config did not parse, are left out.
  for (const auto& entry : AddonRegistry()) GFileBankList().SetBankFlag(entry.second.prefix.c_str(), true);

  platform::DeleteFile(CreateLocalDataFolder() + "\\clipboard.txt");

  // The world to start in: the configuration's initial one, or the requested one when the
  // configuration knows it. A name longer than WorldName holds is refused, not cut.
  std::string world;
  ParamEntryPtr worlds = MainConfig().FindEntryNoInheritance("CfgWorlds");
  if (worlds && worlds->IsClass()) {
    const ParamClass& cls = *worlds->GetClassInterface();
    if (ParamEntryPtr init = cls.FindEntryNoInheritance("initWorld")) world = init->GetValue().CStr();
    const std::string& requested = GStartupOptions.RequestedWorld;
    if (!requested.empty()) {
      // A requested world the configuration does not hold as a class is ignored without a message,
      // and the initial one stands.
      ParamEntryPtr named = cls.FindEntryNoInheritance(requested.c_str());
      if (named && named->IsClass()) world = requested;
    }
  }
  // In viewer mode a world name that is already set is kept; otherwise the choice made above
  // replaces it, even when that is empty.
  if (!(GStartupOptions.ViewerMode && !GStartupOptions.WorldName.empty())) {
    if (world.size() > StartupOptions::kWorldNameChars) {
      ReportMessage("World name '%s' is too long", world.c_str());
    } else {
      GStartupOptions.WorldName = world;
    }
  }
  ParamEntryPtr scripts = MainConfig().FindEntryNoInheritance("scriptsPath");
  // Read after the merge, so an add-on's config can have a say in the path; without the entry the
  // default is restored.
  gScriptsPath = scripts ? scripts->GetValue().CStr() : "scripts\\";
  return ordered;
}

std::string GetScriptsPath() { return gScriptsPath; }

// Clears this module's own state only: what was merged into the main configuration stays there,
// and mounted banks stay mounted.
void ResetAddonState() {
  CollectedAddonPrefixes().clear();
  AddonConfigList().clear();
  AddonRegistry().clear();
  MissionBankPath.clear();
  FileArgumentIsOpenBank = false;
  FileArgumentIsMission = false;
  gScriptsPath = "scripts\\";
  GFileBankList().RemoveObserver(ForgetBankFiles);
}
