/*
 * Takes a whole folder listing at once and then steps an index through it. FindFirst and FindNext
 * both end in Load, which copies the entry at the index into the public record and sets the valid
 * flag.
 */
#include "core/files/file_finder.hpp"

#include <cstring>

bool FindFirst(FileFinder& finder, const char* folder) {
  finder.entries_.clear();
  finder.index_ = 0;
  const std::string pattern = std::string(folder) + "*";
  if (!platform::ListFolder(pattern, &finder.entries_)) finder.entries_.clear();
  finder.Load();
  return finder.valid;
}

bool FindNext(FileFinder& finder) {
  // The index stops at the end of the listing, so further calls keep returning false.
  if (finder.index_ < finder.entries_.size()) finder.index_++;
  finder.Load();
  return finder.valid;
}

void FileFinder::Load() {
  valid = index_ < entries_.size();
  // Past the end the record keeps the values of the last entry, so check valid before reading it.
  if (!valid) return;
  const platform::FolderEntry& e = entries_[index_];
  attributes = e.isFolder ? kAttributeFolder : kAttributeArchive;
  timeWrite = static_cast<int64_t>(e.writeTime.unixTime);
  timeCreate = timeWrite;
  timeAccess = timeWrite;
  size = static_cast<uint32_t>(e.size);
  std::strncpy(name, e.name.c_str(), kNameSize - 1);
  // strncpy adds no NUL when the name fills the field; names over 259 characters are cut.
  name[kNameSize - 1] = 0;
}

FileFindInfo MakeFileFindInfo(const char* folder, const FileFinder& finder) {
  FileFindInfo info;
  info.path = folder;
  info.name = finder.name;
  info.directory = (finder.attributes & FileFinder::kAttributeFolder) != 0;
  return info;
}

bool IsNotDotFolder(const FileFindInfo& info) {
  if (!info.directory) return true;
  const char* n = info.name.CStr();
  return std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0;
}
