// The program itself, started as a child process on the sample content: the dedicated server's
// start, banner, stop request and shut-down order, the start-up's early exit, and the client's
// fatal end at engine creation.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using program_fixture::kBanner;
using program_fixture::Program;
using program_fixture::ReadAll;

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
  return count;
}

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
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();

  // Running: the process-id file names the child.
  ASSERT_TRUE(fs::exists(pidFile));
  EXPECT_EQ(ReadAll(pidFile), std::to_string(program.Pid()) + "\n");

  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  EXPECT_FALSE(fs::exists(pidFile));

  // The report: its header shows the command line with the password masked, and the password
  // appears nowhere in it.
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report.find("-server"), std::string::npos) << report;
  EXPECT_NE(report.find("-password=********"), std::string::npos) << report;
  EXPECT_EQ(report.find("secret42"), std::string::npos) << report;
  EXPECT_EQ(program.Both().find("secret42"), std::string::npos) << program.Both();
  // The engine's debug font, the sample family, came whole from the font bank built at build
  // time: no size is missing and none is refused.
  EXPECT_EQ(report.find("Cannot load font"), std::string::npos) << report;
  EXPECT_EQ(report.find("Fonts file"), std::string::npos) << report;
  EXPECT_EQ(report.find("Too new font"), std::string::npos) << report;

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
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
}

TEST(Program, DoNothingEndsTheStartWithExitCodeZero) {
  test_support::TempDir dir;
  Program program(dir);
  program.Start({"-donothing", "-profiles=" + (dir.Path() / "profiles").string()});
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  EXPECT_TRUE(UserConfigs(dir.Path() / "profiles").empty());
}

TEST(Program, ClientStartEndsAtEngineCreationWithTheEngineError) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.Start({"-profiles=" + profiles.string(), "-password=secret42"});
  EXPECT_EQ(program.Wait(), 1) << program.Both();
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
  program.LinkSampleMissions();
  WriteServerConfig(dir.Path() / "server.cfg");
  program.Start({"-server", "-config=" + (dir.Path() / "server.cfg").string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission sample.SampleIsland loaded: 4 groups, 3 empty vehicles"), std::string::npos) << report;
  // The server's world switched to the mission's island and built the mission from the loaded
  // template there.
  EXPECT_NE(report.find("Mission sample.SampleIsland started on island SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(report.find("the world cannot start it"), std::string::npos) << report;
  // The types made at start-up and for the mission find every key of the sample classes.
  EXPECT_EQ(report.find("No entry '"), std::string::npos) << report;
  // The landscape read its weather and lighting from the sample's world configuration.
  EXPECT_EQ(report.find("No weather defined"), std::string::npos) << report;
  EXPECT_EQ(report.find("No lighting defined"), std::string::npos) << report;
  EXPECT_EQ(report.find("expected 12 values"), std::string::npos) << report;
  // The sample's classes exist: its soldiers, its tank with a crew of three, its crewed truck
  // with a driver and two riflemen, its supply truck, its shore sound and its mine are entities of
  // their types.
  EXPECT_EQ(report.find("no longer exists"), std::string::npos) << report;
  // Every class the mission names makes its own kind of entity (its triggers are detectors).
  EXPECT_EQ(report.find("Unrecognized "), std::string::npos) << report;
  EXPECT_NE(report.find("Mission created 19 entities"), std::string::npos) << report;
  // Each carries the model of its type, read from the sample content's bank.
  // The squad of five, the crews of the tank and the truck and the truck's two riflemen wear the
  // west uniform, the patrol's two riflemen and its launcher soldier the east one.
  EXPECT_EQ(CountOf(report, "Mission entity SampleSoldier: Soldier, model samples\\soldier.t3d (11 levels) at "), 11)
      << report;
  EXPECT_EQ(CountOf(report, "Mission entity SampleSoldierEast: Soldier, model samples\\soldier.t3d (11 levels) at "), 2)
      << report;
  EXPECT_EQ(CountOf(report, "Mission entity SampleSoldierEastAT: Soldier, model samples\\soldier.t3d (11 levels) at "), 1)
      << report;
  EXPECT_EQ(CountOf(report, "Mission entity SampleTank: TankWithAI, model samples\\tank.t3d (12 levels) at "), 1)
      << report;
  EXPECT_EQ(CountOf(report, "Mission entity SampleTruck: Car, model samples\\truck.t3d (11 levels) at "), 2) << report;
  // The shut-down released every link to the mission's entities before the landscape checks them.
  EXPECT_EQ(report.find("not released"), std::string::npos) << report;
}

TEST(Program, AMalformedMissionIsReportedAndTheServerKeepsRunning) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  dir.WriteFile("run/mpmissions/sample.SampleIsland/mission.sqm", "version=11;\nclass Mission\n{\n\tclass Intel {\n");
  WriteServerConfig(dir.Path() / "server.cfg");
  program.Start({"-server", "-config=" + (dir.Path() / "server.cfg").string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("mission.sqm"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission sample.SampleIsland cannot be loaded"), std::string::npos) << report;
  EXPECT_EQ(report.find("loaded:"), std::string::npos) << report;
  EXPECT_EQ(report.find("started"), std::string::npos) << report;
}

}  // namespace

namespace {

// The engine's start builds the surface list of the texture bank from CfgSurfaces, here the
// class an add-on of the run brings, and reads each class at once: its unknown hit sound is
// reported by the start-up, before any texture or material asked for the surface.
TEST(Program, TheEngineReadsTheSurfacesOfTheConfigurationAtStartUp) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  const std::string config =
      "class CfgPatches { class TestSurfaces { requiredAddons[] = {}; }; };\n"
      "class CfgSurfaces { class Gravel { files = \"gravel_*\"; rough = 0.1; dust = 0.2; soundEnviron = \"gravel\";\n"
      "  impact = \"\"; isWater = 0; soundHit = \"squeaky\"; }; };\n";
  program_fixture::WriteFile(program.RunFolder() / "addons" / "surfaces.tbo",
                             bank_fixture::Bank({{"config.cpp", config}}));
  EXPECT_EQ(program_fixture::RunServerOnce(program, {"-profiles=" + profiles.string()}), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(CountOf(report, "Unknown hit sound type in "), 1) << report;
  EXPECT_NE(report.find("CfgSurfaces/Gravel/\r\n"), std::string::npos) << report;
}

}  // namespace
