/*
 * Exercises the file server's cache of open read handles on real files in a temporary directory.
 * Opening a path hands out a counted handle, and the close that ends its last use makes it idle,
 * so that a later open of the same path gets it back. Trimming, flushing and stopping are the ways
 * shown for a handle to leave the cache, and the tests check which handles each one spares.
 */
#include "core/files/read_handle_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/file_buffer_loading.hpp"
#include "core/files/file_server.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/os/file.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::TempDir;

class ReadHandleCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    server_ = new FileServerST;
    server_->SetCacheLimit(4 << 20);
  }
  // Runs before dir_ is destroyed, so the server is gone before the directory object that its
  // files live in. Any Ref held in a test body has ended by then too.
  void TearDown() override { delete server_; }

  std::string Write(const std::string& name, const std::string& content) {
    return dir_.WriteFile(name, content).string();
  }

  TempDir dir_;
  FileServerST* server_ = nullptr;
};

TEST_F(ReadHandleCacheTest, OpensOnceAndSharesAcrossLetterCase) {
  Write("Data.bin", "0123456789");
  ReadHandleInfo* a = server_->OpenReadHandle((dir_.Str() + "/Data.bin").c_str());
  ReadHandleInfo* b = server_->OpenReadHandle((dir_.Str() + "/DATA.BIN").c_str());
  ASSERT_TRUE(server_->CheckReadHandle(a));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->users, 2);
  EXPECT_EQ(server_->Handles().Total(), 1);
  EXPECT_EQ(server_->Handles().Active(), 1);
  EXPECT_EQ(server_->GetFileSize(a), 10);
  // False because b still counts as a user (2 to 1); the next close takes the count to 0 and
  // answers true.
  EXPECT_FALSE(server_->CloseReadHandle(a));
  EXPECT_TRUE(server_->CloseReadHandle(b));  // became idle, stays open for reuse
  EXPECT_EQ(server_->Handles().Idle(), 1);
  EXPECT_EQ(server_->OpenReadHandle((dir_.Str() + "/data.bin").c_str()), a);
  server_->CloseReadHandle(a);
}

