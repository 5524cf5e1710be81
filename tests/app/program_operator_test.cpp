// The program as a server admin and a mission maker meet it, started as a child process on the
// sample content: object initialisation statements and the `init=` statement, the report
// file's trimming next to a link, the start-up failures a user must see on standard error, a
// start without standard descriptors, and a stop request that arrives while the program loads.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using program_fixture::kBanner;
using program_fixture::kGuardSeconds;
using program_fixture::Program;
using program_fixture::ReadAll;
using program_fixture::RunServerOnce;
using program_fixture::WriteFile;

// Waits until `path` holds `text` (a file the child writes), bounded by the guard.
bool WaitForFileText(const fs::path& path, const std::string& text) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
  while (ReadAll(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The mod "@marker" with the test extension: `"marker_ext" callExtension PATH` writes PATH.
void AddMarkerMod(const fs::path& run) {
  fs::create_directories(run / "@marker");
  fs::copy_file(SIM_MARKER_EXTENSION, run / "@marker" / "marker_ext.so", fs::copy_options::overwrite_existing);
}

// The sample mission under another name with `edit` applied to its text, and a server
// configuration whose cycle starts with it.
void WriteEditedMission(const fs::path& dir, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& insertAfter) {
  std::string mission = ReadAll(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm");
  for (const auto& [anchor, text] : insertAfter) {
    const size_t at = mission.find(anchor);
    ASSERT_NE(at, std::string::npos) << anchor;
    mission.insert(at + anchor.size(), "\n" + text);
  }
  WriteFile(dir / "run" / "mpmissions" / (name + ".SampleIsland") / "mission.sqm", mission);
  WriteFile(dir / "server.cfg", "class Missions { class M { template=\"" + name + ".SampleIsland\"; }; };\n");
}

TEST(ProgramOperator, AnObjectWhoseInitFailsDoesNotStopTheNextAndAUnitIsAnObject) {
  test_support::TempDir dir;
  Program program(dir);
  AddMarkerMod(dir.Path() / "run");
  const fs::path marks = dir.Path() / "marks";
  fs::create_directories(marks);
  // Both soldiers of the first group fail (a division by zero goes on, a bad command stops its
  // statement); the truck after them writes the type name of its `this`.
  WriteEditedMission(dir.Path(), "inits",
                     {{"text=\"lead\";", "init=\"x = 1 / 0\";"},
                      {"id=1;", "init=\"nosuchcommand this\";"},
                      {"vehicle=\"SampleTruck\";",
                       "init=\"\"\"marker_ext\"\" callExtension (\"\"" + marks.string() + "/\"\" + typeName this)\";"}});
  const fs::path profiles = dir.Path() / "profiles";
  EXPECT_EQ(RunServerOnce(program, {"-config=" + (dir.Path() / "server.cfg").string(),
                                    "-profiles=" + profiles.string(), "-mod=@marker"}),
            0)
      << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_TRUE(fs::exists(marks / "OBJECT")) << report;
  // The report names the objects whose statements failed.
  EXPECT_NE(report.find("Initialisation statement of"), std::string::npos) << report;
  EXPECT_NE(report.find("failed: x = 1 / 0"), std::string::npos) << report;
  EXPECT_NE(report.find("failed: nosuchcommand this"), std::string::npos) << report;
}

// The dedicated server runs the postponed events of its mission: the second soldier's init
// statement adds a "HandleHeal" handler and has the squad leader treat him; the treatment waits
// in the queue until the mission start runs it, and the handler then writes the marker.
TEST(ProgramOperator, TheServerRunsTheEventsItsMissionQueues) {
  test_support::TempDir dir;
  Program program(dir);
  AddMarkerMod(dir.Path() / "run");
  const fs::path marker = dir.Path() / "healed";
  WriteEditedMission(dir.Path(), "heal",
                     {{"id=1;", "init=\"this addEventHandler [\"\"HandleHeal\"\", {\"\"marker_ext\"\" callExtension \"\"" +
                                    marker.string() + "\"\"}]; lead action [\"\"HealSoldier\"\", this]\";"}});
  const fs::path profiles = dir.Path() / "profiles";
  program.Start({"-server", "-config=" + (dir.Path() / "server.cfg").string(), "-profiles=" + profiles.string(),
                 "-mod=@marker"});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  const bool healed = WaitForFileText(marker, "called");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_TRUE(healed) << report;
  EXPECT_EQ(report.find("failed"), std::string::npos) << report;
}

TEST(ProgramOperator, TheInitOptionRunsItsStatement) {
  test_support::TempDir dir;
  Program program(dir);
  AddMarkerMod(dir.Path() / "run");
  const fs::path marker = dir.Path() / "init-ran";
  // Given in a parameter file: a statement with strings and blanks is one argument there.
  const fs::path par = dir.Path() / "test.par";
  WriteFile(par, "class Arg { init=\"-init=\"\"marker_ext\"\" callExtension \"\"" + marker.string() + "\"\"\"; };\n");
  const fs::path profiles = dir.Path() / "profiles";
  EXPECT_EQ(RunServerOnce(program, {"-par=" + par.string(), "-profiles=" + profiles.string(), "-mod=@marker"}), 0)
      << program.Both();
  EXPECT_EQ(ReadAll(marker), "called") << ReadAll(profiles / "Vexa2Exp.RPT");
}

TEST(ProgramOperator, TrimmingTheReportNeverFollowsALinkAtItsTemporaryName) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  fs::create_directories(profiles);
  // A report of 3 MiB is cut at placement; a link waits at the temporary file's name.
  std::string lines;
  while (lines.size() < 3 * 1024 * 1024) lines += "an old report line of an earlier run\r\n";
  WriteFile(profiles / "Vexa2Exp.RPT", lines);
  const fs::path target = dir.Path() / "precious.txt";
  WriteFile(target, "precious");
  fs::create_symlink(target, profiles / "Vexa2Exp.RPT.tmp");
  Program program(dir);
  EXPECT_EQ(RunServerOnce(program, {"-profiles=" + profiles.string()}), 0) << program.Both();

  EXPECT_EQ(ReadAll(target).substr(0, 64), "precious");
  EXPECT_FALSE(fs::is_symlink(profiles / "Vexa2Exp.RPT"));
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_LT(report.size(), 2u * 1024 * 1024 + 65536);
  EXPECT_EQ(report.rfind("an old report line", 0), 0u);  // cut at a whole line
  EXPECT_NE(report.find("-profiles="), std::string::npos);  // this run's header
}

struct SilentCase {
  const char* name;
  // Prepares the run in `dir` and gives the program's arguments and the expected line start.
  std::function<std::vector<std::string>(const fs::path& dir, std::string& expected)> prepare;
};

TEST(ProgramOperator, StartUpFailuresAUserMustSeeReachStandardErrorWithTheirPaths) {
  const std::vector<SilentCase> cases = {
      {"the report is a link",
       [](const fs::path& dir, std::string& expected) {
         fs::create_directories(dir / "profiles");
         WriteFile(dir / "elsewhere.txt", "");
         fs::create_symlink(dir / "elsewhere.txt", dir / "profiles" / "Vexa2Exp.RPT");
         expected = "Cannot write the report file " + (dir / "profiles" / "Vexa2Exp.RPT").string();
         return std::vector<std::string>{"-profiles=" + (dir / "profiles").string()};
       }},
      {"no local data folder can be made and no profiles= is given",
       [](const fs::path& dir, std::string& expected) {
         // A file where the home's data folder would go: not even root makes a folder there.
         WriteFile(dir / "home" / ".local", "");
         expected = "Cannot write the report file " + (dir / "home" / ".local" / "share").string();
         return std::vector<std::string>{};
       }},
      {"the process-id file's folder is missing",
       [](const fs::path& dir, std::string& expected) {
         expected = "Cannot write the process id to " + (dir / "missing" / "server.pid").string();
         return std::vector<std::string>{"-profiles=" + (dir / "profiles").string(),
                                         "-pid=" + (dir / "missing" / "server.pid").string()};
       }},
      {"a folder stands at the process-id file's name",
       [](const fs::path& dir, std::string& expected) {
         fs::create_directories(dir / "pidfolder");
         expected = "Cannot write the process id to " + (dir / "pidfolder").string();
         return std::vector<std::string>{"-profiles=" + (dir / "profiles").string(),
                                         "-pid=" + (dir / "pidfolder").string()};
       }},
      {"the server configuration is missing",
       [](const fs::path& dir, std::string& expected) {
         expected = "Server configuration " + (dir / "none.cfg").string() + " not found";
         return std::vector<std::string>{"-profiles=" + (dir / "profiles").string(),
                                         "-config=" + (dir / "none.cfg").string()};
       }},
      {"the server configuration is broken",
       [](const fs::path& dir, std::string& expected) {
         WriteFile(dir / "broken.cfg", "hostname = \"x\";\nclass Missions {\n");
         expected = "Server configuration " + (dir / "broken.cfg").string() + " cannot be read";
         return std::vector<std::string>{"-profiles=" + (dir / "profiles").string(),
                                         "-config=" + (dir / "broken.cfg").string()};
       }},
      {"the parameter file is missing",
       [](const fs::path& dir, std::string& expected) {
         expected = "Parameter file " + (dir / "none.par").string() + " not found";
         return std::vector<std::string>{"-profiles=" + (dir / "profiles").string(),
                                         "-par=" + (dir / "none.par").string()};
       }},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    std::string expected;
    const std::vector<std::string> args = c.prepare(dir.Path(), expected);
    Program program(dir);
    // The run goes on: the server starts and stops as usual.
    EXPECT_EQ(RunServerOnce(program, args), 0) << program.Both();
    EXPECT_NE(program.Errors().find(expected), std::string::npos) << program.Both();
  }
}

TEST(ProgramOperator, ASecondServerOnTheSameProfileFolderKeepsItsOwnConsoleLog) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  WriteFile(dir.Path() / "server.cfg", "logFile=\"console.log\";\n");
  const std::vector<std::string> args = {"-server", "-config=" + (dir.Path() / "server.cfg").string(),
                                         "-profiles=" + profiles.string()};
  Program first(dir, "first");
  first.Start(args);
  ASSERT_TRUE(first.WaitForOutput(kBanner)) << first.Both();
  Program second(dir, "second");
  second.Start(args);
  ASSERT_TRUE(second.WaitForOutput(kBanner)) << second.Both();
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(), 0) << second.Both();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0) << first.Both();

  // The second wrote the report's "_2" sibling and the console log's.
  EXPECT_TRUE(fs::exists(profiles / "Vexa2Exp_2.RPT"));
  EXPECT_NE(ReadAll(profiles / "console_2.log").find(kBanner), std::string::npos);
  EXPECT_NE(ReadAll(profiles / "console.log").find(kBanner), std::string::npos);
  EXPECT_EQ(second.Errors().find("console log"), std::string::npos) << second.Both();
}

