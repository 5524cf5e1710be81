// The client on a copy of the parachute test mission: the player starts under the open sample
// parachute from its flying start, 150 m over the quay, and comes down. The copy's init script
// follows the parachute through a location attached to it and a trigger ends the mission once
// it has come down 10 m from where the script first saw it; the report gives the player's view
// at that ending, so the run waits for the state and not for the machine's speed.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/player_flight.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/client_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using namespace program_fixture;

const char* const kChuteInit = R"(; The parachute's height over the ground, followed through a location attached to it.
chuteAt = createLocation ["Mount", [1204, 862], 1, 1]
chuteAt attachObject chute1
startHeight = (getPos chuteAt) select 2
@((getPos chuteAt) select 2) < startHeight - 10
descended = true
)";

// The copy's init script for the whole drop: once the canopy is gone (the mission's name for it
// reads null) the script sets the flag the ending trigger waits for.
const char* const kLandingInit = R"(; Down and the canopy gone.
@isNull chute1
descended = true
)";

// The parachute mission with a trigger that ends it once the init script has seen the
// parachute come down; `init`, when given, is the parachute's init statement.
std::string ChuteMissionWithEndTrigger(const char* init = nullptr) {
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/chuteflight.SampleIsland/mission.sqm");
  if (init) {
    const char* name = "text=\"chute1\";";
    const size_t at = mission.find(name);
    if (at == std::string::npos) return std::string();
    mission.insert(at + std::strlen(name), std::string("\n\t\t\t\t\tinit=\"") + init + "\";");
  }
  const size_t end = mission.rfind("};");
  if (end == std::string::npos) return std::string();
  mission.insert(end,
                 "\tclass Sensors\n\t{\n\t\titems=1;\n\t\tclass Item0\n\t\t{\n\t\t\tposition[]={1204,10,862};\n"
                 "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END1\";\n"
                 "\t\t\texpCond=\"!isNil \"\"descended\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  return mission;
}

TEST(ParachuteDrop, ThePlayerStartsHighUnderTheOpenCanopy) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = ChuteMissionWithEndTrigger();
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "chutedrop.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kChuteInit}}));

  test_support::ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = xvfb.Display();
  options.arguments = {bank.string()};
  // Logged after the ending's own line, in the frame the mission ends.
  options.awaited = "Player view from SampleParachute at ";
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  const test_support::ClientRun run = test_support::RunClient(dir, options);
  ASSERT_TRUE(run.reached) << run.output << run.report;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const size_t ending = run.report.find("Mission ended: END1");
  ASSERT_NE(ending, std::string::npos) << run.report;
  // The view logged at the ending: 10 m below where the parachute was first seen, still high.
  const player_flight::PlayerView view = player_flight::ViewOf(run.report.substr(ending), "SampleParachute");
  ASSERT_TRUE(view.found) << run.report;
  EXPECT_NE(run.report.find("Mission entity SampleParachute: ParachuteAuto"), std::string::npos) << run.report;
  // The canopy drifts up to 3 m/s each way, a new random drift every 2 s, and the wind adds
  // to it; runs here ended up to 15 m from the start, so the bound leaves twice that.
  EXPECT_NEAR(view.x, 1204.0f, 30.0f);
  EXPECT_NEAR(view.z, 862.0f, 30.0f);
  EXPECT_GT(view.y, 100.0f) << run.report;
  EXPECT_LT(view.y, 170.0f) << run.report;
  for (const char* text : {"No entry '", "Warning", "Error", "Bad animation", "not found or empty"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
}

// The drop from 30 m: the canopy lands by the quay, puts the player out and goes. The
// mission ends once the script has seen it gone; the report's last view is then the player's
// own, on foot, and the picture is no longer the one from under the canopy.
TEST(ParachuteDrop, ThePlayerLandsStandsOnFootAndTheCanopyIsGone) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  // The canopy opens 30 m over the quay: its way down from its flying start at 150 m would
  // take two minutes of game time, longer than a loaded machine's guard allows.
  const std::string mission = ChuteMissionWithEndTrigger("this setPos [1204, 862, 30]");
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "chutelanding.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kLandingInit}}));
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions start;
  start.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-screenshot=chute", "-profiles=" + profiles.string(), bank.string()},
                start);
  const fs::path reportFile = profiles / "Vexa2Exp.RPT";
  // The first settled picture is the one from under the canopy, high over the quay.
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> first, last;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (x11_windows::CountWindows(xvfb.Display(), program.Pid()) == 0) return false;
        return ReadAll(reportFile).find("Screenshot saved: ") != std::string::npos;
      },
      "the first picture under the canopy"))
      << program.Both() << ReadAll(reportFile);
  EXPECT_TRUE(x11_windows::CaptureWindow(xvfb.Display(), program.Pid(), &width, &height, &first));
  const bool ended = program.WaitUntil(
      [&](const std::string&) {
        // The view the ending logs (the screenshot logged one of its own before).
        const std::string text = ReadAll(reportFile);
        const size_t end = text.find("Mission ended: END1");
        return end != std::string::npos && text.find("Player view from ", end) != std::string::npos;
      },
      "the landing");
  EXPECT_TRUE(x11_windows::CaptureWindow(xvfb.Display(), program.Pid(), &width, &height, &last));
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(reportFile);
  ASSERT_TRUE(ended) << report;
  const size_t ending = report.find("Mission ended: END1");
  ASSERT_NE(ending, std::string::npos) << report;
  // Put out of the canopy, and on foot: the view at the ending is the soldier's own, near the
  // ground by the quay.
  EXPECT_NE(report.find("Player left in SampleSoldier"), std::string::npos) << report;
  const player_flight::PlayerView view = player_flight::ViewOf(report.substr(ending), "SampleSoldier");
  ASSERT_TRUE(view.found) << report;
  EXPECT_LT(view.y, 40.0f) << report;
  // The camera went with him out of the canopy and its picture is level; he stands on the
  // ground, not where the canopy's get-out point hung metres above it.
  const size_t cameraAt = report.find("Camera on ", ending);
  ASSERT_NE(cameraAt, std::string::npos) << report;
  const size_t upAt = report.find(", up ", cameraAt);
  ASSERT_NE(upAt, std::string::npos) << report;
  const std::string cameraOn = report.substr(cameraAt + 10, upAt - cameraAt - 10);
  float up = 0.0f;
  ASSERT_EQ(std::sscanf(report.c_str() + upAt, ", up %f", &up), 1) << report;
  EXPECT_EQ(cameraOn, "SampleSoldier") << "the camera stayed on the canopy (empty: on nothing once it went)";
  EXPECT_GT(up, 0.97f) << "the view on the ground is rolled\n" << report;
  const size_t footAt = report.find("Player on foot in move ");
  ASSERT_NE(footAt, std::string::npos) << report;
  const char* heightText = std::strstr(report.c_str() + footAt, ", ");
  ASSERT_NE(heightText, nullptr);
  float aboveGround = 100.0f;
  ASSERT_EQ(std::sscanf(heightText, ", %f m above the ground", &aboveGround), 1) << report;
  EXPECT_NEAR(aboveGround, 0.0f, 0.5f) << report;
  for (const char* text : {"No entry '", "Warning", "Error", "Bad animation", "not found or empty"}) {
    EXPECT_EQ(report.find(text), std::string::npos) << text << "\n" << report;
  }
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), last.size());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(last, first, 24);
  EXPECT_GT(d.offShare, 0.05) << "the picture on the ground is the one from under the canopy";
  std::printf("%.2f of the picture changed\n", d.offShare);
}

}  // namespace
