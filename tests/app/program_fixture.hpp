#pragma once

// The program itself as a child process of a test, on the packed sample content: started in a
// folder of its own ("run", where "dta" links to the content) with HOME and the XDG data and
// configuration folders in the test's folder ("home"), so nothing reaches the account's own
// files.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace program_fixture {

namespace fs = std::filesystem;

inline constexpr const char* kBanner = "Vexa 2 Ostrand Console version 1.60 : waiting, no network session";
// A guard against a hung child only; no assertion rests on how long anything takes.
inline constexpr int kGuardSeconds = 120;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One run of the program: its output is read from a pipe, its end waited for.
class Program {
public:
  explicit Program(const test_support::TempDir& dir) : dir_(dir) {
    fs::create_directories(dir_.Path() / "run");
    fs::create_directories(dir_.Path() / "home");
    std::error_code ignored;
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", dir_.Path() / "run" / "dta", ignored);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = test_support::StartChildProgram(argv, (dir_.Path() / "run").string(), (dir_.Path() / "home").string(), out_);
    ASSERT_GE(pid_, 0);
  }

  // Reads the child's output until `text` appeared or the output ended; true when it appeared.
  bool WaitForOutput(const std::string& text) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > guard) return false;
      struct pollfd fd = {out_, POLLIN, 0};
      if (poll(&fd, 1, 1000) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return output_.find(text) != std::string::npos;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits for the child to end; its exit code, or 128 + the signal.
  int Wait() {
    WaitForOutput(std::string(1, '\0'));  // drains the output until it closes
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void Signal(int signal) const { kill(pid_, signal); }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

private:
  const test_support::TempDir& dir_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

}  // namespace program_fixture
