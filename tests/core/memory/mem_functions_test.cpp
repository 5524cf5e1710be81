/*
 * Exercises the memory entry points reached through GMemFunctions: blocks and resizing, heap
 * pages, out-of-memory reports, global operator new, the choice of allocator library and the
 * limits computed from system memory. The code under test keeps its state in globals, so tests
 * compare against a value read at their start, and MemFunctionsTest puts back the globals it
 * saved. Failure tests install FailingAlloc, which refuses large blocks until gReleases reaches
 * gGrantAfter, and read the resulting messages from a RecordingFrameFunctions. Such a test has to
 * set those counters before installing the function, because the fixture does not reset them.
 */
#include "core/memory/mem_functions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/memory/mem_heap.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Restores the low-level allocator, the debugger flag and the reported flag a test changed.
class MemFunctionsTest : public ::testing::Test {
protected:
  // Runs even when a failed ASSERT leaves the test body early, so a replaced Alloc cannot carry
  // over into the next test.
  ~MemFunctionsTest() override {
    LowLevelAllocator = savedAllocator_;
    OutOfMemoryReported.store(savedReported_);
    SetDebuggerPresent(savedDebugger_);
  }

  // The member initializers take the snapshot while the fixture is built, before the test body can
  // change anything. The fixture is built anew for each test.
  LowLevelAllocatorFunctions savedAllocator_ = LowLevelAllocator;
  bool savedReported_ = OutOfMemoryReported.load();
  bool savedDebugger_ = DebuggerPresent();
};

// Covers both forms of Delete, the plain one and the one that also takes a file and a line.
TEST_F(MemFunctionsTest, DeleteOfNullDoesNothing) {
  int64_t before = LowLevelBytes.load();
  GMemFunctions->Delete(nullptr);
  GMemFunctions->Delete(nullptr, "file", 1);
  EXPECT_EQ(LowLevelBytes.load(), before);
}

TEST_F(MemFunctionsTest, NewCountsUsableBytesAndIsSixteenByteAligned) {
  // The byte counter is shared by the whole process, so only the difference from this value means
  // anything.
  int64_t before = LowLevelBytes.load();
  void* block = GMemFunctions->New(40);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  size_t usable = LowLevelAllocator.Size(block);
  EXPECT_GE(usable, 40u);
  // The counter moves by the usable size the allocator reports, not by the 40 bytes requested; the
  // two may differ through rounding.
  EXPECT_EQ(LowLevelBytes.load() - before, static_cast<int64_t>(usable));
  GMemFunctions->Delete(block);
  EXPECT_EQ(LowLevelBytes.load(), before);

  void* empty = GMemFunctions->New(0);  // a zero request still yields a distinct block
  EXPECT_NE(empty, nullptr);
  GMemFunctions->Delete(empty);
}

// Checks both edges of the range in which a block stays put. With a usable size of 64, requests of
// 64 and 33 keep the block, while 32 (exactly half) and 65 return null. Null leaves the old block
// valid, which is why it can still be measured and deleted below.
TEST_F(MemFunctionsTest, ResizeInPlaceKeepsBlockOnlyAboveHalfOfUsableSize) {
  void* block = GMemFunctions->New(64);
  ASSERT_NE(block, nullptr);
  const size_t usable = LowLevelAllocator.Size(block);
  EXPECT_EQ(GMemFunctions->ResizeInPlace(block, usable), block);
  EXPECT_EQ(GMemFunctions->ResizeInPlace(block, usable / 2 + 1), block);
  EXPECT_EQ(GMemFunctions->ResizeInPlace(block, usable / 2), nullptr);
  EXPECT_EQ(GMemFunctions->ResizeInPlace(block, usable + 1), nullptr);
  EXPECT_EQ(LowLevelAllocator.Size(block), usable);  // never changed
  GMemFunctions->Delete(block);
}

