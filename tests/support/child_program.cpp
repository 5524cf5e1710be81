#include "tests/support/child_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

extern char** environ;

namespace test_support {

namespace {

// Variables the child gets from us instead of the test runner's environment.
bool Replaced(const char* entry) {
  static const char* const kNames[] = {"HOME",       "XDG_DATA_HOME",   "XDG_CONFIG_HOME",    "DISPLAY",
                                       "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
  for (const char* name : kNames) {
    const size_t length = std::strlen(name);
    if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') return true;
  }
  return false;
}

void ClosePipe(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

int DecodeStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

pid_t StartChildProgram(const std::vector<std::string>& argv, const std::string& runDir, const std::string& homeDir,
                        int& outFd, int* errFd, const ChildStartOptions& options) {
  outFd = -1;
  if (errFd) *errFd = -1;
  if (argv.empty()) return -1;
  // Everything the child needs is made here: between its start and the new program it runs no
  // code of ours.
  std::vector<std::string> args = argv;
  std::vector<char*> rawArgs;
  for (std::string& a : args) rawArgs.push_back(a.data());
  rawArgs.push_back(nullptr);
  std::vector<std::string> own = {"HOME=" + homeDir, "XDG_DATA_HOME=" + homeDir + "/.local/share",
                                  "XDG_CONFIG_HOME=" + homeDir + "/.config"};
  own.insert(own.end(), options.environment.begin(), options.environment.end());
  // The test machines have no sound card: a client plays through SDL's dummy audio device, as a
  // user's plays through his card, unless the test or its runner names a driver.
  const auto namesDriver = [](const char* entry) { return std::strncmp(entry, "SDL_AUDIODRIVER=", 16) == 0; };
  bool driverNamed = std::any_of(own.begin(), own.end(), [&](const std::string& e) { return namesDriver(e.c_str()); });
  for (char** entry = environ; *entry && !driverNamed; ++entry) driverNamed = namesDriver(*entry);
  if (!driverNamed) own.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> rawEnv;
  for (char** entry = environ; *entry; ++entry) {
    if (!Replaced(*entry)) rawEnv.push_back(*entry);
  }
  for (std::string& e : own) rawEnv.push_back(e.data());
  rawEnv.push_back(nullptr);

  // Our ends stay out of every other child this process starts meanwhile.
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  const bool pipes = !options.closedStandardDescriptors;
  if (pipes && pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipes && errFd && pipe2(err, O_CLOEXEC) != 0) {
    ClosePipe(out);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (errFd) posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  } else {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) posix_spawn_file_actions_addclose(&actions, fd);
  }
  posix_spawn_file_actions_addchdir_np(&actions, runDir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigset_t mask;
  sigemptyset(&mask);
  for (const int signal : options.blockedSignals) sigaddset(&mask, signal);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, rawArgs[0], &actions, &attributes, rawArgs.data(), rawEnv.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (out[1] >= 0) close(out[1]);
  if (err[1] >= 0) close(err[1]);
  if (error != 0) {
    if (out[0] >= 0) close(out[0]);
    if (err[0] >= 0) close(err[0]);
    return -1;
  }
  outFd = out[0];
  if (errFd) *errFd = err[0];
  return pid;
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidFd_ >= 0) close(pidFd_);
  CloseOutput();
}

bool ChildProgram::Start(const std::vector<std::string>& argv, const std::string& runDir, const std::string& homeDir,
                         const ChildStartOptions& options) {
  if (pid_ > 0) {
    ADD_FAILURE() << "a child program is already running";
    return false;
  }
  output_.clear();
  errors_.clear();
  status_ = -1;
  pid_ = StartChildProgram(argv, runDir, homeDir, out_, &err_, options);
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start " << (argv.empty() ? std::string() : argv[0]) << " in " << runDir;
    return false;
  }
  // Polls readable once the child has ended; the child is not reaped before, so the pid is ours.
  const long fd = syscall(SYS_pidfd_open, pid_, 0);
  pidFd_ = fd >= 0 ? static_cast<int>(fd) : -1;
  return true;
}

bool ChildProgram::ReadSome(int timeoutMs) {
  if (out_ < 0 && err_ < 0) return false;
  struct pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {pidFd_, POLLIN, 0}};
  const int ready = poll(fds, 3, timeoutMs);
  if (ready <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? out_ : err_;
    if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      fd = -1;
      continue;
    }
    (i == 0 ? output_ : errors_).append(buffer, static_cast<size_t>(n));
  }
  return out_ >= 0 || err_ >= 0;
}

void ChildProgram::Drain() {
  // A process the child started may hold the pipes open after the child ended: what the child
  // wrote is all in the pipes already, so reading stops when they hold nothing more.
  while (ReadSome(0)) {
    struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) return;
  }
}

bool ChildProgram::Reap() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done != pid_) return false;
  status_ = DecodeStatus(status);
  pid_ = -1;
  if (pidFd_ >= 0) close(pidFd_);
  pidFd_ = -1;
  return true;
}

void ChildProgram::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (pidFd_ >= 0) close(pidFd_);
  pidFd_ = -1;
}

bool ChildProgram::WaitForOutput(const std::string& text) {
  return WaitUntil([&text](const std::string& output) { return output.find(text) != std::string::npos; },
                   "\"" + text + "\"");
}

bool ChildProgram::WaitUntil(const std::function<bool(const std::string&)>& done, const std::string& what) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kChildGuardSeconds);
  while (!done(output_)) {
    if (std::chrono::steady_clock::now() > guard) {
      ADD_FAILURE() << "no " << what << " from the child within " << kChildGuardSeconds << " s";
      return false;
    }
    if (pid_ > 0 && pidFd_ >= 0) {
      struct pollfd ended = {pidFd_, POLLIN, 0};
      if (poll(&ended, 1, 0) > 0) {
        Drain();
        return done(output_);
      }
    }
    if (!ReadSome(100)) return done(output_);
  }
  return true;
}

int ChildProgram::Wait() {
  if (pid_ <= 0) return status_;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kChildGuardSeconds);
  while (!Reap()) {
    if (std::chrono::steady_clock::now() > guard) {
      ADD_FAILURE() << "the child " << pid_ << " did not end within " << kChildGuardSeconds << " s; killed\n" << Both();
      Kill();
      Drain();
      return -1;
    }
    // With the pipes ended (or closed) the wait is on the process descriptor alone; without
    // one it looks at the child's state again after each round.
    if (!ReadSome(100)) {
      struct pollfd ended = {pidFd_, POLLIN, 0};
      poll(&ended, 1, 100);
    }
  }
  Drain();
  return status_;
}

void ChildProgram::CloseOutput() {
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  out_ = err_ = -1;
}

void ChildProgram::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

}  // namespace test_support
