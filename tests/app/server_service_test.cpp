// The dedicated server run the way a service manager or a shell pipeline runs it: the program
// itself as a child process, with its own HOME and profile folder, standard output and error on
// pipes. Every wait is for a state (a line, a file, a signal disposition), never for a time.

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using program_fixture::kBanner;
using program_fixture::kGuardSeconds;
using program_fixture::ReadAll;

// The server's run folder also holds the sample missions its sample configuration names.
class Server : public program_fixture::Program {
public:
  explicit Server(const test_support::TempDir& dir, const std::string& name = "run") : Program(dir, name) {
    LinkSampleMissions();
  }
};

std::string ServerConfig() { return "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(); }

// Whether the process has a handler of its own for `signal` (the caught set of its status).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

// The stop signals end the server through its shut-down: exit code 0 and the process-id file
// gone. SIGHUP is the terminal that closed; SIGTERM sent while the program is still starting is
// not lost (the first moments of start-up: as soon as the program has any handler for it).
struct StopCase {
  const char* name;
  int signal;
  bool early;
};

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsTheServerThroughItsShutDown) {
  test_support::TempDir dir;
  const fs::path pidFile = dir.Path() / "server.pid";
  Server server(dir);
  server.Start({"-server", ServerConfig(), "-profiles=" + (dir.Path() / "profiles").string(), "-pid=" + pidFile.string()});
  if (GetParam().early) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
    while (!Catches(server.Pid(), GetParam().signal)) {
      ASSERT_LT(std::chrono::steady_clock::now(), guard) << server.Both();
      std::this_thread::yield();
    }
  } else {
    ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  }
  server.Signal(GetParam().signal);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  EXPECT_NE(server.Output().find("Stop requested: the server shuts down"), std::string::npos) << server.Both();
  EXPECT_FALSE(fs::exists(pidFile));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopCase{"Hangup", SIGHUP, false}, StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"TerminateWhileStarting", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(ServerService, AClosedOutputPipeFailsTheWriteAndTheServerShutsDownNormally) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path pidFile = dir.Path() / "server.pid";
  Server server(dir);
  server.Start({"-server", ServerConfig(), "-profiles=" + profiles.string(), "-pid=" + pidFile.string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  // The reader of the output ends (`| head`); the server's stop line is then written into a
  // pipe nobody reads.
  server.CloseOutput();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_FALSE(fs::exists(pidFile));
  // The console log file of the configuration has the line the pipe did not take.
  EXPECT_NE(ReadAll(profiles / "server_console.log").find("Stop requested: the server shuts down"), std::string::npos);
}

TEST(ServerService, AbortWritesTheCrashBlockWithTheApplicationsLines) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Server server(dir);
  server.Start({"-server", ServerConfig(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGABRT);
  EXPECT_EQ(server.Wait(), 128 + SIGABRT) << server.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  const size_t crash = report.find("Exception code: 40000015 FATAL_APP_EXIT at ");
  ASSERT_NE(crash, std::string::npos) << report;
  for (const char* line : {"Allocator: ", "graphics:  ", "resolution:  160x120x32\r\n", "Addons:\r\n",
                           "Fault address:  ", "CS:RIP:"}) {
    EXPECT_NE(report.find(line, crash), std::string::npos) << line << "\n" << report;
  }
  EXPECT_TRUE(fs::exists(profiles / "Vexa2Exp.qxdmp"));
  EXPECT_NE(server.Errors().find("Exception code: 40000015 FATAL_APP_EXIT"), std::string::npos) << server.Both();
}

TEST(ServerService, AFatalErrorReachesStandardErrorAndEndsWithExitCodeOne) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Server server(dir);
  // The client start ends at engine creation: the first fatal error a newcomer meets.
  server.Start({"-profiles=" + profiles.string()});
  EXPECT_EQ(server.Wait(), 1) << server.Both();
  // With its reason: this start names no display.
  EXPECT_NE(server.Errors().find("ErrorMessage: Error creating Direct3D 9 Graphical engine: No display for the device's "
                                 "window"),
            std::string::npos)
      << server.Both();
  EXPECT_NE(ReadAll(profiles / "Vexa2Exp.RPT").find("ErrorMessage: Error creating Direct3D 9 Graphical engine"),
            std::string::npos);
}

TEST(ServerService, TwoInstancesOnOneProfileFolderWriteTwoIntactReports) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Server first(dir, "first");
  Server second(dir, "second");
  first.Start({"-server", "-profiles=" + profiles.string(), "-init=first"});
  ASSERT_TRUE(first.WaitForOutput(kBanner)) << first.Both();
  second.Start({"-server", "-profiles=" + profiles.string(), "-init=second"});
  ASSERT_TRUE(second.WaitForOutput(kBanner)) << second.Both();
  first.Signal(SIGTERM);
  second.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  // Each report holds one header, its own command line and nothing of the other's.
  const std::string a = ReadAll(profiles / "Vexa2Exp.RPT");
  const std::string b = ReadAll(profiles / "Vexa2Exp_2.RPT");
  for (const auto& [report, own, other] : {std::tuple{a, "-init=first", "-init=second"}, std::tuple{b, "-init=second", "-init=first"}}) {
    EXPECT_NE(report.find(own), std::string::npos) << report;
    EXPECT_EQ(report.find(other), std::string::npos) << report;
    EXPECT_EQ(report.find("Version 1.60.88251"), report.rfind("Version 1.60.88251")) << report;
  }
}

