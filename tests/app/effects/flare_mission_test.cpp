// The client under Xvfb on the flare test mission: the init script fires a flare over the quay
// at night, the flare lights two seconds later and runs the mission's "onFlare.sqs", whose
// variable the mission's trigger waits for to end the mission.

#include <gtest/gtest.h>

#include <string>

#include "../program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace flare_mission_test {

using namespace program_fixture;

TEST(FlareMission, TheLitFlareRunsTheMissionsOnFlareScript) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(),
                 (fs::path(SIM_CONTENT_DIR) / "missions" / "flares.SampleIsland.tbo").string()},
                options);
  const char* ended = "Mission ended: END1";
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find(ended) != std::string::npos; },
      ended))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_NE(report.find("Mission flares.SampleIsland started on SampleIsland"), std::string::npos) << report;
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Error in expression"), std::string::npos) << report;
  // The flare is drawn with its own model.
  EXPECT_EQ(report.find("No shape for ammo type SampleFlare"), std::string::npos) << report;
}

}  // namespace flare_mission_test
