#include "platform/os/console.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> gStopRequested{false};
struct sigaction gPreviousInt;
struct sigaction gPreviousTerm;
bool gInstalled = false;

void OnStopSignal(int) { gStopRequested.store(true, std::memory_order_relaxed); }

}  // namespace

bool InstallStopRequestHandler() {
  if (gInstalled) return true;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, &gPreviousInt) != 0) return false;
  if (sigaction(SIGTERM, &action, &gPreviousTerm) != 0) {
    sigaction(SIGINT, &gPreviousInt, nullptr);
    return false;
  }
  gInstalled = true;
  return true;
}

void RemoveStopRequestHandler() {
  if (!gInstalled) return;
  sigaction(SIGINT, &gPreviousInt, nullptr);
  sigaction(SIGTERM, &gPreviousTerm, nullptr);
  gInstalled = false;
}

bool StopRequested() { return gStopRequested.load(std::memory_order_relaxed); }
void ClearStopRequest() { gStopRequested.store(false, std::memory_order_relaxed); }

int64_t ReadStandardInput(char* buffer, size_t capacity, uint32_t timeoutMs) {
  if (capacity == 0) return 0;
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&fd, 1, static_cast<int>(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeoutMs));
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if ((fd.revents & (POLLIN | POLLHUP)) == 0) return -1;
  ssize_t n = read(STDIN_FILENO, buffer, capacity);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (n == 0) return -1;
  return n;
}

bool WriteStandardOutput(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