TEST_F(MemFunctionsTest, ReallocMovesOnShrinkToHalfAndCopiesNewSize) {
  auto* block = static_cast<unsigned char*>(GMemFunctions->New(256));
  ASSERT_NE(block, nullptr);
  const size_t usable = LowLevelAllocator.Size(block);
  // Fills the whole usable size, which may exceed 256. Since 7 is odd, i * 7 gives 256 different
  // byte values before it repeats, so a copy shifted by a few bytes would show.
  for (size_t i = 0; i < usable; ++i) block[i] = static_cast<unsigned char>(i * 7);

  // Within the usable size and above half: the same block.
  EXPECT_EQ(GMemFunctions->Realloc(block, usable / 2 + 1), block);

  // Exactly half is the largest size that makes a shrink move the block; one byte more kept it in
  // place above.
  const size_t small = usable / 2;
  auto* moved = static_cast<unsigned char*>(GMemFunctions->Realloc(block, small));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, block);
  // Guards the loop below, which reads `small` bytes from the new block.
  ASSERT_GE(LowLevelAllocator.Size(moved), small);
  for (size_t i = 0; i < small; ++i) ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << i;

  // Growing copies the whole old block.
  auto* grown = static_cast<unsigned char*>(GMemFunctions->Realloc(moved, 4096));
  ASSERT_NE(grown, nullptr);
  for (size_t i = 0; i < small; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7)) << i;
  GMemFunctions->Delete(grown);

  void* fresh = GMemFunctions->Realloc(nullptr, 24);  // null behaves as New
  EXPECT_NE(fresh, nullptr);
  GMemFunctions->Delete(fresh);
}

// The low-level allocator of the failure tests: blocks of 1 MiB and more fail until
// `grantAfter` releases (or debugger retries) were made; smaller ones (the reports' own)
// always succeed.
int gReleases = 0;
// The number of releases needed before a large request is granted. Zero grants it at once.
int gGrantAfter = 0;
int gBigAttempts = 0;
void* FailingAlloc(size_t size) {
  // Attempts are counted whether or not they succeed, so a failure followed by one successful
  // retry gives 2.
  if (size >= (1u << 20)) ++gBigAttempts;
  bool fail = size >= (1u << 20) && gReleases < gGrantAfter;
  // Goes to the default allocator directly. While this function is installed, a call through
  // LowLevelAllocator.Alloc would come straight back here without end.
  return fail ? nullptr : DefaultLowLevelAllocator().Alloc(size);
}

// A cache of a low-level allocator with 2 MiB items: each item released counts as one release.
class LowLevelCache : public MemoryFreeOnDemandHelper {
public:
  // Frees no real memory: it only advances the counter FailingAlloc looks at and claims 2 MiB, the
  // size of the request made in the test.
  size_t FreeOneItem() override {
    ++gReleases;
    return 2u << 20;
  }
  float Priority() const override { return 1; }
  RStringCT GetDebugName() const override { return RStringCT("low-level cache"); }
  size_t MemoryControlled() const override { return 1u << 30; }
};

TEST_F(MemFunctionsTest, NewRetriesAfterMemoryWasReleasedOnDemand) {
  gReleases = 0;
  // The request fails while gReleases is 0 or 1 and succeeds at 2. The later check for exactly 2
  // also shows that releasing stopped once the request could be met.
  gGrantAfter = 2;
  LowLevelCache cache;
  RegisterFreeOnDemandLowLevelMemory(&cache);
  LowLevelAllocator.Alloc = FailingAlloc;
  void* block = GMemFunctions->New(2u << 20);
  // Put back before the checks, so that the failing function covers the New call alone.
  LowLevelAllocator.Alloc = savedAllocator_.Alloc;
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(gReleases, 2);
  EXPECT_FALSE(OutOfMemoryReported.load());
  GMemFunctions->Delete(block);
}

// With a start position of 0, rfind can match only at index 0, which makes this a prefix test that
// does not search the rest of the line.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& line : lines)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST_F(MemFunctionsTest, OutOfMemoryWritesStatusReportAndIsFatal) {
  gReleases = 0;
  gGrantAfter = 1 << 30;  // never
  // Cleared first, as the flag may already be set from earlier; otherwise the check below would
  // prove nothing.
  OutOfMemoryReported.store(false);
  // With a debugger present a failed allocation is logged and retried instead, as the test after
  // this one shows.
  SetDebuggerPresent(false);
  test_support::RecordingFrameFunctions recorder;
  LowLevelAllocator.Alloc = FailingAlloc;
  // 3146751 bytes, one short of 3073 KB. The report divides by 1024 and drops the rest, hence the
  // 3072 KB expected below.
  void* block = GMemFunctions->New(3 * 1024 * 1024 + 1023);
  LowLevelAllocator.Alloc = savedAllocator_.Alloc;

  // With the recorder in place the fatal error returns to the caller, so New comes back with null.
  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(OutOfMemoryReported.load());
  EXPECT_TRUE(GMemFunctions->IsOutOfMemoryReported());
  const auto reports = recorder.Reports();
  EXPECT_TRUE(HasLineStarting(reports, "Virtual memory total "));
  EXPECT_TRUE(HasLineStarting(reports, "Process page file used "));
  EXPECT_TRUE(HasLineStarting(reports, "VM busy "));
  auto errors = recorder.Errors();
  ASSERT_FALSE(errors.empty());
  // A small swap may add the page-file error first; the allocation error always comes last.
  const std::string& last = errors.back();
  EXPECT_EQ(last.rfind("Out of memory (requested 3072 KB).\n  footprint ", 0), 0u) << last;
  // The reserved size depends on the heap of this process, so the expected text is built from the
  // live figure.
  const std::string pages = " KB.\n  pages " + std::to_string(DefaultHeap->ReservedTotal() / 1024) + " KB.\n";
  EXPECT_NE(last.find(pages), std::string::npos) << last;
}

