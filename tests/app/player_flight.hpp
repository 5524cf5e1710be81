#pragma once

// The client on a flight test mission under Xvfb until its first picture: the player's view
// from the report ("Player view from <class> at x, y, z, heading h"), the picture's pixels and
// the report, with keys held from the first frames.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/client_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/temp_dir.hpp"

namespace player_flight {

struct PlayerView {
  bool found = false;
  float x = 0, y = 0, z = 0, heading = 0;
};

inline PlayerView ViewOf(const std::string& report, const std::string& vehicleClass) {
  PlayerView view;
  const std::string key = "Player view from " + vehicleClass + " at ";
  const size_t at = report.find(key);
  if (at == std::string::npos) return view;
  view.found = std::sscanf(report.c_str() + at + key.size(), "%f, %f, %f, heading %f", &view.x, &view.y, &view.z,
                           &view.heading) == 4;
  return view;
}

struct FlightRun {
  PlayerView view;
  std::vector<uint32_t> pixels;
  std::string report;
};

// `mission` is the mission bank's file name in the content's "missions" folder.
inline FlightRun Fly(const std::string& display, const char* mission, const char* vehicleClass,
                     const std::vector<std::string>& keys, const char* name) {
  namespace fs = std::filesystem;
  test_support::TempDir dir;
  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = display;
  options.arguments = {std::string("-screenshot=") + name, (fs::path(SIM_CONTENT_DIR) / "missions" / mission).string()};
  options.awaited = "Screenshot saved: ";
  options.heldKeys = keys;
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(dir, options);
  FlightRun flight;
  flight.report = run.report;
  EXPECT_TRUE(run.reached) << run.output << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  flight.view = ViewOf(run.report, vehicleClass);
  const fs::path shot = screenshot_files::FindFile(run.profiles, std::string(name) + ".png");
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(!shot.empty() && screenshot_files::DecodePng(shot, &width, &height, &flight.pixels)) << run.report;
  return flight;
}

// The heading change from `from` to `to` in degrees, within -180..180.
inline float Turn(float from, float to) {
  float turn = to - from;
  if (turn > 180.0f) turn -= 360.0f;
  if (turn < -180.0f) turn += 360.0f;
  return turn;
}

}  // namespace player_flight
