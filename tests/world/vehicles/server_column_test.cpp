// The dedicated server on the shipped column test mission: two AI sample trucks of one group
// drive up the island's road in a column to their waypoint, around a car parked on the road. The
// server child writes both trucks' positions each frame; the trigger at the waypoint ends the
// mission (four minutes without it end the mission the other way). The server draws the
// mission fixtures' random stream (SIM_TEST_SEED picks another); the server runs in real time,
// so a seed does not repeat a run: the bounds hold for any run.

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace server_column_test {

namespace fs = std::filesystem;

struct Place {
  double x = 0;
  double z = 0;
};

uint32_t FixedSeed() {
  const char* text = std::getenv("SIM_TEST_SEED");
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : world_init_test::FixedRandomSeed::kSeed;
}

double Distance(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The reports the server wrote anywhere under `folder`.
std::string ReportsUnder(const fs::path& folder) {
  std::string report;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return report;
}

// The shipped config's formationZ of a vehicle class (0 when not found).
double FormationZOf(const std::string& className) {
  std::ifstream in(std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp", std::ios::binary);
  const std::string config{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t at = config.find("class " + className + " ");
  const size_t key = at == std::string::npos ? at : config.find("formationZ", at);
  double z = 0;
  if (key != std::string::npos && std::sscanf(config.c_str() + key, "formationZ = %lf", &z) != 1) z = 0;
  return z;
}

// The least lock radius of a vehicle of the shipped model file (max(4, 1.5 x radius + 2.5)), with
// the radius taken no larger than half the longest side of its body box (the bounding sphere
// holds the box); 0 when the file has no body box.
double LeastLockRadiusOfModel(const std::string& file) {
  std::ifstream in(std::string(SIM_CONTENT_SOURCE_DIR) + "/models/" + file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "part box body size %lf %lf %lf", &x, &y, &z) == 3) {
      const double radius = 0.5 * std::max({x, y, z});
      return std::max(4.0, 1.5 * radius + 2.5);
    }
  }
  return 0;
}

// One frame in which the child wrote both trucks' positions: the game time (ms) and, for the
// leader and the follower, the place and the avoidance offset (m, positive right).
struct Frame {
  int game = 0;
  Place leader, follower;
  double leaderOffset = 0, followerOffset = 0;
};

std::vector<Frame> ColumnTrack(const std::string& output) {
  std::vector<Frame> track;
  std::map<std::string, Place> places;
  std::map<std::string, double> offsets;
  int game = 0;
  std::istringstream lines(output);
  std::string line;
  const auto flush = [&] {
    if (places.count("truck1") != 0 && places.count("truck2") != 0) {
      track.push_back(Frame{game, places["truck1"], places["truck2"], offsets["truck1"], offsets["truck2"]});
    }
    places.clear();
    offsets.clear();
  };
  while (std::getline(lines, line)) {
    int frame = 0, gate = 0;
    double clock = 0;
    if (std::sscanf(line.c_str(), "frame %d gate %d clock %lf game %d", &frame, &gate, &clock, &game) == 4) flush();
    char name[32] = {};
    Place p;
    double offset = 0;
    if (std::sscanf(line.c_str(), "object %31s %lf %lf", name, &p.x, &p.z) == 3) places[name] = p;
    if (std::sscanf(line.c_str(), "avoid %31s %lf", name, &offset) == 2) offsets[name] = offset;
  }
  flush();
  return track;
}

TEST(ServerColumn, TheTrucksDriveTheirPathInAColumnPastTheParkedCarAndTheTriggerEndsTheMission) {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass Column\n\t{\n\t\ttemplate = "
                                             "\"column.SampleIsland\";\n\t};\n};\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  // A player still joining keeps the mission from being lost for want of players.
  options.environment = {"SIM_PENDING_PLAYERS=1", "SIM_WATCH_OBJECTS=truck1,truck2",
                         "SIM_RANDOM_SEED=" + std::to_string(FixedSeed())};
  ASSERT_TRUE(server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                            "-config=" + config.string()},
                           run.string(), (dir.Path() / "home").string(), options));
  const fs::path root = dir.Path();
  server.WaitUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("Mission ended: ") != std::string::npos; },
      "the mission's end");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  const std::string report = ReportsUnder(root);
  EXPECT_NE(report.find("Mission column.SampleIsland started"), std::string::npos) << report << server.Both();
  EXPECT_NE(report.find("Mission ended: END1"), std::string::npos) << report;

  const std::vector<Frame> track = ColumnTrack(server.Output());
  ASSERT_GT(track.size(), 10u) << server.Both();
  const Place waypoint{1507, 1983};
  const Place parked{1493, 1867};
  const Place leaderStart = track.front().leader;
  // The way up the road, for telling ahead from behind.
  const double wx = waypoint.x - leaderStart.x;
  const double wz = waypoint.z - leaderStart.z;
  const double length = std::hypot(wx, wz);
  const auto along = [&](const Place& p) { return ((p.x - leaderStart.x) * wx + (p.z - leaderStart.z) * wz) / length; };
  double closestToParked = 1e9;
  double leastGap = 1e9;
  double mostGap = 0;
  // The frames near the parked car, for a failure: the step, each truck's distance and offset.
  std::ostringstream pass;
  for (size_t i = 0; i < track.size(); i++) {
    const Place& leader = track[i].leader;
    const Place& follower = track[i].follower;
    closestToParked = std::min({closestToParked, Distance(leader, parked), Distance(follower, parked)});
    const bool moved = i > 0 && (Distance(leader, track[i - 1].leader) > 0 || Distance(follower, track[i - 1].follower) > 0);
    if (moved && std::min(Distance(leader, parked), Distance(follower, parked)) < 8.0) {
      pass << "step " << track[i].game - track[i - 1].game << " ms: leader " << Distance(leader, parked) << " m offset "
           << track[i].leaderOffset << ", follower " << Distance(follower, parked) << " m offset "
           << track[i].followerOffset << "\n";
    }
    // Once the column is under way the follower stays behind the leader, neither on its bumper
    // nor left behind.
    if (along(leader) < 10) continue;
    EXPECT_LT(along(follower), along(leader)) << "the follower overtook the leader";
    leastGap = std::min(leastGap, Distance(leader, follower));
    mostGap = std::max(mostGap, Distance(leader, follower));
  }
  EXPECT_GT(leastGap, 8.0);
  // How long each truck stood at most once under way (a lock wait shows here).
  double leaderStood = 0, followerStood = 0;
  for (size_t i = 1, leaderFrom = 0, followerFrom = 0; i < track.size(); i++) {
    if (Distance(track[i].leader, track[i - 1].leader) > 0.05) leaderFrom = i;
    if (Distance(track[i].follower, track[i - 1].follower) > 0.05) followerFrom = i;
    leaderStood = std::max(leaderStood, (track[i].game - track[leaderFrom].game) / 1000.0);
    followerStood = std::max(followerStood, (track[i].game - track[followerFrom].game) / 1000.0);
  }
  std::cout << "column: closest to the parked car " << closestToParked << " m, gap " << leastGap << "-" << mostGap
            << " m, longest stand: leader " << leaderStood << " s, follower " << followerStood << " s\n";
  // The column keeps its spacing: the leader drives slower than his follower once the gap passes
  // 2 x (half his speed in metres + 0.6 x formationZ), 43.5 m at the trucks' 7.5 m/s with
  // formationZ 30. Seen 30-39 m, loaded or not (they start 39 m apart; the leader waits at the
  // parked car's lock); twice formationZ leaves 16.5 m for the slowdown to take hold.
  const double formationZ = FormationZOf("SampleTruck");
  ASSERT_GT(formationZ, 0.0);
  EXPECT_LT(mostGap, 2.0 * formationZ) << "the follower fell behind";
  // Both drove around the parked car, not through it, and both got past it to the waypoint.
  // Neither comes within the parked car's lock: the leader stands short of it for the wait and
  // goes round it with his centre outside it, and the follower keeps to his trail. Seen
  // 12.6-15.4 m, loaded or not; without the lock stop and the way round 3.6-4.8 m (the two bodies
  // touch from about 2.5 m between their centres).
  const double parkedLock = LeastLockRadiusOfModel("car.txt");
  ASSERT_GT(parkedLock, 4.0);
  EXPECT_GT(closestToParked, parkedLock) << pass.str();
  const Place& leaderEnd = track.back().leader;
  const Place& followerEnd = track.back().follower;
  EXPECT_GT(along(followerEnd), along(parked) + 5.0) << followerEnd.x << " " << followerEnd.z;
  for (const Place& end : {leaderEnd, followerEnd}) EXPECT_LT(Distance(end, waypoint), 50.0) << end.x << " " << end.z;
}

}  // namespace server_column_test
