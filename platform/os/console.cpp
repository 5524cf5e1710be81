#include "platform/os/console.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStopSignalCount = sizeof(kStopSignals) / sizeof(kStopSignals[0]);

std::atomic<bool> gStopRequested{false};
struct sigaction gPreviousStopActions[kStopSignalCount];
struct sigaction gPreviousPipe;
bool gStopHandlersInstalled = false;

bool WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void OnStopSignal(int) { gStopRequested.store(true, std::memory_order_relaxed); }

}  // namespace

bool InstallStopRequestHandler() {
  if (gStopHandlersInstalled) return true;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kStopSignalCount; ++i) {
    // A signal the process was started with ignored stays ignored: `nohup` ignores SIGHUP so
    // that a closed terminal does not end the program, and a shell ignores SIGINT for the
    // programs it runs in the background; taking them over would undo what the user asked.
    bool ok = sigaction(kStopSignals[i], nullptr, &gPreviousStopActions[i]) == 0;
    if (ok && gPreviousStopActions[i].sa_handler != SIG_IGN) ok = sigaction(kStopSignals[i], &action, nullptr) == 0;
    if (!ok) {
      for (size_t k = 0; k < i; ++k) sigaction(kStopSignals[k], &gPreviousStopActions[k], nullptr);
      return false;
    }
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gPreviousPipe);
  gStopHandlersInstalled = true;
  return true;
}

void UnblockStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself (those below it are open by now).
    int opened;
    do {
      opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) continue;
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void RemoveStopRequestHandler() {
  if (!gStopHandlersInstalled) return;
  for (size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &gPreviousStopActions[i], nullptr);
  sigaction(SIGPIPE, &gPreviousPipe, nullptr);
  gStopHandlersInstalled = false;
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

bool WriteStandardOutput(const char* text, size_t length) { return WriteAll(STDOUT_FILENO, text, length); }

bool WriteStandardError(const char* text, size_t length) { return WriteAll(STDERR_FILENO, text, length); }

}  // namespace platform
