/*
 * Takes reserved address space through commit, decommit and release, and compares what
 * VirtualQuery reports along the way. Each page of a reservation is either reserved or committed,
 * and a query returns the whole run of pages in the same state around the address, so neighbouring
 * commits show up as one region. Refused calls return false or null, log a line and leave the
 * pages as they were.
 */
#include "platform/os/vmem.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/os_log_capture.hpp"

namespace {

using platform::VirtualQuery;
using platform::VirtualRegion;
using platform::VirtualState;

// Pages count from 0 at base; with 4096-byte pages, index 2 is base + 8192.
char* Page(char* base, size_t index) {
  return base + index * platform::PageSize();
}

TEST(Vmem, ReserveCommitDecommitReleaseReportedByQuery) {
  const size_t page = platform::PageSize();
  const size_t pages = 64;
  char* base = static_cast<char*>(platform::VirtualReserve(pages * page));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % platform::AllocationGranularity(), 0u);

  VirtualRegion region{};
  // An address inside a page is enough: the answer still begins at the start of the run.
  ASSERT_TRUE(VirtualQuery(base + 5, region));
  EXPECT_EQ(region.state, VirtualState::Reserved);
  EXPECT_EQ(region.base, base);
  EXPECT_EQ(region.size, pages * page);
  EXPECT_EQ(region.allocationBase, base);
  EXPECT_EQ(region.allocationSize, pages * page);

  // Commit pages 2..4 by a range that starts and ends inside pages.
  ASSERT_TRUE(platform::VirtualCommit(Page(base, 2) + 100, 2 * page));
  // The range runs from 100 bytes into page 2 to 100 bytes into page 4, so three pages are
  // committed although the length was two.
  ASSERT_TRUE(VirtualQuery(Page(base, 3), region));
  EXPECT_EQ(region.state, VirtualState::Committed);
  EXPECT_EQ(region.base, Page(base, 2));
  EXPECT_EQ(region.size, 3 * page);
  ASSERT_TRUE(VirtualQuery(base, region));
  EXPECT_EQ(region.state, VirtualState::Reserved);
  EXPECT_EQ(region.size, 2 * page);
  ASSERT_TRUE(VirtualQuery(Page(base, 40), region));
  // Page 40 belongs to the reserved run behind the commit, pages 5 to 63, which is 59 pages.
  EXPECT_EQ(region.base, Page(base, 5));
  EXPECT_EQ(region.size, (pages - 5) * page);

  // Newly committed memory reads as zero, including the parts of pages 2 and 4 outside the
  // requested range.
  for (size_t i = 2 * page; i < 5 * page; ++i) ASSERT_EQ(base[i], 0) << i;
  std::memset(Page(base, 2), 0xAB, 3 * page);
  // Committing again keeps the contents.
  ASSERT_TRUE(platform::VirtualCommit(Page(base, 2), 3 * page));
  EXPECT_EQ(static_cast<unsigned char>(Page(base, 4)[7]), 0xABu);

  // Taking out the middle page splits the committed run: page 3 is now a reserved region of its
  // own between pages 2 and 4.
  ASSERT_TRUE(platform::VirtualDecommit(Page(base, 3), page));
  ASSERT_TRUE(VirtualQuery(Page(base, 3), region));
  EXPECT_EQ(region.state, VirtualState::Reserved);
  EXPECT_EQ(region.base, Page(base, 3));
  EXPECT_EQ(region.size, page);
  ASSERT_TRUE(platform::VirtualCommit(Page(base, 3), page));
  // Decommitting dropped the 0xAB bytes, so the page comes back as zeros, while its neighbour
  // keeps its contents.
  for (size_t i = 0; i < page; ++i) ASSERT_EQ(Page(base, 3)[i], 0) << i;
  EXPECT_EQ(static_cast<unsigned char>(Page(base, 2)[0]), 0xABu);
  ASSERT_TRUE(VirtualQuery(Page(base, 3), region));
  // Committing page 3 again joins the three pages into one region.
  EXPECT_EQ(region.base, Page(base, 2));
  EXPECT_EQ(region.size, 3 * page);

  // A size of 0 releases the whole reservation.
  ASSERT_TRUE(platform::VirtualRelease(base, 0));
  // The query still succeeds after the release, but the address must no longer belong to an
  // allocation that starts at base.
  ASSERT_TRUE(VirtualQuery(base, region));
  EXPECT_NE(region.allocationBase, base);
}

