#include "platform/os/crt_heap.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The usable size of a live block, however it is read, is the runtime's general figure: for
// small, medium and mapped blocks, and for blocks another thread made (which the runtime may
// keep in a heap of that thread's, marked in the block's bookkeeping). The mapped block is
// larger than the sizes the runtime's mapping threshold follows, so the threshold stays as it was.
TEST(CrtHeap, UsableSizeOfLiveBlocksIsTheGeneralFigure) {
  const std::vector<size_t> sizes = {0, 1, 15, 16, 17, 24, 100, 255, 1000, 4096, 4608, 70000, size_t{40} << 20};
  auto check = [&](const char* where) {
    for (size_t size : sizes) {
      void* block = platform::CrtAlloc16(size);
      ASSERT_NE(block, nullptr);
      EXPECT_GE(platform::CrtUsableSize(block), size) << where << ", " << size << " B";
      EXPECT_EQ(platform::CrtUsableSizeOfLive(block), platform::CrtUsableSize(block)) << where << ", " << size << " B";
      platform::CrtFree(block);
    }
  };
  check("this thread");
  std::thread other([&] { check("another thread"); });
  other.join();
  EXPECT_EQ(platform::CrtUsableSizeOfLive(nullptr), 0u);
}

}  // namespace
