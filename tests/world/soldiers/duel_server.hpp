#pragma once

// The soldier duels played on the server program as a user starts it: a mission folder
// "duel.SampleIsland" written from the given text beside the sample content, both sides' only
// soldiers in AI roles, fixed 20 ms frames with every group thinking in every frame
// (SIM_FRAME_MS), the server's random stream from `seed`, and the mission variable "duel" written
// after each frame line (SIM_WATCH_VARIABLE). The server runs until `done` holds for its output
// so far (or the harness gives up waiting), then is stopped with SIGINT.

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace duel_server {

// Walks the server's output line by line: the game time of each frame line ("frame .. game
// <ms>") goes to `frame`, the watched variable's lines ("variable duel [...]", the text from
// the bracket on) to `duel`; the session's start line sets `*started`.
inline void ReadDuelLines(const std::string& output, const std::function<void(int gameMs)>& frame,
                          const std::function<void(const char* values)>& duel, bool* started) {
  constexpr const char kDuel[] = "variable duel ";
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    int number = 0, gate = 0, game = 0;
    double clock = 0.0;
    if (std::sscanf(line.c_str(), "frame %d gate %d clock %lf game %d", &number, &gate, &clock, &game) == 4) {
      frame(game);
    } else if (line.rfind(kDuel, 0) == 0) {
      duel(line.c_str() + sizeof kDuel - 1);
    } else if (line.find("session mission duel.SampleIsland started") != std::string::npos) {
      *started = true;
    }
  }
}

// The server's output (standard output and error) when it stopped.
inline std::string PlayDuelServer(const std::string& mission, uint32_t seed,
                                  const std::function<bool(const std::string&)>& done, const std::string& what) {
  namespace fs = std::filesystem;
  test_support::TempDir dir;
  const fs::path run = dir.Path() / "run";
  const fs::path folder = run / "mpmissions" / "duel.SampleIsland";
  fs::create_directories(folder);
  fs::create_directories(dir.Path() / "home");
  std::error_code ignored;
  fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", ignored);
  std::ofstream(folder / "mission.sqm", std::ios::binary) << mission;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "hostname=\"Duel\";\n";

  test_support::ChildProgram server;
  test_support::ChildStartOptions options;
  // West's only soldier and east's only soldier play AI roles; a player still joining keeps
  // the mission from being lost.
  options.environment = {"SIM_SESSION_MISSION=duel.SampleIsland", "SIM_AI_ROLES=1:0:0,0:0:0",
                         "SIM_PENDING_PLAYERS=1",                 "SIM_WATCH_VARIABLE=duel",
                         "SIM_FRAME_MS=20",                       "SIM_RANDOM_SEED=" + std::to_string(seed)};
  if (!server.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + (dir.Path() / "profiles").string(),
                     "-config=" + config.string()},
                    run.string(), (dir.Path() / "home").string(), options)) {
    ADD_FAILURE() << "the server did not start";
    return std::string();
  }
  server.WaitUntil(done, what);
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0) << server.Both();
  return server.Both();
}

}  // namespace duel_server
