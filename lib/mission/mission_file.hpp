#pragma once

// The mission file "mission.sqm": the four sections "Mission", "Intro", "OutroWin" and
// "OutroLoose", each an ArcadeTemplate, under the root's "version". Files are written at
// version 11 through the configuration writer and read through the configuration parser (text
// or binarized); files below version 7 keep one "Intel" class at the root for all sections.
//
// Main thread only.

#include "config/archive/param_archive.hpp"

class ArcadeTemplate;

// The version every file is written with.
constexpr int kMissionFileVersion = 11;

// The sections a caller wants; a null one is neither read nor written.
struct MissionFileSections {
  ArcadeTemplate* mission = nullptr;
  ArcadeTemplate* intro = nullptr;
  ArcadeTemplate* outroWin = nullptr;
  ArcadeTemplate* outroLoose = nullptr;
};

// Writes the sections (compacting and checking them first, as saving does). False when the file
// cannot be written.
bool SaveMissionFile(const char* path, const MissionFileSections& sections);
// Reads the sections; LSOK or the first section's error (later sections are not read). A file
// without "version" reads nothing and succeeds. A file that parses in neither form gives
// LSStructure and leaves the templates as they were. Unless `noChecks`, each section's
// synchronisations are checked and its ids compacted after reading.
LSError LoadMissionFile(const char* path, const MissionFileSections& sections, bool quiet, bool noChecks = false);
// The same over a file already opened as a loading archive.
LSError LoadMissionSections(ParamArchive& ar, const MissionFileSections& sections, bool quiet, bool noChecks = false);
