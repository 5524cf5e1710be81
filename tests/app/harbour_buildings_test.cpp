// The client under Xvfb on the harbour mission: east of the quay stand the island's watch house
// with its ladder and the fountain (and the chapel behind them), buildings of their models'
// "Land_" classes, as the golden shows them from the south with the sample gate (a door) the
// test's mission places before them; and a player who walks up to the watch house's ladder by
// the forward key and takes its "LadderOnUp" climbs it, and the saved game holds him on it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "drive_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace harbour_buildings_test {

using namespace program_fixture;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

const char* const kGolden = "tests/app/goldens/harbour_buildings_640x360.png";
// The grass and the flag sway between runs, as in the other harbour pictures.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;

// Report lines that tell a building's type, model or sound went wrong.
const char* const kWrongLines[] = {"ErrorMessage", "Bad simulation", "No simulation", "Non-ai EntityAIType",
                                   "missing in memory LOD", "Unaccessible ladder point", "Sound SampleFountainWater not found",
                                   "Cannot create object", "No entry"};

TEST(HarbourBuildings, TheWatchHouseWithItsLadderAndTheFountainStandEastOfTheQuayAsTheGoldenShowsThem) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  const std::string from = "position[]={1215,10,870};\n\t\t\t\t\tazimut=200;";
  const size_t player = mission.find(from);
  ASSERT_NE(player, std::string::npos);
  mission.replace(player, from.size(), "position[]={1250,10,806};\n\t\t\t\t\tazimut=20;");
  // The sample gate on the way to the fountain, a door of the mission's own.
  const std::string flag = "\t\t\ttext=\"flag1\";\n\t\t\tinit=\"this setFlagTexture \"\"samples\\data\\flag_co.tac\"\"\";\n\t\t};\n";
  const size_t lastVehicle = mission.find(flag);
  const size_t count = mission.find("items=5;");
  ASSERT_NE(lastVehicle, std::string::npos);
  ASSERT_NE(count, std::string::npos);
  mission.insert(lastVehicle + flag.size(),
                 "\t\tclass Item5\n\t\t{\n\t\t\tposition[]={1253,10,822};\n\t\t\tazimut=10;\n\t\t\tid=11;\n"
                 "\t\t\tside=\"EMPTY\";\n\t\t\tvehicle=\"SampleDoor\";\n\t\t};\n");
  mission.replace(count, 8, "items=6;");
  const fs::path bank = dir.Path() / "banks" / "buildings.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=buildings"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* wrong : kWrongLines) EXPECT_EQ(run.report.find(wrong), std::string::npos) << wrong << "\n" << run.report;
  EXPECT_NE(run.report.find("Mission entity SampleDoor: Door"), std::string::npos) << run.report;
  const fs::path shot = FindFile(run.profiles, "buildings.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  screenshot_files::ExpectMatchesGolden(pixels, shot, fs::path(SIM_SOURCE_DIR) / kGolden, kMeanTolerance, kOffShare,
                                        kPixelTolerance);
}

// The watch house stands at (1246, 836) turned 70 degrees: its ladder's foot is 3.1 m along its
// x axis (towards 160 degrees), at (1247.06, 833.09). The player starts 7 m further out and
// faces the ladder (340 degrees).
constexpr float kLadderX = 1247.06f, kLadderZ = 833.09f;

