// Read failures, retries, file times and the deferred release of handlers.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/files/file_buffer_loading.hpp"
#include "core/files/file_server.hpp"
#include "platform/os/file.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/time.hpp"
#include "support/recording_frame_functions.hpp"
#include "file_server_test_files.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;
using test_support::GatedScatterReads;
using test_support::PatternByte;
using test_support::TempDir;
using test_support::WritePattern;

// Keeps the reasons in the order the calls came, so a test sees the outcome and also that the
// handler ran exactly once. Here 0 means the data arrived, 1 that the request failed.
class ReadRecorder : public RequestableObject {
public:
  void RequestDone(void*, int reason) override { reasons.push_back(reason); }
  std::vector<int> reasons;
};

// Scatter reads fail the first `scatterFailures` times with `scatterError`; unit reads fail
// with `unitError` when it is not 0.
class FaultyReads : public FileReadFunctions {
public:
  // Every call is counted, also one made to fail, so scatterCalls shows retries. With
  // scatterFailures at 1 the first call returns -1 without touching the file and the second
  // reaches the real read. The -1 does not say why, so the code is left as the last error, which
  // the server's log lines then show.
  int64_t ReadScatter(platform::FileHandle& file, uint64_t offset,
                      const platform::FileSegment* segments, size_t count) override {
    ++scatterCalls;
    if (scatterFailures > 0) {
      --scatterFailures;
      platform::SetLastError(static_cast<platform::OsError>(scatterError));
      return -1;
    }
    return FileReadFunctions::ReadScatter(file, offset, segments, count);
  }
  // Unlike the scatter failures this one does not wear off: while unitError is set, recovery
  // cannot succeed on a later page.
  int64_t ReadAt(platform::FileHandle& file, uint64_t offset, void* data, size_t size) override {
    ++unitReads;
    if (unitError != 0) {
      platform::SetLastError(static_cast<platform::OsError>(unitError));
      return -1;
    }
    return FileReadFunctions::ReadAt(file, offset, data, size);
  }
  // Atomic because the worker counts it down. The two error codes below are plain fields, so a
  // test sets them before it submits the request that will meet them.
  std::atomic<int> scatterFailures{0};
  uint32_t scatterError = 0;
  uint32_t unitError = 0;
  std::atomic<int> scatterCalls{0};
  std::atomic<int> unitReads{0};
};

class FileServerReadsTest : public ::testing::Test {
protected:
  // The faulty reads go in before the server exists, so its worker never starts with other read
  // functions. The limit, 16777216 bytes, is far above the few pages read here, so trimming does
  // not disturb the cache checks.
  void SetUp() override {
    previousReads_ = SetFileReadFunctions(&reads_);
    server_ = new FileServerST;
    server_->SetCacheLimit(16 << 20);
    server_->Start();
  }
  // The server goes while reads_ is still installed; only then are the previous functions put back
  // for later tests.
  void TearDown() override {
    delete server_;
    SetFileReadFunctions(previousReads_);
  }
  uint32_t Page() const { return static_cast<uint32_t>(server_->GetPageSize()); }

  // Reads [0, size) through a request and checks the bytes; the recorder's reasons.
  std::vector<int> ReadWhole(const std::string& path, uint32_t size, bool expectData) {
    ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
    Ref<ReadRecorder> recorder = new ReadRecorder;
    Ref<FileRequest> request = server_->SubmitRequest(recorder, nullptr, 5, handle, 0, size);
    EXPECT_TRUE(server_->WaitForRequest(request, -1));
    // Pump the main-thread side before looking at results, so that the recorder has its reason by
    // the time the list is returned.
    server_->Update();
    server_->RunCallbacks(0);
    if (expectData) {
      // One step per page, the last for the tail: 10 pages and 123 bytes take 11 steps. The byte
      // loop goes by d.length because that last page is short.
      for (uint32_t offset = 0; offset < size; offset += Page()) {
        FileBufferDescriptor d = server_->GetRequestBuffer(request, offset);
        EXPECT_FALSE(d.IsEmpty()) << offset;
        if (d.IsEmpty()) break;
        uint32_t bad = 0;
        for (uint32_t k = 0; k < d.length; ++k) bad += d.buffer->Data()[k] != PatternByte(offset + k);
        EXPECT_EQ(bad, 0u) << offset;
      }
    }
    request.Free();
    server_->CloseReadHandle(handle);
    return recorder->reasons;
  }