TEST_F(MemFunctionsTest, UnderADebuggerTheFailedAllocationIsRetried) {
  gReleases = 0;
  gGrantAfter = 1;
  gBigAttempts = 0;
  SetDebuggerPresent(true);
  test_support::RecordingFrameFunctions recorder;
  // The second attempt succeeds: the retry counts as the grant.
  LowLevelAllocator.Alloc = [](size_t size) -> void* {
    // On the first call gReleases is 0, below the 1 required, so the block is null and the counter
    // becomes 1. The second call then passes the test in FailingAlloc, which leaves gBigAttempts
    // at 2.
    void* block = FailingAlloc(size);
    if (!block && size >= (1u << 20)) gReleases = 1;
    return block;
  };
  // 1 MiB is the smallest size FailingAlloc refuses, and it reads as 1024 KB in the report.
  void* block = GMemFunctions->New(1u << 20);
  LowLevelAllocator.Alloc = savedAllocator_.Alloc;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(gBigAttempts, 2);
  // Under a debugger the out-of-memory text goes to the reports and not to the errors, because the
  // failure is not final.
  EXPECT_TRUE(recorder.Errors().empty());
  EXPECT_EQ(recorder.Logs(), std::vector<std::string>{"Memory allocation failed, debugging opportunity"});
  EXPECT_TRUE(HasLineStarting(recorder.Reports(), "Out of memory (requested 1024 KB).\n"));
  GMemFunctions->Delete(block);
}

TEST_F(MemFunctionsTest, DefaultHeapIsMadeByTheMemoryStartup) {
  ASSERT_NE(DefaultHeap, nullptr);
  EXPECT_STREQ(DefaultHeap->Name(), "Default");
  EXPECT_TRUE(GMemFunctions->IsHeapReady());
  EXPECT_EQ(GMemFunctions->HeapRefCount(), 1);
  EXPECT_EQ(GMemFunctions->GetPageRecommendedSize(), DefaultHeap->PageSize());
  // Only a lower bound, since pages taken from the heap count towards TotalAllocated as well.
  EXPECT_GE(GMemFunctions->TotalAllocated(), static_cast<size_t>(LowLevelBytes.load()));
  EXPECT_EQ(GMemFunctionsSafe, GMemFunctions);
  EXPECT_EQ(GMemFunctionsCopy, GMemFunctions);  // taken by the memory start-up
}

TEST_F(MemFunctionsTest, HeapQueriesAreNeutralWithoutDefaultHeap) {
  // The fixture does not save DefaultHeap. Use EXPECT and not ASSERT until it is put back: an
  // early return would leave later tests without a heap.
  MemHeap* saved = DefaultHeap;
  DefaultHeap = nullptr;
  EXPECT_FALSE(GMemFunctions->IsHeapReady());
  EXPECT_EQ(GMemFunctions->TotalAllocated(), 0u);
  EXPECT_EQ(GMemFunctions->TotalCommitted(), 0u);
  EXPECT_EQ(GMemFunctions->HeapRefCount(), 0);
  EXPECT_EQ(GMemFunctions->NewPage(4096, 4096), nullptr);
  EXPECT_EQ(GMemFunctions->GetPageRecommendedSize(), 0u);
  EXPECT_EQ(ReleaseLowLevel(100), 0u);
  EXPECT_EQ(CrtAllocationFailureHandler(100), 0u);
  // Nothing to compare here: both calls just have to return when there is no heap to lock.
  GMemFunctions->LockHeap();
  GMemFunctions->UnlockHeap();
  DefaultHeap = saved;
  EXPECT_TRUE(GMemFunctions->QueryUnused());
}

