#pragma once

// ModList: the active mods in their order, as the application shell assembles them at start-up
// (registry mods, launcher list, command line). Lower layers walk it to search the mods'
// folders before the base folder: script extensions (ForEachModFolder) among them.
//
// Filled by the application shell during start-up and emptied at shut-down; read-only between.
// Thread affinity: main thread only.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

// One active mod. The application shell adds its own descriptive fields after the folder.
struct ModInfo {
  RStringCT modDir;  // the mod's folder, as given ("@mymod", "c:\mods\x" or "mods/x")
};

// The mod list, first mod first. Never destroyed (exit-time destructors may still read it).
AutoArray<ModInfo>& ModList();