TEST(Vmem, LongRunsAreFoundAcrossWholeWords) {
  const size_t page = platform::PageSize();
  const size_t pages = 1000;
  char* base = static_cast<char*>(platform::VirtualReserve(pages * page));
  ASSERT_NE(base, nullptr);
  // Commits pages 3 to 702, which leaves 0 to 2 and 703 to 999 reserved. Neither edge lies on a
  // multiple of 32 or 64 pages, so finding the run takes partial groups at its ends as well as
  // full ones between.
  ASSERT_TRUE(platform::VirtualCommit(Page(base, 3), 700 * page));
  VirtualRegion region{};
  ASSERT_TRUE(VirtualQuery(Page(base, 500), region));
  EXPECT_EQ(region.base, Page(base, 3));
  EXPECT_EQ(region.size, 700 * page);
  ASSERT_TRUE(VirtualQuery(Page(base, 999), region));
  EXPECT_EQ(region.base, Page(base, 703));
  // 1000 - 703 gives the 297 pages left at the end.
  EXPECT_EQ(region.size, (pages - 703) * page);
  EXPECT_TRUE(platform::VirtualRelease(base, pages * page));
}

TEST(Vmem, RefusesRangesOutsideOurReservations) {
  const size_t page = platform::PageSize();
  char* base = static_cast<char*>(platform::VirtualReserve(4 * page));
  ASSERT_NE(base, nullptr);
  int onStack = 0;
  // Starts after the successful reservation, so the seven refused calls below account for the
  // seven lines.
  test_support::OsLogCapture log;
  EXPECT_FALSE(platform::VirtualCommit(&onStack, sizeof(onStack)));
  EXPECT_FALSE(platform::VirtualCommit(Page(base, 3), 2 * page));  // runs past the end
  EXPECT_FALSE(platform::VirtualCommit(base, 0));
  EXPECT_FALSE(platform::VirtualDecommit(&onStack, sizeof(onStack)));
  EXPECT_FALSE(platform::VirtualRelease(Page(base, 1), 0));   // not the start
  EXPECT_FALSE(platform::VirtualRelease(base, 8 * page));     // not the reserved size
  EXPECT_EQ(platform::VirtualReserve(0), nullptr);
  EXPECT_EQ(log.Lines().size(), 7u);

  VirtualRegion region{};
  ASSERT_TRUE(VirtualQuery(base, region));
  EXPECT_EQ(region.state, VirtualState::Reserved);  // nothing changed
  EXPECT_TRUE(platform::VirtualRelease(base, 4 * page));
  // The highest application address is itself outside what can be queried.
  EXPECT_FALSE(VirtualQuery(reinterpret_cast<void*>(platform::MaxApplicationAddress()), region));
}

TEST(Vmem, ReservesAtAFreeHintAndRefusesAnOccupiedOne) {
  const size_t size = 4 * platform::AllocationGranularity();
  void* first = platform::VirtualReserve(size);
  ASSERT_NE(first, nullptr);
  {
    test_support::OsLogCapture log;
    // A hint that is already taken makes the call fail; the reservation is not moved elsewhere.
    EXPECT_EQ(platform::VirtualReserve(size, first), nullptr);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  ASSERT_TRUE(platform::VirtualRelease(first, size));

  // The released range is free address space now, at least as long as the reservation was.
  VirtualRegion region{};
  ASSERT_TRUE(VirtualQuery(first, region));
  EXPECT_EQ(region.state, VirtualState::Free);
  // Free space next to the old range merges with it, so the region may begin earlier and end later
  // than the reservation did. Only containment can be checked.
  EXPECT_LE(region.base, first);
  EXPECT_GE(static_cast<char*>(region.base) + region.size, static_cast<char*>(first) + size);

  // The hint is 100 bytes past the old start and is rounded down to the allocation granularity,
  // which gives first again.
  void* again = platform::VirtualReserve(size, static_cast<char*>(first) + 100);
  EXPECT_EQ(again, first);
  if (again) {
    EXPECT_TRUE(platform::VirtualRelease(again, 0));
  }
}

TEST(Vmem, QueriesForeignMemory) {
  int onStack = 0;
  VirtualRegion region{};
  // The stack was not reserved through VirtualReserve, yet a query still has to describe it.
  ASSERT_TRUE(VirtualQuery(&onStack, region));
  EXPECT_EQ(region.state, VirtualState::Committed);
  EXPECT_EQ(region.type, platform::VirtualType::Private);
  EXPECT_LE(region.base, static_cast<void*>(&onStack));
  // base + size is one past the region's last byte, so the address must be strictly below it.
  EXPECT_GT(static_cast<char*>(region.base) + region.size, reinterpret_cast<char*>(&onStack));

  // This function's own code lies in a file-backed image.
  ASSERT_TRUE(VirtualQuery(reinterpret_cast<const void*>(&Page), region));
  EXPECT_EQ(region.state, VirtualState::Committed);
  EXPECT_EQ(region.type, platform::VirtualType::Image);
}

}  // namespace
