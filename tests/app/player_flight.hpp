#pragma once

// The client on a flight test mission under Xvfb until its first picture: the player's view
// from the report ("Player view from <class> at x, y, z, heading h"), the picture's pixels and
// the report, with keys held from the first frames. Or, for a flight whose keys must not stay
// held for as long as a loaded machine takes to settle its first picture, until a trigger of
// the test's mission copy sees the player's vehicle in an area: the keys are held until then.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_windows.hpp"

namespace player_flight {

struct PlayerView {
  bool found = false;
  float x = 0, y = 0, z = 0, heading = 0;
  // The vehicle's up axis's height (from "Player left in"; 1 when it is level).
  float up = 1;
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

// A rectangle of the map (centre x, z; half sizes `a` across and `b` along the heading
// `angle` in degrees) that ends the mission ("END1") when the player's side is in it, or, when
// `left`, once the player's side is no longer in it.
struct EndArea {
  float x = 0, z = 0, a = 0, b = 0, angle = 0;
  bool left = false;
  // In place of the area: the mission ends this many seconds after it started.
  float seconds = 0;
};

// More of a flight: keys pressed once (down and up again) once the mission's entities are made,
// and an edit of the mission's text (false when it does not apply).
struct FlightOptions {
  std::vector<std::string> tapped;
  bool (*edit)(std::string& mission) = nullptr;
};

// The flight mission `folder` of the content's "missions" sources with `end` as its ending,
// flown with `keys` held from the first frames until the mission ends. The run's picture is the
// window's as the X server shows it then; its view is where and which way the player left the
// mission.
inline FlightRun FlyToEnd(const std::string& display, const char* folder, const char* vehicleClass,
                          const std::vector<std::string>& keys, const EndArea& end,
                          const FlightOptions& more = FlightOptions()) {
  namespace fs = std::filesystem;
  using program_fixture::ReadAll;
  FlightRun flight;
  const auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return std::string(text);
  };
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions" / folder / "mission.sqm");
  const size_t last = mission.rfind("};");
  EXPECT_NE(last, std::string::npos) << folder;
  if (last == std::string::npos) return flight;
  const std::string activation =
      end.seconds <= 0.0f
          ? "\t\t\tactivationBy=\"WEST\";\n" + std::string(end.left ? "\t\t\tactivationType=\"NOT PRESENT\";\n" : "")
          : "\t\t\texpCond=\"true\";\n\t\t\ttimeoutMin=" + number(end.seconds) + ";\n\t\t\ttimeoutMid=" +
                number(end.seconds) + ";\n\t\t\ttimeoutMax=" + number(end.seconds) + ";\n";
  mission.insert(last, "\tclass Sensors\n\t{\n\t\titems=1;\n\t\tclass Item0\n\t\t{\n\t\t\tposition[]={" +
                           number(end.x) + ",0," + number(end.z) + "};\n\t\t\ta=" + number(end.a) +
                           ";\n\t\t\tb=" + number(end.b) + ";\n\t\t\tangle=" + number(end.angle) +
                           ";\n\t\t\trectangular=1;\n" + activation + "\t\t\tage=\"UNKNOWN\";\n"
                           "\t\t\ttype=\"END1\";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  EXPECT_TRUE(!more.edit || more.edit(mission)) << folder;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "flight.SampleIsland.tbo";
  program_fixture::WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  program_fixture::Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  // The keys go down at every look once the window is up, as a user holds them; the tapped ones
  // go down at the first look that finds the mission's entities made, and up at the next.
  int tapLooks = 0;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (x11_windows::CountWindows(display, program.Pid()) == 0) return false;
        for (const std::string& key : keys) x11_windows::SendKey(display, program.Pid(), key.c_str(), true);
        const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
        if (tapLooks < 2 && report.find("Mission entity ") != std::string::npos) {
          for (const std::string& key : more.tapped) x11_windows::SendKey(display, program.Pid(), key.c_str(), tapLooks == 0);
          tapLooks++;
        }
        return report.find("Mission ended: END1") != std::string::npos;
      },
      "the mission's end"))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  for (const std::string& key : keys) x11_windows::SendKey(display, program.Pid(), key.c_str(), false);
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(x11_windows::CaptureWindow(display, program.Pid(), &width, &height, &flight.pixels));
  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  flight.report = ReadAll(profiles / "Vexa2Exp.RPT");
  const std::string key = std::string("Player left in ") + vehicleClass + " at ";
  const size_t at = flight.report.find(key);
  flight.view.found = at != std::string::npos &&
                     std::sscanf(flight.report.c_str() + at + key.size(), "%f, %f, %f, heading %f, up %f", &flight.view.x,
                                 &flight.view.y, &flight.view.z, &flight.view.heading, &flight.view.up) >= 4;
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
