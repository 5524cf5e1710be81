// The client under Xvfb on the harbour mission whose init script sets the sample ammunition
// crate beside the player: the action keys of the default controls ("PrevAction" [,
// "NextAction" ], "Action" Enter) open the action menu, which offers the crate's gear among the
// player's actions; Enter starts the selected gear action, whose move opens the gear display on
// the crate.

#include <gtest/gtest.h>

#include <string>

#include "action_menu_walk.hpp"
#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace sample_action_menu_test {

using namespace program_fixture;

// The player stands at (1215, 870); the crate's supply point lies about 1.7 m from him.
const char* const kCrateInit = R"(; The crate at the player's side.
crate = "SampleAmmoCrate" createVehicle [1214.5, 868.6, 0]
crate addMagazineCargoGlobal ["SampleRifleMag", 2]
)";

using action_menu_walk::LastLine;

TEST(SampleActionMenu, TheActionKeysOpenTheMenuAndEnterStartsTheCratesGear) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  ASSERT_FALSE(mission.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "menu.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqs", kCrateInit}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission menu.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);

  // ] opens the menu (the crate's supply point may take a moment to count him in reach).
  const std::string shows = "Action menu shows ";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (!LastLine(ReadAll(rpt), shows).empty()) return true;
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "bracketright");
        return false;
      },
      "the menu open"))
      << program.Both() << ReadAll(rpt);
  // [ walks up to the gear row (the best of his actions; [ stops at the top).
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (LastLine(ReadAll(rpt), shows).find(", Gear selected") != std::string::npos) return true;
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "bracketleft");
        return false;
      },
      "the gear selected"))
      << program.Both() << ReadAll(rpt);
  // Enter starts it; the gear move opens the display.
  const char* chosen = "Action menu starts Gear";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (ReadAll(rpt).find(chosen) != std::string::npos) return true;
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "Return");
        return false;
      },
      chosen))
      << program.Both() << ReadAll(rpt);
  const char* opened = "Gear display opened for ";
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return ReadAll(rpt).find(opened) != std::string::npos; },
                                opened))
      << program.Both() << ReadAll(rpt);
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
  // Every action offered has its menu text: the salute and surrender of his move too.
  EXPECT_EQ(report.find("Unknown action"), std::string::npos) << report;
  const size_t line = report.find(opened);
  ASSERT_NE(line, std::string::npos);
  EXPECT_NE(report.substr(line, report.find('\n', line) - line).find("ammocrate"), std::string::npos) << report;
  // Started once.
  EXPECT_EQ(report.find(chosen, report.find(chosen) + 1), std::string::npos) << report;
}

// The harbour mission with its truck parked, square to the map, with its driver's door (the
// model's "getin_driver" point, 1.4 m right of and 2.3 m ahead of its middle) a metre from the
// player: the menu offers the driver's seat, and Enter on it starts it.
TEST(SampleActionMenu, BesideTheTruckTheMenuOffersTheDriversSeatAndEnterStartsIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  std::string mission = ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm");
  const std::string parked = "position[]={1204,10,862};\n\t\t\tazimut=20;";
  const size_t at = mission.find(parked);
  ASSERT_NE(at, std::string::npos) << "the truck's place in the harbour mission";
  mission.replace(at, parked.size(), "position[]={1212.6,10,867.7};\n\t\t\tazimut=0;");
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "truck.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission truck.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);

  // The menu's keys walk it to the driver's seat.
  ASSERT_TRUE(action_menu_walk::WalkTo(program, xvfb.Display(), rpt, "Get in as driver", 0)) << program.Both() << ReadAll(rpt);
  const char* chosen = "Action menu starts Get in as driver";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (ReadAll(rpt).find(chosen) != std::string::npos) return true;
        x11_windows::PressKey(xvfb.Display(), program.Pid(), "Return");
        return false;
      },
      chosen))
      << program.Both() << ReadAll(rpt);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Unknown action"), std::string::npos) << report;
}

}  // namespace sample_action_menu_test
