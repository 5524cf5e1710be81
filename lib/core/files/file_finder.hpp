#pragma once

// Folder enumeration in the shape of the C runtime's find-first and find-next: a FileFinder
// holds the record of the current entry and walks the entries of one folder.
//
// The listing is taken once by FindFirst (names in byte order; "." and ".." are never listed)
// and walked by FindNext. Thread affinity: one finder is used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "core/strings/rstring.hpp"
#include "platform/os/file.hpp"

class FileFinder {
public:
  // Attribute bit of folders in the current record.
  static constexpr uint32_t kAttributeFolder = 0x10;
  // Attribute bit of plain files.
  static constexpr uint32_t kAttributeArchive = 0x20;
  // Characters of the name field, the NUL included.
  static constexpr int kNameSize = 260;

  // The current entry. Times are seconds since 1970; the file system keeps one time, so all
  // three are the last-write time. Sizes above 4 GiB keep their low 32 bits.
  uint32_t attributes = 0;
  int64_t timeCreate = 0;
  int64_t timeAccess = 0;
  int64_t timeWrite = 0;
  uint32_t size = 0;
  char name[kNameSize] = {};

  // True while the finder stands on an entry.
  bool valid = false;

private:
  friend bool FindFirst(FileFinder& finder, const char* folder);
  friend bool FindNext(FileFinder& finder);
  void Load();

  std::vector<platform::FolderEntry> entries_;
  size_t index_ = 0;
};

// The entry of a folder listing.
struct FileFindInfo {
  RStringCT path;  // the folder, as given to FindFirst
  RStringCT name;
  bool directory = false;
};

// Starts the listing of folder + "*" (folder ends with a backslash); the valid flag, which is
// false when the folder is missing or empty.
bool FindFirst(FileFinder& finder, const char* folder);
// Moves to the next entry; the valid flag.
bool FindNext(FileFinder& finder);
FileFindInfo MakeFileFindInfo(const char* folder, const FileFinder& finder);
// True for files, and for folders other than "." and "..".
bool IsNotDotFolder(const FileFindInfo& info);
