#pragma once

// The mod list: the ordered folders whose banks, core configuration and string tables load in
// addition to (and before) the data root's. Assembled once at start from the registered
// radidirezs (the registry's "Radidirezs" key), the `beta=` folders, the mod list (defaults,
// product file, `mod=`) and, without `mod=`, the launcher list that the mod launcher keeps in
// the user configuration ("ModLauncherList"). Holding the left SHIFT key at start skips the
// launcher list.
//
// Folder names from the registry, the command line and the user configuration are the user's
// own: they name folders to read, never anything that is run.
//
// Main thread, during start-up; the lists are process globals read afterwards.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Origins of a mod record.
enum ModOrigin : int32_t {
  kModOriginRegistry = 0,
  kModOriginFolder = 1,     // found as named
  kModOriginUser = 2,       // found under the user directory
  kModOriginLauncher = 3,   // a launcher entry with a folder of its own
  kModOriginNotFound = 4,
  kModOriginDefault = 5,    // a launcher entry that belongs to the default list
};

struct ModInfo {
  std::string path;         // full folder path; empty when the folder was not found
  std::string dir;          // the folder as named in the list (or the registry's "MODDIR")
  std::string name;
  std::string picture;
  std::string action;
  std::string actionName;
  std::string hash;
  bool enabled = false;
  bool disabled = false;
  bool resolved = false;
  bool hidePicture = false;
  bool hideName = false;
  bool spare = false;
  bool inDefaultList = false;
  std::string loadBefore;
  int32_t origin = kModOriginNotFound;
  std::string keyName;                    // registry subkey of a radidirez
  std::vector<std::string> loadAfter;     // key names of other radidirezs
  std::vector<std::string> dependencies;  // work list of OrderByDependencies

  bool HasFolderName() const { return origin == 0 || origin == 3 || origin == 4 || origin == 5; }
  // A record the loading steps use: found, with a path.
  bool IsLoadable() const { return origin != kModOriginNotFound && !path.empty(); }
};

// Process-wide lists.
std::vector<ModInfo>& RegistryMods();
std::vector<ModInfo>& BetaMods();
std::vector<ModInfo>& LauncherMods();
// The final list, in loading order.
std::vector<ModInfo>& ModList();
// Set when SHIFT was held at start.
extern bool SkipConfigMods;

// The registry key of the radidirezs (below the machine root), first and second choice.
extern const char* const kRadidirezKeys[2];

// The launcher's origin texts ("origin" of a launcher entry) and their values.
struct ModOriginName {
  const char* text;
  int32_t origin;
};
extern const ModOriginName kModOriginNames[];
extern const int kModOriginNameCount;

void CheckShiftAtStart();
// Reads "<folder>\mod.cpp" into the record when it exists.
void ReadModFile(ModInfo& record, const std::string& folder);
void ReadRegistryMods(std::vector<ModInfo>& list);
// Refuses a record whose path (when not empty) equals a listed path, or, when both have a
// folder name, whose dir equals a listed dir (ASCII case ignored); else inserts it.
bool AddMod(std::vector<ModInfo>& list, const ModInfo& record, bool atFront);
void ResolveModEntry(const std::string& text, ModInfo& record);
// Orders records so that each comes after the ones its loadAfter names; reports "Circular
// registry mods dependency '%s'" and drops the rest when no order exists.
void OrderByDependencies(std::vector<ModInfo>& list);
// The whole start-up assembly into ModList().
void AssembleModList();

// Calls `callback` with each record of the final list in order until one answers true; when
// none did, once more with null (the data root). True when a call answered true.
using ModFolderCallback = std::function<bool(const ModInfo* record)>;
bool ForEachModFolder(const ModFolderCallback& callback);

// The record's content hash from the checksums of the mounted banks found directly in its
// "dta", "addons" and "bin" folders.
void ComputeModHash(ModInfo& record);
// ComputeModHash for every loadable record whose hash is empty, then the joined text.
void ComputeModHashes();
// The mod hashes joined with ";" in list order (published as "modhash").
const std::string& ModHashText();

// Empties every list and flag (tests, and a repeated start-up).
void ResetModLists();
