/*
 * Exercises the memory layer from the GMemFunctions interface down to the replaceable low-level
 * allocator, and the start-up code that picks an allocator library and computes memory limits.
 * Tests swap function pointers in process-wide tables to force failures, and the fixture puts the
 * old values back. The byte counter LowLevelBytes is compared before and after to show that blocks
 * are counted and returned. Warnings and fatal errors are read from a recorder that must be alive
 * while they are raised.
 */
#include "core/mem_functions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "support/recording_frame_functions.hpp"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Restores the low-level allocator and the service hooks a test replaced.
class MemFunctionsTest : public ::testing::Test {
protected:
  // Runs even when an ASSERT ends the test body early, so a failing allocator cannot leak into
  // later tests.
  ~MemFunctionsTest() override {
    LowLevelAllocator = savedAllocator_;
    GMemoryServiceHooks = savedHooks_;
    OutOfMemoryReported.store(savedReported_);
  }

  // These initialisers run when the fixture is constructed, before the test body can change the
  // globals.
  LowLevelAllocatorFunctions savedAllocator_ = LowLevelAllocator;
  MemoryServiceHooks savedHooks_ = GMemoryServiceHooks;
  bool savedReported_ = OutOfMemoryReported.load();
};

TEST_F(MemFunctionsTest, DeleteOfNullDoesNothing) {
  int64_t before = LowLevelBytes.load();
  GMemFunctions->Delete(nullptr);
  GMemFunctions->Delete(nullptr, "file", 1);
  EXPECT_EQ(LowLevelBytes.load(), before);
}

TEST_F(MemFunctionsTest, NewCountsUsableBytesAndIsSixteenByteAligned) {
  int64_t before = LowLevelBytes.load();
  void* block = GMemFunctions->New(40);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  // The allocator may hand out more than was asked for. The counter follows this usable size, not
  // the 40 requested, so the same amount can be subtracted on deletion.
  size_t usable = LowLevelAllocator.Size(block);
  EXPECT_GE(usable, 40u);
  EXPECT_EQ(LowLevelBytes.load() - before, static_cast<int64_t>(usable));
  GMemFunctions->Delete(block);
  EXPECT_EQ(LowLevelBytes.load(), before);

  void* empty = GMemFunctions->New(0);  // a zero request still yields a distinct block
  EXPECT_NE(empty, nullptr);
  GMemFunctions->Delete(empty);
}

TEST_F(MemFunctionsTest, ResizeInPlaceKeepsBlockOnlyAboveHalfOfUsableSize) {
  void* block = GMemFunctions->New(64);
  ASSERT_NE(block, nullptr);
  const size_t usable = LowLevelAllocator.Size(block);
  // With a usable size of 64, requests of 64 and 33 keep the block, while 32 and 65 give null.
  // Null only means that the block cannot serve the request: it stays valid and still has to be
  // deleted.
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
  // A changing pattern shows bytes that were lost or copied to the wrong place.
  for (size_t i = 0; i < usable; ++i) block[i] = static_cast<unsigned char>(i * 7);

  // Within the usable size and above half: the same block.
  EXPECT_EQ(GMemFunctions->Realloc(block, usable / 2 + 1), block);

  // Exactly half is the largest size that forces a move, so this tests the boundary itself. From
  // here on only the returned pointer may be used.
  const size_t small = usable / 2;
  auto* moved = static_cast<unsigned char*>(GMemFunctions->Realloc(block, small));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, block);
  ASSERT_GE(LowLevelAllocator.Size(moved), small);
  for (size_t i = 0; i < small; ++i) ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << i;

  // Growing copies the whole old block.
  auto* grown = static_cast<unsigned char*>(GMemFunctions->Realloc(moved, 4096));
  ASSERT_NE(grown, nullptr);
  // Only the first `small` bytes have known contents, since the shrunken block received no more
  // than that from the pattern.
  for (size_t i = 0; i < small; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7)) << i;
  GMemFunctions->Delete(grown);

  void* fresh = GMemFunctions->Realloc(nullptr, 24);  // null behaves as New
  EXPECT_NE(fresh, nullptr);
  GMemFunctions->Delete(fresh);
}

