// The viewer mode's converter: where the registry names it, its command line and working
// folder, waiting for it or handing it back, the output frame around conversions, and the
// shipped texture-making services with conversions in the background.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/process_list.hpp"
#include "app/shell_services.hpp"
#include "app/viewer/tessler_functions.hpp"
#include "core/files/file_make_functions.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string TesslerReadAll(const std::filesystem::path& path) {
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
  EXPECT_EQ(TesslerReadAll(tool_ / "args.txt"), tool_.string() + "\n-C\n" + platform::CurrentFolder() + "\nin put.tga\nout.taa\n");

  std::filesystem::remove(tool_ / "args.txt");
  platform::ChildProcess process;
  EXPECT_EQ(RunConverter("b.png", "b.taa", "binarize", &process), 0);
  ASSERT_GE(process.Id(), 0);
  EXPECT_EQ(process.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  EXPECT_NE(TesslerReadAll(tool_ / "args.txt").find("b.png\nb.taa\n"), std::string::npos);
}

// The keeper's periods are run by the test: the session lasts while every period saw a
// conversion and ends after the first one without.
TEST_F(Converter, ASessionLastsWhileConversionsComeAndEndsAfterAnIdlePeriod) {
  Name(tool_.string() + "/", "convert.sh");
  BrakkorTesslerFunctions maker;
  maker.SetKeeperPeriodForTest(24 * 3600 * 1000);  // only the test's periods
  const std::string begins = "Converting resources, please wait -----------\r\n";
  const std::string ends = "---------------------------------------------\r\n";
  auto convert = [&maker](const char* source) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(maker.Make(source, "x.taa", "binarize", nullptr), 0);
    return testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(convert("c.tga"), begins + ends);
  ASSERT_TRUE(maker.KeeperTickForTest());
  EXPECT_TRUE(maker.SessionOpen());
  // The same session: no new beginning.
  EXPECT_EQ(convert("d.tga"), ends);
  ASSERT_TRUE(maker.KeeperTickForTest());
  EXPECT_TRUE(maker.SessionOpen());
  ASSERT_TRUE(maker.KeeperTickForTest());
  EXPECT_FALSE(maker.SessionOpen());
  EXPECT_FALSE(maker.KeeperTickForTest());
  EXPECT_EQ(convert("e.tga"), begins + ends);
}

// Conversions of two loaders that meet a closed session: one of them opens the next session
// (and ends the last one's keeper), the other converts in it.
TEST_F(Converter, TwoThreadsMeetingAClosedSessionOpenOneSession) {
  BrakkorTesslerFunctions maker;  // no converter named: each conversion fails at once
  maker.SetKeeperPeriodForTest(24 * 3600 * 1000);
  constexpr int kRounds = 100;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int round = 0; round < kRounds; round++) {
    // Close the session of the last round; its keeper thread ends.
    while (maker.KeeperTickForTest()) {
    }
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    auto convert = [&] {
      ready++;
      while (!go) std::this_thread::yield();
      maker.Make("a.tga", "a.taa", "binarize", nullptr);
    };
    std::thread a(convert), b(convert);
    while (ready < 2) std::this_thread::yield();
    go = true;
    a.join();
    b.join();
  }
  testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  auto count = [&out](const std::string& line) {
    int n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("Converting resources, please wait"), kRounds);
  EXPECT_EQ(count("---------------------------------------------\r\n"), 2 * kRounds);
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

// The engine's side of the shipped texture-making services: what its texture bank is asked.
class TextureBankShell : public ShellServices {
public:
  void KeepTextureUnloaded(const std::string& name) override { Note("keep " + name); }
  void ReloadTexture(const std::string& name) override { Note("reload " + name); }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }

private:
  void Note(const std::string& event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
  }
  std::mutex lock_;
  std::vector<std::string> events_;
};

// Without a device the converter runs in the background and its loader waits for it in the
// shell's process list; a second loader of the same texture finds it pending and goes on at
// once, while the texture stays unloaded until the converter has written the file.
TEST_F(Converter, ASecondRequestForAPendingConversionReturnsAtOnce) {
  const std::filesystem::path script = tool_ / "wait.sh";
  std::ofstream(script) << "#!/bin/sh\necho \"$3\" >> calls.txt\n"
                           "while [ ! -e go ]; do sleep 0.01; done\necho made > \"$4\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Name(tool_.string() + "/", "wait.sh");
  const std::string source = (dir_.Path() / "tex.tga").string();
  const std::string converted = (dir_.Path() / "tex.taa").string();
  std::ofstream(source) << "source";

  TextureBankShell shell;
  ShellServices* previousShell = SetShellServices(&shell);
  FileMakeFunctions* previousMaker = GetFileMakeFunctions();
  TextureMakeServices* previousServices = GetTextureMakeServices();
  InstallViewerFileMake();
  testing::internal::CaptureStdout();

  std::string first;
  std::thread loader([&] { first = ResolveTextureName(source); });
  while (!GlobalProcessList().Contains(converted)) std::this_thread::yield();
  std::future<std::string> second = std::async(std::launch::async, [&] { return ResolveTextureName(source); });
  // Bounded only so that a second request that waits fails instead of hanging.
  const bool returned = second.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the second request waited for the conversion";
  EXPECT_EQ(shell.Events(), (std::vector<std::string>{"keep " + converted}));
  EXPECT_TRUE(GlobalProcessList().Contains(converted));

  std::ofstream(tool_ / "go") << "";
  loader.join();
  EXPECT_EQ(second.get(), converted);
  testing::internal::GetCapturedStdout();
  SetFileMakeFunctions(previousMaker);
  SetTextureMakeServices(previousServices);
  SetShellServices(previousShell);

  EXPECT_EQ(first, converted);
  // Reloaded once the file was complete; one conversion ran.
  EXPECT_EQ(shell.Events(), (std::vector<std::string>{"keep " + converted, "reload " + converted}));
  EXPECT_EQ(TesslerReadAll(converted), "made\n");
  EXPECT_EQ(TesslerReadAll(tool_ / "calls.txt"), source + "\n");
  EXPECT_EQ(GlobalProcessList().Count(), 0);
}

}  // namespace
