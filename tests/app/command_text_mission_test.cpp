// The client under Xvfb on the shipped command-text mission: its init.sqf writes what the
// format, configuration, value and text commands give, and the report holds each line.

#include <gtest/gtest.h>

#include <string>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/xvfb_server.hpp"

namespace command_text_mission_test {

using namespace program_fixture;

TEST(CommandTextMission, TheInitScriptsCommandResultsReachTheReport) {
  // Without a virtual display the client cannot be run here, so the test is skipped and not
  // counted as failed.
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path source = fs::path(SIM_SOURCE_DIR) / "content/mpmissions/cmdtext.SampleIsland";
  const std::string mission = ReadAll(source / "mission.sqm");
  const std::string init = ReadAll(source / "init.sqf");
  // Stops at once if either mission file is missing or empty, so a bad source tree is not mistaken
  // for a client fault.
  ASSERT_FALSE(mission.empty() || init.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "cmdtext.SampleIsland.tbo";
  // The two files are packed into a fresh bank in the temporary folder, so the client reads the
  // mission from a bank and not from the source tree.
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}, {"init.sqf", init}}));
  const test_support::ClientRun run = test_support::RunClientOnBank(dir, xvfb.Display(), bank, {}, "[\"done\"]");
  // A wrong exit code does not end the test, so the report lines below are still compared.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const char* const lines[] = {
      "[\"format\",\"1 of two, <NULL-object>\"]",
      "[\"number\",20,true]",
      "[\"class\",\"Bird\",\"Air\",true]",
      "[\"array\",0,\"ARRAY\"]",
      "[\"null\",true,false,true,false]",
      "[\"side\",\"Resistance\",\"West\",\"WEST\"]",
      "[\"text\",\"a b & c\",true,\"one and \"]",
      "[\"localize\",\"Commands at work\"]",
  };
  // Each line is searched for on its own, so their order in the report is not checked, and a miss
  // prints the whole report.
  for (const char* line : lines) EXPECT_NE(run.report.find(line), std::string::npos) << line << "\n" << run.report;
}

}  // namespace command_text_mission_test