// The harbour mission with the player alone out from the ladder, and three triggers: within
// 1.5 m of the ladder's foot (where the building offers "LadderOnUp") he takes it; 2 s of game
// time later the game is saved and loaded; 2 s after that the mission ends.
std::string LadderMission() {
  drive_fixture::DriveCourse course;
  course.start = {1249.45f, 10.0f, 826.51f};
  course.azimuth = 340.0f;
  std::string mission = drive_fixture::DrivingMission("SampleSoldier", course);
  const size_t driver = mission.find("PLAYER DRIVER");
  if (driver == std::string::npos) return std::string();
  mission.replace(driver, 13, "PLAYER COMMANDER");
  // The drive's own triggers give way to the ladder's.
  const size_t away = mission.find("vehicleAway = true");
  if (away == std::string::npos) return std::string();
  const std::string foot = drive_fixture::DriveNumber(kLadderX) + ",10," + drive_fixture::DriveNumber(kLadderZ);
  const std::string take = "\t\t\tposition[]={" + foot +
                           "};\n\t\t\ta=1.5;\n\t\t\tb=1.5;\n\t\t\tactivationBy=\"WEST\";\n\t\t\tactivationType=\"PRESENT\";\n";
  const size_t item = mission.rfind("\t\tclass Item", away);
  const size_t effects = mission.find("\t\t\tclass Effects", away);
  if (item == std::string::npos || effects == std::string::npos) return std::string();
  const size_t body = mission.find("{\n", item) + 2;
  mission.replace(body, effects - body,
                  take + "\t\t\tage=\"UNKNOWN\";\n\t\t\texpActiv=\"player1 action [\"\"LadderOnUp\"\", nearestBuilding "
                         "player1, 0]; onLadder = true\";\n");
  const size_t end = mission.find("type=\"END1\";", effects);
  const size_t endItem = mission.rfind("\t\tclass Item", end);
  const size_t endEffects = mission.find("\t\t\tclass Effects", end);
  if (end == std::string::npos || endItem == std::string::npos || endEffects == std::string::npos) return std::string();
  const size_t endBody = mission.find("{\n", endItem) + 2;
  mission.replace(endBody, endEffects - endBody,
                  "\t\t\tposition[]={" + foot +
                      "};\n\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END1\";\n\t\t\texpCond=\"!isNil \"\"saved\"\"\";\n"
                      "\t\t\ttimeoutMin=2;\n\t\t\ttimeoutMid=2;\n\t\t\ttimeoutMax=2;\n");
  // The save between them, after the drive's two.
  const size_t markers = mission.find("\t};\n\tclass Markers");
  const size_t count = mission.find("items=3;", mission.find("class Sensors"));
  if (markers == std::string::npos || count == std::string::npos) return std::string();
  mission.insert(markers, "\t\tclass Item3\n\t\t{\n\t\t\tposition[]={" + foot +
                              "};\n\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"!isNil \"\"onLadder\"\"\";\n"
                              "\t\t\ttimeoutMin=2;\n\t\t\ttimeoutMid=2;\n\t\t\ttimeoutMax=2;\n"
                              "\t\t\texpActiv=\"saved = true; saveGame; loadGame\";\n"
                              "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n");
  mission.replace(count, 8, "items=4;");
  return mission;
}

// The line "WHAT: player on ladder N of CLASS, F of the way up"; false without one.
bool LadderLine(const std::string& report, const std::string& what, int* ladder, std::string* building, float* up) {
  const std::string head = what + ": player on ladder ";
  const size_t at = report.find(head);
  char name[128] = "";
  return at != std::string::npos &&
         std::sscanf(report.c_str() + at + head.size(), "%d of %127[^,], %f of the way up", ladder, name, up) == 3 &&
         (*building = name, true);
}

TEST(HarbourBuildings, ThePlayerWalksToTheWatchHouseLadderTakesItAndTheSavedGameHoldsHimOnIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::string mission = LadderMission();
  ASSERT_FALSE(mission.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "ladder.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission ladder.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);
  // "MoveForward" walks him to the ladder and, once on it, climbs.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(rpt).find("Mission ended: ") != std::string::npos; },
      "the climb saved and loaded"))
      << ReadAll(rpt);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", false);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  for (const char* wrong : kWrongLines) EXPECT_EQ(report.find(wrong), std::string::npos) << wrong << "\n" << report;
  EXPECT_EQ(report.find("Error in expression"), std::string::npos) << report;
  int ladder = -1;
  std::string building;
  float saved = 0.0f, loaded = 0.0f;
  ASSERT_TRUE(LadderLine(report, "Autosave written", &ladder, &building, &saved)) << report;
  EXPECT_EQ(ladder, 0);
  EXPECT_EQ(building, "Land_watchhouse");
  // Two seconds on the ladder with the key held: on the way up, not yet off at the top.
  EXPECT_GT(saved, 0.1f) << report;
  EXPECT_LT(saved, 1.0f) << report;
  ASSERT_TRUE(LadderLine(report, "Autosave loaded", &ladder, &building, &loaded)) << report;
  EXPECT_EQ(building, "Land_watchhouse");
  EXPECT_NEAR(loaded, saved, 0.01f);
  EXPECT_NE(report.find(" in SdrLadder"), std::string::npos) << report;
}

}  // namespace harbour_buildings_test
