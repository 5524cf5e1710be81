#pragma once

// The product file: how this build names its profile folders and file extensions, and which
// mods it loads by default. Read once at start from "product.cpp" (configuration text) or
// "product.bin" (binarized) in the first of the folders "radidirez\dta" and "dta" of the
// current folder, then of the program's folder, that holds either. A missing file keeps the
// defaults.
//
// The settings are process-wide; the accessors return copies and may be called from any
// thread (one lock guards the texts).

#include <string>

struct ProductSettings {
  std::string profilePathDefault = "QXS Core Engine";
  std::string profilePathCommon = "QXS Core Engine Other Profiles";
  std::string extensionSave = "fps";
  std::string extensionProfile = "cfg";
  std::string extensionWizardMission = "par";
  std::string extensionAddon = "tbo";
};

// What one read of the product file found.
struct ProductFileResult {
  bool found = false;
  std::string path;               // the file that was read
  bool inProgramFolder = false;   // found below the program's folder
  bool hasDefaultMods = false;
  std::string defaultMods;        // ";"-separated
  ProductSettings settings;       // the defaults with the file's values over them
};

// Looks for the product file below `currentFolder` (empty: the current folder, relative
// paths) and then below `programFolder`, and reads it. Changes nothing global.
ProductFileResult FindAndReadProductFile(const std::string& currentFolder, const std::string& programFolder);

// The start-up step: reads the product file, installs its settings, replaces the mod list of
// GStartupOptions with its default mods and, when the file lay below the program's folder,
// makes that folder the current one. False when no product file was found.
bool ReadProductFile();

// Installs `settings` as the current ones (ReadProductFile does; tests too).
void SetProductSettings(const ProductSettings& settings);
ProductSettings GetProductSettings();
std::string GetProfilePathDefault();
std::string GetProfilePathCommon();
std::string GetExtensionSave();
std::string GetExtensionProfile();
std::string GetExtensionWizardMission();
std::string GetExtensionAddon();
