// The client under Xvfb on a copy of the harbour mission whose first trigger runs "saveGame;
// loadGame": the world writes the autosave at its next step and loads it again in the same
// step. The saved file holds the AI module's block, and the world after the load has the groups
// and units it saved (the report's "Autosave written" and "Autosave loaded" lines).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_save_test {

using namespace program_fixture;

// The harbour mission with a synchronised waypoint for each of its two groups, a trigger that
// saves and loads at once, and an ending whose countdown of three seconds of game time runs
// through the save.
std::string SavingMission() {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  const auto waypoint = [](const char* position) {
    return std::string("\t\t\tclass Waypoints\n\t\t\t{\n\t\t\t\titems=1;\n\t\t\t\tclass Item0\n\t\t\t\t{\n"
                       "\t\t\t\t\tposition[]={") + position +
           "};\n\t\t\t\t\tsynchronizations[]={0};\n\t\t\t\t\tclass Effects\n\t\t\t\t\t{\n\t\t\t\t\t};\n"
           "\t\t\t\t};\n\t\t\t};\n";
  };
  // Each group's class ends with its vehicles' class: the waypoints go after it.
  for (const auto& [side, position] : {std::pair{"side=\"WEST\";\n\t\t\tclass Vehicles", "1215,10,880"},
                                       std::pair{"side=\"EAST\";\n\t\t\tclass Vehicles", "1480,20,1760"}}) {
    const size_t group = mission.find(side);
    if (group == std::string::npos) return std::string();
    const size_t end = mission.find("\n\t\t\t};\n", group);
    if (end == std::string::npos) return std::string();
    mission.insert(end + 6, waypoint(position));
  }
  const size_t sensors = mission.find("class Sensors");
  if (sensors == std::string::npos) return std::string();
  const size_t count = mission.find("items=1;", sensors);
  const size_t markers = mission.find("\t};\n\tclass Markers", sensors);
  if (count == std::string::npos || markers == std::string::npos) return std::string();
  mission.insert(markers,
                 "\t\tclass Item1\n\t\t{\n\t\t\tposition[]={1215,10,870};\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\texpCond=\"true\";\n\t\t\texpActiv=\"saveGame; loadGame\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n"
                 "\t\tclass Item2\n\t\t{\n\t\t\tposition[]={1215,10,870};\n\t\t\tage=\"UNKNOWN\";\n"
                 "\t\t\ttype=\"END1\";\n\t\t\texpCond=\"true\";\n\t\t\ttimeoutMin=3;\n\t\t\ttimeoutMid=3;\n\t\t\ttimeoutMax=3;\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n");
  mission.replace(count, 8, "items=3;");
  return mission;
}

// The counts of the report line "WHAT: N groups, M units"; false without one.
bool StateLine(const std::string& report, const std::string& what, int* groups, int* units) {
  const size_t at = report.find(what + ": ");
  return at != std::string::npos &&
         std::sscanf(report.c_str() + at + what.size(), ": %d groups, %d units", groups, units) == 2;
}

// The save holds the AI module's block with its 2 groups and 6 units; the load gives them back
// with the player's unit and the laid mine, and the loaded mission runs on to its END1 ending.
TEST(SampleSave, TheHarbourMissionSavesItsAIStateAndLoadsItAgain) {
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = SavingMission();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "saving.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        const std::string report = ReadAll(rpt);
        return report.find("Mission ended: ") != std::string::npos;
      },
      "the mission's end"))
      << program.Both() << ReadAll(rpt);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  // Every saved entity is made again, the laid mine too.
  EXPECT_EQ(report.find("Cannot create entity"), std::string::npos) << report;
  EXPECT_EQ(report.find("cannot be created"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission ended: END1"), std::string::npos) << report;

  int savedGroups = 0, savedUnits = 0, loadedGroups = -1, loadedUnits = -1;
  ASSERT_TRUE(StateLine(report, "Autosave written", &savedGroups, &savedUnits)) << report;
  ASSERT_TRUE(StateLine(report, "Autosave loaded", &loadedGroups, &loadedUnits)) << report;
  EXPECT_GE(savedGroups, 2);
  EXPECT_GE(savedUnits, 6);
  EXPECT_EQ(loadedGroups, savedGroups);
  EXPECT_EQ(loadedUnits, savedUnits);

  const fs::path save = FindAutosave(dir.Path());
  ASSERT_FALSE(save.empty()) << report;
  const std::string saved = ReadAll(save);
  for (const char* block : {"class Synchronized", "class VehiclesMap", "class SensorsMap", "class Stats", "class Markers"}) {
    EXPECT_NE(saved.find(block), std::string::npos) << block;
  }
}

}  // namespace sample_save_test
