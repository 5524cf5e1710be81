#include "platform/os/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/last_error.hpp"
#include "platform/os/path.hpp"

namespace platform {
namespace {

// A path that can reach the system at all: not empty and without embedded NUL.
bool ValidPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetLastError(OsError::InvalidName);
    return false;
  }
  return true;
}

std::string ParentOf(const std::string& native) {
  std::string trimmed = native;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

std::string LastComponent(const std::string& native) {
  std::string trimmed = native;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool IsFolder(const std::string& native) {
  struct stat info {};
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Windows tells a missing file (2) from a missing folder on the way (3); ENOENT covers both.
void SetPathError(int error, const std::string& native) {
  if (error == ENOENT && !IsFolder(ParentOf(native))) {
    SetLastError(OsError::PathNotFound);
    return;
  }
  SetLastErrorFromErrno(error);
}

FileWriteTime ToWriteTime(const struct stat& info) {
  FileWriteTime time;
  time.unixTime = info.st_mtim.tv_sec;
  time.fileTime = UnixToFileTime(info.st_mtim.tv_sec, static_cast<uint32_t>(info.st_mtim.tv_nsec));
  return time;
}

// The native path of `path` with its folders matched on disk but its last component spelled as
// given: the name a rename should produce.
std::string NativeKeepingName(const std::string& path) {
  std::string text = path;
  std::replace(text.begin(), text.end(), '\\', '/');
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return text;
  return ToNativePath(text.substr(0, slash + 1)) + text.substr(slash + 1);
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds) {
  constexpr int64_t kEpochSeconds = static_cast<int64_t>(kFileTimeUnixEpoch / 10000000ULL);
  if (seconds < -kEpochSeconds) return 0;
  // Seconds past what 64-bit file time can hold (year 60056) are clamped.
  constexpr int64_t kMaxSeconds = static_cast<int64_t>(UINT64_MAX / 10000000ULL) - kEpochSeconds - 1;
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  return static_cast<uint64_t>(seconds + kEpochSeconds) * 10000000ULL + nanoseconds / 100;
}

int64_t FileTimeToUnix(uint64_t fileTime) {
  if (fileTime >= kFileTimeUnixEpoch) return static_cast<int64_t>((fileTime - kFileTimeUnixEpoch) / 10000000ULL);
  // Before 1970: round toward minus infinity, as whole seconds of a time_t do.
  const uint64_t before = kFileTimeUnixEpoch - fileTime;
  return -static_cast<int64_t>((before + 9999999ULL) / 10000000ULL);
}

// ---- FileHandle

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Open(const std::string& path, FileAccess access, FileDisposition disposition,
                      uint32_t /*share*/) {
  Close();
  if (!ValidPath(path)) return false;
  const std::string native = ToNativePath(path);
  const bool writes = (static_cast<uint32_t>(access) & static_cast<uint32_t>(FileAccess::Write)) != 0;
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  bool mayCreate = false;
  switch (disposition) {
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; mayCreate = true; break;
    case FileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; mayCreate = true; break;
    case FileDisposition::OpenExisting: break;
    case FileDisposition::OpenAlways:
    case FileDisposition::Append: flags |= O_CREAT; mayCreate = true; break;
    case FileDisposition::TruncateExisting: flags |= O_TRUNC; break;
  }
  // Truncating through a read-only descriptor is undefined in POSIX and refused by Windows.
  if ((flags & O_TRUNC) && !writes) {
    SetLastError(OsError::InvalidParameter);
    return false;
  }
  int fd;
  do {
    fd = ::open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) {
      SetLastError(OsError::FileExists);
    } else {
      SetPathError(error, native);
    }
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    SetLastError(OsError::AccessDenied);
    return false;
  }
  if (disposition == FileDisposition::Append && ::lseek(fd, 0, SEEK_END) < 0) {
    SetLastErrorFromErrno(errno);
    ::close(fd);
    return false;
  }
  if (mayCreate) InvalidatePathCache(native);
  fd_ = fd;
  return true;
}

bool FileHandle::OpenLockedForAppend(const std::string& path, bool* heldByOther) {
  Close();
  if (heldByOther) *heldByOther = false;
  if (!ValidPath(path)) return false;
  const std::string native = ToNativePath(path);
  int fd;
  do {
    fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetPathError(errno, native);
    return false;
  }
  InvalidatePathCache(native);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (heldByOther) *heldByOther = error == EWOULDBLOCK;
    SetLastErrorFromErrno(error);
    return false;
  }
  fd_ = fd;
  return true;
}

bool FileHandle::Duplicate(const FileHandle& other) {
  Close();
  if (other.fd_ < 0) return false;
  const int fd = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  fd_ = fd;
  return true;
}

bool FileHandle::OpenForRead(const std::string& path) {
  return Open(path, FileAccess::Read, FileDisposition::OpenExisting, FileShareRead);
}

bool FileHandle::OpenForWrite(const std::string& path) {
  return Open(path, FileAccess::Write, FileDisposition::CreateAlways, FileShareNone);
}

bool FileHandle::OpenForAppend(const std::string& path) {
  return Open(path, FileAccess::Write, FileDisposition::Append, FileShareRead);
}

void FileHandle::Close() {
  if (fd_ >= 0) {
    // Linux releases the descriptor even when close reports EINTR; never retry.
    ::close(fd_);
    fd_ = -1;
  }
}

bool FileHandle::CheckOpen() const {
  if (fd_ < 0) {
    SetLastError(OsError::InvalidHandle);
    return false;
  }
  return true;
}

namespace {

// Repeats `step(done)` (bytes moved, 0 at the end, -1 with errno on failure) until `size` bytes
// moved, the end is reached or a call fails. A read failure gives -1; a write failure after some
// bytes gives the count written so far, so the caller can tell how far the data got.
template <typename Step>
int64_t TransferAll(size_t size, bool isWrite, Step step) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return (isWrite && done > 0) ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool ValidOffset(uint64_t offset) {
  if (offset <= static_cast<uint64_t>(INT64_MAX)) return true;
  SetLastError(OsError::InvalidParameter);
  return false;
}

}  // namespace

int64_t FileHandle::Read(void* buffer, size_t size) {
  if (!CheckOpen()) return -1;
  char* out = static_cast<char*>(buffer);
  return TransferAll(size, false, [&](size_t done) { return ::read(fd_, out + done, size - done); });
}

int64_t FileHandle::Write(const void* data, size_t size) {
  if (!CheckOpen()) return -1;
  const char* in = static_cast<const char*>(data);
  return TransferAll(size, true, [&](size_t done) { return ::write(fd_, in + done, size - done); });
}

int64_t FileHandle::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!CheckOpen() || !ValidOffset(offset)) return -1;
  char* out = static_cast<char*>(buffer);
  return TransferAll(size, false, [&](size_t done) {
    return ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
  });
}