// The low-level allocator of the failure tests: blocks of 1 MiB and more fail until
// `grantAfter` releases were made; smaller ones (the reports' own) always succeed.
int gReleases = 0;
int gGrantAfter = 0;
void* FailingAlloc(size_t size) {
  // The size test lets small requests through at any time, so strings built for an error report do
  // not fail as well.
  bool fail = size >= (1u << 20) && gReleases < gGrantAfter;
  return fail ? nullptr : DefaultLowLevelAllocator().Alloc(size);
}
// Frees nothing. It claims 4096 bytes and raises the count that FailingAlloc looks at, which is
// what makes a later attempt succeed.
size_t ReleaseSome(size_t) {
  ++gReleases;
  return 4096;
}

TEST_F(MemFunctionsTest, NewRetriesAfterMemoryWasReleasedOnDemand) {
  gReleases = 0;
  gGrantAfter = 2;
  LowLevelAllocator.Alloc = FailingAlloc;
  GMemoryServiceHooks.releaseLowLevel = ReleaseSome;
  // The 2 MiB request fails while the release count is 0 and 1, and succeeds once it reaches 2.
  // Just two releases are therefore expected, and no out-of-memory report.
  void* block = GMemFunctions->New(2u << 20);
  LowLevelAllocator.Alloc = savedAllocator_.Alloc;
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(gReleases, 2);
  EXPECT_FALSE(OutOfMemoryReported.load());
  GMemFunctions->Delete(block);
}

TEST_F(MemFunctionsTest, OutOfMemoryIsReportedAsFatalErrorAndGivesNull) {
  gReleases = 0;
  gGrantAfter = 1 << 30;  // never
  // The flag is process-wide, so it is cleared first; otherwise an earlier report could make the
  // later check pass.
  OutOfMemoryReported.store(false);
  test_support::RecordingFrameFunctions recorder;
  LowLevelAllocator.Alloc = FailingAlloc;
  // Without a release hook there is nothing to ask for memory, so the failure goes through to the
  // fatal error.
  GMemoryServiceHooks.releaseLowLevel = nullptr;
  // The size is 3072 KB plus 1023 bytes. The message must say 3072, which shows that the size is
  // rounded down to whole KB.
  void* block = GMemFunctions->New(3 * 1024 * 1024 + 1023);
  LowLevelAllocator.Alloc = savedAllocator_.Alloc;

  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(OutOfMemoryReported.load());
  EXPECT_TRUE(GMemFunctions->IsOutOfMemoryReported());
  auto errors = recorder.Errors();
  ASSERT_FALSE(errors.empty());
  // A small swap may add the page-file error first; the allocation error always comes last.
  const std::string& last = errors.back();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // footprint figure varies between runs and is left out of the comparison.
  EXPECT_EQ(last.rfind("Out of memory (requested 3072 KB).\n  footprint ", 0), 0u) << last;
  EXPECT_NE(last.find(" KB.\n  pages 0 KB.\n"), std::string::npos) << last;
}

TEST_F(MemFunctionsTest, HeapQueriesAreNeutralWithoutDefaultHeap) {
  // The neutral answers below hold only while no default heap exists, so the test stops here if
  // one does.
  ASSERT_EQ(DefaultHeap, nullptr);
  EXPECT_FALSE(GMemFunctions->IsHeapReady());
  EXPECT_EQ(GMemFunctions->TotalAllocated(), 0u);
  EXPECT_EQ(GMemFunctions->TotalCommitted(), 0u);
  EXPECT_EQ(GMemFunctions->HeapRefCount(), 0);
  EXPECT_TRUE(GMemFunctions->QueryUnused());
  EXPECT_EQ(GMemFunctionsSafe, GMemFunctions);
  EXPECT_EQ(GMemFunctionsCopy, GMemFunctions);  // taken by the memory start-up
}