TEST_F(MemFunctionsTest, PagesAreWholeAlignedAndCounted) {
  const size_t page = GMemFunctions->GetPageRecommendedSize();
  const size_t before = GMemFunctions->TotalAllocated();
  char* block = static_cast<char*>(GMemFunctions->NewPage(3 * page, page));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
  EXPECT_EQ(IsFromHeap(block), 1);
  // Writes to every byte, so a page that was handed out without being committed would fault here.
  std::memset(block, 0x5a, 3 * page);
  EXPECT_EQ(GMemFunctions->TotalAllocated() - before, 3 * page);
  GMemFunctions->DeletePage(block, 3 * page);
  EXPECT_EQ(GMemFunctions->TotalAllocated(), before);

  // A size that is not a multiple of the page size still takes and gives back whole pages.
  char* odd = static_cast<char*>(GMemFunctions->NewPage(page + 1, page));
  ASSERT_NE(odd, nullptr);
  // With 4096-byte pages the request is for 4097 bytes, which takes two pages or 8192 bytes.
  // DeletePage gets the same odd size and has to round it the same way for the total to return to
  // `before`.
  EXPECT_EQ(GMemFunctions->TotalAllocated() - before, 2 * page);
  GMemFunctions->DeletePage(odd, page + 1);
  EXPECT_EQ(GMemFunctions->TotalAllocated(), before);
}

TEST_F(MemFunctionsTest, PageExhaustionWritesTheFatalPageReport) {
  OutOfMemoryReported.store(false);
  SetDebuggerPresent(false);
  test_support::RecordingFrameFunctions recorder;
  // Far more than the heap may ever reserve.
  const size_t huge = size_t(64) << 30;
  EXPECT_EQ(GMemFunctions->NewPage(huge, 4096), nullptr);
  EXPECT_TRUE(OutOfMemoryReported.load());
  EXPECT_TRUE(HasLineStarting(recorder.Reports(), "Physical memory free "));
  ASSERT_FALSE(recorder.Errors().empty());
  // A copy, so it does not depend on how long the list returned by Errors() lives.
  const std::string last = recorder.Errors().back();
  // 64 GiB is 67108864 KB. The reserved figure is read from the heap, as it varies between runs.
  const std::string expected = "Out of memory (pages) (requested " + std::to_string(huge / 1024) +
                               " KB).\nReserved: " + std::to_string(DefaultHeap->ReservedTotal() / 1024) +
                               " KB.\nTotal free ";
  EXPECT_EQ(last.rfind(expected, 0), 0u) << last;
}

TEST_F(MemFunctionsTest, AllocationFailureHandlerDecommitsFreeHeapPages) {
  const size_t page = GMemFunctions->GetPageRecommendedSize();
  // Free pages left committed by earlier tests would add to the four below and could push the
  // heap over its trim threshold: give them back first.
  DefaultHeap->Lock();
  // Asks for 1 TiB, more than can be free, so that no free page stays committed. The heap is
  // called directly here, hence the lock around it.
  DefaultHeap->DecommitFree(size_t(1) << 40);
  DefaultHeap->Unlock();
  // A few pages freed stay committed (below the trim threshold) until someone needs memory.
  void* block = GMemFunctions->NewPage(4 * page, page);
  ASSERT_NE(block, nullptr);
  GMemFunctions->DeletePage(block, 4 * page);
  const int committed = DefaultHeap->CommittedPages();
  // The steps below need at least the four pages just freed to be still committed, otherwise there
  // is nothing to give back.
  ASSERT_GE(committed - DefaultHeap->PagesInUse(), 4);
  EXPECT_GE(CrtAllocationFailureHandler(2 * page), 2 * page);
  // Only the two pages asked for are given back, although at least four were free.
  EXPECT_EQ(DefaultHeap->CommittedPages(), committed - 2);
  EXPECT_EQ(CrtAllocationFailureHandler(0), 0u);
}

