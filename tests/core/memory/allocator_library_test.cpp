#include <gtest/gtest.h>

#include <string>

#include "core/memory/mem_functions.hpp"
#include "platform/os/dynlib.hpp"
#include "platform/os/folders.hpp"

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
}

}  // namespace
