/*
 * Drives a page-file mapping through two tests: one writes through overlapping views and reads the
 * bytes back through the other view, the second feeds it bad sizes, offsets and addresses. Offsets
 * are built from the allocation granularity read at run time, and the refusal test also counts the
 * captured diagnostic lines.
 */
#include "platform/os/page_file.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/vmem.hpp"
#include "tests/platform/os_log_capture.hpp"

namespace {

TEST(PageFileMapping, ViewsOfTheSameBytesSeeEachOther) {
  const size_t block = platform::AllocationGranularity();
  platform::PageFileMapping mapping;
  ASSERT_TRUE(mapping.Create(4 * block));
  auto* whole = static_cast<unsigned char*>(mapping.MapView(0, 4 * block));
  auto* second = static_cast<unsigned char*>(mapping.MapView(block, block));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(second, nullptr);
  // Distinct addresses make the checks below meaningful: the bytes are shared by the mapping, not
  // by equal pointers.
  EXPECT_NE(static_cast<void*>(whole + block), static_cast<void*>(second));

  for (size_t i = 0; i < 4 * block; ++i) ASSERT_EQ(whole[i], 0) << i;
  std::memcpy(whole + block + 10, "shared", 6);
  EXPECT_EQ(std::memcmp(second + 10, "shared", 6), 0);
  // The other direction: byte block - 1 of a view that starts at block is mapping byte 2 * block -
  // 1.
  second[block - 1] = 0x5A;
  EXPECT_EQ(whole[2 * block - 1], 0x5A);
  EXPECT_EQ(mapping.MappedViewCount(), 2u);

  EXPECT_TRUE(mapping.UnmapView(second));
  EXPECT_EQ(mapping.MappedViewCount(), 1u);
  // A view mapped again sees what was written through the old one.
  second = static_cast<unsigned char*>(mapping.MapView(block, block));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[block - 1], 0x5A);
  // Close runs with both views still mapped and must drop them too, so neither pointer may be used
  // afterwards.
  mapping.Close();
  EXPECT_EQ(mapping.MappedViewCount(), 0u);
  EXPECT_FALSE(mapping.IsOpen());
}

TEST(PageFileMapping, RefusesBadViewsAndSizes) {
  const size_t block = platform::AllocationGranularity();
  platform::PageFileMapping mapping;
  test_support::OsLogCapture log;
  EXPECT_EQ(mapping.MapView(0, block), nullptr);  // before Create
  EXPECT_FALSE(mapping.Create(0));
  ASSERT_TRUE(mapping.Create(2 * block));
  EXPECT_FALSE(mapping.Create(block));
  EXPECT_EQ(mapping.MapView(platform::PageSize(), block), nullptr);  // offset off the granularity
  EXPECT_EQ(mapping.MapView(block, block + 1), nullptr);             // past the end
  EXPECT_EQ(mapping.MapView(4 * block, 1), nullptr);
  EXPECT_EQ(mapping.MapView(0, 0), nullptr);
  int notAView = 0;
  EXPECT_FALSE(mapping.UnmapView(&notAView));
  // One line for each of the eight refused calls above; the successful Create adds none.
  EXPECT_EQ(log.Lines().size(), 8u);
  EXPECT_EQ(mapping.Size(), 2 * block);
  EXPECT_EQ(mapping.MappedViewCount(), 0u);
}

}  // namespace