TEST_F(ReadHandleCacheTest, MissingFileGivesUnopenedHandleFoundAgain) {
  const std::string name = dir_.Str() + "/missing.bin";
  ReadHandleInfo* h = server_->OpenReadHandle(name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(server_->CheckReadHandle(h));
  EXPECT_EQ(server_->GetFileSize(h), 0);
  EXPECT_EQ(server_->GetSystemHandle(h), -1);
  EXPECT_EQ(server_->GetFileTime(h), 0u);
  EXPECT_EQ(server_->OpenReadHandle(name.c_str()), h);
  // Nothing closed h after two opens, yet it counts as idle: opening a missing file does not put
  // its handle in use.
  EXPECT_EQ(server_->Handles().Idle(), 1);
  // A request on it reads nothing and makes no request.
  EXPECT_FALSE(server_->SubmitRequest(nullptr, nullptr, 0, h, 0, 100));
}

TEST_F(ReadHandleCacheTest, IdleHandlesBeyond64AreTrimmedOldestFirst) {
  std::vector<ReadHandleInfo*> handles;
  const std::string busy = Write("busy.bin", "x");
  ReadHandleInfo* inUse = server_->OpenReadHandle(busy.c_str());
  for (int i = 0; i < 66; ++i) {
    const std::string path = Write("f" + std::to_string(i), "abc");
    handles.push_back(server_->OpenReadHandle(path.c_str()));
  }
  // Closing in order makes f0 the oldest idle handle. Of 66 idle handles 64 may stay, so f0 and f1
  // go; with the busy one that leaves 65 in total.
  for (ReadHandleInfo* h : handles) server_->CloseReadHandle(h);
  EXPECT_EQ(server_->Handles().Idle(), 64);
  EXPECT_EQ(server_->Handles().Total(), 65);
  // The two closed first went; the one still used stayed.
  auto find = [&](const std::string& name) {
    // A hit is paired with a CloseReadHandle below, just like an open, which is why inUse is
    // closed twice at the end. A miss gives null even though the file is still on disk.
    return server_->Handles().GetReadHandle((dir_.Str() + "/" + name).c_str(), true);
  };
  EXPECT_EQ(find("f0"), nullptr);
  EXPECT_EQ(find("f1"), nullptr);
  ReadHandleInfo* f2 = find("f2");
  ASSERT_NE(f2, nullptr);
  server_->CloseReadHandle(f2);
  EXPECT_EQ(find("busy.bin"), inUse);
  server_->CloseReadHandle(inUse);
  server_->CloseReadHandle(inUse);
}

TEST_F(ReadHandleCacheTest, FlushReleasesTheCachedHandleBeforeAWrite) {
  const std::string path = Write("w.bin", std::string(10000, 'a'));
  ReadHandleInfo* h = server_->OpenReadHandle(path.c_str());
  {
    // The source takes over the use gained by OpenReadHandle: the test never closes h itself, and
    // the flush after this scope succeeds because the source has let go.
    Ref<FileBufferLoading> source = new FileBufferLoading(server_, h);
    char c = 0;
    ASSERT_EQ(source->Read(&c, 5000, 1), 1u);
    EXPECT_EQ(c, 'a');
    EXPECT_GT(server_->CachedPages(), 0u);
    // Still held by the source: the flush refuses and keeps the handle.
    EXPECT_FALSE(server_->FlushReadHandle(path.c_str()));
    EXPECT_EQ(server_->Handles().Total(), 1);
    EXPECT_EQ(server_->CachedPages(), 0u);  // its pages are dropped all the same
  }
  EXPECT_TRUE(server_->FlushReadHandle(path.c_str()));
  EXPECT_EQ(server_->Handles().Total(), 0);
  EXPECT_EQ(server_->CachedPages(), 0u);
  EXPECT_TRUE(server_->FlushReadHandle(path.c_str()));  // nothing open: true

  {
    platform::FileHandle out = OpenForWrite(path.c_str());
    ASSERT_TRUE(out.IsOpen());
    // Shorter than the old 10000 bytes, so a stale size would show, but still long enough for
    // offset 5000 to exist in both versions and tell them apart by its letter.
    ASSERT_EQ(out.Write(std::string(8000, 'b').data(), 8000), 8000);
  }
  ReadHandleInfo* again = server_->OpenReadHandle(path.c_str());
  EXPECT_EQ(server_->GetFileSize(again), 8000);
  Ref<FileBufferLoading> source = new FileBufferLoading(server_, again);
  char c = 0;
  ASSERT_EQ(source->Read(&c, 5000, 1), 1u);
  EXPECT_EQ(c, 'b');  // the new content, not the old cached page
}

TEST_F(ReadHandleCacheTest, StopKeepsOnlyMarkedIdleHandles) {
  const std::string kept = Write("kept.bin", "k");
  const std::string plain = Write("plain.bin", "p");
  ReadHandleInfo* k = server_->OpenReadHandle(kept.c_str());
  server_->KeepReadHandle(k);
  server_->CloseReadHandle(k);
  server_->CloseReadHandle(server_->OpenReadHandle(plain.c_str()));
  EXPECT_EQ(server_->Handles().Total(), 2);
  // Both handles are idle at this point, so the mark set by KeepReadHandle is all that decides
  // which one survives.
  server_->Stop();
  EXPECT_EQ(server_->Handles().Total(), 1);
  EXPECT_EQ(server_->Handles().GetReadHandle(kept.c_str(), true), k);
  server_->CloseReadHandle(k);
}

TEST(ReadHandleTime, ConvertsFileTimeToSecondsSince1970) {
  // File times count units of 100 ns, 10,000,000 to the second, so ten seconds past the epoch
  // gives 10. A time before 1970 gives 0 rather than wrapping round to a huge unsigned value.
  EXPECT_EQ(FileTimeToSeconds1970(platform::kFileTimeUnixEpoch + 10ULL * 10000000ULL), 10u);
  EXPECT_EQ(FileTimeToSeconds1970(0), 0u);
}

}  // namespace