  RecordingFrameFunctions log_;
  FaultyReads reads_;
  FileReadFunctions* previousReads_ = nullptr;
  TempDir dir_;
  FileServerST* server_ = nullptr;
};

// The one failed scatter read makes the server read the same range again page by page. Every page
// arrives that way, so the handler still gets reason 0.
TEST_F(FileServerReadsTest, FailedScatterReadIsRecoveredUnitByUnit) {
  const uint32_t size = 10 * Page() + 123;
  const std::string path = WritePattern(dir_, "recover.bin", size);
  reads_.scatterError = static_cast<uint32_t>(platform::OsError::InvalidParameter);
  reads_.scatterFailures = 1;
  EXPECT_EQ(ReadWhole(path, size, true), (std::vector<int>{0}));
  EXPECT_EQ(reads_.unitReads.load(), 11);  // one per page, the last one short
  EXPECT_TRUE(log_.AnyContains("File read error: " + path + ",ERROR_INVALID_PARAMETER"));
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(FileServerReadsTest, FailedRecoveryIsReportedAsFatalAndFailsTheRequest) {
  const uint32_t size = 3 * Page();
  const std::string path = WritePattern(dir_, "broken.bin", size);
  reads_.scatterError = 0x1F;  // a device error without a name of its own
  reads_.scatterFailures = 1;
  reads_.unitError = 0x1F;
  EXPECT_EQ(ReadWhole(path, size, false), (std::vector<int>{1}));
  // A code without a name is logged in hexadecimal, 0x1F as 1f, where the test above finds
  // ERROR_INVALID_PARAMETER.
  EXPECT_TRUE(log_.AnyContains("File read error: " + path + ",1f"));
  EXPECT_TRUE(log_.AnyContains("  ReadFile error 1f, offset 0"));
  EXPECT_TRUE(log_.AnyContains("  File read recovery from error 1f has failed with error 1f"));
  EXPECT_TRUE(log_.AnyContains("Error 1f reading file '" + path + "'"));
  EXPECT_EQ(log_.Errors().size(), 1u);  // the fatal stop (returns under the test handler)
  // Pages of a failed read must not stay cached, or a later read would take them for file data.
  EXPECT_FALSE(server_->IsPageCached(server_->OpenReadHandle(path.c_str()), 0));
}

// ReadPage blocks: it makes a request, waits for it and tries fallbacks when the page is not
// there. With unit reads failing throughout, it must end with an empty descriptor and not with an
// unread buffer.
TEST_F(FileServerReadsTest, ReadPageOfAFailedReadLogsEveryFallbackStep) {
  const uint32_t size = 3 * Page();
  const std::string path = WritePattern(dir_, "lost.bin", size);
  reads_.scatterError = 0x1F;
  reads_.scatterFailures = 1;
  reads_.unitError = 0x1F;
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  EXPECT_TRUE(server_->ReadPage(handle, 0, Page()).IsEmpty());
  char description[64];
  // The one page asked for became a request for the whole three-page file, so the text holds the
  // full size in hexadecimal: with 4096-byte pages, 12288 gives "(P0) 0:3000:".
  std::snprintf(description, sizeof(description), "(P0) 0:%x:", size);  // waited: priority 0
  EXPECT_TRUE(log_.AnyContains(std::string("Result not found in the request ") + description +
                               path + "/"));
  EXPECT_TRUE(log_.AnyContains("Request not satisfied"));
  EXPECT_TRUE(log_.AnyContains("Request failed, attempting New fallback"));
  server_->CloseReadHandle(handle);
}

// A request must survive the removal of its pages. When the data arrives, the server finds them
// gone from the cache, logs that and puts them back, so the handler gets 0.
TEST_F(FileServerReadsTest, PagesFlushedWhileBeingReadKeepTheDataThatArrives) {
  const uint32_t size = 3 * Page();
  const std::string path = WritePattern(dir_, "flushed.bin", size);
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  Ref<ReadRecorder> recorder = new ReadRecorder;
  Ref<FileRequest> request = server_->SubmitRequest(recorder, nullptr, 5, handle, 0, size);
  ASSERT_TRUE(request);
  server_->RemoveHandlePages(handle);  // the pending pages leave the cache
  EXPECT_FALSE(server_->IsPageCached(handle, 0));
  EXPECT_TRUE(server_->WaitForRequest(request, -1));
  server_->Update();
  EXPECT_EQ(recorder->reasons, (std::vector<int>{0}));
  EXPECT_TRUE(log_.AnyContains("Item should be already created"));
  EXPECT_TRUE(server_->IsPageCached(handle, 2 * Page()));
  FileBufferDescriptor d = server_->GetRequestBuffer(request.GetRef(), Page());
  ASSERT_FALSE(d.IsEmpty());
  EXPECT_EQ(d.buffer->Data()[0], PatternByte(Page()));
  d = FileBufferDescriptor();
  request.Free();
  server_->CloseReadHandle(handle);
  server_->Stop();  // the pages' handle uses were counted again: the handle can go
  EXPECT_EQ(server_->Handles().Total(), 0);
}

TEST_F(FileServerReadsTest, NoAccessErrorReportsTheMemoryOfEverySegment) {
  const uint32_t size = 2 * Page();
  const std::string path = WritePattern(dir_, "noaccess.bin", size);
  reads_.scatterError = OverlappedReadScatter::kErrorNoAccess;
  reads_.scatterFailures = 1;
  EXPECT_EQ(ReadWhole(path, size, true), (std::vector<int>{0}));
  int lines = 0;
  for (const std::string& line : log_.Logs()) {
    // A find result of 0 means that the line starts with " at ". Two pages make two segments, and
    // each must give one such line.
    if (line.find(" at ") == 0 && line.find("state COMMIT") != std::string::npos &&
        line.find("type MAPPED") != std::string::npos) {
      ++lines;
    }
  }
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(log_.AnyContains("File read error: " + path + ",ERROR_NOACCESS"));
}

TEST_F(FileServerReadsTest, ResourceShortageSuspendsTheWorkerUntilThePumpLetsItRetry) {
  const uint32_t size = 4 * Page();
  const std::string path = WritePattern(dir_, "short.bin", size);
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  reads_.scatterError = OverlappedReadScatter::kErrorNoSystemResources;
  reads_.scatterFailures = 1;
  Ref<ReadRecorder> recorder = new ReadRecorder;
  // Priority 0 gets the read to the worker without a pump: the loop below asks only IsStuck(), yet
  // the read must have started.
  Ref<FileRequest> request = server_->SubmitRequest(recorder, nullptr, 0, handle, 0, size);
  ASSERT_TRUE(request);
  // The worker reports the shortage and waits: no read-done step runs meanwhile.
  for (int i = 0; i < 2000 && !server_->Worker().IsStuck(); ++i) platform::SleepMs(1);
  // The loop gives up after about two seconds, so this tells a stuck worker from a timeout.
  ASSERT_TRUE(server_->Worker().IsStuck());
  EXPECT_FALSE(server_->IsRequestComplete(request));
  EXPECT_TRUE(recorder->reasons.empty());
  EXPECT_TRUE(server_->WaitForRequest(request, -1));  // pumps: the retry is let through
  // One failed call and one retry. A shortage is retried as a scatter read and does not fall back
  // to unit reads, unlike the invalid parameter above.
  EXPECT_EQ(reads_.scatterCalls.load(), 2);
  EXPECT_EQ(reads_.unitReads.load(), 0);
  EXPECT_TRUE(server_->IsPageCached(handle, 3 * Page()));
  request.Free();
  server_->CloseReadHandle(handle);
}

// Get() right after the query has to wait for the worker's answer; a file that is not there gives
// 0.
TEST_F(FileServerReadsTest, QueryFileTimeDeliversTheLastWriteTimeOrZero) {
  const std::string path = WritePattern(dir_, "time.bin", 100);
  platform::FileWriteTime expected;
  ASSERT_TRUE(platform::GetFileTime(path, &expected));
  Ref<FileTimeResult> result = new FileTimeResult;
  server_->QueryFileTime(result, path.c_str());
  Ref<FileTimeResult> missing = new FileTimeResult;
  server_->QueryFileTime(missing, (dir_.Str() + "/none.bin").c_str());
  EXPECT_EQ(result->Get(), static_cast<uint32_t>(expected.unixTime));
  EXPECT_EQ(missing->Get(), 0u);
  server_->WaitForAll();
}

TEST_F(FileServerReadsTest, RequestFileExistsAnswersOnTheWorkerWhetherTheDiskHasTheFile) {
  const std::string path = WritePattern(dir_, "here.bin", 10);
  Ref<FileExistsResult> here = new FileExistsResult;
  Ref<FileExistsResult> none = new FileExistsResult;
  Ref<FileExistsResult> empty = new FileExistsResult;
  server_->RequestFileExists(here, path.c_str());
  server_->RequestFileExists(none, (dir_.Str() + "/none.bin").c_str());
  server_->RequestFileExists(empty, "");
  EXPECT_TRUE(here->Get());
  EXPECT_FALSE(none->Get());
  // Asked before Get(), so it shows that the answer for the empty path is already there, not that
  // Get() waited for it.
  EXPECT_TRUE(empty->IsSet());
  EXPECT_FALSE(empty->Get());
  server_->WaitForAll();
}

// Counts its destruction and the thread it happened on.
class Tracked : public RefCount {
public:
  explicit Tracked(std::thread::id* where) : where_(where) {}
  ~Tracked() override { *where_ = std::this_thread::get_id(); }

private:
  std::thread::id* where_;
};

// The pusher leaves the list with the last reference, so the object dies inside Drain(), on this
// thread.
TEST(DeferredReleaseList, LastReleaseHappensOnTheDrainingThread) {
  DeferredReleaseList list;
  std::thread::id destroyedOn;
  std::thread pusher([&] {
    Ref<Tracked> object = new Tracked(&destroyedOn);
    list.Push(object);
    list.Push(nullptr);
  });  // the pusher's own reference is gone with it
  pusher.join();
  // A default thread id names no thread, so equality means the destructor has not run yet.
  EXPECT_EQ(destroyedOn, std::thread::id());
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Drain(), 1);
  EXPECT_EQ(destroyedOn, std::this_thread::get_id());
  EXPECT_EQ(list.Drain(), 0);
}

