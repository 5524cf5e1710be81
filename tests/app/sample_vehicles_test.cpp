// The dedicated server on the sample mission creates the sample truck through the car type and
// the crewed tank with its crew in their seats, and steps them without a configuration error or
// a warning in its report.

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SampleVehicles, TheMissionsTruckLoadsWithoutAConfigurationError) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  program_fixture::Program program(dir);
  program.LinkSampleMissions();
  program.Start({"-server", "-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string(),
                 "-profiles=" + profiles.string()});
  EXPECT_TRUE(program.WaitForOutput(program_fixture::kBanner)) << program.Both();
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  const std::string report = program_fixture::ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_NE(report.find("Mission entity SampleTruck"), std::string::npos) << report;
  // The tank's crew is seated at mission start: each crew member's line names his seat.
  for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank"}) {
    EXPECT_NE(report.find(seat), std::string::npos) << seat << "\n" << report;
  }
  // Nor a warning of the armed entities' binding and steps: the truck's reflectors, wound set,
  // flag proxy and driver's view, its animation sources and its flag each frame.
  for (const char* text : {"No entry '", "Landcontact missing", "Invalid gearbox", "No neutral", "unknown animation source",
                           "aggregateReflectors", "_aggReflectors", "Array tex in", "Array mat in",
                           "Bad light type", " direction in ", "Cannot create", "Proxies of", "No flag",
                           "Warning", "Error"}) {
    EXPECT_EQ(report.find(text), std::string::npos) << text << "\n" << report;
  }
}

}  // namespace
