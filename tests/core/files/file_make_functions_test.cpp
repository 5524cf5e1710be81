// The texture-name resolution and the base file-make hook: which names are made, when a made
// file is used as it is, and what the installed services are asked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/file_make_functions.hpp"
#include "platform/os/process.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

void WriteFile(const std::filesystem::path& path, std::filesystem::file_time_type time) {
  std::ofstream(path) << "x";
  std::filesystem::last_write_time(path, time);
}

// A file maker that records its requests.
class RecordingMaker : public FileMakeFunctions {
public:
  std::vector<std::string> calls;
  int Make(const char* source, const char* destination, const char* rule, platform::ChildProcess* process) override {
    calls.push_back(std::string(source) + " -> " + destination + " " + rule + (process ? " (background)" : ""));
    return 0;
  }
};

// The neighbours of the resolution: the engine, the pending list and the watchdog.
class RecordingServices : public TextureMakeServices {
public:
  bool noDevice = false;
  std::vector<std::string> pending;
  std::vector<std::string> events;
  bool EngineHasNoDevice() override { return noDevice; }
  bool IsConversionPending(const std::string& converted) override {
    for (const std::string& p : pending)
      if (p == converted) return true;
    return false;
  }
  void KeepTextureUnloaded(const std::string& converted) override { events.push_back("unloaded " + converted); }
  void SetFreezeCheck(bool enabled) override { events.push_back(enabled ? "watchdog on" : "watchdog off"); }
};

class TextureNameResolve : public ::testing::Test {
protected:
  void SetUp() override {
    previousMaker_ = SetFileMakeFunctions(&maker_);
    previousServices_ = SetTextureMakeServices(&services_);
  }
  void TearDown() override {
    SetFileMakeFunctions(previousMaker_);
    SetTextureMakeServices(previousServices_);
  }
  std::string At(const char* name) const { return (dir_.Path() / name).string(); }

  test_support::TempDir dir_;
  RecordingMaker maker_;
  RecordingServices services_;
  FileMakeFunctions* previousMaker_ = nullptr;
  TextureMakeServices* previousServices_ = nullptr;
};

TEST_F(TextureNameResolve, OnlyExactSourceExtensionsAreMade) {
  for (const char* name : {"a.paa", "A.TGA", "b.Png", "tga", "folder.tga/file", "plain"}) {
    EXPECT_EQ(ResolveTextureName(At(name)), At(name)) << name;
  }
  EXPECT_TRUE(maker_.calls.empty());
  EXPECT_TRUE(services_.events.empty());
}

TEST_F(TextureNameResolve, ANewerMadeFileIsUsedAsItIs) {
  const auto now = std::filesystem::file_time_type::clock::now();
  WriteFile(At("a.tga"), now - std::chrono::hours(2));
  WriteFile(At("a.taa"), now - std::chrono::hours(1));
  EXPECT_EQ(ResolveTextureName(At("a.tga")), At("a.taa"));
  EXPECT_TRUE(maker_.calls.empty());
  EXPECT_EQ(services_.events, (std::vector<std::string>{"watchdog off", "watchdog on"}));
}

TEST_F(TextureNameResolve, AnOlderOrMissingMadeFileIsMadeAgain) {
  const auto now = std::filesystem::file_time_type::clock::now();
  WriteFile(At("old.png"), now - std::chrono::hours(1));
  WriteFile(At("old.taa"), now - std::chrono::hours(2));
  WriteFile(At("new.tga"), now);
  EXPECT_EQ(ResolveTextureName(At("old.png")), At("old.taa"));
  EXPECT_EQ(ResolveTextureName(At("new.tga")), At("new.taa"));
  EXPECT_EQ(maker_.calls, (std::vector<std::string>{At("old.png") + " -> " + At("old.taa") + " binarize",
                                                    At("new.tga") + " -> " + At("new.taa") + " binarize"}));
  EXPECT_EQ(services_.events[1], "unloaded " + At("old.taa"));
}

TEST_F(TextureNameResolve, WithoutADeviceAPendingConversionIsNotAskedAgain) {
  services_.noDevice = true;
  services_.pending.push_back(At("p.taa"));
  EXPECT_EQ(ResolveTextureName(At("p.tga")), At("p.taa"));
  EXPECT_TRUE(maker_.calls.empty());
  // Another one starts in the background.
  EXPECT_EQ(ResolveTextureName(At("q.tga")), At("q.taa"));
  EXPECT_EQ(maker_.calls, (std::vector<std::string>{At("q.tga") + " -> " + At("q.taa") + " binarize (background)"}));
}

TEST(FileMake, TheBaseHookMakesNothing) {
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(GetFileMakeFunctions()->Make("src.tga", "src.taa", "binarize", nullptr), -1);
  ASSERT_EQ(log.Severities().size(), 1u);
  EXPECT_EQ(log.Severities()[0], (std::pair<int, std::string>(3, "Make not available (requested by 'src.tga')")));
  // Without a hook of the viewer, a texture whose made file is missing keeps the made name.
  EXPECT_EQ(ResolveTextureName("missing/none.tga"), "missing/none.taa");
}

}  // namespace