TEST_F(MemFunctionsTest, GlobalOperatorNewServesEveryAlignment) {
  int64_t before = LowLevelBytes.load();
  // The alignment rounds the 100 bytes up to a size of 128. An alignment of 64 is above the usual
  // default for operator new, so the array form taking std::align_val_t is chosen.
  struct alignas(64) Wide {
    char bytes[100];
  };
  Wide* wide = new Wide[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
  std::memset(wide, 1, sizeof(Wide) * 3);
  EXPECT_GT(LowLevelBytes.load(), before);  // went through GMemFunctions
  delete[] wide;

  // 50 characters do not fit the buffer inside the string in the common libraries, so this makes
  // two allocations: the object through the nothrow form and its text through the ordinary one.
  auto* plain = new (std::nothrow) std::string(50, 'x');
  ASSERT_NE(plain, nullptr);
  delete plain;
  void* page = ::operator new(4096, std::align_val_t(4096));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
  ::operator delete(page, 4096, std::align_val_t(4096));
  // The count returns to its start only if each form of delete gave back what the matching new had
  // added.
  EXPECT_EQ(LowLevelBytes.load(), before);
}

TEST_F(MemFunctionsTest, MallocSystemKeepsRuntimeAllocator) {
  test_support::RecordingFrameFunctions recorder;
  SelectAllocatorLibrary("game -malloc=system");
  EXPECT_FALSE(LowLevelAllocator.loaded);
  // With no library loaded, the name reported for the runtime's own allocator is "Windows".
  EXPECT_STREQ(AllocatorLibraryName(), "Windows");
  EXPECT_EQ(recorder.DebugOutput(), std::vector<std::string>{"Using system memory allocator\n"});
}

TEST_F(MemFunctionsTest, DottedLibraryNameIsRefusedAndDefaultsAreTried) {
  // A dot anywhere in the name is enough for refusal, whether it belongs to a path or to a file
  // extension.
  EXPECT_FALSE(LoadAllocatorLibrary("../evil"));
  EXPECT_FALSE(LoadAllocatorLibrary("jemalloc.so"));
  test_support::RecordingFrameFunctions recorder;
  // Also shows that the switch is accepted with a slash and in capitals. The message expected
  // below holds only where none of the default libraries can be loaded.
  SelectAllocatorLibrary("game /MALLOC=x.y");
  EXPECT_FALSE(LowLevelAllocator.loaded);
  EXPECT_EQ(recorder.DebugOutput(),
            std::vector<std::string>{
                "Unable to load memory allocator dll, falling back to Windows allocator\n"});
}

TEST(ComputeMemoryLimits, FollowsPhysicalMemoryPageFileAndMaxmem) {
  struct Case {
    uint64_t physMiB;
    uint64_t pageFileMiB;
    const char* commandLine;
    int limitMiB;
    int heapMiB;
  };
  // With -maxmem the heap gets three quarters of the limit, so 1000 gives 750. A value of 100 is
  // raised to 256, and the heap is then 256 too and not 192. Without the switch the heap is 1536
  // in these cases.
  const Case cases[] = {
      {4096, 100000, "game", 2047, 1536},            // (2*4096-1024)/3 = 2389, clamped
      {4096, 100000, "game -maxmem=1000", 1000, 750},
      {4096, 100000, "game /MAXMEM=100", 256, 256},
      {512, 0, "game", 768, 1536},                   // no page-file check below 1 GiB
      {2048, 100000, "game", 1024, 1536},            // (4096-1024)/3
      {4096, 900, "game", 900, 1536},                // limited by the page file
      // A value without digits reads as 0, which means not given: the defaults stay.
      {4096, 100000, "game -maxmem=junk", 2047, 1536},
      {4096, 100000, "game -maxmem=", 2047, 1536},
      {4096, 100000, "game -maxmem=1000 -maxmem=", 2047, 1536},  // the last one counts
      {4096, 100000, "game -maxmem= -maxmem=1000", 1000, 750},
  };
  for (const Case& c : cases) {
    platform::MemoryStatus status{};
    status.totalPhys = c.physMiB * kMiB;
    status.availPhys = status.totalPhys / 2;
    status.totalPageFile = status.availPageFile = c.pageFileMiB * kMiB;
    // 128 TiB of address space, far too much to bound the heap, so that the other inputs decide
    // the result.
    status.totalVirtual = status.availVirtual = 128ull * 1024 * 1024 * kMiB;
    MemoryLimitsResult r = ComputeMemoryLimits(status, c.commandLine);
    EXPECT_EQ(r.limitMiB, c.limitMiB) << c.physMiB << " " << c.commandLine;
    EXPECT_EQ(r.heapMiB, c.heapMiB) << c.physMiB << " " << c.commandLine;
    EXPECT_EQ(r.memoryLimit, static_cast<uint64_t>(c.limitMiB) * kMiB);
    EXPECT_EQ(r.addressSpaceLimit, static_cast<uint64_t>(c.heapMiB) * kMiB);
  }
}

TEST(ComputeMemoryLimits, SmallAddressSpaceBoundsHeapAndPageFileWarns) {
  test_support::RecordingFrameFunctions recorder;
  platform::MemoryStatus status{};
  status.totalPhys = 4096 * kMiB;
  // Only the available page file is set; the total stays 0 from the initializer, so the limit of
  // 900 comes from the available figure.
  status.availPageFile = 900 * kMiB;
  status.totalVirtual = status.availVirtual = 2048 * kMiB;  // a 32-bit-like process
  MemoryLimitsResult r = ComputeMemoryLimits(status, "game -exthreads=5 -MV");
  EXPECT_EQ(r.heapMiB, 768);
  EXPECT_EQ(r.addressSpaceLimit, 768 * kMiB);
  EXPECT_EQ(r.extThreadsMask, 5);
  EXPECT_TRUE(r.mvSwitch);
  auto reports = recorder.Reports();
  // The two lines are indexed below, so a shorter list has to stop the test here. The first one
  // names 2389 as wanted, which is (2 * 4096 - 1024) / 3 before the cap of 2047.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0],
            "Warning: memory usage limited by a page file. Current limit 900 MB, wanted 2389 MB.");
  EXPECT_EQ(reports[1], "Increasing your page file size might improve game performance.");

  status.totalVirtual = status.availVirtual = 4096 * kMiB;
  // Three quarters of 4000 would be 3000, but the heap is held to 2047 here.
  r = ComputeMemoryLimits(status, "game -maxmem=4000");
  EXPECT_EQ(r.heapMiB, 2047);
  EXPECT_EQ(r.addressSpaceLimit, 2047 * kMiB);
  EXPECT_EQ(r.extThreadsMask, -1);
  EXPECT_FALSE(r.mvSwitch);
}

