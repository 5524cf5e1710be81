// The dedicated server as an admin starts it with an "-init=" statement: the statement compiles
// against the command tables registered at start-up and writes its values to the report.

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using program_fixture::kBanner;
using program_fixture::ReadAll;

TEST(ScriptTablesServer, InitStatementReadsTheConfigurationAndTheValueCommands) {
  test_support::TempDir dir;
  const fs::path profiles = dir.Path() / "profiles";
  program_fixture::Program server(dir);
  // Single-quoted strings: the command line keeps double quotes for its own grouping.
  const std::string init =
      "-init="
      "diag_log ['cfg', getNumber (configFile >> 'CfgVehicles' >> 'bird' >> 'maxSpeed'), "
      "configName (configFile >> 'cfgvehicles' >> 'BIRD'), "
      "configName inheritsFrom (configFile >> 'CfgVehicles' >> 'Bird')];"
      "diag_log ['null', isNull objNull, objNull == objNull, WFSideText resistance];"
      "diag_log ['fmt', format ['%1-%2', 1, 'x']]";
  server.Start({"-server", "-profiles=" + profiles.string(), init});
  ASSERT_TRUE(server.WaitForOutput(kBanner)) << server.Both();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  for (const char* line : {"[\"cfg\",20,\"Bird\",\"Air\"]", "[\"null\",true,false,\"Resistance\"]", "[\"fmt\",\"1-x\"]"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

}  // namespace
