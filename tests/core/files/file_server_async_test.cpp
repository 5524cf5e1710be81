#include "core/files/file_server_async.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/files/file_buffer_loading.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/os/file.hpp"
#include "platform/os/thread.hpp"
#include "file_server_test_files.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::GatedScatterReads;
using test_support::PatternByte;
using test_support::TempDir;
using test_support::WaitUntil;
using test_support::WritePattern;

class Recorder : public RequestableObject {
public:
  int GetCompletionThread() const override { return 0; }
  void RequestDone(void*, int reason) override {
    reasons.push_back(reason);
    onThread = std::this_thread::get_id();
  }
  std::vector<int> reasons;
  std::thread::id onThread;
};

class FileServerAsyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    server_ = new FileServerST;
    server_->SetCacheLimit(16 << 20);
    proxy_ = new FileServerAsync(server_);
    proxy_->Start();
  }
  void TearDown() override {
    proxy_->Stop();
    delete proxy_;
    delete server_;
  }

  TempDir dir_;
  FileServerST* server_ = nullptr;
  FileServerAsync* proxy_ = nullptr;
};

TEST_F(FileServerAsyncTest, ReadsAnyByteRangeFromSeveralThreads) {
  const size_t size = 200000;
  const std::string path = WritePattern(dir_, "async.bin", size);
  ReadHandleInfo* handle = proxy_->OpenReadHandle(path.c_str());
  ASSERT_TRUE(proxy_->CheckReadHandle(handle));
  EXPECT_EQ(proxy_->GetFileSize(handle), static_cast<int>(size));
  Ref<FileBufferLoading> source = new FileBufferLoading(proxy_, handle);
  std::atomic<int> bad{0};
  auto reader = [&](unsigned seed) {
    std::mt19937 random(seed);
    for (int i = 0; i < 30; ++i) {
      const uint32_t start = random() % size;
      const uint32_t length = random() % 30000;
      std::vector<uint8_t> out(length);
      const uint32_t expected = std::min<uint32_t>(length, size - start);
      if (source->Read(out.data(), start, length) != expected) ++bad;
      for (uint32_t k = 0; k < expected; ++k) {
        if (out[k] != PatternByte(start + k)) {
          ++bad;
          break;
        }
      }
    }
  };
  std::thread a(reader, 1u), b(reader, 2u);
  reader(3u);
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0);
  source.Free();
}

TEST_F(FileServerAsyncTest, StreamThroughControlFunctionsAndMainThreadCallbacks) {
  const std::string path = WritePattern(dir_, "ctl.bin", 50000);
  FileServerST* oldServer = SetFileServer(server_);
  proxy_->Stop();  // the control functions run their own proxy for the global server
  StartFileServer(true);
  ASSERT_NE(GetFileServerProxy(), nullptr);
  EXPECT_EQ(GetFileServerFunctions(), GetFileServerProxy());
  {
    QIFStream in;
    in.OpenFile(path.c_str());
    ASSERT_FALSE(in.fail());
    std::vector<uint8_t> out(50000);
    EXPECT_EQ(in.Read(out.data(), 50000), 50000u);
    for (uint32_t k = 0; k < 50000; ++k) ASSERT_EQ(out[k], PatternByte(k)) << k;

    // A request with a main-thread handler completes on the proxy thread; the handler is
    // told here, when the main thread pumps its callbacks.
    Ref<Recorder> recorder = new Recorder;
    const std::string other = WritePattern(dir_, "ctl2.bin", 40000);
    ReadHandleInfo* h = GetFileServerFunctions()->OpenReadHandle(other.c_str());
    Ref<FileReqRef> request;
    ASSERT_TRUE(WaitUntil([&] {
      const bool ready =
          GetFileServerFunctions()->RequestRange(request, recorder, nullptr, 0, h, 0, 40000);
      UpdateFileServer();
      return ready;
    }));
    // A done record answers its range and pages on the calling thread.
    const FileRequestRange range = GetFileServerFunctions()->GetRequestRange(request);
    EXPECT_EQ(range.handle, h);
    EXPECT_EQ(range.start, 0u);
    EXPECT_EQ(range.size, 40000u);
    EXPECT_EQ(GetFileServerFunctions()->GetRequestRange(nullptr).handle, nullptr);
    FileBufferDescriptor page = GetFileServerFunctions()->GetRequestBuffer(request, 5000);
    ASSERT_FALSE(page.IsEmpty());
    EXPECT_EQ(page.buffer->Data()[5000 - page.fileOffset], PatternByte(5000));
    page = FileBufferDescriptor();
    EXPECT_TRUE(WaitUntil([&] {
      UpdateFileServer();
      return !recorder->reasons.empty();
    }));
    EXPECT_EQ(recorder->reasons, (std::vector<int>{0}));
    EXPECT_EQ(recorder->onThread, std::this_thread::get_id());
    request.Free();
    GetFileServerFunctions()->CloseReadHandle(h);
  }
  StopFileServer();
  EXPECT_EQ(GetFileServerFunctions(), server_);
  SetFileServerFunctions(nullptr);
  SetFileServer(oldServer);
}

TEST_F(FileServerAsyncTest, LongNamesAreCutTo511Characters) {
  // The message buffer holds 511 characters: a longer name opens its first 511.
  const std::string base = dir_.Str() + "/";
  const std::string name = base + std::string(511 - base.size(), 'a');
  std::string longer = name + std::string(90, 'b');
  ReadHandleInfo* handle = proxy_->OpenReadHandle(longer.c_str());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(std::string(proxy_->GetReadHandleName(handle).CStr()), name);
}

