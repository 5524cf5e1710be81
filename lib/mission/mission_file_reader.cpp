/*
 * Reads a mission file as binarized or text configuration and puts a loading archive over the
 * parsed tree.
 */
#include "mission/mission_file_reader.hpp"

#include "config/archive/param_class_db.hpp"

bool ReadMissionConfig(ParamFile& file, const char* path, void* variables, void* ns) {
  file.Clear();
  if (file.ParseBin(path, nullptr, variables, ns) == 0) return true;
  file.Clear();
  return file.ParseReportingErrors(path, variables, ns) == 0;
}

bool MissionFileArchive::Open(const char* path, void* variables, void* ns) {
  // The old archive was built over file_, so it goes before that tree is cleared.
  archive_.reset();
  if (!ReadMissionConfig(file_, path, variables, ns)) return false;
  archive_ = std::make_unique<ParamArchiveLoadEntry>(std::make_unique<ParamClassEntry>(ParamEntryPtr(&file_)));
  return true;
}
