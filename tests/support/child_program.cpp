#include "tests/support/child_program.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace test_support {

pid_t StartChildProgram(const std::vector<std::string>& argv, const std::string& runDir, const std::string& homeDir,
                        int& outFd) {
  outFd = -1;
  int pipeFds[2];
  if (argv.empty() || pipe(pipeFds) != 0) return -1;
  std::vector<std::string> args = argv;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(runDir.c_str()) != 0) _exit(120);
    setenv("HOME", homeDir.c_str(), 1);
    setenv("XDG_DATA_HOME", (homeDir + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (homeDir + "/.config").c_str(), 1);
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(121);
  }
  close(pipeFds[1]);
  outFd = pipeFds[0];
  return pid;
}

}  // namespace test_support