class Silent : public RequestableObject {
public:
  void RequestDone(void*, int) override {}
};

TEST_F(FileServerAsyncTest, RangeRecordsAreSharedByPriority) {
  GatedScatterReads gated;
  FileReadFunctions* previous = SetFileReadFunctions(&gated);
  const std::string path = WritePattern(dir_, "share.bin", 100000);
  ReadHandleInfo* handle = proxy_->OpenReadHandle(path.c_str());
  Ref<Silent> handler = new Silent;
  Ref<FileReqRef> first, again, urgent, inner;
  EXPECT_FALSE(proxy_->RequestRange(first, handler, nullptr, 20000, handle, 0, 8192));
  // A higher number reuses the record; so does a range it contains.
  EXPECT_FALSE(proxy_->RequestRange(again, handler, nullptr, 25000, handle, 0, 8192));
  EXPECT_EQ(again.GetRef(), first.GetRef());
  EXPECT_FALSE(proxy_->RequestRange(inner, handler, nullptr, 30000, handle, 100, 50));
  EXPECT_EQ(inner.GetRef(), first.GetRef());
  // A lower number on the unfinished record of exactly this range makes a second record.
  proxy_->RequestRange(urgent, handler, nullptr, 50, handle, 0, 8192);
  EXPECT_NE(urgent.GetRef(), first.GetRef());
  EXPECT_EQ(proxy_->IndexedRecords(), 1);
  gated.gate.Set();
  EXPECT_TRUE(WaitUntil(
      [&] { return proxy_->RequestRange(urgent, handler, nullptr, 50, handle, 0, 8192); }));
  first.Free();
  again.Free();
  inner.Free();
  urgent.Free();
  proxy_->CloseReadHandle(handle);
  proxy_->Restart();
  SetFileReadFunctions(previous);
}

TEST_F(FileServerAsyncTest, RecordsAgeOutAfter8FramesWhenDoneAnd80Otherwise) {
  GatedScatterReads gated;
  FileReadFunctions* previous = SetFileReadFunctions(&gated);
  const std::string path = WritePattern(dir_, "age.bin", 100000);
  ReadHandleInfo* handle = proxy_->OpenReadHandle(path.c_str());
  // Waits for an index clean-up that started after the frames were counted: the proxy cleans
  // up after each batch of messages, so one posted message makes a clean-up follow. The first
  // round lets a clean-up already under way (which may have read the frame counter before the
  // frames were counted) finish; the second one's clean-up starts after that.
  auto cleanup = [&] {
    for (int round = 0; round < 2; ++round) {
      const uint64_t before = proxy_->CleanupRuns();
      proxy_->CheckReadHandle(handle);
      ASSERT_TRUE(WaitUntil([&] { return proxy_->CleanupRuns() != before; }));
    }
  };
  auto frames = [](int n) {
    for (int i = 0; i < n; ++i) StartUsagePeriod();
  };
  Ref<FileReqRef> open;  // stays unfinished: its read is held at the gate
  EXPECT_FALSE(proxy_->RequestRange(open, nullptr, nullptr, 0, handle, 0, 4096));
  // The proxy thread serves the record's message and its read reaches the worker, where the
  // gate holds it, before the frames are counted: they age a served, unfinished record.
  ASSERT_TRUE(WaitUntil([&] {
    return static_cast<bool>(server_->Worker().FindReadOf(handle->GetOpenTask()));
  }));
  frames(9);
  cleanup();
  EXPECT_EQ(proxy_->IndexedRecords(), 1);  // not done: survives 9 frames
  frames(72);
  cleanup();
  EXPECT_EQ(proxy_->IndexedRecords(), 0);  // 81 frames: gone whatever its state
  gated.gate.Set();

  Ref<FileReqRef> done;
  ASSERT_TRUE(WaitUntil(
      [&] { return proxy_->RequestRange(done, nullptr, nullptr, 0, handle, 40000, 4096); }));
  frames(8);
  cleanup();
  EXPECT_EQ(proxy_->IndexedRecords(), 1);
  frames(1);
  cleanup();
  EXPECT_EQ(proxy_->IndexedRecords(), 0);  // done and untouched for 9 frames
  open.Free();
  done.Free();
  proxy_->CloseReadHandle(handle);
  proxy_->Restart();
  SetFileReadFunctions(previous);
}

TEST_F(FileServerAsyncTest, QueryFileTimeGoesThroughTheProxy) {
  const std::string path = WritePattern(dir_, "time.bin", 10);
  platform::FileWriteTime expected;
  ASSERT_TRUE(platform::GetFileTime(path, &expected));
  Ref<FileTimeResult> result = new FileTimeResult;
  proxy_->QueryFileTime(result, path.c_str());
  EXPECT_EQ(result->Get(), static_cast<uint32_t>(expected.unixTime));
}

TEST_F(FileServerAsyncTest, RequestFileExistsGoesThroughTheProxy) {
  const std::string path = WritePattern(dir_, "here.bin", 10);
  Ref<FileExistsResult> here = new FileExistsResult;
  Ref<FileExistsResult> none = new FileExistsResult;
  proxy_->RequestFileExists(here, path.c_str());
  proxy_->RequestFileExists(none, (dir_.Str() + "/none.bin").c_str());
  EXPECT_TRUE(here->Get());
  EXPECT_FALSE(none->Get());
}

}  // namespace
