// The dedicated server on the packed sample content loads the sample soldier's move graph and
// its gesture graph once each, through the shared banks, when the soldier type loads, with
// every animation the content writer made for it and no loader warning.

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

TEST(SampleMoves, TheServerLoadsEachSoldierGraphOnceWithoutWarnings) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  program_fixture::Program program(dir);
  program.LinkSampleMissions();
  program.Start({"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                 "-profiles=" + profiles.string()});
  ASSERT_TRUE(program.WaitForOutput(program_fixture::kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = program_fixture::ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(Count(report, "Move graph CfgMovesSampleMan: 109 moves, 62 actions, 869 transitions, 109 moves animated"), 1u) << report;
  EXPECT_EQ(Count(report, "Move graph CfgGesturesSampleMan: 3 moves, 0 actions, 6 transitions, 3 moves animated"), 1u) << report;
  for (const char* warning : {"Bad ipol transition", "Bad simple transition", "Bad disabled transition", ": Bad move ",
                              "item count not multiple", "Bad bone name", "Bad action name", "Warning: looped",
                              "No default vars", "wrong sum of probabilities", "unset head bob mode",
                              "Bad animation file format", "Move graph CfgMovesSampleMan: no class"}) {
    EXPECT_EQ(report.find(warning), std::string::npos) << warning << "\n" << report;
  }
}

}  // namespace
