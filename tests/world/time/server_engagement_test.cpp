// The dedicated server plays the sample mission with its east soldier posted alone within 150 m
// of the west squad, on the squad's way to its waypoint: the squad walks on, fires at him, and his
// damage rises. The mission's own handlers count the squad's shots ("Fired") and note the east
// soldier's damage with each shot and each hit; the session writes that record every frame. The
// world's random generator is seeded, so the run's draws are the same from run to run.

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace server_engagement {
namespace {

namespace fs = std::filesystem;

// The squad's first waypoint (the crossing) and the east soldier's post on the way there, 124 m
// from the squad leader's start.
constexpr float kWaypointX = 1700.0f, kWaypointZ = 2400.0f;
constexpr float kLeadStartX = 1520.0f, kLeadStartZ = 2210.0f;

bool ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

// The sample mission with the east patrol's leader alone at (1605, 2300), the tank and the
// carrier far off, the crossing's trigger no longer ending it, the squad kept from harm and the
// counting handlers. Empty when the sample changed so that the edits find nothing.
std::string SampleMissionWithTheEastSoldierNear() {
  std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm", std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every shot of a squad soldier counts, and notes the east soldier's damage.
  const std::string record = "engage = [shots, damage patrol1]";
  const std::string fired = "this addEventHandler [\"\"Fired\"\", {shots = shots + 1; " + record + "}]";
  size_t at = 0;
  for (int i = 0; i < 5; i++) {
    const std::string soldier = "vehicle=\"SampleSoldier\";";
    at = sqm.find(soldier, at);
    if (at == std::string::npos) return std::string();
    at += soldier.size();
    // Kept from harm, so that the east soldier cannot end the fight before one of them hits him.
    const std::string unharmed = "this allowDamage false; ";
    const std::string init = i == 0 ? "shots = 0; engage = [0, 0]; " + unharmed + fired : unharmed + fired;
    sqm.insert(at, "\n\t\t\t\t\tinit=\"" + init + "\";");
  }
  const std::string hit = "this addEventHandler [\"\"Hit\"\", {" + record + "}]; this addEventHandler [\"\"Dammaged\"\", {" +
                          record + "}]";
  const bool edited =
      ReplaceFirst(sqm, "position[]={1900,15,2600};",
                   "position[]={1605,12,2300};\n\t\t\t\t\ttext=\"patrol1\";\n\t\t\t\t\tinit=\"" + hit + "\";") &&
      ReplaceFirst(sqm, "id=14;", "id=14;\n\t\t\t\t\tpresenceCondition=\"false\";") &&
      ReplaceFirst(sqm, "id=15;", "id=15;\n\t\t\t\t\tpresenceCondition=\"false\";") &&
      ReplaceFirst(sqm, "position[]={1400,12,2050};", "position[]={400,12,400};") &&
      ReplaceFirst(sqm, "position[]={1505,12,2195};", "position[]={500,12,400};") &&
      ReplaceFirst(sqm, "type=\"END1\";", "");
  return edited ? sqm : std::string();
}

// The values of the "<prefix><values>" lines of the output, in order.
std::vector<std::string> LinesAfter(const std::string& output, const std::string& prefix) {
  std::vector<std::string> values;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    if (output.compare(start, prefix.size(), prefix) == 0) {
      values.push_back(output.substr(start + prefix.size(), end - start - prefix.size()));
    }
    start = end + 1;
  }
  return values;
}

struct EngageRecord {
  int shots = 0;
  float damage = 0.0f;
};

std::vector<EngageRecord> EngageRecords(const std::string& output) {
  std::vector<EngageRecord> records;
  for (const std::string& value : LinesAfter(output, "variable engage ")) {
    EngageRecord r;
    if (std::sscanf(value.c_str(), "[%d,%f]", &r.shots, &r.damage) == 2) records.push_back(r);
  }
  return records;
}

float LeadDistanceToTheWaypoint(const std::string& line) {
  float x = 0.0f, z = 0.0f;
  if (std::sscanf(line.c_str(), "%f %f", &x, &z) != 2) return -1.0f;
  return std::hypot(kWaypointX - x, kWaypointZ - z);
}

// Frames the run goes on after the east soldier's first hit.
constexpr size_t kFramesAfterTheFirstHit = 150;
// Frames (of 20 ms) the run waits at most for the first hit: two minutes of play.
constexpr size_t kFramesAtMost = 6000;

TEST(ServerEngagement, TheSquadWalksToItsWaypointFiresAtTheEastSoldierNearItAndHisDamageRises) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  const fs::path mission = run / "mpmissions" / "engage.SampleIsland";
  fs::create_directories(mission);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  const std::string sqm = SampleMissionWithTheEastSoldierNear();
  ASSERT_FALSE(sqm.empty());
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"engage.SampleIsland\";\n\t};\n};\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  options.environment = {"SIM_WATCH_VARIABLE=engage", "SIM_WATCH_OBJECTS=lead", "SIM_PENDING_PLAYERS=1",
                         "SIM_RANDOM_SEED=151"};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const bool done = server.WaitUntil(
      [&](const std::string& output) {
        const std::vector<EngageRecord> records = EngageRecords(output);
        size_t first = 0;
        while (first < records.size() && records[first].damage <= 0.0f) first++;
        if (records.size() > kFramesAtMost) return true;
        if (first >= records.size()) return false;
        // A first round that kills him ends the fight; else the squad fires on until its second
        // shot, and the run goes on a while after the hit.
        const EngageRecord& last = records.back();
        return last.damage >= 1.0f || (last.shots >= 2 && records.size() - first >= kFramesAfterTheFirstHit);
      },
      "the east soldier hit");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  ASSERT_TRUE(done) << server.Both();

  const std::string output = server.Both();
  const std::vector<EngageRecord> records = EngageRecords(output);
  ASSERT_FALSE(records.empty()) << output;
  // He is unharmed until the squad has fired; from then on his damage only rises.
  EXPECT_EQ(records.front().damage, 0.0f) << output;
  size_t firstHit = 0;
  while (firstHit < records.size() && records[firstHit].damage <= 0.0f) firstHit++;
  ASSERT_LT(firstHit, records.size()) << output;
  EXPECT_GT(records[firstHit].shots, 0) << output;
  for (size_t i = 1; i < records.size(); i++) {
    EXPECT_GE(records[i].shots, records[i - 1].shots) << "frame record " << i;
    EXPECT_GE(records[i].damage, records[i - 1].damage) << "frame record " << i;
  }
  EXPECT_GT(records.back().damage, 0.0f) << output;
  // More than one shot, unless the first killed him.
  if (records.back().damage < 1.0f || records[firstHit].shots >= 2) {
    EXPECT_GE(records.back().shots, 2) << output;
  }

  // The squad leader went on towards the crossing.
  const std::vector<std::string> lead = LinesAfter(output, "object lead ");
  ASSERT_FALSE(lead.empty()) << output;
  const float start = std::hypot(kWaypointX - kLeadStartX, kWaypointZ - kLeadStartZ);
  EXPECT_LT(LeadDistanceToTheWaypoint(lead.back()), start - 10.0f) << lead.front() << " .. " << lead.back();
}

}  // namespace
}  // namespace server_engagement
