// The client under Xvfb on the harbour mission whose init script sets the sample ammunition
// crate beside the player: the gear key ("Gear", G in the default controls) starts the crate's
// Gear action, the soldier's gear move opens the gear display on the crate, which draws its
// panel over the scene; one Escape closes it and nothing more (the client goes on without the
// panel), and the next Escape quits as before.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "drive_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_gear_test {

using namespace program_fixture;

// The share of the gear panel's area (the middle of the window) that is dark: the panel's
// colour under its light texts.
double DarkPanelShare(const std::vector<uint32_t>& picture) {
  int dark = 0, all = 0;
  for (int y = 70; y < 290; y++) {
    for (int x = 90; x < 550; x++, all++) {
      const uint32_t p = picture[size_t(y) * 640 + size_t(x)];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 120) dark++;
    }
  }
  return double(dark) / all;
}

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

  // The open display draws its panel.
  std::vector<uint32_t> open;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        open = drive_fixture::WindowPicture(xvfb.Display(), program.Pid());
        return !open.empty() && DarkPanelShare(open) > 0.6;
      },
      "the gear panel"))
      << "dark share " << (open.empty() ? -1.0 : DarkPanelShare(open));
  drive_fixture::KeepPicture(open, "gear_open");

  // One Escape closes the display and nothing more: the client goes on, its panel gone.
  const char* closed = "Gear display closed for ";
  x11_windows::PressKey(xvfb.Display(), program.Pid(), "Escape");
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return ReadAll(rpt).find(closed) != std::string::npos; },
                                closed))
      << program.Both() << ReadAll(rpt);
  // The frame drawn after the close comes when the client gets to it: the window shows the panel
  // until then.
  std::vector<uint32_t> after;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        after = drive_fixture::WindowPicture(xvfb.Display(), program.Pid());
        return !after.empty() && DarkPanelShare(after) < 0.3;
      },
      "the panel gone"));
  ASSERT_TRUE(drive_fixture::SettledPicture(program, xvfb.Display(), &after, "the scene again"));
  drive_fixture::KeepPicture(after, "gear_closed");
  EXPECT_LT(DarkPanelShare(after), 0.3);
  EXPECT_EQ(ReadAll(rpt).find("Player left in "), std::string::npos) << "the client ended with the display";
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
