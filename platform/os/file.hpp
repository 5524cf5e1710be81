#pragma once

// Files and folders, in place of the Windows file calls.
//
// Every path argument is a Windows-style path and goes through ToNativePath (path.hpp) first.
// Failures return false, -1 or an empty result and set LastError (last_error.hpp) to the
// Windows-style code: file not found, path not found, access denied, disk full, file exists,
// invalid name (empty path or embedded NUL), ... Nothing throws.
//
// A FileHandle owns its descriptor and closes it when destroyed; it may be moved, not copied.
// One handle may be read positionally (ReadAt, ReadScatter) from several threads at once; calls
// that use the file position (Read, Write, Seek) need one user at a time. Descriptors are
// opened close-on-exec, so child processes never inherit them.
//
// Sharing modes are accepted for the callers' sake and ignored: this system does not lock files.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

enum class FileAccess : uint32_t {
  Read = 1,
  Write = 2,
  ReadWrite = 3,
};

// What to do about an existing or missing file, as the Windows create dispositions.
enum class FileDisposition : uint32_t {
  CreateNew,         // fails with FileExists when the file exists
  CreateAlways,      // creates or truncates
  OpenExisting,      // fails with FileNotFound when missing
  OpenAlways,        // opens, creating when missing
  TruncateExisting,  // opens an existing file and empties it
  Append,            // OpenAlways, then the position is moved to the end (once, at open)
};

enum FileShare : uint32_t {
  FileShareNone = 0,
  FileShareRead = 1,
  FileShareWrite = 2,
  FileShareDelete = 4,
};

enum class SeekOrigin { Begin, Current, End };

// One piece of a scatter read: `size` bytes to be stored at `data`.
struct FileSegment {
  void* data;
  size_t size;
};

// 100-nanosecond intervals between 1601-01-01 (the Windows file-time epoch) and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

// A last-write time in both forms the program uses.
struct FileWriteTime {
  uint64_t fileTime = 0;  // 100-ns units since 1601-01-01 UTC
  std::time_t unixTime = 0;  // whole seconds since 1970-01-01 UTC
};

// Converts seconds and nanoseconds since 1970 to a file time; times before 1601 give 0.
uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds);
// Whole seconds since 1970 for a file time (rounded down; times before 1970 give negative values).
int64_t FileTimeToUnix(uint64_t fileTime);

class FileHandle {
public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens or creates `path`; an open handle is closed first. A disposition that may create a
  // file creates it with mode 0666 less the umask. Opening a folder fails with AccessDenied.
  bool Open(const std::string& path, FileAccess access, FileDisposition disposition,
            uint32_t share = FileShareRead);
  // Read access, read sharing, open-existing.
  bool OpenForRead(const std::string& path);
  // Write access, create-always.
  bool OpenForWrite(const std::string& path);
  // Write access, open-always, positioned at the end.
  bool OpenForAppend(const std::string& path);
  // A log file of one process: `path` opened for appending (created when missing; a symbolic
  // link at its name is refused) with an exclusive lock that lasts while this handle, or a
  // duplicate of it, stays open. False with `heldByOther` set when another open file holds
  // the lock (another instance writes there).
  bool OpenLockedForAppend(const std::string& path, bool* heldByOther);
  // A second handle of the same open file (sharing its position, append mode and lock).
  bool Duplicate(const FileHandle& other);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor, -1 when not open; the handle keeps owning it.
  int SystemHandle() const { return fd_; }

  // Reads up to `size` bytes at the position and advances it. Returns the bytes read: fewer
  // than `size` only at the end of the file; -1 on failure.
  int64_t Read(void* buffer, size_t size);
  // Writes all `size` bytes at the position. Returns the bytes written, which is less than
  // `size` only on failure (LastError tells why); -1 when nothing could be written.
  int64_t Write(const void* data, size_t size);
  // As Read and Write, at `offset`, leaving the position alone.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size);
  int64_t WriteAt(uint64_t offset, const void* data, size_t size);
  // Fills the segments in order from the bytes at `offset` on. Returns the bytes really read:
  // short when the file ends inside the segments (the rest of the segments is left as it was);
  // -1 on failure. Any number of segments.
  int64_t ReadScatter(uint64_t offset, const FileSegment* segments, size_t count);