TEST(ProgramOperator, StartedWithoutStandardDescriptorsTheConsoleGoesNowhereAndTheReportStaysWhole) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  WriteFile(dir.Path() / "server.cfg", "logFile=\"console.log\";\n");
  Program program(dir);
  test_support::ChildStartOptions options;
  options.closedStandardDescriptors = true;
  // A warning once the report is open: it goes to the report and to standard error, which
  // must not be the report.
  const fs::path pidFile = dir.Path() / "missing" / "server.pid";
  program.Start({"-server", "-config=" + (dir.Path() / "server.cfg").string(), "-profiles=" + profiles.string(),
                 "-pid=" + pidFile.string()},
                options);
  // Without outputs the console log tells when the server runs.
  ASSERT_TRUE(WaitForFileText(profiles / "console.log", kBanner));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);

  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.rfind("\r\n\r\n=====", 0), 0u) << report;  // it starts with its header
  EXPECT_NE(report.find("-profiles="), std::string::npos) << report;
  // No console line reached it, and the warning is there once, as its own report line.
  EXPECT_EQ(report.find(kBanner), std::string::npos) << report;
  EXPECT_EQ(report.find("Stop requested"), std::string::npos) << report;
  const std::string warning = "Warning Message: Cannot write the process id to " + pidFile.string();
  const size_t at = report.find(warning);
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.find(warning, at + 1), std::string::npos) << report;
  EXPECT_NE(ReadAll(profiles / "console.log").find("Stop requested: the server shuts down"), std::string::npos);
}

TEST(ProgramOperator, AStopRequestThatArrivesWhileTheProgramLoadsShutsItDownInOrder) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path pidFile = dir.Path() / "server.pid";
  Program program(dir);
  // Blocked at the start, the request waits in the new process from its first instruction on
  // and is delivered when the program first unblocks it.
  test_support::ChildStartOptions options;
  options.blockedSignals = {SIGTERM};
  program.Start({"-server", "-profiles=" + profiles.string(), "-pid=" + pidFile.string()}, options);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  EXPECT_NE(program.Output().find("Stop requested: the server shuts down"), std::string::npos) << program.Both();
  EXPECT_FALSE(fs::exists(pidFile));
}

}  // namespace
