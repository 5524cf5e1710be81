// The dedicated server on the shipped column test mission: two AI sample trucks of one group
// drive up the island's road in a column to their waypoint, around a car parked on the road. The
// server child writes both trucks' positions each frame; the trigger at the waypoint ends the
// mission (four minutes without it end the mission the other way).

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace server_column_test {

namespace fs = std::filesystem;

struct Place {
  double x = 0;
  double z = 0;
};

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

// Frames in which the child wrote both trucks' positions: [0] the leader, [1] the follower.
std::vector<std::pair<Place, Place>> ColumnTrack(const std::string& output) {
  std::vector<std::pair<Place, Place>> track;
  std::map<std::string, Place> frame;
  std::istringstream lines(output);
  std::string line;
  const auto flush = [&] {
    if (frame.count("truck1") != 0 && frame.count("truck2") != 0) track.emplace_back(frame["truck1"], frame["truck2"]);
    frame.clear();
  };
  while (std::getline(lines, line)) {
    if (line.rfind("frame ", 0) == 0) flush();
    char name[32] = {};
    Place p;
    if (std::sscanf(line.c_str(), "object %31s %lf %lf", name, &p.x, &p.z) == 3) frame[name] = p;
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
  options.environment = {"SIM_PENDING_PLAYERS=1", "SIM_WATCH_OBJECTS=truck1,truck2"};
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

  const std::vector<std::pair<Place, Place>> track = ColumnTrack(server.Output());
  ASSERT_GT(track.size(), 10u) << server.Both();
  const Place waypoint{1507, 1983};
  const Place parked{1493, 1867};
  const Place leaderStart = track.front().first;
  // The way up the road, for telling ahead from behind.
  const double wx = waypoint.x - leaderStart.x;
  const double wz = waypoint.z - leaderStart.z;
  const double length = std::hypot(wx, wz);
  const auto along = [&](const Place& p) { return ((p.x - leaderStart.x) * wx + (p.z - leaderStart.z) * wz) / length; };
  double closestToParked = 1e9;
  double leastGap = 1e9;
  double mostGap = 0;
  for (const auto& [leader, follower] : track) {
    closestToParked = std::min({closestToParked, Distance(leader, parked), Distance(follower, parked)});
    // Once the column is under way the follower stays behind the leader, neither on its bumper
    // nor left behind.
    if (along(leader) < 10) continue;
    EXPECT_LT(along(follower), along(leader)) << "the follower overtook the leader";
    leastGap = std::min(leastGap, Distance(leader, follower));
    mostGap = std::max(mostGap, Distance(leader, follower));
  }
  EXPECT_GT(leastGap, 8.0);
  // Seen 78-86 m on a quiet machine; a loaded one steps the real-time server unevenly.
  EXPECT_LT(mostGap, 120.0) << "the follower fell behind";
  // Both drove around the parked car, not through it, and both got past it to the waypoint.
  // Seen 3.7-4.0 m; the two bodies touch from about 2.5 m between their centres.
  EXPECT_GT(closestToParked, 2.5);
  const auto& [leaderEnd, followerEnd] = track.back();
  EXPECT_GT(along(followerEnd), along(parked) + 5.0) << followerEnd.x << " " << followerEnd.z;
  for (const Place& end : {leaderEnd, followerEnd}) EXPECT_LT(Distance(end, waypoint), 50.0) << end.x << " " << end.z;
}

}  // namespace server_column_test
