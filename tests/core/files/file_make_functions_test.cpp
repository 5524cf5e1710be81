// The texture-name resolution and the base file-make hook: which names are made, when a made
// file is used as it is, and what the installed services are asked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/file_bank.hpp"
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
  void ReloadTexture(const std::string& converted) override { events.push_back("reloaded " + converted); }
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
  // A waited conversion has ended when Make returns: the texture loads again.
  EXPECT_EQ(services_.events[2], "reloaded " + At("old.taa"));
}

// "Not older" decides: equal times use the made file, and a missing file has the time 0, so a
// missing source never asks for a conversion.
TEST_F(TextureNameResolve, AMadeFileNotOlderThanItsSourceIsUsed) {
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
  WriteFile(At("same.tga"), when);
  WriteFile(At("same.taa"), when);
  WriteFile(At("orphan.taa"), when);
  for (const char* name : {"same.tga", "orphan.tga", "nothing.png"}) {
    const std::string source = At(name);
    EXPECT_EQ(ResolveTextureName(source), source.substr(0, source.size() - 4) + ".taa") << name;
  }
  EXPECT_TRUE(maker_.calls.empty());
  for (const std::string& event : services_.events) EXPECT_EQ(event.rfind("watchdog", 0), 0u) << event;
}

// Bank bytes from the bank layout: entries {name NUL, method, original size, reserved, time
// stamp, data size}, an empty-name terminator, then the data.
std::string MakeU32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string BankEntry(const std::string& name, uint32_t time, uint32_t size) {
  return name + std::string(1, '\0') + MakeU32(0) + MakeU32(0) + MakeU32(0) + MakeU32(time) + MakeU32(size);
}

// The times of files in a bank are the bank's time stamps.
TEST_F(TextureNameResolve, FilesInABankCompareByTheirBankTimes) {
  struct Case {
    const char* name;
    uint32_t sourceTime, madeTime;  // 0: not in the bank
    bool made;
  };
  const Case cases[] = {
      {"newer", 1000, 2000, false},
      {"equal", 1500, 1500, false},
      {"older", 2000, 1000, true},
      {"missing", 1000, 0, true},
  };
  std::string header, data;
  for (const Case& c : cases) {
    for (auto [ext, time] : {std::pair<const char*, uint32_t>{".tga", c.sourceTime}, {".taa", c.madeTime}}) {
      if (time == 0) continue;
      header += BankEntry(std::string(c.name) + ext, time, 1);
      data += "x";
    }
  }
  header += BankEntry("", 0, 0);  // the terminator
  dir_.WriteFile("textures.tbo", header + data);
  struct ActiveBanks {
    bool was = BanksActive;
    ActiveBanks() { BanksActive = true; }
    ~ActiveBanks() {
      UnmountAllBanks();
      BanksActive = was;
    }
  } active;
  Ref<QFBank> bank = MountBank((dir_.Path() / "textures").string().c_str(), "bk");
  ASSERT_TRUE(bank.NotNull());
  // As the shell does after mounting: the table is read now (an unread one answers nothing).
  ASSERT_TRUE(bank->LoadHeader());
  for (const Case& c : cases) {
    maker_.calls.clear();
    const std::string source = std::string("bk\\") + c.name + ".tga";
    EXPECT_EQ(ResolveTextureName(source), std::string("bk\\") + c.name + ".taa") << c.name;
    EXPECT_EQ(maker_.calls.size(), c.made ? 1u : 0u) << c.name;
  }
}

TEST_F(TextureNameResolve, WithoutADeviceAPendingConversionIsNotAskedAgain) {
  services_.noDevice = true;
  services_.pending.push_back(At("p.taa"));
  EXPECT_EQ(ResolveTextureName(At("p.tga")), At("p.taa"));
  EXPECT_TRUE(maker_.calls.empty());
  // Another one starts in the background.
  WriteFile(At("q.tga"), std::filesystem::file_time_type::clock::now());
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
