// The dedicated server on the packed sample content reads the sample soldier's class with every
// key the soldier type asks for, finds his four body hit points and reports no voice lookup
// fault.

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SampleSoldier, TheServerReadsTheSoldierClassWithoutFaults) {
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
  for (const char* fault : {"not found in CfgVoiceTypes", "SampleSoldier.isMan", "SampleSoldier.costTurnCoef",
                            "SampleSoldier.boneRPupil", "SampleSoldier.BackPack", "HitPoints::Hit", "Squad picture"}) {
    EXPECT_EQ(report.find(fault), std::string::npos) << fault << "\n" << report;
  }
}

}  // namespace
