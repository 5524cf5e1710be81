/*
 * Runs a live server on files filled with a known byte pattern, so a wrong or stale page shows as
 * a mismatch at its offset. A test opens a read handle, submits ranges with priorities, and waits
 * or pumps with Update before it looks at completions, cached pages or buffers. The fixture gives
 * each test its own started server, and the test body acts as the main thread. Some tests swap
 * process-wide function tables and must put the old ones back before the server or the replacement
 * goes away.
 */
#include "core/files/file_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files/file_buffer_loading.hpp"
#include "core/io/qi_stream.hpp"
#include "file_server_test_files.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::GatedScatterReads;
using test_support::PatternByte;
using test_support::TempDir;
using test_support::WritePattern;

// Records completions: the context is an integer tag, the reason its outcome.
class OrderRecorder : public RequestableObject {
public:
  // Both lists grow in the same call, so entry i of each belongs to the same completion.
  void RequestDone(void* context, int reason) override {
    order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(context)));
    reasons.push_back(reason);
  }
  std::vector<int> order;
  std::vector<int> reasons;
};

// The pointer only carries a number and is never dereferenced; going through intptr_t keeps the
// casts to and from a pointer at matching width.
void* Tag(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

class FileServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    server_ = new FileServerST;
    server_->SetCacheLimit(16 << 20);
    server_->Start();
  }
  // Also deletes a server that a test has put in place of the first. It runs before dir_ is
  // destroyed, so the files outlive their reader.
  void TearDown() override { delete server_; }

  uint32_t Page() const { return static_cast<uint32_t>(server_->GetPageSize()); }

  TempDir dir_;
  FileServerST* server_ = nullptr;
};

TEST_F(FileServerTest, ReadsAnyByteRangeThroughCachedPages) {
  const size_t size = 300000;  // not a multiple of the page size
  const std::string path = WritePattern(dir_, "data.bin", size);
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  ASSERT_TRUE(server_->CheckReadHandle(handle));
  EXPECT_EQ(server_->GetFileSize(handle), static_cast<int>(size));
  {
    // The source takes over the handle's use and gives it up at the end of the block, which is why
    // this test does not close the handle itself.
    Ref<FileBufferLoading> source = new FileBufferLoading(server_, handle);
    std::mt19937 random(5);
    struct Range {
      uint32_t start, length;
    };
    // The fixed ranges hit the edges: with 4096-byte pages {4095, 2} crosses a page boundary, and
    // {299990, 50} runs past the end, so only 10 bytes are expected.
    std::vector<Range> ranges = {{0, 1}, {100, 100}, {4095, 2}, {0, 300000}, {299999, 1},
                                 {299990, 50}, {123456, 70000}};
    for (int i = 0; i < 40; ++i) {
      const uint32_t start = random() % size;
      // The length can be 0, which must read nothing. The start is below size, so the subtraction
      // that gives the expected count cannot wrap.
      ranges.push_back({start, static_cast<uint32_t>(random() % 20000)});
    }
    for (const Range& r : ranges) {
      std::vector<uint8_t> out(r.length);
      const uint32_t expected = std::min<uint32_t>(r.length, size - r.start);
      ASSERT_EQ(source->Read(out.data(), r.start, r.length), expected) << r.start;
      for (uint32_t k = 0; k < expected; ++k) {
        ASSERT_EQ(out[k], PatternByte(r.start + k)) << r.start << "+" << k;
      }
    }
  }
  EXPECT_GT(server_->CachedPages(), 0u);
}

TEST_F(FileServerTest, StreamOpensDiskFilesThroughTheServer) {
  const std::string path = WritePattern(dir_, "stream.bin", 70000);
  QIFileServerFunctions* oldFunctions = SetFileServerFunctions(server_);
  DiskFileFunctions* oldDisk = SetDiskFileFunctions(GetFileServerDiskFunctions());
  {
    QIFStream in;
    in.OpenFile(path.c_str());
    ASSERT_FALSE(in.fail());
    // Proves that the bytes come through the server and not from some other disk source.
    EXPECT_NE(dynamic_cast<FileBufferLoading*>(in.GetSource()), nullptr);
    std::vector<uint8_t> out(70000);
    EXPECT_EQ(in.Read(out.data(), 70000), 70000u);
    for (uint32_t k = 0; k < 70000; ++k) ASSERT_EQ(out[k], PatternByte(k)) << k;

    QIFStream missing;
    missing.OpenFile((dir_.Str() + "/none.bin").c_str());
    EXPECT_TRUE(missing.fail());
  }
  // Put back after the streams are gone and before TearDown deletes the server that the tables
  // lead to.
  SetDiskFileFunctions(oldDisk);
  SetFileServerFunctions(oldFunctions);
}

