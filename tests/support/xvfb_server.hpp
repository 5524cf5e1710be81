#pragma once

// An Xvfb server of a test's own, for tests of real windows: started on the first free display
// number (the server picks it and writes it to a pipe, -displayfd), ended when the object goes.
// HaveXvfb tells whether the server is installed, so that a test skips cleanly without it.
// The server does not reset when its last client goes (-noreset): a test's own short looks at
// the windows (tests/support/x11_windows) are often its only client, and a client that connects
// while the server resets after such a look is refused, the game client included.
//
// Header-only: the test-support library is linked into suites that do not link this code.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace test_support {

// An Xvfb server of its own, on the first free display number (the server picks it and
// writes it to a pipe: -displayfd).
class XvfbServer {
public:
  // `screen` is Xvfb's screen geometry (width x height x depth).
  bool Start(std::string* why, const char* screen = "320x240x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",   "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int r = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (r != 0) {
      close(fds[0]);
      pid_ = -1;
      *why = "Xvfb is not installed";
      return false;
    }
    // The number arrives once the server accepts clients (or the pipe ends when it fails).
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      *why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  const std::string& Display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

inline bool HaveXvfb() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (access((std::string(dir) + "Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace test_support
