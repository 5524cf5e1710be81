// The dedicated server on a multiplayer copy of the parachute mission: the soldier comes down
// under the canopy, is put out on the ground and the empty canopy goes. What the test reads is
// what the mission's own scripts saw: the canopy's "GetOut" handler and a trigger that waits for
// the canopy to be gone write the mission variable the server child prints every frame.

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace server_parachute {
namespace {

namespace fs = std::filesystem;

// The parachute mission's canopy, 150 m up (its driver is the soldier of the canopy's crew
// class). The handler follows the man it put out through a location attached to him and gives
// his seat and height over the ground; the trigger, once the canopy is null, his height and
// damage then.
std::string ChuteMission() {
  std::ifstream in(fs::path(SIM_CONTENT_SOURCE_DIR) / "missions" / "chuteflight.SampleIsland" / "mission.sqm",
                   std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A multiplayer mission here has no player: the soldier is an AI unit.
  const size_t player = sqm.find("\t\t\t\t\tplayer=\"PLAYER COMMANDER\";\n");
  if (player == std::string::npos) return std::string();
  sqm.erase(player, std::string("\t\t\t\t\tplayer=\"PLAYER COMMANDER\";\n").size());
  const size_t text = sqm.find("text=\"chute1\";");
  if (text == std::string::npos) return std::string();
  sqm.insert(text + 14,
             "\n\t\t\t\t\tinit=\"this addEventHandler [\"\"GetOut\"\", {man = _this select 2;"
             " manAt = createLocation [\"\"Mount\"\", [0, 0], 1, 1]; manAt attachObject man;"
             " state = \"\"out \"\" + (_this select 1) + \"\" \"\" + str ((getPos manAt) select 2)}]\";");
  const size_t end = sqm.rfind("};");
  if (end == std::string::npos) return std::string();
  sqm.insert(end,
             "\tclass Sensors\n\t{\n\t\titems=1;\n\t\tclass Item0\n\t\t{\n\t\t\tposition[]={1204,10,862};\n"
             "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n"
             "\t\t\texpCond=\"!isNil \"\"manAt\"\" && isNull chute1\";\n"
             "\t\t\texpActiv=\"state = \"\"down \"\" + str ((getPos manAt) select 2) + \"\" \"\" + str (damage man)\";\n"
             "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  return sqm;
}

// The values the child printed for the watched variable, in frame order, without quotes.
std::vector<std::string> States(const std::string& output) {
  std::vector<std::string> values;
  const std::string prefix = "variable state ";
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    if (output.compare(start, prefix.size(), prefix) == 0) {
      std::string value = output.substr(start + prefix.size(), end - start - prefix.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (values.empty() || values.back() != value) values.push_back(value);
    }
    start = end + 1;
  }
  return values;
}

std::string ReportsUnder(const fs::path& folder) {
  std::string report;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return report;
}

TEST(ServerParachute, TheSoldierLandsStandsOnFootAndTheCanopyIsGone) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  const fs::path mission = run / "mpmissions" / "chutedrop.SampleIsland";
  fs::create_directories(mission);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  const std::string sqm = ChuteMission();
  ASSERT_FALSE(sqm.empty());
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions\n{\n\tclass Drop\n\t{\n\t\ttemplate = \"chutedrop.SampleIsland\";\n\t};\n};\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  // A player still joining keeps the mission without players going.
  options.environment = {"SIM_WATCH_VARIABLE=state", "SIM_PENDING_PLAYERS=1"};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const bool down = server.WaitUntil(
      [](const std::string& output) {
        const std::vector<std::string> states = States(output);
        return !states.empty() && states.back().rfind("down ", 0) == 0;
      },
      "the trigger's line once the canopy is gone");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(dir.Path());
  ASSERT_TRUE(down) << server.Both() << report;
  EXPECT_NE(report.find("Mission chutedrop.SampleIsland started"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission entity SampleParachute: ParachuteAuto"), std::string::npos) << report;

  // The handler ran once, for the driver, put out on the ground; then, with the canopy gone,
  // the trigger saw him still standing there, unhurt.
  const std::vector<std::string> states = States(server.Output());
  ASSERT_EQ(states.size(), 2u) << server.Output();
  char seat[32] = {};
  float outHeight = 100.0f, downHeight = 100.0f, damage = 1.0f;
  ASSERT_EQ(std::sscanf(states[0].c_str(), "out %31s %f", seat, &outHeight), 2) << states[0];
  EXPECT_STREQ(seat, "driver");
  EXPECT_NEAR(outHeight, 0.0f, 0.3f) << "put out above the ground";
  ASSERT_EQ(std::sscanf(states[1].c_str(), "down %f %f", &downHeight, &damage), 2) << states[1];
  EXPECT_NEAR(downHeight, 0.0f, 0.3f);
  EXPECT_LT(damage, 0.5f);
  for (const char* text : {"No entry '", "Warning", "Error", "Bad animation", "not found"}) {
    EXPECT_EQ(report.find(text), std::string::npos) << text << "\n" << report;
  }
}

}  // namespace
}  // namespace server_parachute
