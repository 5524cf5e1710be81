// The viewer mode's converter: where the registry names it, its command line and working
// folder, waiting for it or handing it back, and the output frame around conversions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/viewer/tessler_functions.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Converter : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.Open((dir_.Path() / "registry").string()));
    previous_ = platform::SetSystemRegistry(&registry_);
    tool_ = dir_.Path() / "tool";
    std::filesystem::create_directories(tool_);
    // A converter of our own: it writes its folder and arguments next to itself.
    const std::filesystem::path script = tool_ / "convert.sh";
    std::ofstream(script) << "#!/bin/sh\npwd > args.txt\nfor a in \"$@\"; do echo \"$a\" >> args.txt; done\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  void TearDown() override { platform::SetSystemRegistry(previous_); }
  void Name(const std::string& path, const std::string& exe) {
    const std::string key = platform::RegistryKeyPath(platform::kRegistryLocalMachine, kTesslerRegistryKey);
    ASSERT_TRUE(registry_.SetString(key, "path", path));
    ASSERT_TRUE(registry_.SetString(key, "exe", exe));
  }

  test_support::TempDir dir_;
  platform::Registry registry_;
  platform::Registry* previous_ = nullptr;
  std::filesystem::path tool_;
};

TEST_F(Converter, AMissingRegistryValueIsNamedOnStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunConverter("a.tga", "a.taa", "binarize", nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot read registry HKEY_LOCAL_MACHINE/Software\\QXStudio\\Tessler/path\n");
  Name(tool_.string() + "/", "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunConverter("a.tga", "a.taa", "binarize", nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot read registry HKEY_LOCAL_MACHINE/Software\\QXStudio\\Tessler/exe\n");
}

TEST_F(Converter, AConverterThatCannotStartIsReported) {
  Name(tool_.string() + "/", "missing.sh");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunConverter("a.tga", "a.taa", "binarize", nullptr), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
  EXPECT_NE(err.find(" Cannot run missing.sh\n"), std::string::npos) << err;
}

TEST_F(Converter, RunsInItsFolderWithTheSourceAndDestination) {
  Name(tool_.string() + "/", "convert.sh");
  // Waited for: its output is complete on return.
  EXPECT_EQ(RunConverter("in put.tga", "out.taa", "binarize", nullptr), 0);
  EXPECT_EQ(ReadAll(tool_ / "args.txt"), tool_.string() + "\n-C\n" + platform::CurrentFolder() + "\nin put.tga\nout.taa\n");

  std::filesystem::remove(tool_ / "args.txt");
  platform::ChildProcess process;
  EXPECT_EQ(RunConverter("b.png", "b.taa", "binarize", &process), 0);
  ASSERT_GE(process.Id(), 0);
  EXPECT_EQ(process.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  EXPECT_NE(ReadAll(tool_ / "args.txt").find("b.png\nb.taa\n"), std::string::npos);
}

TEST_F(Converter, ConversionsAreFramedAndTheSessionEndsWhenIdle) {
  Name(tool_.string() + "/", "convert.sh");
  BrakkorTesslerFunctions maker;
  maker.SetKeeperPeriodForTest(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(maker.Make("c.tga", "c.taa", "binarize", nullptr), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Converting resources, please wait -----------\r\n---------------------------------------------\r\n");
  // The keeper closes the idle session by itself; the next conversion opens a new one.
  while (maker.SessionOpen()) std::this_thread::yield();
  testing::internal::CaptureStdout();
  EXPECT_EQ(maker.Make("d.tga", "d.taa", "binarize", nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Converting resources, please wait", 0), 0u);
}

}  // namespace