TEST(ServerService, ASecondServerOnTheSamePidFileRefusesToStartAndLeavesTheFile) {
  test_support::TempDir dir;
  const fs::path pidFile = dir.Path() / "server.pid";
  Server first(dir, "first");
  Server second(dir, "second");
  first.Start({"-server", "-profiles=" + (dir.Path() / "p1").string(), "-pid=" + pidFile.string()});
  ASSERT_TRUE(first.WaitForOutput(kBanner)) << first.Both();
  second.Start({"-server", "-profiles=" + (dir.Path() / "p2").string(), "-pid=" + pidFile.string()});
  EXPECT_EQ(second.Wait(), 1) << second.Both();
  EXPECT_NE(second.Errors().find("is held by another running server (process " + std::to_string(first.Pid()) + ")"),
            std::string::npos)
      << second.Both();
  EXPECT_EQ(ReadAll(pidFile), std::to_string(first.Pid()) + "\n");
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_FALSE(fs::exists(pidFile));
}

TEST(ServerService, APidFileThatIsASymbolicLinkIsNotFollowed) {
  test_support::TempDir dir;
  const fs::path victim = dir.WriteFile("victim.txt", "keep me");
  const fs::path pidFile = dir.Path() / "server.pid";
  fs::create_symlink(victim, pidFile);
  Server server(dir);
  server.Start({"-server", "-profiles=" + (dir.Path() / "profiles").string(), "-pid=" + pidFile.string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_EQ(ReadAll(victim), "keep me");
  EXPECT_NE(ReadAll(dir.Path() / "profiles" / "Vexa2Exp.RPT").find("Cannot write the process id to"), std::string::npos);
}

TEST(ServerService, TheDedicatedServerStartsNoDisplay) {
  test_support::TempDir dir;
  Server server(dir);
  server.Start({"-server", "-profiles=" + (dir.Path() / "profiles").string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  // The display's start probes for a compositor, which complains without XDG_RUNTIME_DIR.
  EXPECT_EQ(server.Errors().find("XDG_RUNTIME_DIR"), std::string::npos) << server.Both();
  EXPECT_EQ(server.Errors(), "");
}

// Started in a folder that holds no data: one line says what is missing, and the scene's start
// does not go on to ask the shape bank for models with empty names.
TEST(ServerService, AFolderWithoutDataIsReportedOnce) {
  test_support::TempDir dir;
  Server server(dir);
  fs::remove(dir.Path() / "run" / "dta");
  server.Start({"-server", "-profiles=" + (dir.Path() / "profiles").string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_NE(server.Errors().find("No core configuration found (bin\\config.cpp or bin\\config.bin)"), std::string::npos)
      << server.Both();
  EXPECT_EQ(server.Both().find("Cannot open object"), std::string::npos) << server.Both();
}

TEST(ServerService, ABrokenParameterFileIsReportedInTheProfileFoldersReport) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path par = dir.WriteFile("broken.par", "class Arg {\n  x = \"-nosound\";\n");
  Server server(dir);
  server.Start({"-server", "-profiles=" + profiles.string(), "-par=" + par.string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  // After the header, not before it: the line waited for the report's placement.
  const size_t header = report.find("Version 1.60.88251");
  const size_t error = report.find("broken.par", header);
  ASSERT_NE(error, std::string::npos) << report;
  EXPECT_LT(header, error) << report;
}

TEST(ServerService, AProfileFolderThatCannotBeWrittenIsNamedOnStandardError) {
  test_support::TempDir dir;
  dir.WriteFile("plain-file", "");
  const fs::path unwritable = dir.Path() / "plain-file" / "profiles";
  Server server(dir);
  server.Start({"-server", "-profiles=" + unwritable.string()});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_NE(server.Errors().find("The profile folder " + unwritable.string() + " cannot be written"), std::string::npos)
      << server.Both();
}

}  // namespace