  // Moves the position; returns the new position or -1.
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Position() const;
  // Size in bytes, -1 on failure.
  int64_t Size() const;
  // Cuts or extends (with zeros) the file to `size` bytes; the position is not moved.
  bool SetSize(uint64_t size);
  // Cuts or extends the file to the current position.
  bool SetEndOfFile();
  // Writes the file's data and metadata through to the disk (fsync).
  bool Flush();
  // The last-write time of the open file.
  bool GetWriteTime(FileWriteTime* out) const;

private:
  bool CheckOpen() const;

  int fd_ = -1;
};

// A read-only view of the first bytes of an open file, mapped into the address space: reading
// the view reads the system's file cache directly, with no copy and no call per read. Nothing
// is read when the view is made; each page comes in on its first touch and stays mapped while
// the view lives. The view does not depend on the handle staying open.
//
// The view sees the file as it is on disk: a file cut shorter by another writer while it is
// mapped makes reads of the lost pages fault (SIGBUS). Use it for files that are replaced
// whole (written elsewhere and moved into place), such as banks, not for files written in
// place while they are read.
class FileView {
public:
  FileView() = default;
  ~FileView();
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Maps bytes [0, size) of the file; a mapped view is unmapped first. False (LastError set)
  // when the file is not open or cannot be mapped. A size of 0 maps nothing and succeeds.
  // With `largePages` a view of 2 MiB or more starts on a 2 MiB boundary and asks the system
  // for large pages: file-cache pages that come in through the view are then read in 2 MiB
  // blocks, and the cached blocks that are that large are mapped whole, so a first touch costs
  // one fault per 2 MiB instead of one per 4 KiB. A system without large pages maps as usual.
  bool Map(const FileHandle& file, uint64_t size, bool largePages = false);
  void Unmap();
  const uint8_t* Data() const { return data_; }
  uint64_t Size() const { return size_; }

private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// True when something that is not a folder exists at the path.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Whether `path` itself is a symbolic link (not followed; false when nothing is there).
bool IsSymbolicLink(const std::string& path);
// Size of the file in bytes; -1 when it does not exist or is a folder.
int64_t GetFileSize(const std::string& path);
// Last-write time of a file or folder.
bool GetFileTime(const std::string& path, FileWriteTime* out);
// Deletes a file; a folder is refused with AccessDenied.
bool DeleteFile(const std::string& path);
// Deletes an empty folder.
bool DeleteFolder(const std::string& path);
// Renames a file or folder. When the target exists it is replaced only when `replaceExisting`
// is set (else AlreadyExists); a folder never replaces a file or the reverse. Moves across file
// systems fail with NotSameDevice, as on Windows without the copy flag.
bool MoveFile(const std::string& from, const std::string& to, bool replaceExisting = false);
// Creates one folder; true when it was created or already is a folder. Its parent must exist.
bool CreateFolder(const std::string& path);
// Creates the folder and every missing folder above it; true when the folder exists at the end.
bool CreateFolders(const std::string& path);

struct FolderEntry {
  std::string name;        // as on disk
  bool isFolder = false;
  uint64_t size = 0;       // 0 for folders
  FileWriteTime writeTime;
};

// Lists the entries of a folder whose names match a pattern, in byte order of their names:
// `pattern` is a path whose last component may hold '*' (any run of characters) and '?' (any
// one character), matched without regard to ASCII case ("data\*.tbo"). "*.*" matches every name,
// as on Windows. "." and ".." are never listed. True with an empty list when nothing matches;
// false (PathNotFound) when the folder does not exist. Entries that vanish while the folder is
// read are skipped.
bool ListFolder(const std::string& pattern, std::vector<FolderEntry>* out);

// The wildcard test of ListFolder: '*' and '?', ASCII letters compared without case. Runs
// without recursion in at most text length times pattern length steps.
bool MatchFileName(const std::string& name, const std::string& pattern);

}  // namespace platform
