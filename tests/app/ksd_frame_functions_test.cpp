#include "app/ksd_frame_functions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/report_file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr char kChildReportOption[] = "-fatalchildreport=";
constexpr char kChildTest[] = "KSDFrameFunctionsChild.DISABLED_ErrorMessageEndsTheProcess";

// The report path given to a child run of this test binary; empty in an ordinary run.
std::string ChildReportPath() {
  const std::string option = kChildReportOption;
  for (const std::string& argument : platform::CommandLineArguments()) {
    if (argument.compare(0, option.size(), option) == 0) return argument.substr(option.size());
  }
  return std::string();
}

TEST(KSDFrameFunctions, LinkingTheShellInstallsTheApplicationObjects) {
  EXPECT_EQ(GFrameFunctions, &LinkedFrameFunctions());
  EXPECT_EQ(GApplicationInfoFunctions, &LinkedApplicationInfoFunctions());
}

// Run only by the test below, in a child process: everything as the program ships it (the
// linked frame functions, the default fatal handler), with the report file moved to the
// parent's temporary folder.
TEST(KSDFrameFunctionsChild, DISABLED_ErrorMessageEndsTheProcess) {
  const std::string report = ChildReportPath();
  ASSERT_FALSE(report.empty()) << "runs as a child of ErrorMessageWritesTheReportAndExitsWithCodeOne";
  GlobalReportFile().Relocate(report.c_str());
  ErrorMessage("Cannot open %s", "world.cfg");
  std::_Exit(3);  // only when ErrorMessage returned
}

// Hides GoogleTest's sharding variables from a child run of this binary while it starts, so that
// the child runs its one filtered test whichever shard the parent is; restored afterwards.
class WithoutShardEnvironment {
public:
  WithoutShardEnvironment() {
    for (int i = 0; i < 2; ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(kNames[i]);
    }
  }
  ~WithoutShardEnvironment() {
    for (int i = 0; i < 2; ++i) {
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
    }
  }

private:
  static constexpr const char* kNames[2] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
  std::optional<std::string> saved_[2];
};

TEST(KSDFrameFunctions, ErrorMessageWritesTheReportAndExitsWithCodeOne) {
  test_support::TempDir dir;
  const std::string report = (dir.Path() / "child.RPT").string();
  platform::ChildProcess child;
  WithoutShardEnvironment unsharded;
  ASSERT_TRUE(child.Start(platform::ExecutablePath(),
                          {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + kChildTest,
                           kChildReportOption + report}));
  ASSERT_EQ(child.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  EXPECT_EQ(child.ExitCode(), 1);
  const std::string text = dir.ReadFile("child.RPT");
  EXPECT_NE(text.find("\r\nErrorMessage: Cannot open world.cfg\r\n"), std::string::npos) << text;
}

}  // namespace
