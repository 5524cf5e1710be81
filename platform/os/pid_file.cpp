#include "platform/os/pid_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/path.hpp"

namespace platform {
namespace {

int gFd = -1;
std::string gPath;

int32_t ReadHolder(int fd) {
  char text[24] = {};
  const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
  if (n <= 0) return 0;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

PidFileResult ClaimPidFile(const std::string& path, int32_t pid, int32_t* holder) {
  if (holder) *holder = 0;
  if (gFd >= 0) ReleasePidFile();
  const std::string native = ToNativePath(path);
  // Not truncated at the open: the file may be another server's until the lock says otherwise.
  int fd;
  do {
    fd = open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PidFileResult::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    if (held && holder) *holder = ReadHolder(fd);
    close(fd);
    return held ? PidFileResult::HeldByOther : PidFileResult::Failed;
  }
  char text[24];
  const int length = std::snprintf(text, sizeof(text), "%d\n", static_cast<int>(pid));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(length), 0) != length) {
    close(fd);
    return PidFileResult::Failed;
  }
  gFd = fd;
  gPath = native;
  return PidFileResult::Claimed;
}

bool HoldsPidFile() { return gFd >= 0; }

void ReleasePidFile() {
  if (gFd < 0) return;
  // Deleted while still locked, so no other server can take the name over in between.
  unlink(gPath.c_str());
  close(gFd);
  gFd = -1;
  gPath.clear();
}

}  // namespace platform
