// The client under Xvfb on the harbour mission whose init script sets the sample ammunition
// crate beside the player: the gear key ("Gear", G in the default controls) starts the crate's
// Gear action, the soldier's gear move opens the gear display on the crate, Escape closes it,
// and the next Escape quits as before.

#include <gtest/gtest.h>

#include <string>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_gear_test {

using namespace program_fixture;

// The player stands at (1215, 870); the crate's supply point lies 1.4 m east of the crate, so
// about 1.7 m from him, inside its reach.
const char* const kCrateInit = R"(; The crate at the player's side.
crate = "SampleAmmoCrate" createVehicle [1214.5, 868.6, 0]
crate addMagazineCargoGlobal ["SampleRifleMag", 2]
)";

TEST(SampleGear, TheGearKeyOpensTheCratesGearAndEscapeClosesIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  ASSERT_FALSE(mission.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "gear.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kCrateInit}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission gear.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);

  // G held until the display is open (the gear move plays first).
  const char* opened = "Gear display opened for ";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        x11_windows::SendKey(xvfb.Display(), program.Pid(), "g", true);
        return ReadAll(rpt).find(opened) != std::string::npos;
      },
      opened))
      << program.Both() << ReadAll(rpt);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "g", false);

  // Escape closes the display and nothing more.
  const char* closed = "Gear display closed for ";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (ReadAll(rpt).find(closed) != std::string::npos) return true;
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "Escape");
        return false;
      },
      closed))
      << program.Both() << ReadAll(rpt);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();

  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Unknown action"), std::string::npos) << report;
  const size_t line = report.find(opened);
  ASSERT_NE(line, std::string::npos);
  EXPECT_NE(report.substr(line, report.find('\n', line) - line).find("ammocrate"), std::string::npos) << report;
  // Opened once.
  EXPECT_EQ(report.find(opened, line + 1), std::string::npos) << report;
}

}  // namespace sample_gear_test
