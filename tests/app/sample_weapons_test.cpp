// The sample mission's soldiers load their weapons and magazines as the mission creates them,
// and the weapons step through the mission's first seconds, without a report line: each
// soldier's line names the rifle he holds and the rounds in its magazine. The client plays the
// mission (the dedicated server steps no mission before a session exists). On the dedicated
// server, a copy of the content whose rifle is private shows the warning, and the mission still
// starts with its units.

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

namespace fs = std::filesystem;

// The report of one server run on the sample mission, with the start options added.
std::string ServerReport(test_support::TempDir& dir, const std::vector<std::string>& more,
                         const std::function<void(const fs::path& run)>& prepare) {
  const fs::path profiles = dir.Path() / "profiles";
  program_fixture::Program program(dir);
  program.LinkSampleMissions();
  prepare(dir.Path() / "run");
  std::vector<std::string> args = {"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                                   "-profiles=" + profiles.string()};
  args.insert(args.end(), more.begin(), more.end());
  program.Start(args);
  EXPECT_TRUE(program.WaitForOutput(program_fixture::kBanner)) << program.Both();
  // The mission lists each entity it made once it has made them all.
  const fs::path report = profiles / "Vexa2Exp.RPT";
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        const std::string text = program_fixture::ReadAll(report);
        std::smatch created;
        if (!std::regex_search(text, created, std::regex("Mission created ([0-9]+) entities"))) return false;
        int listed = 0;
        for (size_t at = text.find("Mission entity "); at != std::string::npos; at = text.find("Mission entity ", at + 1)) {
          listed++;
        }
        return listed >= std::stoi(created[1].str());
      },
      "mission entities"))
      << program.Both() << program_fixture::ReadAll(report);
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  return program_fixture::ReadAll(profiles / "Vexa2Exp.RPT");
}

// The mission ends this many seconds of mission time after it starts.
constexpr int kRunSeconds = 10;
const char* const kEnded = "Mission ended: END2";

// The sample mission played alone: its first playable soldier is the player's, and one more
// trigger, always true, ends it (END2) once its countdown of mission time has run. Empty when
// the mission's text has changed past these edits.
std::string TimedSampleMission() {
  std::string mission =
      program_fixture::ReadAll(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm");
  const size_t playable = mission.find("player=\"PLAY CDG\";");
  const size_t sensors = mission.find("class Sensors");
  const size_t count = sensors == std::string::npos ? sensors : mission.find("items=", sensors);
  const size_t end = count == std::string::npos ? count : mission.find("\n\t};\n", count);
  if (playable == std::string::npos || end == std::string::npos || playable > sensors) return std::string();
  // One more sensor after the mission's own: the countdown that ends the mission.
  const size_t digits = count + 6;
  const size_t semicolon = mission.find(';', digits);
  const int items = std::atoi(mission.substr(digits, semicolon - digits).c_str());
  const std::string seconds = std::to_string(kRunSeconds);
  mission.insert(end, "\n\t\tclass Item" + std::to_string(items) +
                          "\n\t\t{\n\t\t\tposition[]={1000,10,1000};\n\t\t\ta=1;\n\t\t\tb=1;\n"
                          "\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END2\";\n\t\t\texpCond=\"true\";\n"
                          "\t\t\ttimeoutMin=" + seconds + ";\n\t\t\ttimeoutMid=" + seconds + ";\n\t\t\ttimeoutMax=" +
                          seconds + ";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};");
  mission.replace(count, semicolon - count, "items=" + std::to_string(items + 1));
  mission.replace(playable, std::string("player=\"PLAY CDG\";").size(), "player=\"PLAYER COMMANDER\";");
  return mission;
}

bool MentionsWeaponTrouble(const std::string& report) {
  for (const char* text : {"CfgWeapons", "CfgMagazines", "scope=private", "No class ", "No ammo class",
                           "Bad muzzle direction", "Bad camera direction", "Bad ir laser direction",
                           "unknown animation source", "Thermal vision mode defined",
                           // The weapon step's own lines.
                           "Duplicate magazine", "Duplicate weapon", "Cannot use magazine", "Wrong weapon selection"}) {
    if (report.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SampleWeapons, TheMissionsSoldierLoadsHisWeaponsWithoutAReportLine) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string timed = TimedSampleMission();
  ASSERT_FALSE(timed.empty());
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "timed.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", timed}}));
  // Waits for the mission's end: its seconds of mission time have passed.
  const test_support::ClientRun run = test_support::RunClientOnBank(dir, xvfb.Display(), bank, {}, kEnded);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  ASSERT_NE(report.find(kEnded), std::string::npos) << report;
  // As many soldier lines as the mission places soldiers, each with the rifle and its rounds.
  const std::string mission = program_fixture::ReadAll(fs::path(SIM_CONTENT_DIR) / "mpmissions" /
                                                       "sample.SampleIsland" / "mission.sqm");
  // The west soldiers and the east patrol's.
  const std::regex placedSoldier("vehicle=\"SampleSoldier(East)?\"");
  const int placed = static_cast<int>(
      std::distance(std::sregex_iterator(mission.begin(), mission.end(), placedSoldier), std::sregex_iterator()));
  ASSERT_GT(placed, 0);
  const std::regex line("Mission entity SampleSoldier(East)?: [^\n]*");
  const std::regex armed(", weapon SampleRifle, ([0-9]+) rounds");
  // The tank's crew comes from its type, not from the mission's items (a rifleman the mission
  // puts in a cargo seat is one of its items).
  const std::regex crewSeat(", (driver|gunner|commander) of ");
  int soldiers = 0;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string text = it->str();
    if (!std::regex_search(text, crewSeat)) soldiers++;
    std::smatch rounds;
    ASSERT_TRUE(std::regex_search(text, rounds, armed)) << text;
    EXPECT_GT(std::stoi(rounds[1].str()), 0) << text;
  }
  EXPECT_EQ(soldiers, placed) << report;
  EXPECT_FALSE(MentionsWeaponTrouble(report)) << report;
}

TEST(SampleWeapons, APrivateRifleInACopyOfTheContentWarnsAndTheMissionStillStarts) {
  test_support::TempDir dir;
  const std::string report = ServerReport(dir, {"-mod=@private"}, [](const fs::path& run) {
    // The mod's core configuration is the sample one with the rifle made private.
    const fs::path source = fs::path(SIM_SOURCE_DIR) / "content" / "dta" / "bin";
    const fs::path bin = run / "@private" / "bin";
    for (const char* file : {"config.cpp", "moves.hpp", "ui.hpp"}) {
      program_fixture::WriteFile(bin / file, program_fixture::ReadAll(source / file));
    }
    std::string weapons = program_fixture::ReadAll(source / "weapons.hpp");
    const std::string rifle = "class SampleRifle : Default\n\t{\n\t\tscope = 2;";
    const size_t at = weapons.find(rifle);
    ASSERT_NE(at, std::string::npos);
    weapons.replace(at, rifle.size(), "class SampleRifle : Default\n\t{\n\t\tscope = 0;");
    program_fixture::WriteFile(bin / "weapons.hpp", weapons);
  });
  EXPECT_NE(report.find("Error: creating weapon SampleRifle with scope=private"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission entity SampleSoldier"), std::string::npos) << report;
}

}  // namespace
