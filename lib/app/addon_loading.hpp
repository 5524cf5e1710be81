#pragma once

// Add-on loading: opening the banks of the data folders of every mod and of the data root,
// the core string tables and core configuration, the configuration files and string tables
// that add-on banks carry, and their order: every add-on is merged into the main
// configuration after the add-ons its `CfgPatches` >> class >> "requiredAddons" names.
//
// The start-up sequence calls, in this order:
//   OpenDataFolderBanks(kDtaFolderRequest)   mounts "dta" of every mod, then of the data root
//   LoadCoreStringTables()                   "bin" and "languageCore" string tables
//   LoadCoreConfig()                         the first "bin\config.cpp" / "config.bin"
//   InitApplication()                        add-on banks, their configurations and order
// and, when the `checkSignatures` option is given, CheckAllSignatures (tools/).
//
// A circular requirement between add-ons is fatal: ErrorMessage with "Circular addon
// dependency in '%s'", which ends the program with exit code 1. When a test's fatal handler
// returns, OrderAndMergeAddons answers false and merges nothing.
//
// Main thread, during start-up.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file_bank.hpp"

class ParamFile;

// What to do with the banks of one data folder.
struct DataFolderRequest {
  const char* folder;
  bool prefixNameOnly;    // a bank without its own prefix is mounted under its name alone
  bool collectAddons;     // collect the configurations and string tables of its banks
  bool loadHeaderNow;     // read each bank's file table at once
  bool markHandle;        // keep the bank file's read handle open
  bool signatureChecked;  // mark the banks for the signature checks of the session
};

extern const DataFolderRequest kDtaFolderRequest;
extern const DataFolderRequest kAddonsFolderRequest;
extern const DataFolderRequest kCommonFolderRequest;
extern const DataFolderRequest kCampaignsFolderRequest;

// The add-on check record handed to the bank filter with each bank of a folder.
class CheckAddonContext : public BankContextBase {
public:
  explicit CheckAddonContext(bool collect) : collect(collect) {}
  bool collect;
  bool isAddon = false;  // the bank holds a "config.cpp" or "config.bin"
};

// The filter of every add-on and data-folder bank: refuses a bank whose prefix is mounted
// already, one with a "tboVersion" property, and one made for a product we do not accept
// ("Unable to open %s " in the report); collects the prefix of an accepted bank that holds a
// configuration or string table when the context asks.
bool AddonBankFilter(QFBank& bank, BankContextBase* context);

// Bank prefixes collected by the filter, in mounting order.
std::vector<std::string>& CollectedAddonPrefixes();

// Mounts every bank of the request's folder for every loadable mod, then the data root, and
// makes the mounted banks answer path look-ups (BanksActive).
void OpenDataFolderBanks(const DataFolderRequest& request);
// The core string tables of every loadable mod and then the data root, into "Global" with
// "VEXA" and "VEXA2" defined. True when any table was loaded.
bool LoadCoreStringTables();
// The core configuration of the first mod whose "bin" has one, else the data root's. True
// when one was loaded.
bool LoadCoreConfig();

// An add-on configuration file read from a bank, with its prefix.
struct AddonConfig {
  std::unique_ptr<ParamFile> file;
  std::string prefix;
};
std::vector<AddonConfig>& AddonConfigList();
// Add-on name -> prefix of the bank that defined it first, keyed by the lower-case name.
struct AddonRegistryEntry {
  std::string name;    // as first defined
  std::string prefix;
};
std::map<std::string, AddonRegistryEntry>& AddonRegistry();
// The prefix that defined `name` (without case); null when none.
const AddonRegistryEntry* FindAddon(const std::string& name);

// Reads the string table and configuration of each prefix and registers its add-ons
// ("Conflicting addon %s in '%s', previous definition in '%s'" for a name seen before).
void LoadAddonConfigs(const std::vector<std::string>& prefixes);
// Orders the add-on list by requirements and merges it into the main configuration. False
// (nothing merged) after a circular requirement was reported.
bool OrderAndMergeAddons();

// The add-on part of the application initialisation: the bank observer, the "addons",
// "common" and "Campaigns" banks, a bank given as the file argument, the add-on
// configurations and their order, the add-on marks of their banks, the world name and the
// scripts path. False when the add-ons could not be ordered.
bool InitApplication();

// The mission bank state of the file argument.
extern std::string MissionBankPath;
extern bool FileArgumentIsOpenBank;
extern bool FileArgumentIsMission;
// The scripts path of the main configuration ("scripts\" by default); a copy.
std::string GetScriptsPath();

// Forgets every list above (tests, and a repeated start-up); unmounts nothing.
void ResetAddonState();
