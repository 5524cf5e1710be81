/*
 * Checks the address-space report: how adjoining regions merge into one line, how a region's class
 * is numbered and named, and what a report of the running process contains.
 * RecordingFrameFunctions captures the printed lines, so it has to exist before the report runs.
 * The process-wide tests keep a heap page allocated during the report and then look for the line
 * whose range covers it. They need DefaultHeap, and the last one also needs the SecondHeap slot to
 * be empty and leaves it empty again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/memory/mem_functions.hpp"
#include "core/memory/mem_heap.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Two regions join only if the second starts where the first ends and both class and type match.
// Six regions therefore give five lines: just the first two join, as 64 + 32 = 96 KB.
TEST(MemoryRegionRuns, MergesAdjacentRegionsOfOneClassAndType) {
  test_support::RecordingFrameFunctions recorder;
  MemoryRegionRuns runs;
  const uintptr_t k = 1024;
  runs.Add(0x100000, 0x100000 + 64 * k, MemoryRegionClass(1, true, false), "PRIVATE");
  runs.Add(0x100000 + 64 * k, 0x100000 + 96 * k, MemoryRegionClass(1, true, false), "PRIVATE");
  runs.Add(0x100000 + 96 * k, 0x100000 + 100 * k, MemoryRegionClass(1, true, false), "MAPPED");  // other type
  runs.Add(0x200000, 0x200000 + 8 * k, MemoryRegionClass(-1, true, false), "IMAGE");            // a gap before
  runs.Add(0x200000 + 8 * k, 0x200000 + 16 * k, MemoryRegionClass(-1, false, true), "IMAGE");   // other class
  runs.Add(0x200000 + 16 * k, 0x200000 + 48 * k, MemoryRegionClass(-1, false, false), "");
  runs.Flush();
  runs.Flush();  // nothing left to print
  char expected[6][64];
  // Formatted with %p like the report itself, because the text form of a pointer differs between C
  // libraries.
  std::snprintf(expected[0], 64, "Region: %p,96 KB,CommittedHeap+1 PRIVATE", reinterpret_cast<void*>(0x100000));
  std::snprintf(expected[1], 64, "Region: %p,4 KB,CommittedHeap+1 MAPPED", reinterpret_cast<void*>(0x100000 + 96 * k));
  std::snprintf(expected[2], 64, "Region: %p,8 KB,CommittedOther IMAGE", reinterpret_cast<void*>(0x200000));
  std::snprintf(expected[3], 64, "Region: %p,8 KB,ReservedOther IMAGE", reinterpret_cast<void*>(0x200000 + 8 * k));
  // A free region has an empty type, so its line ends with the blank that follows the class.
  std::snprintf(expected[4], 64, "Region: %p,32 KB,Free ", reinterpret_cast<void*>(0x200000 + 16 * k));
  EXPECT_EQ(recorder.Reports(),
            (std::vector<std::string>{expected[0], expected[1], expected[2], expected[3], expected[4]}));
}

TEST(MemoryRegionClass, ClassesAndNames) {
  struct Case {
    int heapIndex;
    bool committed;
    bool reserved;
    int regionClass;
    const char* name;
  };
  // The class is a base for the state plus the heap region index: index 3 committed is 32 + 3 =
  // 35. Index -1 means outside the heaps, and 8 is past the last numbered region, so both count as
  // "Other".
  const Case cases[] = {
      {-1, false, false, 0, "Free"},         {0, false, true, 16, "ReservedHeap"},
      {7, false, true, 23, "ReservedHeap+7"}, {0, true, false, 32, "CommittedHeap"},
      {3, true, false, 35, "CommittedHeap+3"}, {-1, false, true, 48, "ReservedOther"},
      {-1, true, false, 64, "CommittedOther"}, {8, true, false, 64, "CommittedOther"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryRegionClass(c.heapIndex, c.committed, c.reserved), c.regionClass) << c.name;
    EXPECT_STREQ(MemoryRegionClassName(c.regionClass), c.name);
  }
  // 40 would be 32 + 8, an index that has no class of its own, so the name is empty.
  EXPECT_STREQ(MemoryRegionClassName(40), "");
}

struct RegionLine {
  uintptr_t start;
  uint64_t kb;
  std::string regionClass;
  std::string type;
};

// The process's own address space as the report lists it, with a page of the default heap in
// use while it is walked.
TEST(MemoryRegionReport, ListsTheProcessMapWithTheHeapsRegions) {
  ASSERT_NE(DefaultHeap, nullptr);
  const size_t pageSize = GMemFunctions->GetPageRecommendedSize();
  void* page = GMemFunctions->NewPage(pageSize, pageSize);
  ASSERT_NE(page, nullptr);
  int region = -1;
  // Finds the heap region that holds the page; the end of a region is exclusive. If the page did
  // not come from DefaultHeap, `region` stays -1 and the assertion below stops the test.
  for (int i = 0; i < DefaultHeap->RegionCount(); i++) {
    const VirtualMemoryRegion& r = DefaultHeap->Region(i);
    if (static_cast<char*>(page) >= r.base && static_cast<char*>(page) < r.base + r.size) region = i;
  }
  ASSERT_GE(region, 0);
  // The main heap has four class numbers, so regions from the fourth on share the last: region 5
  // is listed as "CommittedHeap+3", while region 0 has no suffix.
  const int shown = region < 3 ? region : 3;
  const std::string heapClass = shown == 0 ? "CommittedHeap" : "CommittedHeap+" + std::to_string(shown);

  test_support::RecordingFrameFunctions recorder;
  DefaultHeap->AddressSpaceReport(true);
  // Freed only after the report, which must see it committed. From here on `page` is just an
  // address to compare and is not read.
  GMemFunctions->DeletePage(page, pageSize);

  std::vector<RegionLine> lines;
  for (const std::string& report : recorder.Reports()) {
    if (report.rfind("Region: ", 0) != 0) continue;
    char* end = nullptr;
    RegionLine line;
    // 8 is the length of "Region: ". Base 16 accepts the address with or without a 0x prefix.
    line.start = static_cast<uintptr_t>(std::strtoull(report.c_str() + 8, &end, 16));
    ASSERT_EQ(*end, ',') << report;
    line.kb = std::strtoull(end + 1, &end, 10);
    ASSERT_EQ(std::string(end, 4), " KB,") << report;
    const std::string rest(end + 4);
    // Class names contain no blank, so the first one ends the class. It is there even when the
    // type is empty.
    const size_t blank = rest.find(' ');
    ASSERT_NE(blank, std::string::npos) << report;
    line.regionClass = rest.substr(0, blank);
    line.type = rest.substr(blank + 1);
    lines.push_back(line);
  }
  ASSERT_GT(lines.size(), 2u);
  bool pageListed = false;
  bool imageListed = false;
  for (size_t i = 0; i < lines.size(); i++) {
    const RegionLine& l = lines[i];
    // Names with +4 and above are left out, so regions of a second heap left behind by another
    // test would fail here.
    const std::set<std::string> known = {"Free", "ReservedOther", "CommittedOther", "ReservedHeap", "ReservedHeap+1",
                                         "ReservedHeap+2", "ReservedHeap+3", "CommittedHeap", "CommittedHeap+1",
                                         "CommittedHeap+2", "CommittedHeap+3"};
    EXPECT_EQ(known.count(l.regionClass), 1u) << l.regionClass;
    const uintptr_t at = reinterpret_cast<uintptr_t>(page);
    // The page may sit inside a larger merged run, so the test is for containment and not for an
    // equal start.
    if (at >= l.start && at < l.start + l.kb * 1024 && l.regionClass == heapClass && l.type == "PRIVATE") {
      pageListed = true;
    }
    if (l.type == "IMAGE") imageListed = true;  // the program itself
    // A line never continues the one before it: such runs were merged.
    if (i > 0) {
      const RegionLine& p = lines[i - 1];
      const bool continues = p.start + p.kb * 1024 == l.start && p.regionClass == l.regionClass && p.type == l.type;
      EXPECT_FALSE(continues) << std::hex << l.start;
    }
  }
  EXPECT_TRUE(pageListed) << heapClass;
  EXPECT_TRUE(imageListed);
}

// The second heap's regions are numbered from 4 on, after the main heap's four.
TEST(MemoryRegionReport, SecondHeapRegionsCountFromFour) {
  ASSERT_NE(DefaultHeap, nullptr);
  ASSERT_EQ(SecondHeap, nullptr);
  auto* second = new MemHeapLocked("Second", 8u << 20, 16, &SecondHeap);
  // This reference is given back by the Release at the end, after which SecondHeap is expected to
  // be null again.
  second->AddRef();
  SecondHeap = second;
  const size_t pageSize = second->PageSize();
  // The pages are taken from the heap object directly, so the test holds its lock around the call,
  // as it does for FreePages.
  second->Lock();
  void* page = second->AllocPages(pageSize, pageSize);
  second->Unlock();
  ASSERT_NE(page, nullptr);

  // Seen from the main heap, its own four numbers come first, so region 0 of the second heap
  // becomes 0 + 4.
  EXPECT_EQ(ReportHeapIndexOf(*DefaultHeap, page), 4);
  EXPECT_EQ(ReportHeapIndexOf(*second, page), 0);  // the second heap's own report
  int stack = 0;
  // A stack address belongs to neither heap.
  EXPECT_EQ(ReportHeapIndexOf(*DefaultHeap, &stack), -1);

  test_support::RecordingFrameFunctions recorder;
  DefaultHeap->AddressSpaceReport(true);
  bool listed = false;
  for (const std::string& report : recorder.Reports()) {
    if (report.rfind("Region: ", 0) != 0) continue;
    char* end = nullptr;
    const uintptr_t start = static_cast<uintptr_t>(std::strtoull(report.c_str() + 8, &end, 16));
    const uint64_t kb = std::strtoull(end + 1, &end, 10);
    const uintptr_t at = reinterpret_cast<uintptr_t>(page);
    // After the size is parsed, `end` points at " KB,", so one comparison covers the rest of the
    // line: unit, class and type.
    if (at >= start && at < start + kb * 1024) listed = std::string(end) == " KB,CommittedHeap+4 PRIVATE";
  }
  EXPECT_TRUE(listed);

  // The page goes back before the heap's reference is released, while the heap still exists.
  second->Lock();
  second->FreePages(page, pageSize);
  second->Unlock();
  second->Release();
  EXPECT_EQ(SecondHeap, nullptr);
}

}  // namespace
