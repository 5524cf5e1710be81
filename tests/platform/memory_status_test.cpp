/*
 * Checks how meminfo text and a process size turn into memory figures. Fixed texts pin exact
 * numbers, including the fallback and the refusals; the last test reads the real machine, where
 * only relations between the figures can be checked.
 */
#include "platform/os/memory_status.hpp"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t KiB = 1024;

TEST(MemoryStatus, FiguresFollowMeminfoText) {
  const char* meminfo =
      "MemTotal:        8000000 kB\n"
      "MemFree:          500000 kB\n"
      "MemAvailable:    2000000 kB\n"
      "Buffers:           10000 kB\n"
      "SwapTotal:       1000000 kB\n"
      "SwapFree:         250000 kB\n";
  platform::MemoryStatus status{};
  ASSERT_TRUE(platform::MemoryStatusFromText(meminfo, 1000 * KiB, status));
  EXPECT_EQ(status.totalPhys, 8000000 * KiB);
  // Taken from MemAvailable, not MemFree. The load follows from it: 6000000 of 8000000 kB in use
  // is 75 percent.
  EXPECT_EQ(status.availPhys, 2000000 * KiB);
  // The page file figures include physical memory: 8000000 + 1000000 in total, 2000000 + 250000
  // available.
  EXPECT_EQ(status.totalPageFile, 9000000 * KiB);
  EXPECT_EQ(status.availPageFile, 2250000 * KiB);
  EXPECT_EQ(status.totalVirtual, uint64_t(1) << 47);
  // The second argument is the process size in bytes, taken off the 47-bit address space.
  EXPECT_EQ(status.availVirtual, (uint64_t(1) << 47) - 1000 * KiB);
  EXPECT_EQ(status.memoryLoad, 75u);
}

TEST(MemoryStatus, EstimatesAvailableMemoryOnOldKernels) {
  const char* meminfo =
      "MemTotal: 1000 kB\n"
      "MemFree: 100 kB\n"
      "Buffers: 50 kB\n"
      "Cached: 250 kB\n";
  platform::MemoryStatus status{};
  ASSERT_TRUE(platform::MemoryStatusFromText(meminfo, 0, status));
  // Without MemAvailable the estimate is free + buffers + cached: 100 + 50 + 250 kB, so 600 of
  // 1000 are in use.
  EXPECT_EQ(status.availPhys, 400 * KiB);
  EXPECT_EQ(status.totalPageFile, 1000 * KiB);  // no swap lines
  EXPECT_EQ(status.memoryLoad, 60u);
}

TEST(MemoryStatus, RefusesTextWithoutTotalAndKeepsOutput) {
  platform::MemoryStatus status{};
  // A marker that each refusal has to leave alone.
  status.totalPhys = 123;
  EXPECT_FALSE(platform::MemoryStatusFromText("MemFree: 100 kB\n", 0, status));
  EXPECT_FALSE(platform::MemoryStatusFromText("MemTotal: 0 kB\n", 0, status));
  EXPECT_FALSE(platform::MemoryStatusFromText("MemTotal: lots\n", 0, status));
  EXPECT_FALSE(platform::MemoryStatusFromText("MemTotalX: 100 kB\n", 0, status));
  EXPECT_EQ(status.totalPhys, 123u);
}

TEST(MemoryStatus, ReadsThisMachineAndProcess) {
  platform::MemoryStatus status{};
  ASSERT_TRUE(platform::GetMemoryStatus(status));
  EXPECT_GT(status.totalPhys, 0u);
  EXPECT_LE(status.availPhys, status.totalPhys);
  EXPECT_GE(status.totalPageFile, status.totalPhys);
  EXPECT_LT(status.availVirtual, status.totalVirtual);
  EXPECT_LE(status.memoryLoad, 100u);
  EXPECT_GT(platform::ProcessWorkingSetSize(), 0u);
  EXPECT_GT(platform::ProcessPagefileUsage(), 0u);
}

}  // namespace
