// The file server, the bank layer, the search path and the memory budget as the core library
// ships them: nothing here installs a server, disk functions or hooks by hand. The tests only
// do what start-up does (StartFileServer, mounting banks, setting the search path) and undo it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/file_bank.hpp"
#include "core/files/file_server.hpp"
#include "core/files/file_server_async.hpp"
#include "core/files/search_path.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "file_server_test_files.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::TempDir;

// Bank bytes from the layout: one entry {name NUL, method 0, original size 0, reserved 0,
// time stamp, data size}, the empty-name terminator, then the data.
std::string WiringU32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Entry(const std::string& name, uint32_t size) {
  return name + std::string(1, '\0') + WiringU32(0) + WiringU32(0) + WiringU32(0) + WiringU32(0) + WiringU32(size);
}
std::string OneFileBank(const std::string& name, const std::string& content) {
  return Entry(name, static_cast<uint32_t>(content.size())) + Entry("", 0) + content;
}

std::string ReadAll(const char* path) {
  QIFStream in;
  in.OpenBankOrFile(path);
  if (in.fail()) return "<missing>";
  std::string text(static_cast<size_t>(in.GetDataSize()), '\0');
  text.resize(in.Read(text.data(), static_cast<uint32_t>(text.size())));
  return text;
}

// Mounted banks and the bank switches as start-up leaves them, put back afterwards.
class BankWiringTest : public ::testing::Test {
protected:
  void SetUp() override {
    wasActive_ = BanksActive;
    BanksActive = true;
  }
  void TearDown() override {
    UnmountAllBanks();
    BanksActive = wasActive_;
    SetSearchPath("");
  }
  // Writes <dir>\<name>.tbo through the program's own writer; the path without extension, in
  // the program's own form (backslashes throughout, as the writer names the file it flushes).
  std::string WriteBank(const std::string& name, const std::string& bytes) {
    std::string base = dir_.Str() + "\\" + name;
    std::replace(base.begin(), base.end(), '/', '\\');
    QOFStream out((base + ".tbo").c_str());
    out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    out.Close();
    EXPECT_FALSE(out.Fail());
    return base;
  }

  TempDir dir_;
  bool wasActive_ = false;
};

TEST_F(BankWiringTest, SearchPathFindsAFileInAMountedBank) {
  const std::string bank = WriteBank("mod", OneFileBank("config\\units.txt", "units"));
  ASSERT_TRUE(MountBank(bank.c_str(), "wiringmod").NotNull());
  SetSearchPath((dir_.Str() + "\\missing").c_str());
  AddSearchPath("wiringmod");
  EXPECT_STREQ(FindFileInSearchPath("Config\\Units", ".txt").CStr(), "wiringmod\\config\\units.txt");
  EXPECT_STREQ(FindFileInSearchPath("config\\none", ".txt").CStr(), "config\\none.txt");
}

class BankFlushWiringTest : public BankWiringTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BankFlushWiringTest, RewritingABankFileReleasesTheBankAndItIsReadAfresh) {
  test_support::RecordingFrameFunctions log;
  StartFileServer(GetParam());
  const std::string bank = WriteBank("data", OneFileBank("a.txt", "first"));
  ASSERT_TRUE(MountBank(bank.c_str(), "wiringdata").NotNull());
  EXPECT_EQ(ReadAll("wiringdata\\a.txt"), "first");

  // Writing the bank's file flushes its read handle: the bank lets go of the file first.
  WriteBank("data", OneFileBank("a.txt", "second text"));
  EXPECT_EQ(ReadAll("wiringdata\\a.txt"), "second text");
  EXPECT_FALSE(log.AnyContains("still open"));
  UnmountAllBanks();
  StopFileServer();
}

INSTANTIATE_TEST_SUITE_P(ServerOnMainThreadOrProxy, BankFlushWiringTest, ::testing::Bool());

// The player's files are named by a folder from the system (forward slashes) and the program's
// own parts below it (backslashes): a file read under that name and then written longer under
// the same name is read afresh, not cut to the size the server's cached handle knew.
class DiskFlushWiringTest : public ::testing::TestWithParam<bool> {};

TEST_P(DiskFlushWiringTest, RewritingAFileNamedWithBothSeparatorsIsReadAfresh) {
  StartFileServer(GetParam());
  TempDir dir;
  dir.WriteFile("Users/Tester/Tester.cfg", "");
  const std::string name = dir.Str() + "\\Users\\Tester\\Tester.cfg";
  auto write = [&](const std::string& text) {
    QOFStream out(name.c_str());
    out.Write(text.data(), static_cast<uint32_t>(text.size()));
    out.Close();
    EXPECT_FALSE(out.Fail());
  };
  write("gamma=1;\n");
  EXPECT_EQ(ReadAll(name.c_str()), "gamma=1;\n");
  write("gamma=1;\nshadowQuality=3;\n");
  EXPECT_EQ(ReadAll(name.c_str()), "gamma=1;\nshadowQuality=3;\n");
  StopFileServer();
}

INSTANTIATE_TEST_SUITE_P(ServerOnMainThreadOrProxy, DiskFlushWiringTest, ::testing::Bool());

// The process's file server, started on this thread, reading one file into its cache.
class ServerCacheWiringTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartFileServer(false);
    path_ = test_support::WritePattern(dir_, "cached.bin", kFileBytes);
    QIFStream in;
    in.OpenFile(path_.c_str());
    std::vector<uint8_t> data(kFileBytes);
    ASSERT_EQ(in.Read(data.data(), kFileBytes), kFileBytes);
    ASSERT_EQ(data[kFileBytes - 1], test_support::PatternByte(kFileBytes - 1));
  }
  void TearDown() override { StopFileServer(); }

  static constexpr uint32_t kFileBytes = 4 << 20;
  TempDir dir_;
  std::string path_;
};

TEST_F(ServerCacheWiringTest, BudgetCheckCountsTheStoreBytes) {
  FileServerST* server = GetFileServer();
  const size_t store = server->Store().BytesInUse();
  const size_t pages = server->CachedPages();
  ASSERT_GE(store, size_t{kFileBytes});
  // The heap alone stays below the limit; only with the store's bytes is the budget passed.
  const uint64_t limit = MemoryLimit;
  MemoryLimit = GMemFunctions->TotalAllocated() + store / 2;
  MemoryBudgetCheck();
  MemoryLimit = limit;
  EXPECT_LT(server->CachedPages(), pages);
  EXPECT_LT(server->Store().BytesInUse(), store);
}

TEST_F(ServerCacheWiringTest, StopAndClearGiveTheStoreIdleViewsBack) {
  FileServerST* server = GetFileServer();
  EXPECT_GT(server->Store().IdleViews(), 0);
  server->Stop();
  EXPECT_EQ(server->Store().IdleViews(), 0);
  server->Start();
  QIFStream in;
  in.OpenFile(path_.c_str());
  uint8_t byte = 0;
  ASSERT_EQ(in.Read(&byte, 1), 1u);
  in.Close();
  EXPECT_GT(server->Store().IdleViews(), 0);
  server->Clear();
  EXPECT_EQ(server->Store().IdleViews(), 0);
}

}  // namespace