int64_t FileHandle::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!CheckOpen() || !ValidOffset(offset)) return -1;
  const char* in = static_cast<const char*>(data);
  return TransferAll(size, true, [&](size_t done) {
    return ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
  });
}

int64_t FileHandle::ReadScatter(uint64_t offset, const FileSegment* segments, size_t count) {
  if (!CheckOpen()) return -1;
  if (offset > static_cast<uint64_t>(INT64_MAX) || (count > 0 && !segments)) {
    SetLastError(OsError::InvalidParameter);
    return -1;
  }
  // preadv takes at most IOV_MAX pieces and may stop early; walk the segments from where the
  // previous call ended.
  iovec pieces[IOV_MAX];
  size_t segment = 0;     // first segment not yet filled
  size_t within = 0;      // bytes of that segment already filled
  uint64_t done = 0;
  for (;;) {
    while (segment < count && within == segments[segment].size) {
      ++segment;
      within = 0;
    }
    if (segment == count) break;
    int used = 0;
    for (size_t s = segment; s < count && used < IOV_MAX; ++s) {
      const size_t skip = s == segment ? within : 0;
      if (segments[s].size == skip) continue;
      pieces[used].iov_base = static_cast<char*>(segments[s].data) + skip;
      pieces[used].iov_len = segments[s].size - skip;
      ++used;
    }
    const ssize_t n = ::preadv(fd_, pieces, used, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<uint64_t>(n);
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
      const size_t room = segments[segment].size - within;
      if (left < room) {
        within += left;
        left = 0;
      } else {
        left -= room;
        ++segment;
        within = 0;
      }
    }
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Seek(int64_t offset, SeekOrigin origin) {
  if (!CheckOpen()) return -1;
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return position;
}

int64_t FileHandle::Position() const {
  if (!CheckOpen()) return -1;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return position;
}

int64_t FileHandle::Size() const {
  if (!CheckOpen()) return -1;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return info.st_size;
}

bool FileHandle::SetSize(uint64_t size) {
  if (!CheckOpen()) return false;
  if (size > static_cast<uint64_t>(INT64_MAX)) {
    SetLastError(OsError::InvalidParameter);
    return false;
  }
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool FileHandle::SetEndOfFile() {
  const int64_t position = Position();
  if (position < 0) return false;
  return SetSize(static_cast<uint64_t>(position));
}

bool FileHandle::Flush() {
  if (!CheckOpen()) return false;
  if (::fsync(fd_) != 0) {
    // Some special files cannot be synchronised; that is not a failure to flush.
    if (errno == EINVAL || errno == EROFS) return true;
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool FileHandle::GetWriteTime(FileWriteTime* out) const {
  if (!CheckOpen()) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *out = ToWriteTime(info);
  return true;
}

// ---- path functions

namespace {

// stat() of a Windows-style path; on failure the error is recorded and false returned.
bool StatPath(const std::string& path, struct stat* info) {
  if (!ValidPath(path)) return false;
  const std::string native = ToNativePath(path);
  if (::stat(native.c_str(), info) != 0) {
    SetPathError(errno, native);
    return false;
  }
  return true;
}

// Removes a file or an empty folder with `remove` and drops its cached listing.
bool RemovePath(const std::string& path, int (*remove)(const char*)) {
  if (!ValidPath(path)) return false;
  const std::string native = ToNativePath(path);
  if (remove(native.c_str()) != 0) {
    SetPathError(errno, native);
    return false;
  }
  InvalidatePathCache(native);
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  return StatPath(path, &info) && !S_ISDIR(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return StatPath(path, &info) && S_ISDIR(info.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  if (!ValidPath(path)) return false;
  struct stat info {};
  return ::lstat(ToNativePath(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

int64_t GetFileSize(const std::string& path) {
  struct stat info {};
  if (!StatPath(path, &info)) return -1;
  if (S_ISDIR(info.st_mode)) {
    SetLastError(OsError::AccessDenied);
    return -1;
  }
  return info.st_size;
}

bool GetFileTime(const std::string& path, FileWriteTime* out) {
  struct stat info {};
  if (!StatPath(path, &info)) return false;
  *out = ToWriteTime(info);
  return true;
}

bool DeleteFile(const std::string& path) { return RemovePath(path, ::unlink); }

bool DeleteFolder(const std::string& path) { return RemovePath(path, ::rmdir); }

bool MoveFile(const std::string& from, const std::string& to, bool replaceExisting) {
  if (!ValidPath(from) || !ValidPath(to)) return false;
  const std::string source = ToNativePath(from);
  const std::string mapped = ToNativePath(to);
  std::string target = mapped;
  struct stat sourceInfo {};
  if (::lstat(source.c_str(), &sourceInfo) != 0) {
    SetPathError(errno, source);
    return false;
  }
  struct stat targetInfo {};
  const bool targetExists = ::lstat(mapped.c_str(), &targetInfo) == 0;
  if (targetExists && sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino) {
    // The target names the source itself in other letter case: a rename of the case only,
    // to the spelling asked for.
    target = NativeKeepingName(to);
  } else if (targetExists) {
    if (!replaceExisting) {
      SetLastError(OsError::AlreadyExists);
      return false;
    }
    // Windows never lets a move replace a folder, nor a folder replace a file.
    if (S_ISDIR(targetInfo.st_mode) || S_ISDIR(sourceInfo.st_mode)) {
      SetLastError(OsError::AccessDenied);
      return false;
    }
  }
  int result;
  if (target != mapped || (!targetExists && !replaceExisting)) {
    // No replacing wanted: let the kernel refuse atomically when the target appears meanwhile.
    // A move that may replace renames plainly, also when the target was missing at the check:
    // another writer may have put it there since.
    result = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the flag: the check above is the best we can do.
      result = ::rename(source.c_str(), target.c_str());
    }
  } else {
    result = ::rename(source.c_str(), target.c_str());
  }
  if (result != 0) {
    const int error = errno;
    if (error == EEXIST) {
      SetLastError(OsError::AlreadyExists);
    } else {
      SetPathError(error, target);
    }
    return false;
  }
  InvalidatePathCache(source);
  InvalidatePathCache(target);
  return true;
}

bool CreateFolder(const std::string& path) {
  if (!ValidPath(path)) return false;
  const std::string native = ToNativePath(path);
  if (::mkdir(native.c_str(), 0777) != 0) {
    const int error = errno;
    if (error == EEXIST) {
      if (IsFolder(native)) return true;
      SetLastError(OsError::AlreadyExists);
      return false;
    }
    SetPathError(error, native);
    return false;
  }
  InvalidatePathCache(native);
  return true;
}

bool CreateFolders(const std::string& path) {
  if (!ValidPath(path)) return false;
  // Components that exist come back spelled as on disk, so every prefix of the mapped path is
  // either an existing folder or one still to be made.
  const std::string native = ToNativePath(path);
  std::string prefix;
  size_t position = 0;
  while (position <= native.size()) {
    size_t slash = native.find('/', position);
    if (slash == std::string::npos) slash = native.size();
    prefix = native.substr(0, slash);
    position = slash + 1;
    if (prefix.empty() || prefix.back() == '/' || LastComponent(prefix) == "." || LastComponent(prefix) == "..") continue;
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      InvalidatePathCache(prefix);
      continue;
    }
    const int error = errno;
    if (error == EEXIST && IsFolder(prefix)) continue;
    if (error == EEXIST) {
      SetLastError(OsError::AlreadyExists);
    } else {
      SetPathError(error, prefix);
    }
    return false;
  }
  return true;
}

bool MatchFileName(const std::string& name, const std::string& pattern) {
  // Greedy walk that remembers only the last '*': on a mismatch the text position after that
  // star moves on by one. Each star can only move forward, so this is bounded by
  // text length x pattern length and needs no recursion.
  const size_t n = name.size();
  const size_t m = pattern.size();
  size_t t = 0, p = 0;
  size_t starP = std::string::npos, starT = 0;
  while (t < n) {
    if (p < m && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < m && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[t]))) {
      ++t;
      ++p;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < m && pattern[p] == '*') ++p;
  return p == m;
}

bool ListFolder(const std::string& pattern, std::vector<FolderEntry>* out) {
  if (!ValidPath(pattern)) return false;
  std::string text = pattern;
  std::replace(text.begin(), text.end(), '\\', '/');
  const size_t slash = text.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
  if (namePattern.empty()) {
    SetLastError(OsError::InvalidName);
    return false;
  }
  std::string native = folder.empty() ? std::string(".") : ToNativePath(folder);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) {
    const int error = errno;
    SetLastError(error == ENOENT || error == ENOTDIR ? OsError::PathNotFound : ErrorFromErrno(error));
    return false;
  }
  const bool all = namePattern == "*" || namePattern == "*.*";
  std::vector<FolderEntry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!all && !MatchFileName(name, namePattern)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0) continue;
    FolderEntry item;
    item.name = name;
    item.isFolder = S_ISDIR(info.st_mode);
    item.size = item.isFolder ? 0 : static_cast<uint64_t>(info.st_size);
    item.writeTime = ToWriteTime(info);
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  *out = std::move(entries);
  return true;
}

// FileView

FileView::~FileView() { Unmap(); }

FileView::FileView(FileView&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

bool FileView::Map(const FileHandle& file, uint64_t size, bool largePages) {
  Unmap();
  if (!file.IsOpen()) {
    SetLastError(OsError::InvalidHandle);
    return false;
  }
  if (size == 0) return true;
  if (size > static_cast<uint64_t>(SIZE_MAX / 2)) {
    SetLastError(OsError::InvalidParameter);
    return false;
  }
  const size_t length = static_cast<size_t>(size);
  constexpr size_t kLargePage = size_t(2) << 20;
  void* view = MAP_FAILED;
  if (largePages && length >= kLargePage) {
    // Reserve the length plus one large page of address space, place the view on the first
    // large-page boundary inside it and give back the rest.
    const size_t span = length + kLargePage;
    void* reserved = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved != MAP_FAILED) {
      const uintptr_t base = reinterpret_cast<uintptr_t>(reserved);
      const uintptr_t aligned = (base + kLargePage - 1) & ~static_cast<uintptr_t>(kLargePage - 1);
      view = ::mmap(reinterpret_cast<void*>(aligned), length, PROT_READ, MAP_SHARED | MAP_FIXED,
                    file.SystemHandle(), 0);
      if (view == MAP_FAILED) {
        ::munmap(reserved, span);
      } else {
        if (aligned > base) ::munmap(reserved, aligned - base);
        // The view covers whole pages: the reservation is given back from the page after it.
        const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t end = (aligned + length + page - 1) & ~(page - 1);
        if (base + span > end) ::munmap(reinterpret_cast<void*>(end), base + span - end);
#ifdef MADV_HUGEPAGE
        ::madvise(view, length, MADV_HUGEPAGE);  // a hint: refused where large pages are off
#endif
      }
    }
  }
  if (view == MAP_FAILED) view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.SystemHandle(), 0);
  if (view == MAP_FAILED) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  data_ = static_cast<const uint8_t*>(view);
  size_ = size;
  return true;
}

void FileView::Unmap() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