TEST_F(FileServerReadsTest, HandlerReferencesAreReleasedByMainThreadCallbacks) {
  const std::string path = WritePattern(dir_, "handler.bin", 3 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  // The list is shared by the whole process: entries left by earlier tests would spoil the count
  // of 1 below.
  FileServerReleaseList().Drain();
  Ref<ReadRecorder> recorder = new ReadRecorder;
  Ref<FileRequest> request = server_->SubmitRequest(recorder, nullptr, 5, handle, 0, 3 * Page());
  ASSERT_TRUE(request);
  EXPECT_EQ(FileServerReleaseList().Count(), 1);  // paired with the request's reference
  EXPECT_TRUE(server_->WaitForRequest(request, -1));
  request.Free();
  server_->Worker().ProcessCompleted();
  // One reference is the test's own; the other must outlast both the request and the worker's
  // completion step, so that the last release cannot happen there.
  EXPECT_GE(recorder->RefCounter(), 2);  // still held for the main thread
  server_->RunCallbacks(-1);
  server_->RunCallbacks(0);
  EXPECT_EQ(recorder->reasons, (std::vector<int>{0}));
  EXPECT_EQ(FileServerReleaseList().Count(), 0);
  EXPECT_EQ(recorder->RefCounter(), 1);
  server_->CloseReadHandle(handle);
}

}  // namespace
