// The dedicated server started twice on the sample mission, as an operator starts it: each run
// reports its groups with the names the island's "groupNameFormat" gives them and its crewed
// vehicles with their plates, and the two runs agree on every one of them (plates come from the
// mission's seed and the items' ids only, names from the groups' ids).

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

// The report's lines that start with `head`, without their line ends.
std::vector<std::string> LinesStarting(const std::string& report, const std::string& head) {
  std::vector<std::string> lines;
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
    if (at > 0 && report[at - 1] != '\n') continue;
    std::string line = report.substr(at, report.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The plate of each "Mission entity" line that has one, with the line's type and place.
std::vector<std::string> Plates(const std::string& report) {
  std::vector<std::string> plates;
  for (const std::string& line : LinesStarting(report, "Mission entity ")) {
    if (line.find(", plate ") != std::string::npos) plates.push_back(line);
  }
  return plates;
}

std::string RunServerOnTheSampleMission(const test_support::TempDir& dir, const char* name) {
  const fs::path folder = dir.Path();
  Program program(dir, name);
  program.LinkSampleMissions();
  const fs::path config = folder / (std::string(name) + ".cfg");
  std::ofstream(config, std::ios::binary)
      << "hostname=\"Two runs\";\nclass Missions { class M { template=\"sample.SampleIsland\"; }; };\n";
  const fs::path profiles = folder / (std::string(name) + "-profiles");
  program.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string()});
  EXPECT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  return ReadAll(profiles / "Vexa2Exp.RPT");
}

TEST(ServerMissionStart, TwoRunsOfTheSampleMissionNameTheSameGroupsAndGiveTheSamePlates) {
  test_support::TempDir dir;
  const std::string first = RunServerOnTheSampleMission(dir, "first");
  const std::string second = RunServerOnTheSampleMission(dir, "second");
  ASSERT_NE(first.find("Mission sample.SampleIsland started on island SampleIsland"), std::string::npos) << first;

  // East's patrol, then west's squad, tank and truck (its driver and two riflemen): a letter word and a colour by the group's
  // id in its side, the colour changing fastest.
  const std::vector<std::string> groups = LinesStarting(first, "Mission group ");
  EXPECT_EQ(groups, (std::vector<std::string>{"Mission group 1 of side EAST: Alpha Red, 3 units",
                                              "Mission group 1 of side WEST: Alpha Red, 5 units",
                                              "Mission group 2 of side WEST: Alpha Green, 3 units",
                                              "Mission group 3 of side WEST: Alpha Blue, 3 units"}))
      << first;
  EXPECT_EQ(LinesStarting(second, "Mission group "), groups);

  // The tank, the crewed truck and the empty truck, each with a plate of the island's form
  // "$$-####" over its letters "ABCEHKMPTX"; the second run's are the same.
  const std::vector<std::string> plates = Plates(first);
  ASSERT_EQ(plates.size(), 3u) << first;
  for (const std::string& line : plates) {
    const std::string plate = line.substr(line.rfind(", plate ") + 8);
    ASSERT_EQ(plate.size(), 7u) << line;
    EXPECT_NE(std::string("ABCEHKMPTX").find(plate[0]), std::string::npos) << line;
    EXPECT_NE(std::string("ABCEHKMPTX").find(plate[1]), std::string::npos) << line;
    EXPECT_EQ(plate[2], '-') << line;
    EXPECT_EQ(plate.find_first_not_of("0123456789", 3), std::string::npos) << line;
  }
  EXPECT_NE(plates[0].substr(plates[0].rfind(' ')), plates[1].substr(plates[1].rfind(' ')));
  EXPECT_EQ(Plates(second), plates);
}

// The sample mission packed as "mpmissions\\sample.SampleIsland.tbo" (no folder beside it): the
// server opens the bank as its current mission, under the prefix the mission is read from, and
// starts the mission from it.
TEST(ServerMissionStart, APackedMissionIsOpenedAsTheCurrentMissionBank) {
  test_support::TempDir dir;
  Program program(dir, "packed");
  const fs::path source = fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland";
  const fs::path missions = dir.Path() / "packed" / "mpmissions";
  fs::create_directories(missions);
  std::ofstream(missions / "sample.SampleIsland.tbo", std::ios::binary)
      << bank_fixture::Bank({{"mission.sqm", ReadAll(source / "mission.sqm")},
                             {"description.ext", ReadAll(source / "description.ext")}});
  const fs::path config = dir.Path() / "packed.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions { class M { template=\"sample.SampleIsland\"; }; };\n";
  const fs::path profiles = dir.Path() / "profiles";
  program.Start({"-server", "-config=" + config.string(), "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(LinesStarting(report, "Mission bank "),
            (std::vector<std::string>{
                "Mission bank mpmissions\\sample.SampleIsland opened under mpmissions\\__cur_mp.sampleisland\\"}))
      << report;
  EXPECT_NE(report.find("Mission sample.SampleIsland started on island SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(LinesStarting(report, "Mission group ").size(), 4u) << report;
}

}  // namespace
