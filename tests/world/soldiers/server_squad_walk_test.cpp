// The dedicated server plays the shipped sample mission with the west squad's playable soldiers
// in AI roles: the squad leader ("lead") plans his way to the squad's first waypoint and walks
// it. Each run steps fixed 20 ms frames with every group thinking in every frame (SIM_FRAME_MS)
// and the world's random stream seeded, so two runs write the same positions.

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace server_squad_walk {
namespace {

namespace fs = std::filesystem;

// The squad's first waypoint and its leader's start (the mission's "mission.sqm").
constexpr double kWaypointX = 1700.0, kWaypointZ = 2400.0;
constexpr double kLeadStartX = 1520.0, kLeadStartZ = 2210.0;
// Frames played: 40 s of game time.
constexpr size_t kFrames = 2000;

struct Place {
  double x = 0.0, z = 0.0;
};

// The leader's place after each frame ("object lead <x> <z>"), as the session wrote them.
std::vector<std::string> LeadLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.rfind("object lead ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

Place PlaceOf(const std::string& line) {
  Place p;
  if (std::sscanf(line.c_str(), "object lead %lf %lf", &p.x, &p.z) != 2) p = Place{-1e9, -1e9};
  return p;
}

double ToWaypoint(const Place& p) { return std::hypot(kWaypointX - p.x, kWaypointZ - p.z); }

// One run of the shipped mission on the server program; its output when it was stopped.
std::string PlaySampleMission() {
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  fs::create_directories(run);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run / "mpmissions", ignored);
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "hostname=\"Squad\";\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  // The squad's two playable soldiers (its leader first) play AI roles; a player still joining
  // keeps the mission from being lost.
  options.environment = {"SIM_SESSION_MISSION=sample.SampleIsland", "SIM_AI_ROLES=1:0:0,1:0:1",
                         "SIM_PENDING_PLAYERS=1",                   "SIM_WATCH_OBJECTS=lead",
                         "SIM_FRAME_MS=20",                         "SIM_RANDOM_SEED=4242"};
  if (!server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                     "-config=" + config.string()},
                    run.string(), (dir.Path() / "home").string(), options)) {
    ADD_FAILURE() << "the server did not start";
    return std::string();
  }
  server.WaitUntil([](const std::string& output) { return LeadLines(output).size() >= kFrames; },
                   std::to_string(kFrames) + " frames with the leader's place");
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  return server.Both();
}

TEST(ServerSquadWalk, TheSampleSquadsLeaderWalksTowardsItsFirstWaypointTheSameOnTwoRuns) {
  const std::string first = PlaySampleMission();
  std::vector<std::string> lead = LeadLines(first);
  ASSERT_GE(lead.size(), kFrames) << first;
  lead.resize(kFrames);
  const double start = std::hypot(kWaypointX - kLeadStartX, kWaypointZ - kLeadStartZ);
  EXPECT_LT(std::hypot(PlaceOf(lead.front()).x - kLeadStartX, PlaceOf(lead.front()).z - kLeadStartZ), 2.0)
      << lead.front();
  // Nearer by far at the end, and never much farther than where he started on the way.
  EXPECT_LT(ToWaypoint(PlaceOf(lead.back())), start - 20.0) << lead.front() << " .. " << lead.back();
  for (const std::string& line : lead) EXPECT_LT(ToWaypoint(PlaceOf(line)), start + 5.0) << line;

  const std::string second = PlaySampleMission();
  std::vector<std::string> again = LeadLines(second);
  ASSERT_GE(again.size(), kFrames) << second;
  again.resize(kFrames);
  for (size_t i = 0; i < kFrames; i++) {
    ASSERT_EQ(lead[i], again[i]) << "frame line " << i;
  }
}

}  // namespace
}  // namespace server_squad_walk
