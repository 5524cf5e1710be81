#pragma once

// ModList: the active mods in their order, as the application shell assembles them at start-up
// (registry mods, beta mods, the mod list of the command line and the launcher list). Lower
// layers walk it to search the mods' folders before the base folder: script extensions
// (ForEachModFolder) among them. This is the one record type of a mod and the one list of the
// process; the shell's other lists (registry, beta and launcher mods) hold the same records.
//
// Filled by the application shell during start-up and emptied at shut-down; read-only between.
// Thread affinity: main thread only.

#include <cstdint>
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

// One mod. Its first field is the mod's folder.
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

// The mod list, first mod first. Never destroyed (exit-time destructors may still read it).
std::vector<ModInfo>& ModList();