// The switch needs a leading dash or slash, ignores case and has to be the whole word: a longer
// word or an added value does not set it.
TEST(ComputeMemoryLimits, MvSwitchMustMatchExactly) {
  const struct {
    const char* commandLine;
    bool set;
  } cases[] = {{"game -mv", true}, {"game /MV", true}, {"game -mvx", false}, {"game mv", false}, {"game -mv=1", false}};
  platform::MemoryStatus status{};
  status.totalPhys = status.availPageFile = 4096 * kMiB;
  for (const auto& c : cases) EXPECT_EQ(ComputeMemoryLimits(status, c.commandLine).mvSwitch, c.set) << c.commandLine;
}

}  // namespace

// Without the switch the mask is -1, the same as giving -1 outright. When it is repeated the last
// one counts, and a number too large for an int ends at 2147483647 instead of wrapping.
TEST(ComputeMemoryLimits, ExtThreadsMaskIsTakenAsGiven) {
  const struct {
    const char* commandLine;
    int mask;
  } cases[] = {{"game", -1}, {"game -exthreads=-1", -1}, {"game -exthreads=0", 0}, {"game -exthreads=6", 6},
               {"game -exthreads=3 -exthreads=1", 1}, {"game -exthreads=99999999999", 2147483647}};
  platform::MemoryStatus status{};
  status.totalPhys = status.availPageFile = 4096 * kMiB;
  for (const auto& c : cases) EXPECT_EQ(ComputeMemoryLimits(status, c.commandLine).extThreadsMask, c.mask) << c.commandLine;
}

namespace {

TEST(CheckPageFileSpace, ASwapBelow128MiBIsFatalWithItsFreeMegabytes) {
  test_support::RecordingFrameFunctions recorder;
  platform::MemoryStatus status{};
  status.availPageFile = 200ull * 1048576;
  CheckPageFileSpace(status);
  // Checked before the second call, because the recorder keeps collecting errors.
  EXPECT_TRUE(recorder.Errors().empty());
  // One byte short of 101 MiB: the message drops the fraction and says 100 MB.
  status.availPageFile = 100ull * 1048576 + 1048575;
  CheckPageFileSpace(status);
  EXPECT_EQ(recorder.Errors(), std::vector<std::string>{
                                   "Out of memory.\nYour swap file is too small, only 100 MB of free space left.\n"
                                   "Increase your swap file size or delete some files from your hard disk\n"});
}

}  // namespace
