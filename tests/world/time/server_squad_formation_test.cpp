// The dedicated server plays the sample mission for a minute and autosaves: loaded back in this
// process, the save shows the west squad led by its highest rank, its leader well on his way,
// and every other soldier within his formation spacing of his place behind the leader.

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/main/main_config.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace server_squad_formation {
namespace {

namespace fs = std::filesystem;

// Seconds of play before the last autosave.
constexpr int kPlaySeconds = 60;

// The sample mission with the east patrol (its leader and his two men) posted far from the
// squad's route, the crossing's trigger no longer ending it, and one more trigger: a minute in,
// it switches saving off with one last autosave. On their post round (1900, 2600) the patrol is
// in the squad's sight as it reaches the crossing, and the two men would follow their leader
// wherever he alone was sent, south-west toward the squad's waypoint: a squad that meets its
// enemy turns to face him and fights instead of marching in its places. That is what it should
// do, and not what this run looks at, so all three stand far off, keeping their spacing. The
// empty truck parked at the crossing stands off the squad's way too: the squad reaches the
// crossing as the save is written, and a soldier the truck holds up for a moment, before he goes
// round it, is not a squad that lost its places (the truck by the road near the start is the one
// a soldier goes round and then catches up from). Empty when the sample changed so that the
// edits find nothing.
std::string SampleMissionSavingAfterAMinute() {
  std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm", std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* const patrol[][2] = {{"position[]={1900,15,2600};", "position[]={300,12,700};"},
                                    {"position[]={1905,15,2595};", "position[]={305,12,695};"},
                                    {"position[]={1895,15,2595};", "position[]={295,12,695};"}};
  for (const auto& [post, far] : patrol) {
    const size_t east = sqm.find(post);
    if (east == std::string::npos) return std::string();
    sqm.replace(east, std::string(post).size(), far);
  }
  const std::string parked = "position[]={1690,10,2395};";
  const size_t truck = sqm.find(parked);
  if (truck == std::string::npos) return std::string();
  sqm.replace(truck, parked.size(), "position[]={1650,10,2420};");
  // The squad reaching the crossing does not end the mission.
  const std::string ending = "type=\"END1\";";
  const size_t end = sqm.find(ending);
  if (end == std::string::npos) return std::string();
  sqm.erase(end, ending.size());
  const std::string sensors = "class Sensors\n\t{\n\t\titems=3;";
  const size_t at = sqm.find(sensors);
  if (at == std::string::npos) return std::string();
  const std::string timeout = std::to_string(kPlaySeconds);
  sqm.replace(at, sensors.size(),
              "class Sensors\n\t{\n\t\titems=4;\n\t\tclass Item3\n\t\t{\n\t\t\tposition[]={1520,12,2210};\n\t\t\ta=1;\n"
              "\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"true\";\n"
              "\t\t\texpActiv=\"asked = 1; enableSaving [false, true]\";\n\t\t\ttimeoutMin=" +
                  timeout + ";\n\t\t\ttimeoutMid=" + timeout + ";\n\t\t\ttimeoutMax=" + timeout +
                  ";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};");
  return sqm;
}

// The files under `folder` whose names start with `prefix`.
std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
    if (it->is_regular_file(ignored) && it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
  }
  return found;
}

std::string ReportsUnder(const fs::path& folder) {
  std::string report;
  for (const fs::path& path : FilesNamed(folder, "")) {
    if (path.extension() != ".RPT") continue;
    std::ifstream in(path, std::ios::binary);
    report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return report;
}

// The server's random stream: the mission fixtures' fixed seed, or "SIM_TEST_SEED" in the
// environment (to try the run over other streams).
uint32_t FixedSeed() {
  const char* text = std::getenv("SIM_TEST_SEED");
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : world_init_test::FixedRandomSeed::kSeed;
}

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// A world in this process with the sample content's classes, for loading what the server saved.
class ServerSquadFormation : public world_init_test::InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    MainConfig().Clear();
    ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  }
  void TearDown() override {
    world_.reset();
    VehicleTypes().Clear();
    InitTest::TearDown();
  }
};

TEST_F(ServerSquadFormation, AMinuteInTheSavedSquadKeepsItsPlacesBehindTheLeaderOfHighestRank) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  const fs::path mission = run / "mpmissions" / "squad.SampleIsland";
  fs::create_directories(mission);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  const std::string sqm = SampleMissionSavingAfterAMinute();
  ASSERT_FALSE(sqm.empty());
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"squad.SampleIsland\";\n\t};\n};\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  // A player still joining keeps the mission without players going.
  options.environment = {"SIM_WATCH_VARIABLE=asked", "SIM_PENDING_PLAYERS=1", "SIM_RANDOM_SEED=" + std::to_string(FixedSeed())};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const bool saved = server.WaitUntil(
      [&](const std::string&) { return ReportsUnder(dir.Path()).find("Autosave written") != std::string::npos; },
      "the autosave a minute in");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(dir.Path());
  ASSERT_TRUE(saved) << server.Both() << report;
  const std::vector<fs::path> saves = FilesNamed(dir.Path(), "mpautosave");
  ASSERT_EQ(saves.size(), 1u) << report;

  // The same mission started here, then the save loaded over it.
  ArcadeTemplate arcade;
  MissionFileSections sections;
  sections.mission = &arcade;
  ASSERT_EQ(LoadMissionFile((mission / "mission.sqm").string().c_str(), sections, true), LSOK);
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, arcade));
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(squad, nullptr);
  ASSERT_NE(squad->GetLeader(), nullptr);
  const Vector3 leaderStart = squad->GetLeader()->GetPerson()->Position();
  ASSERT_EQ(world_->Load(saves[0].string().c_str(), false), 0);

  squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(squad, nullptr);
  ASSERT_EQ(squad->UnitsCount(), 5);
  AISubgroup* main = squad->GetMainSubgroup();
  AIUnit* leader = main->GetLeader();
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(squad->GetLeader(), leader);
  const Entity* lead = leader->GetPerson();
  EXPECT_GT(Flat(lead->Position() - leaderStart), 20.0f) << "the leader walked";
  const Vector3 ahead = main->GetMoveDirection();
  int kept = 0;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    auto* u = dynamic_cast<AIUnit*>(squad->GetUnit(i));
    if (!u || u == leader) continue;
    EXPECT_LT(u->GetRank(), leader->GetRank()) << "slot " << i;
    const auto* type = dynamic_cast<const EntityAIType*>(u->GetPerson()->GetEntityType());
    ASSERT_NE(type, nullptr);
    const float spacing = std::max(type->formationX, type->formationZ);
    const Vector3 place = u->GetFormationPosition(true);
    const Vector3 at = u->GetPerson()->Position();
    // The margin, for a look at a passing run too.
    std::printf("slot %d: %.2f m from his place\n", i, Flat(place - at));
    EXPECT_LT(Flat(place - at), spacing) << "slot " << i << " at " << at.x << ", " << at.z << "; its place " << place.x
                                         << ", " << place.z;
    EXPECT_LT(ahead.DotProduct(place - lead->Position()), 0.0f) << "slot " << i << " is behind the leader";
    kept++;
  }
  EXPECT_EQ(kept, 4);
}

}  // namespace
}  // namespace server_squad_formation