TEST_F(MemFunctionsTest, GlobalOperatorNewServesEveryAlignment) {
  int64_t before = LowLevelBytes.load();
  struct alignas(64) Wide {
    char bytes[100];
  };
  // The alignment of 64 pads the 100 bytes to 128 per element. It also exceeds the default for
  // new, which selects the aligned form of the global operator.
  Wide* wide = new Wide[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
  std::memset(wide, 1, sizeof(Wide) * 3);
  EXPECT_GT(LowLevelBytes.load(), before);  // went through GMemFunctions
  delete[] wide;

  // Fifty characters do not fit the in-object buffer of the common standard libraries, so the text
  // needs a second block beside the string object.
  auto* plain = new (std::nothrow) std::string(50, 'x');
  ASSERT_NE(plain, nullptr);
  delete plain;
  void* page = ::operator new(4096, std::align_val_t(4096));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
  ::operator delete(page, 4096, std::align_val_t(4096));
  // Back at the starting count, the array, nothrow and explicitly aligned forms have each returned
  // what they took.
  EXPECT_EQ(LowLevelBytes.load(), before);
}

TEST_F(MemFunctionsTest, MallocSystemKeepsRuntimeAllocator) {
  test_support::RecordingFrameFunctions recorder;
  // The value "system" ends the choice at once: no library is tried, and the runtime allocator
  // goes by the name "Windows".
  SelectAllocatorLibrary("game -malloc=system");
  EXPECT_FALSE(LowLevelAllocator.loaded);
  EXPECT_STREQ(AllocatorLibraryName(), "Windows");
  EXPECT_EQ(recorder.DebugOutput(), std::vector<std::string>{"Using system memory allocator\n"});
}

TEST_F(MemFunctionsTest, DottedLibraryNameIsRefusedAndDefaultsAreTried) {
  EXPECT_FALSE(LoadAllocatorLibrary("../evil"));
  // A dot anywhere refuses the name, so even a plain file name with its extension is turned down;
  // names are given without one.
  EXPECT_FALSE(LoadAllocatorLibrary("jemalloc.so"));
  test_support::RecordingFrameFunctions recorder;
  // The switch is also recognised with a slash and in capitals. Its dotted value is refused, and
  // the fallback message appears only if none of the default libraries can be loaded on the
  // machine.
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
  // Without -maxmem the heap size stays 1536 whatever the limit. With it the heap is three
  // quarters of the value, 750 for 1000, but neither figure falls below 256, as the rows for 100
  // and for unreadable text show.
  const Case cases[] = {
      {4096, 100000, "game", 2047, 1536},            // (2*4096-1024)/3 = 2389, clamped
      {4096, 100000, "game -maxmem=1000", 1000, 750},
      {4096, 100000, "game /MAXMEM=100", 256, 256},
      {512, 0, "game", 768, 1536},                   // no page-file check below 1 GiB
      {2048, 100000, "game", 1024, 1536},            // (4096-1024)/3
      {4096, 900, "game", 900, 1536},                // limited by the page file
      {4096, 100000, "game -maxmem=junk", 256, 256},
  };
  for (const Case& c : cases) {
    platform::MemoryStatus status{};
    status.totalPhys = c.physMiB * kMiB;
    status.availPhys = status.totalPhys / 2;
    status.totalPageFile = status.availPageFile = c.pageFileMiB * kMiB;
    // An address space of 128 TiB keeps this bound out of play, so the rows depend on physical
    // memory, page file and switch alone.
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
  // Only the available page file is set; the total stays 0. The 900 MB in the warning therefore
  // comes from the available amount, and the wanted 2389 is (2 * 4096 - 1024) / 3 rounded down.
  status.availPageFile = 900 * kMiB;
  status.totalVirtual = status.availVirtual = 2048 * kMiB;  // a 32-bit-like process
  MemoryLimitsResult r = ComputeMemoryLimits(status, "game -exthreads=5 -MV");
  // The 2048 MiB address space brings the heap down from the usual 1536 to 768.
  EXPECT_EQ(r.heapMiB, 768);
  EXPECT_EQ(r.addressSpaceLimit, 768 * kMiB);
  EXPECT_EQ(r.extThreadsMask, 5);
  EXPECT_TRUE(r.mvSwitch);
  auto reports = recorder.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0],
            "Warning: memory usage limited by a page file. Current limit 900 MB, wanted 2389 MB.");
  EXPECT_EQ(reports[1], "Increasing your page file size might improve game performance.");

  status.totalVirtual = status.availVirtual = 4096 * kMiB;
  // Three quarters of 4000 would be 3000, but the heap is held to 2047. With the other switches
  // gone, the thread mask reads -1 for "not given" and the flag is false.
  r = ComputeMemoryLimits(status, "game -maxmem=4000");
  EXPECT_EQ(r.heapMiB, 2047);
  EXPECT_EQ(r.addressSpaceLimit, 2047 * kMiB);
  EXPECT_EQ(r.extThreadsMask, -1);
  EXPECT_FALSE(r.mvSwitch);
}

}  // namespace
