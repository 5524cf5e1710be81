// The client on a copy of the bird test mission: the init script puts the camera on the sample
// bird over the bay and hands the bird to the player. Held, the bird's forward key ("SeagullForward",
// W) flies it on: the copy's script ends the mission once the bird is 20 m from where it was
// first seen, and the picture then is not the one the bird showed before it flew.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using namespace program_fixture;

// After the mission's own init: where the bird was first seen, and, once it is 20 m from there,
// the flag the ending trigger waits for.
const char* const kFollowTheBird = R"(
birdAt = createLocation ["Mount", [1204, 842], 1, 1]
birdAt attachObject gull1
x0 = (getPos birdAt) select 0
z0 = (getPos birdAt) select 1
@(abs (((getPos birdAt) select 0) - x0) + abs (((getPos birdAt) select 1) - z0)) > 20
flown = true
)";

struct BirdRun {
  bool ended = false;
  std::vector<uint32_t> first, last;
  std::string report;
};

// The mission copy with the ending trigger, flown with `keys` held once the first picture has
// been taken until the mission ends (or, without keys, only until that first picture).
BirdRun FlyBird(const std::string& display, const std::vector<std::string>& keys) {
  BirdRun run;
  const fs::path source = fs::path(SIM_SOURCE_DIR) / "content/missions/birdflight.SampleIsland";
  std::string mission = ReadAll(source / "mission.sqm");
  const size_t last = mission.rfind("};");
  EXPECT_NE(last, std::string::npos);
  if (last == std::string::npos) return run;
  mission.insert(last,
                 "\tclass Sensors\n\t{\n\t\titems=1;\n\t\tclass Item0\n\t\t{\n\t\t\tposition[]={1204,10,842};\n"
                 "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END1\";\n"
                 "\t\t\texpCond=\"!isNil \"\"flown\"\"\";\n"
                 "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  const std::string init = ReadAll(source / "init.sqs") + kFollowTheBird;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "birdflight.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", init}}));
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-screenshot=bird", "-profiles=" + profiles.string(), bank.string()},
                options);
  const fs::path reportFile = profiles / "Vexa2Exp.RPT";
  // The first settled picture (the one the screenshot takes) is the bird's at its start.
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (x11_windows::CountWindows(display, program.Pid()) == 0) return false;
        return ReadAll(reportFile).find("Screenshot saved: ") != std::string::npos;
      },
      "the bird's first picture"))
      << program.Both() << ReadAll(reportFile);
  EXPECT_TRUE(x11_windows::CaptureWindow(display, program.Pid(), &width, &height, &run.first));
  if (!keys.empty()) {
    run.ended = program.WaitUntil(
        [&](const std::string&) {
          for (const std::string& key : keys) x11_windows::SendKey(display, program.Pid(), key.c_str(), true);
          return ReadAll(reportFile).find("Mission ended: END1") != std::string::npos;
        },
        "the bird's flight");
    for (const std::string& key : keys) x11_windows::SendKey(display, program.Pid(), key.c_str(), false);
    // The window shows the flight once a frame after it is drawn (a loaded machine may draw it
    // late): the picture is taken again until it is not the start's, or the wait gives up.
    program.WaitUntil(
        [&](const std::string&) {
          if (!x11_windows::CaptureWindow(display, program.Pid(), &width, &height, &run.last)) return false;
          return run.last.size() == run.first.size() &&
                 screenshot_files::ComparePictures(run.last, run.first, 24).offShare > 0.05;
        },
        "a picture of the flight");
  }
  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  run.report = ReadAll(reportFile);
  return run;
}

TEST(BirdFlight, TheForwardKeyFliesTheHandSteeredBirdOn) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const BirdRun run = FlyBird(xvfb.Display(), {"w"});
  ASSERT_TRUE(run.ended) << run.report;
  EXPECT_NE(run.report.find("Mission ended: END1"), std::string::npos) << run.report;
  for (const char* text : {"No entry '", "Warning", "Error", "Unknown FSMEntity"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }
  ASSERT_EQ(run.first.size(), run.last.size());
  ASSERT_FALSE(run.first.empty());
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(run.last, run.first, 24);
  EXPECT_GT(d.offShare, 0.05) << "the picture after the flight is the start's";
  std::printf("%.2f of the picture changed\n", d.offShare);
}

}  // namespace