TEST_F(FileServerTest, RequestsCompleteInPriorityOrder) {
  const std::string path = WritePattern(dir_, "prio.bin", 64 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  Ref<OrderRecorder> recorder = new OrderRecorder;
  // A smaller number is more urgent. The ranges below are 8 pages each and do not overlap, so no
  // request is merged with another or has to wait for it.
  const int priorities[] = {300, 50, 9000, 200, 7};
  std::vector<Ref<FileRequest>> requests;
  for (int i = 0; i < 5; ++i) {
    requests.push_back(server_->SubmitRequest(recorder, Tag(priorities[i]), priorities[i], handle,
                                              i * 8 * Page(), 8 * Page()));
    ASSERT_TRUE(requests.back());
    EXPECT_FALSE(server_->IsRequestComplete(requests.back()));
  }
  // All five are still queued, so the completion order comes from the priorities and not from the
  // order of submission.
  EXPECT_EQ(server_->QueuedRequests(), 5);
  server_->WaitForAll();
  EXPECT_EQ(recorder->order, (std::vector<int>{7, 50, 200, 300, 9000}));
  EXPECT_EQ(recorder->reasons, (std::vector<int>(5, 0)));
  server_->CloseReadHandle(handle);
}

// The first request covers pages 0 to 7, the second pages 4 to 11. Pages 4 to 7 are already on
// their way, so the second leaves them to its dependency.
TEST_F(FileServerTest, OverlappingRequestWaitsForTheFirstAndListsItAsDependency) {
  const std::string path = WritePattern(dir_, "dep.bin", 32 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  Ref<OrderRecorder> recorder = new OrderRecorder;
  Ref<FileRequest> first = server_->SubmitRequest(recorder, Tag(1), 500, handle, 0, 8 * Page());
  Ref<FileRequest> second =
      server_->SubmitRequest(recorder, Tag(2), 500, handle, 4 * Page(), 8 * Page());
  ASSERT_TRUE(first && second);
  ASSERT_EQ(second->dependencies.size(), 1u);
  EXPECT_EQ(second->dependencies[0].GetRef(), first.GetRef());
  // The second reads only the pages the first does not cover.
  EXPECT_EQ(second->readOffset, 8 * Page());
  EXPECT_EQ(second->bytesToRead, 4 * Page());

  // Waiting for the second makes its dependency urgent too; both end complete.
  EXPECT_TRUE(server_->WaitForRequest(second, -1));
  EXPECT_TRUE(server_->IsRequestComplete(second));
  EXPECT_TRUE(server_->IsRequestComplete(first));
  server_->Update();
  ASSERT_EQ(recorder->order.size(), 2u);
  EXPECT_EQ(recorder->order[0], 1);  // the pages of the first arrive first
  for (uint32_t off = 0; off < 12 * Page(); off += Page()) {
    EXPECT_TRUE(server_->IsPageCached(handle, off)) << off;
  }
  FileBufferDescriptor d = server_->GetRequestBuffer(second, 9 * Page() + 5);
  ASSERT_FALSE(d.IsEmpty());
  // The descriptor starts at the page boundary, not at the offset asked for, so the byte wanted is
  // at index 5.
  EXPECT_EQ(d.fileOffset, 9 * Page());
  EXPECT_EQ(d.buffer->Data()[5], PatternByte(9 * Page() + 5));
  server_->CloseReadHandle(handle);
}

TEST_F(FileServerTest, SameRangeReusesTheRequestWithTheMoreUrgentPriority) {
  const std::string path = WritePattern(dir_, "same.bin", 16 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  Ref<FileRequest> first = server_->SubmitRequest(nullptr, nullptr, 400, handle, 0, 4 * Page());
  // Bytes 100 to 299 lie inside the first request's pages, so no new request is made; the pending
  // one goes from priority 400 to 30.
  Ref<FileRequest> again = server_->SubmitRequest(nullptr, nullptr, 30, handle, 100, 200);
  EXPECT_EQ(first.GetRef(), again.GetRef());
  EXPECT_EQ(first->priority, 30);
  server_->WaitForAll();
  server_->CloseReadHandle(handle);
}

TEST_F(FileServerTest, EmptyOrOutOfRangeRequestCallsHandlerAtOnce) {
  const std::string path = WritePattern(dir_, "small.bin", 1000);
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  Ref<OrderRecorder> recorder = new OrderRecorder;
  EXPECT_FALSE(server_->SubmitRequest(recorder, Tag(1), 10, handle, 0, 0));
  // Offset 1000 is the end of the file, so nothing is left to read. As with size 0, the handler
  // runs inside SubmitRequest, with no pump.
  EXPECT_FALSE(server_->SubmitRequest(recorder, Tag(2), 10, handle, 1000, 5));
  EXPECT_EQ(recorder->order, (std::vector<int>{1, 2}));
  // A short file is one request for the whole file.
  Ref<FileRequest> r = server_->SubmitRequest(nullptr, nullptr, 10, handle, 100, 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start, 0u);
  EXPECT_EQ(r->size, 1000u);
  server_->WaitForAll();
  // Fully cached: complete at once, and null on the main thread.
  EXPECT_FALSE(server_->SubmitRequest(recorder, Tag(3), 10, handle, 0, 1000));
  EXPECT_EQ(recorder->order.back(), 3);
  r.Free();
  server_->CloseReadHandle(handle);
}

TEST_F(FileServerTest, LruTrimsToTheCacheLimitOldestFirst) {
  // Room for 16 pages, each counted with its FileInCache record, while the file has 256.
  const uint32_t limit = 16 * (Page() + static_cast<uint32_t>(sizeof(FileInCache)));
  delete server_;
  server_ = new FileServerST;
  server_->SetCacheLimit(limit);
  server_->Start();
  const std::string path = WritePattern(dir_, "lru.bin", 256 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  {
    Ref<FileBufferLoading> source = new FileBufferLoading(server_, handle);
    std::vector<uint8_t> out(256 * Page());
    ASSERT_EQ(source->Read(out.data(), 0, 256 * Page()), 256 * Page());
    // A step of 997 lands on changing offsets within the pages, which samples them without
    // comparing every byte.
    for (size_t k = 0; k < out.size(); k += 997) ASSERT_EQ(out[k], PatternByte(k));
    server_->Handles().AddUse(handle, false);  // keep the handle while the source goes
  }
  server_->Update();
  EXPECT_LE(server_->MemoryControlled(), limit);
  EXPECT_LE(server_->CachedPages(), 16u);
  // The most recently read pages survive; the first ones went first.
  EXPECT_TRUE(server_->IsPageCached(handle, 255 * Page()));
  EXPECT_FALSE(server_->IsPageCached(handle, 0));
  server_->CloseReadHandle(handle);
}

TEST_F(FileServerTest, TruncatedFileGivesFailureNotStaleBytes) {
  const std::string path = WritePattern(dir_, "shrink.bin", 64 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  ASSERT_EQ(server_->GetFileSize(handle), static_cast<int>(64 * Page()));
  // Fill the store with data pages first, so that reused store pages hold old bytes.
  {
    Ref<FileRequest> warm = server_->SubmitRequest(nullptr, nullptr, 0, handle, 0, 64 * Page());
    server_->WaitForRequest(warm, -1);
  }
  server_->Clear();
  // Of the pages 8 to 15 requested below, 8 and 9 are still whole, page 10 has 100 bytes, and 11
  // to 15 are gone. Clear() came first so that none is served from the cache.
  std::filesystem::resize_file(path, 10 * Page() + 100);

  Ref<OrderRecorder> recorder = new OrderRecorder;
  Ref<FileRequest> r =
      server_->SubmitRequest(recorder, Tag(1), 0, handle, 8 * Page(), 8 * Page());
  ASSERT_TRUE(r);
  EXPECT_TRUE(server_->WaitForRequest(r, -1));
  server_->Update();
  // The missing pages fail the whole request, even though part of its data arrived.
  ASSERT_EQ(recorder->reasons, (std::vector<int>{1}));
  // The bytes that still exist are served; the vanished pages are not.
  EXPECT_TRUE(server_->IsPageCached(handle, 8 * Page()));
  EXPECT_FALSE(server_->IsPageCached(handle, 11 * Page()));
  EXPECT_TRUE(server_->GetRequestBuffer(r, 12 * Page()).IsEmpty());
  r.Free();
  EXPECT_TRUE(server_->ReadPage(handle, 12 * Page(), Page()).IsEmpty());
  server_->CloseReadHandle(handle);
}

TEST_F(FileServerTest, FileRequestsReportTheirWidenedRangeAndTasksDescribeThemselves) {
  const std::string path = WritePattern(dir_, "range.bin", 3 * Page() + 10);
  // True for a missing file too: there is nothing to load, so nothing to wait for.
  EXPECT_TRUE(server_->PrefetchFileRange(5, (dir_.Str() + "/none.bin").c_str(), 0, 100));
  // With 4096-byte pages the range 4196 to 12388 starts at 4096 after rounding down and stops at
  // the file's end, 12298, which gives a size of 8202.
  Ref<FileRequest> request = server_->SubmitFileRequest(5, path.c_str(), Page() + 100, 2 * Page());
  ASSERT_TRUE(request);
  const FileRequestRange range = server_->GetRequestRange(request.GetRef());
  EXPECT_EQ(std::string(range.handle->GetName().CStr()), path);
  EXPECT_EQ(range.start, Page());
  EXPECT_EQ(range.size, 2 * Page() + 10);  // rounded up to pages, clipped to the file
  EXPECT_EQ(server_->GetRequestRange(nullptr).size, 0u);
  server_->WaitForAll();
  EXPECT_TRUE(server_->PrefetchFileRange(5, path.c_str(), Page(), 10));  // cached now
  request.Free();

  // These tasks are only built and never queued, so a.bin need not exist, and the open task still
  // has no system handle.
  Ref<OverlappedOpen> open = new OverlappedOpen("a.bin");
  EXPECT_STREQ(open->GetDebugText().CStr(), "open a.bin");
  EXPECT_EQ(open->GetSystemHandle(), -1);
  Ref<OverlappedGetFileTime> time = new OverlappedGetFileTime("a.bin", new FileTimeResult);
  EXPECT_STREQ(time->GetDebugText().CStr(), "time a.bin");
  EXPECT_STREQ(time->GetFileName().CStr(), "a.bin");
}

TEST_F(FileServerTest, LoadFactorFollowsPendingWork) {
  GatedScatterReads gated;
  FileReadFunctions* previous = SetFileReadFunctions(&gated);
  const std::string path = WritePattern(dir_, "load.bin", 64 * Page());
  ReadHandleInfo* handle = server_->OpenReadHandle(path.c_str());
  // Opening queues a task on the worker, which counts as pending work until its completion
  // step has run: wait for an empty queue before measuring.
  server_->WaitForAll();
  ASSERT_EQ(server_->Worker().QueueSize(), 0);
  EXPECT_EQ(server_->GetLoadFactor(), 0.0f);
  std::vector<Ref<FileRequest>> requests;
  for (int i = 0; i < 10; ++i) {
    requests.push_back(server_->SubmitRequest(nullptr, nullptr, 20000, handle, i * Page(), 1));
    ASSERT_TRUE(requests.back());
  }
  // Background requests wait in the heap; ten of them weigh 0.05 each (their bytes, ten
  // pages, weigh far less).
  EXPECT_EQ(server_->QueuedRequests(), 10);
  EXPECT_FLOAT_EQ(server_->GetLoadFactor(), 0.5f);
  // Handed to the worker (held at the gate), they still count.
  server_->BoostQueuedRequests();
  EXPECT_FALSE(server_->IsRequestReady(requests[0]));
  EXPECT_EQ(server_->QueuedRequests(), 0);
  EXPECT_EQ(server_->Worker().QueueSize(), 10);
  EXPECT_FLOAT_EQ(server_->GetLoadFactor(), 0.5f);
  // The gate has to open before WaitForAll, which would otherwise wait for reads that cannot
  // finish.
  gated.gate.Set();
  server_->WaitForAll();
  EXPECT_EQ(server_->GetLoadFactor(), 0.0f);
  requests.clear();
  server_->CloseReadHandle(handle);
  // The gated reads are local to this test, so they are taken out before they are destroyed, once
  // no read is pending.
  SetFileReadFunctions(previous);
}

}  // namespace
