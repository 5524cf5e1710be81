// The program itself, started as a child process on the sample content: the dedicated server's
// start, banner, stop request and shut-down order, the start-up's early exit, and the client's
// fatal end at engine creation.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBanner = "Vexa 2 Ostrand Console version 1.60 : port 2302";
// A guard against a hung child only; no assertion rests on how long anything takes.
constexpr int kGuardSeconds = 120;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program run in a folder of its own: "dta" there is the packed sample content, HOME and
// the data folders point into the test's folder, so nothing reaches the account's own files.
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

// The user configuration files below the profile folder's "Users".
std::vector<fs::path> UserConfigs(const fs::path& profiles) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(profiles / "Users", error)) {
    if (entry.path().filename() == "Vexa2Exp.cfg") found.push_back(entry.path());
  }
  return found;
}

TEST(Program, DedicatedServerRunsUntilInterruptedAndShutsDownInOrder) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path pidFile = dir.Path() / "server.pid";
  Program program(dir);
  program.Start({"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                 "-profiles=" + profiles.string(), "-pid=" + pidFile.string(), "-password=secret42"});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Output();

  // Running: the process-id file names the child.
  ASSERT_TRUE(fs::exists(pidFile));
  EXPECT_EQ(ReadAll(pidFile), std::to_string(program.Pid()));

  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Output();
  EXPECT_FALSE(fs::exists(pidFile));

  // The report: its header shows the command line with the password masked, and the password
  // appears nowhere in it.
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report.find("-server"), std::string::npos) << report;
  EXPECT_NE(report.find("-password=********"), std::string::npos) << report;
  EXPECT_EQ(report.find("secret42"), std::string::npos) << report;
  EXPECT_EQ(program.Output().find("secret42"), std::string::npos) << program.Output();

  // The first start created the user configuration with its first-start keys.
  const std::vector<fs::path> configs = UserConfigs(profiles);
  ASSERT_EQ(configs.size(), 1u);
  const std::string config = ReadAll(configs[0]);
  for (const char* key : {"language=", "adapter=", "3D_Performance=", "Resolution_Bpp="}) {
    EXPECT_NE(config.find(key), std::string::npos) << key << " in " << config;
  }
}

TEST(Program, StopRequestOfAServiceManagerEndsTheServerCleanly) {
  test_support::TempDir dir;
  Program program(dir);
  program.Start({"-server", "-profiles=" + (dir.Path() / "profiles").string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Output();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Output();
}

TEST(Program, DoNothingEndsTheStartWithExitCodeZero) {
  test_support::TempDir dir;
  Program program(dir);
  program.Start({"-donothing", "-profiles=" + (dir.Path() / "profiles").string()});
  EXPECT_EQ(program.Wait(), 0) << program.Output();
  EXPECT_TRUE(UserConfigs(dir.Path() / "profiles").empty());
}

TEST(Program, ClientStartEndsAtEngineCreationWithTheEngineError) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.Start({"-profiles=" + profiles.string(), "-password=secret42"});
  EXPECT_EQ(program.Wait(), 1) << program.Output();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("ErrorMessage: Error creating Direct3D 9 Graphical engine"), std::string::npos) << report;
  EXPECT_EQ(report.find("secret42"), std::string::npos) << report;
}

}  // namespace

namespace {

// A server configuration whose mission cycle starts with the sample mission.
void WriteServerConfig(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "hostname=\"Mission test\";\nclass Missions { class M { template=\"sample.SampleIsland\"; }; };\n";
}

TEST(Program, DedicatedServerLoadsTheFirstMissionOfItsCycle) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", dir.Path() / "run" / "mpmissions", ignored);
  WriteServerConfig(dir.Path() / "server.cfg");
  program.Start({"-server", "-config=" + (dir.Path() / "server.cfg").string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Output();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Output();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission sample.SampleIsland loaded: 2 groups, 1 empty vehicles"), std::string::npos) << report;
  // The server's world switched to the mission's island and built the mission from the loaded
  // template there.
  EXPECT_NE(report.find("Mission sample.SampleIsland started on island SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(report.find("the world cannot start it"), std::string::npos) << report;
  // The sample's classes exist: its three soldiers and its truck are entities of their types.
  EXPECT_EQ(report.find("no longer exists"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission created 4 entities"), std::string::npos) << report;
}

TEST(Program, AMalformedMissionIsReportedAndTheServerKeepsRunning) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  dir.WriteFile("run/mpmissions/sample.SampleIsland/mission.sqm", "version=11;\nclass Mission\n{\n\tclass Intel {\n");
  WriteServerConfig(dir.Path() / "server.cfg");
  program.Start({"-server", "-config=" + (dir.Path() / "server.cfg").string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Output();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Output();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("mission.sqm"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission sample.SampleIsland cannot be loaded"), std::string::npos) << report;
  EXPECT_EQ(report.find("loaded:"), std::string::npos) << report;
  EXPECT_EQ(report.find("started"), std::string::npos) << report;
}

}  // namespace
