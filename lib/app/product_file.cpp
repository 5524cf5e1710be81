/*
 * Finds the product file, reads its settings and default mods, and keeps the settings for the rest
 * of the program. FindAndReadProductFile only gathers a result; ReadProductFile then applies it to
 * the shared settings, the start-up options and the current folder. It has to run before the mod
 * list is assembled from those options. The getters work on copies taken under the lock.
 */
#include "app/product_file.hpp"

#include <mutex>

#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"

namespace {

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}
ProductSettings& Settings() {
  static ProductSettings settings;
  return settings;
}

std::string Join(const std::string& folder, const char* relative) {
  // ReadProductFile passes an empty current folder, which makes the first two places relative
  // paths.
  if (folder.empty()) return relative;
  return folder + "\\" + relative;
}

void ReadText(const ParamFile& file, const char* name, std::string* out) {
  ParamEntryPtr entry = file.FindEntryNoInheritance(name);
  // A missing entry, a class or an array leaves *out alone, so the setting keeps its default.
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return;
  *out = entry->GetValue().CStr();
}

}  // namespace

ProductFileResult FindAndReadProductFile(const std::string& currentFolder, const std::string& programFolder) {
  ProductFileResult result;
  struct Place {
    std::string folder;
    bool inProgramFolder;
  };
  // The order is the priority: the first folder holding either file ends the search. Text beats
  // binary within one folder, but a binary in an earlier folder beats a text file in a later one.
  const Place places[] = {
      {Join(currentFolder, "radidirez\\dta"), false},
      {Join(currentFolder, "dta"), false},
      {programFolder + "\\radidirez\\dta", true},
      {programFolder + "\\dta", true},
  };
  ParamFile file;
  for (const Place& place : places) {
    const std::string text = place.folder + "\\product.cpp";
    const std::string binary = place.folder + "\\product.bin";
    if (platform::FileExists(text)) {
      // After a failed parse the tree is emptied so that no partial content is read. The file
      // still counts as found, so later places aren't tried and the defaults stay.
      if (file.Parse(text.c_str()) != 0) file.Clear();
      result.path = text;
    } else if (platform::FileExists(binary)) {
      if (file.ParseBin(binary.c_str()) != 0) file.Clear();
      result.path = binary;
    } else {
      continue;
    }
    result.found = true;
    result.inProgramFolder = place.inProgramFolder;
    break;
  }
  if (!result.found) return result;

  ProductSettings& s = result.settings;
  ReadText(file, "profilePathDefault", &s.profilePathDefault);
  ReadText(file, "profilePathCommon", &s.profilePathCommon);
  ReadText(file, "extensionSave", &s.extensionSave);
  ReadText(file, "extensionProfile", &s.extensionProfile);
  ReadText(file, "extensionWizardMission", &s.extensionWizardMission);
  ReadText(file, "extensionAddon", &s.extensionAddon);
  ParamEntryPtr mods = file.FindEntryNoInheritance("defaultMods");
  if (mods.NotNull() && !mods->IsClass()) {
    // Set apart from the text because an empty list is meaningful: an empty array gives "" and
    // still replaces the mod list option, while a missing entry leaves it alone.
    result.hasDefaultMods = true;
    if (mods->IsArray()) {
      for (int i = 0; i < mods->GetSize(); ++i) {
        // Joined with the separator that the mod list option is split by, so {"a", "b"} becomes
        // "a;b".
        if (i > 0) result.defaultMods += ';';
        result.defaultMods += (*mods)[i].GetValue().CStr();
      }
    } else {
      result.defaultMods = mods->GetValue().CStr();
    }
  }
  return result;
}

bool ReadProductFile() {
  const std::string programFolder = platform::ExecutableFolder();
  const ProductFileResult result = FindAndReadProductFile(std::string(), programFolder);
  if (!result.found) return false;
  SetProductSettings(result.settings);
  // Replaces whatever the option held before this call.
  if (result.hasDefaultMods) GStartupOptions.ModList = result.defaultMods;
  // Done last, and only for a file found by the program folder, so that later relative paths start
  // from there.
  if (result.inProgramFolder) platform::SetCurrentFolder(programFolder);
  return true;
}

void SetProductSettings(const ProductSettings& settings) {
  std::lock_guard<std::mutex> guard(SettingsLock());
  Settings() = settings;
}

// Returns a copy, so the caller holds no reference into data that SetProductSettings may replace.
ProductSettings GetProductSettings() {
  std::lock_guard<std::mutex> guard(SettingsLock());
  return Settings();
}

// Each getter takes its own copy, so two calls can see different settings if a set falls between
// them; use GetProductSettings for a consistent group.
std::string GetProfilePathDefault() { return GetProductSettings().profilePathDefault; }
std::string GetProfilePathCommon() { return GetProductSettings().profilePathCommon; }
std::string GetExtensionSave() { return GetProductSettings().extensionSave; }
std::string GetExtensionProfile() { return GetProductSettings().extensionProfile; }
std::string GetExtensionWizardMission() { return GetProductSettings().extensionWizardMission; }
std::string GetExtensionAddon() { return GetProductSettings().extensionAddon; }
