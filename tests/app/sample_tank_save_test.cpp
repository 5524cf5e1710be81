// The client under Xvfb on the harbour mission with the player driving the sample tank, locked:
// a trigger at the start saves and loads the game at once. The autosave's text holds the tank's
// crew, turrets, lock, weapons and script-added action, and after the load the player sits in
// the tank again.

#include <gtest/gtest.h>

#include <string>

#include "drive_fixture.hpp"

namespace sample_tank_save_test {

using namespace program_fixture;

// The drive's mission with the tank locked, whose start trigger gives the tank an action and
// saves and loads the game; the ending (its box around the start) follows at once.
std::string TankSavingMission(const drive_fixture::DriveCourse& course) {
  std::string mission = drive_fixture::DrivingMission("SampleTank", course);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"player=\"PLAYER DRIVER\";",
                                                                     "player=\"PLAYER DRIVER\";\n\t\t\t\t\tlock=\"LOCKED\";"},
                                 {"activationType=\"NOT PRESENT\"", "activationType=\"PRESENT\""},
                                 {"vehicleAway = true",
                                  "vehicleAway = true; player1 addAction [\"\"Open hatch\"\", \"\"hatch.sqf\"\", 7];"
                                  " saveGame; loadGame"}}) {
    const size_t at = mission.find(from);
    if (at == std::string::npos) return std::string();
    mission.replace(at, from.size(), to);
  }
  return mission;
}

// The text of the saved class that holds the text at `at`, braces included.
std::string EnclosingClass(const std::string& saved, size_t at) {
  size_t open = std::string::npos;
  for (size_t i = at, depth = 0; i-- > 0;) {
    if (saved[i] == '}') depth++;
    if (saved[i] == '{' && depth-- == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string::npos) return std::string();
  int depth = 0;
  for (size_t i = open; i < saved.size(); i++) {
    if (saved[i] == '{') depth++;
    if (saved[i] == '}' && --depth == 0) return saved.substr(open, i + 1 - open);
  }
  return std::string();
}

TEST(SampleTankSave, TheLockedCrewedTankIsSavedWithItsCrewAndLoadedWithThePlayerAboard) {
  drive_fixture::DriveCourse course;
  course.end = {course.start.x, course.start.z, 500.0f, 500.0f, 0.0f};
  const std::string mission = TankSavingMission(course);
  ASSERT_FALSE(mission.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "tank.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(rpt).find("Mission ended: ") != std::string::npos; },
      "the tank saved and loaded"))
      << program.Both() << ReadAll(rpt);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Cannot create entity"), std::string::npos) << report;
  ASSERT_NE(report.find("Autosave loaded"), std::string::npos) << report;
  // After the load the player still drives the tank.
  std::string vehicle;
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(drive_fixture::EndPosition(report, &vehicle, &x, &y, &z)) << report;
  EXPECT_EQ(vehicle, "SampleTank") << report;

  const fs::path save = FindAutosave(dir.Path());
  ASSERT_FALSE(save.empty()) << report;
  const std::string saved = ReadAll(save);
  const size_t type = saved.find("type=\"SampleTank\"");
  ASSERT_NE(type, std::string::npos) << saved;
  const std::string tank = EnclosingClass(saved, type);
  for (const char* key : {"class Driver", "class Turrets", "lock=2", "class Magazines", "class EffCommander",
                          "class UserActions", "text=\"Open hatch\"", "script=\"hatch.sqf\""}) {
    EXPECT_NE(tank.find(key), std::string::npos) << key << "\n" << tank;
  }
}

}  // namespace sample_tank_save_test
