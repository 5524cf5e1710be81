#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/mem_functions.hpp"
#include "platform/os/dynlib.hpp"
#include "platform/os/folders.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(AllocatorLibrary, LibraryMissingAnEntryPointIsNotUsed) {
  // The fixture is really there and really lacks the one entry point.
  const std::string path = platform::ExecutableFolder() + "/dll/partial_allocator_qx.so";
  platform::LibraryHandle library = platform::LoadLibrary(path.c_str());
  ASSERT_NE(library, nullptr) << platform::LibraryErrorText();
  EXPECT_NE(platform::FindSymbol(library, "MemAlloc"), nullptr);
  EXPECT_EQ(platform::FindSymbol(library, "MemTotalReserved"), nullptr);
  platform::FreeLibrary(library);

  ASSERT_FALSE(LowLevelAllocator.loaded);
  EXPECT_FALSE(LoadAllocatorLibrary("partial_allocator_qx"));
  EXPECT_FALSE(LowLevelAllocator.loaded);
  EXPECT_STREQ(AllocatorLibraryName(), "Windows");
  // A name that is not there is not loaded either.
  EXPECT_FALSE(LoadAllocatorLibrary("absent_allocator_qx"));

  // Nor is a library lacking an entry point reported as loaded when one was installed before.
  LowLevelAllocator.loaded = true;
  EXPECT_FALSE(LoadAllocatorLibrary("partial_allocator_qx"));
  LowLevelAllocator.loaded = false;
}

}  // namespace

namespace {

// The names the allocator choice tried, and the one name the stand-in loader accepts.
std::vector<std::string> gTried;
std::string gAccepted;

bool RecordingLoad(const char* name) {
  gTried.emplace_back(name);
  return gAccepted == name;
}

TEST(AllocatorChoice, TriesTheNamedLibraryThenTheCandidatesInOrder) {
  const std::vector<std::string> kCandidates = {"tbb4malloc_qx", "tbb3malloc_qx", "jemalloc_qx",
                                                "tcmalloc_qx",   "nedmalloc_qx",  "custommalloc_qx"};
  const std::string kFallback = "Unable to load memory allocator dll, falling back to Windows allocator\n";
  auto withCandidates = [&](std::vector<std::string> first, size_t count) {
    first.insert(first.end(), kCandidates.begin(), kCandidates.begin() + static_cast<long>(count));
    return first;
  };
  const std::string longName(600, 'n');
  struct Case {
    std::string commandLine;
    std::string accepted;
    std::vector<std::string> tried;
    std::vector<std::string> output;
  };
  const Case cases[] = {
      {"game", "", withCandidates({}, 6), {kFallback}},
      {"game", "nedmalloc_qx", withCandidates({}, 5), {}},
      {"game -malloc=system", "", {"system"}, {"Using system memory allocator\n"}},
      // The "system" test is case-sensitive: another case is a library name like any other.
      {"game -malloc=SYSTEM", "", withCandidates({"SYSTEM"}, 6), {kFallback}},
      {"game -malloc=mine", "mine", {"mine"}, {}},
      {"game -malloc=mine", "tcmalloc_qx", withCandidates({"mine"}, 4), {}},
      {"game /MALLOC=first -malloc=second", "", withCandidates({"second"}, 6), {kFallback}},
      {"game \"-malloc=two words\"", "two words", {"two words"}, {}},
      {"game -malloc=" + longName, "", withCandidates({longName.substr(0, 511)}, 6), {kFallback}},
  };
  for (const Case& c : cases) {
    test_support::RecordingFrameFunctions recorder;
    gTried.clear();
    gAccepted = c.accepted;
    SelectAllocatorLibrary(c.commandLine, RecordingLoad);
    EXPECT_EQ(gTried, c.tried) << c.commandLine.substr(0, 40);
    EXPECT_EQ(recorder.DebugOutput(), c.output) << c.commandLine.substr(0, 40);
  }
}

// Through the real loader: the named library lacks an entry point, so the choice goes on to the
// candidates, none of which is there, and the runtime allocator stays.
// The start-up forms read the whole process command line, however long.
TEST(AllocatorChoice, StartUpReadsALongCommandLineToItsEnd) {
  const std::vector<std::string> previous = platform::CommandLineArguments();
  const uint64_t memoryLimit = MemoryLimit, addressSpaceLimit = AddressSpaceLimit;
  const int extThreads = StartupExtThreadsMask;
  const bool mv = StartupMvSwitch;
  platform::SetCommandLine({"game", "-name=" + std::string(5000, 'x'), "-malloc=system", "-maxmem=1000"});
  {
    test_support::RecordingFrameFunctions recorder;
    SelectAllocatorLibrary();
    EXPECT_EQ(recorder.DebugOutput(), std::vector<std::string>{"Using system memory allocator\n"});
  }
  ComputeMemoryLimits();
  EXPECT_EQ(MemoryLimit, 1000ull << 20);
  platform::SetCommandLine(previous);
  MemoryLimit = memoryLimit;
  AddressSpaceLimit = addressSpaceLimit;
  StartupExtThreadsMask = extThreads;
  StartupMvSwitch = mv;
}

TEST(AllocatorChoice, FallsBackToTheRuntimeWhenNoLibraryLoads) {
  test_support::RecordingFrameFunctions recorder;
  SelectAllocatorLibrary("game -malloc=partial_allocator_qx");
  EXPECT_FALSE(LowLevelAllocator.loaded);
  EXPECT_STREQ(AllocatorLibraryName(), "Windows");
  EXPECT_EQ(recorder.DebugOutput(), std::vector<std::string>{
                                        "Unable to load memory allocator dll, falling back to Windows allocator\n"});
}

}  // namespace
