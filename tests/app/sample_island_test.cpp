// The dedicated server started as scripts/run starts it, on the packed sample content: it loads
// the sample island's world file and plays the sample mission on it, its units standing on the
// island's terrain. The heights come from the world file as the content build wrote it, read
// by the tests' own reader of the file layout.

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world_file_reader.hpp"

namespace {

namespace fs = std::filesystem;

struct PlacedEntity {
  std::string type;
  double x = 0, y = 0, z = 0;
};

// The report's "Mission entity <type>: <class>, model <model> (<n> levels) at <x>, <y>, <z>" lines.
std::vector<PlacedEntity> MissionEntities(const std::string& report) {
  std::vector<PlacedEntity> found;
  const std::string head = "Mission entity ";
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + head.size())) {
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t colon = line.find(':');
    const size_t where = line.rfind(" at ");
    if (colon == std::string::npos || where == std::string::npos) continue;
    PlacedEntity e;
    e.type = line.substr(head.size(), colon - head.size());
    char comma;
    std::istringstream numbers(line.substr(where + 4));
    if (numbers >> e.x >> comma >> e.y >> comma >> e.z) found.push_back(e);
  }
  return found;
}

// Whether the report lists every entity the mission says it made ("Mission created <n>
// entities", then one "Mission entity" line each).
bool ListsEveryMissionEntity(const std::string& report) {
  const std::string head = "Mission created ";
  const size_t at = report.find(head);
  if (at == std::string::npos) return false;
  const int made = std::atoi(report.c_str() + at + head.size());
  return static_cast<int>(MissionEntities(report).size()) >= made;
}

// The report of the dedicated server started on the sample content, stopped once it is up and
// its report lists the mission's entities.
std::string ServerReport(test_support::TempDir& dir, const char* name) {
  const fs::path profiles = dir.Path() / name;
  program_fixture::Program program(dir);
  program.LinkSampleMissions();
  program.Start({"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                 "-profiles=" + profiles.string()});
  EXPECT_TRUE(program.WaitForOutput(program_fixture::kBanner)) << program.Both();
  const fs::path report = profiles / "Vexa2Exp.RPT";
  EXPECT_TRUE(program.WaitUntil([&](const std::string&) { return ListsEveryMissionEntity(program_fixture::ReadAll(report)); },
                                "mission entities"))
      << program.Both() << program_fixture::ReadAll(report);
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  return program_fixture::ReadAll(profiles / "Vexa2Exp.RPT");
}

TEST(SampleIsland, TheServerPlaysTheSampleMissionOnTheIslandsTerrain) {
  test_support::TempDir dir;
  const std::string report = ServerReport(dir, "profiles");

  // The island's world file, with the objects the content's description places.
  const std::string loaded = "World island\\sampleisland.wrp loaded: 64 x 64 cells, ";
  const size_t at = report.find(loaded);
  ASSERT_NE(at, std::string::npos) << report;
  // The village, the woods, the harbour and the road: a few hundred objects.
  EXPECT_GT(std::atoi(report.c_str() + at + loaded.size()), 200) << report.substr(at, 80);
  EXPECT_NE(report.find(" static objects", at), std::string::npos) << report;
  EXPECT_EQ(report.find("Cannot load world"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission sample.SampleIsland started on island SampleIsland"), std::string::npos) << report;

  // Every unit (the patrol's three among them), the tank with its crew of three, the crewed
  // truck with its driver and its two riflemen, the supply truck, the mine and the shore's sound
  // stand on the terrain under them; the tank (and its crew with it) on its tracks, its bottom
  // 7.5 cm clear of the ground (a little more on a slope).
  test_world_file::WorldFile world;
  ASSERT_TRUE(test_world_file::ParseWorld(test_world_file::ReadFileBytes(SIM_SAMPLE_WORLD_FILE), world));
  const std::vector<PlacedEntity> entities = MissionEntities(report);
  ASSERT_EQ(entities.size(), 19u) << report;
  const auto tank = std::find_if(entities.begin(), entities.end(), [](const PlacedEntity& e) { return e.type == "SampleTank"; });
  ASSERT_NE(tank, entities.end()) << report;
  // The sample trucks (and the crews with them) stand on their loaded springs: the dampers' rest
  // position, 5 cm (damperSize 0.1, damperForce 2), above the wheels' points.
  const auto onSprings = [&entities](const PlacedEntity& at) {
    return std::any_of(entities.begin(), entities.end(), [&at](const PlacedEntity& e) {
      return e.type == "SampleTruck" && e.x == at.x && e.z == at.z;
    });
  };
  for (const PlacedEntity& e : entities) {
    const double ground = test_world_file::SurfaceY(world, e.x, e.z);
    const bool onTracks = e.x == tank->x && e.z == tank->z;
    const double above = onTracks ? 0.08 : onSprings(e) ? 0.05 : 0.0;
    EXPECT_NEAR(e.y, ground + above, onTracks ? 0.03 : 0.01) << e.type << " at " << e.x << ", " << e.z;
    EXPECT_GT(ground, 1.0) << e.type << " at " << e.x << ", " << e.z;  // on the island, not the sea floor
  }
}

// The plates the report gives the mission's crewed vehicles ("..., plate <text>" at the end of
// their "Mission entity" lines), by type, in report order.
std::vector<std::string> MissionPlates(const std::string& report) {
  std::vector<std::string> plates;
  const std::string head = "Mission entity ";
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + head.size())) {
    std::string line = report.substr(at, report.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t plate = line.rfind(", plate ");
    if (plate == std::string::npos) continue;
    plates.push_back(line.substr(head.size(), line.find(':') - head.size()) + " " + line.substr(plate + 8));
  }
  return plates;
}


// Every machine, and every run, numbers the mission's vehicles alike: the plates come from the
// mission's seed and the items' ids in the island's format (two of its letters, a dash, four
// digits), and two runs of the server give the same ones.
TEST(SampleIsland, TheServerGivesTheMissionsVehiclesTheSamePlatesOnEveryRun) {
  test_support::TempDir dir;
  const std::vector<std::string> first = MissionPlates(ServerReport(dir, "first"));
  const std::vector<std::string> second = MissionPlates(ServerReport(dir, "second"));
  ASSERT_EQ(first.size(), 3u);  // the two trucks and the tank
  EXPECT_EQ(first, second);
  const std::string letters = "ABCEHKMPTX";
  for (const std::string& p : first) {
    const std::string plate = p.substr(p.find(' ') + 1);
    ASSERT_EQ(plate.size(), 7u) << p;
    EXPECT_NE(letters.find(plate[0]), std::string::npos) << p;
    EXPECT_NE(letters.find(plate[1]), std::string::npos) << p;
    EXPECT_EQ(plate[2], '-') << p;
    EXPECT_TRUE(std::all_of(plate.begin() + 3, plate.end(), [](char c) { return c >= '0' && c <= '9'; })) << p;
  }
  // Different ids give different plates.
  EXPECT_NE(first[0].substr(first[0].find(' ')), first[1].substr(first[1].find(' ')));
}

}  // namespace
