#pragma once

// Opening a mission's own files (mission.sqm, the units and parameters files, description.ext):
// they come from mission folders and servers, so a syntax error in them is a report line and a
// failed read, never the fatal error of the program's own configuration.
//
// Main thread only.

#include <memory>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"

// Reads `path` into `file`, first as binarized configuration and, when that fails, as
// preprocessed text; expressions see `variables` and `ns`. A missing file reads as an empty text
// file. False when the file parses in neither form (the tree is then empty).
bool ReadMissionConfig(ParamFile& file, const char* path, void* variables = nullptr, void* ns = nullptr);

// A loading archive (pass 1) over a file read by ReadMissionConfig; its version is the root's
// "version", 0 when absent.
class MissionFileArchive {
public:
  MissionFileArchive() = default;
  MissionFileArchive(const MissionFileArchive&) = delete;
  MissionFileArchive& operator=(const MissionFileArchive&) = delete;

  bool Open(const char* path, void* variables = nullptr, void* ns = nullptr);
  ParamArchive& Archive() { return *archive_; }

private:
  ParamFile file_;
  std::unique_ptr<ParamArchiveLoadEntry> archive_;
};
