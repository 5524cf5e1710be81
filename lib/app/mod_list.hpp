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

#include "core/files/mod_list.hpp"

// Process-wide lists.
std::vector<ModInfo>& RegistryMods();
std::vector<ModInfo>& BetaMods();
std::vector<ModInfo>& LauncherMods();
// The final list, in loading order, is ModList() (core/files/mod_list.hpp).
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
