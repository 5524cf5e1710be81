/*
 * Answers questions about disk files and changes them, converting between file times and seconds
 * on the way. Queries for existence, size and time go through the installed disk functions, while
 * deletion, the writability probe and folder creation use the platform directly.
 */
#include "core/files/file_helpers.hpp"

#include <string>

#include "core/files/disk_file_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/strings/rstring.hpp"
#include "platform/os/file.hpp"

uint32_t FileTimeToSeconds(uint64_t fileTime) {
  // Without this test the unsigned subtraction would wrap for times before 1970.
  if (fileTime < kFileTimeTo1970) return 0;
  return static_cast<uint32_t>((fileTime - kFileTimeTo1970) / 10000000ULL);
}

uint64_t SecondsToFileTime(uint32_t seconds) { return (seconds + kSecondsTo1970) * 10000000ULL; }

bool DiskFileExists(const char* name) { return GetDiskFileFunctions()->FileExists(name); }

int64_t GetDiskFileSize(const char* name) {
  const int64_t size = GetDiskFileFunctions()->GetFileSize(name);
  return size < 0 ? 0 : size;
}

uint32_t GetDiskFileTime(const char* name) {
  return FileTimeToSeconds(GetDiskFileFunctions()->GetFileWriteTime(name));
}

bool DeleteDiskFile(const char* name) {
  if (!name || !*name || !platform::FileExists(name)) return true;
  // The cached read handle has to go before the deletion, or the server would still hold the file
  // open.
  GetDiskFileFunctions()->FlushReadHandle(name);
  // No attributes to reset here: a read-only file is removed as long as its folder allows it.
  return platform::DeleteFile(name);
}

bool IsFileWritable(const char* name) {
  if (!name || !*name || !platform::FileExists(name)) return false;
  platform::FileHandle file;
  // OpenExisting makes this a probe: it never creates the file, and the handle closes again on
  // return.
  return file.Open(name, platform::FileAccess::ReadWrite, platform::FileDisposition::OpenExisting,
                   platform::FileShareRead | platform::FileShareWrite);
}

bool IsReadOnlyOrSpecial(const char* name) {
  if (!name || !*name) return true;
  if (platform::FolderExists(name)) return true;
  return !IsFileWritable(name);
}

void CreatePath(const char* path) {
  if (!path) return;
  const std::string text = path;
  size_t from = 0;
  if (text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/')) from = 3;
  for (size_t i = from; i < text.size(); i++) {
    // For "C:\a\b.txt" the scan starts at index 3 and creates "C:\a"; the last part is made only
    // if a separator follows it.
    if ((text[i] == '\\' || text[i] == '/') && i > 0) platform::CreateFolder(text.substr(0, i));
  }
}

bool CopyFileContent(const char* source, const char* target) {
  if (!source || !target) return false;
  // Leaves before the target is opened, since that would write over the file being read.
  if (CompareNoCase(source, target) == 0) return true;
  QIFStream in;
  in.OpenFile(source);
  if (in.GetError() != LSOK) return false;
  QOFStream out(target);
  in.CopyTo(out);
  // Closing first lets a failure of the last buffered write show up in Fail.
  out.Close();
  return !out.Fail();
}
