/*
 * Finds out whether another process traces this one by searching the kernel's status text, and
 * lets debug text through to standard error only then.
 */
#include "platform/os/debugger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool IsDebuggerPresent() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  // One byte is held back for the terminator that strstr needs.
  ssize_t n = ::read(fd, buffer, sizeof(buffer) - 1);
  ::close(fd);
  if (n <= 0) return false;
  buffer[n] = 0;
  const char* line = std::strstr(buffer, "TracerPid:");
  if (!line) return false;
  return std::strtol(line + std::strlen("TracerPid:"), nullptr, 10) != 0;
}

void OutputDebugText(const char* text) {
  if (!text || !IsDebuggerPresent()) return;
  std::fputs(text, stderr);
}

}  // namespace platform
