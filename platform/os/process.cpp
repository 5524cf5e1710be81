#include "platform/os/process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/last_error.hpp"
#include "platform/os/path.hpp"

extern char** environ;

namespace platform {
namespace {

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Children nobody will ask about again. They are reaped without blocking whenever a child is
// started or let go, so an ended one stays a zombie only until then. No thread waits for them:
// a waiting thread would still be running, or just ending, when the process exits.
std::mutex& OrphanLock() {
  static std::mutex lock;
  return lock;
}
std::vector<int>& Orphans() {
  static std::vector<int> pids;
  return pids;
}

void ReapOrphans() {
  std::lock_guard<std::mutex> guard(OrphanLock());
  std::vector<int>& pids = Orphans();
  for (size_t i = 0; i < pids.size();) {
    int status = 0;
    // 0: still running; the pid (reaped) or -1 (no such child any more): done with it.
    if (::waitpid(pids[i], &status, WNOHANG) == 0) {
      i++;
    } else {
      pids[i] = pids.back();
      pids.pop_back();
    }
  }
}

void ReapInBackground(int pid) {
  {
    std::lock_guard<std::mutex> guard(OrphanLock());
    Orphans().push_back(pid);
  }
  ReapOrphans();
}

// Spawns and returns the pid, or -1 with LastError set.
int Spawn(const std::string& executable, const std::vector<std::string>& args,
          const std::string& workingFolder) {
  ReapOrphans();
  if (executable.empty() || executable.find('\0') != std::string::npos) {
    SetLastError(OsError::InvalidName);
    return -1;
  }
  const bool hasSeparator = executable.find_first_of("/\\") != std::string::npos;
  const std::string program = hasSeparator ? ToNativePath(executable) : executable;
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  std::string folder;
  if (!workingFolder.empty()) {
    folder = ToNativePath(workingFolder);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  // Ignored signals survive exec; the program may ignore SIGPIPE for its sockets, a child
  // should not inherit that. An empty mask as well, whatever the starting thread blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  sigset_t mask;
  sigemptyset(&mask);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setsigmask(&attributes, &mask);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = hasSeparator
                        ? ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                        : ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    SetLastErrorFromErrno(error);
    return -1;
  }
  return pid;
}

}  // namespace

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), finished_(other.finished_), exitCode_(other.exitCode_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
  other.finished_ = false;
  other.exitCode_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    finished_ = other.finished_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
    other.pidfd_ = -1;
    other.finished_ = false;
    other.exitCode_ = -1;
  }
  return *this;
}

void ChildProcess::Release() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  if (pid_ > 0 && !finished_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) ReapInBackground(pid_);
  }
  pid_ = -1;
  finished_ = false;
  exitCode_ = -1;
}

bool ChildProcess::Start(const std::string& executable, const std::vector<std::string>& args,
                         const std::string& workingFolder) {
  if (pid_ > 0) {
    SetLastError(OsError::InvalidFunction);
    return false;
  }
  const int pid = Spawn(executable, args, workingFolder);
  if (pid < 0) return false;
  pid_ = pid;
  finished_ = false;
  exitCode_ = -1;
  // The child cannot be reaped before we wait for it, so its pid stays ours here.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  pidfd_ = fd >= 0 ? static_cast<int>(fd) : -1;
  return true;
}

void ChildProcess::Reap(int status) {
  finished_ = true;
  exitCode_ = DecodeStatus(status);
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

ChildProcess::WaitResult ChildProcess::Wait(int64_t timeoutMs) {
  if (pid_ <= 0) {
    SetLastError(OsError::InvalidHandle);
    return WaitResult::Failed;
  }
  if (finished_) return WaitResult::Finished;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, timeoutMs < 0 && pidfd_ < 0 ? 0 : WNOHANG);
    if (got == pid_) {
      Reap(status);
      return WaitResult::Finished;
    }
    if (got < 0 && errno != EINTR) {
      SetLastErrorFromErrno(errno);
      return WaitResult::Failed;
    }
    if (got < 0) continue;
    int64_t leftMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WaitResult::Timeout;
      leftMs = left;
    }
    if (pidfd_ >= 0) {
      pollfd entry{pidfd_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, leftMs < 0 ? -1 : static_cast<int>(leftMs > 1000000 ? 1000000 : leftMs));
      if (ready < 0 && errno != EINTR) {
        SetLastErrorFromErrno(errno);
        return WaitResult::Failed;
      }
    } else {
      // Kernels without process descriptors: look again every few milliseconds.
      const int64_t sleepMs = leftMs < 0 || leftMs > 5 ? 5 : leftMs;
      std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
  }
}

bool ChildProcess::IsRunning() {
  if (pid_ <= 0 || finished_) return false;
  return Wait(0) == WaitResult::Timeout;
}

bool ChildProcess::Kill() {
  if (pid_ <= 0) {
    SetLastError(OsError::InvalidHandle);
    return false;
  }
  if (finished_) return true;
  if (::kill(pid_, SIGKILL) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

int WaitForAnyChild(ChildProcess* const* children, size_t count) {
  for (;;) {
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
      if (!children[i] || children[i]->Id() <= 0) continue;
      any = true;
      const ChildProcess::WaitResult result = children[i]->Wait(0);
      if (result == ChildProcess::WaitResult::Finished) return static_cast<int>(i);
      if (result == ChildProcess::WaitResult::Failed) return -1;
    }
    if (!any) return -1;
    std::vector<pollfd> entries;
    bool withoutDescriptor = false;
    for (size_t i = 0; i < count; ++i) {
      if (!children[i] || children[i]->Id() <= 0) continue;
      const int fd = children[i]->EndDescriptor();
      if (fd >= 0) {
        entries.push_back(pollfd{fd, POLLIN, 0});
      } else {
        withoutDescriptor = true;
      }
    }
    // Children without a process descriptor are looked at again every few milliseconds.
    const int timeoutMs = withoutDescriptor ? 5 : -1;
    if (entries.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (::poll(entries.data(), entries.size(), timeoutMs) < 0 && errno != EINTR) {
      SetLastErrorFromErrno(errno);
      return -1;
    }
  }
}

bool OpenUrl(const std::string& url) {
  auto startsWith = [&url](const char* scheme) {
    size_t i = 0;
    for (; scheme[i]; ++i) {
      if (i >= url.size()) return false;
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return url.size() > i;
  };
  if (!startsWith("http://") && !startsWith("https://")) {
    SetLastError(OsError::InvalidParameter);
    return false;
  }
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) {
      SetLastError(OsError::InvalidParameter);
      return false;
    }
  }
  const int pid = Spawn("xdg-open", {url}, std::string());
  if (pid < 0) return false;
  ReapInBackground(pid);
  return true;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace platform
