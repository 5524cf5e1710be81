/*
 * Tests how caches give memory back in order of priority, first through direct calls to
 * ReleaseByPriority, then through the registered helper lists and the budget check. FakeCache
 * shrinks by one item per request and holds no real memory; it writes requests and usage periods
 * to the shared gEvents, so a test can compare their order. The fixture clears that log before a
 * test and afterwards restores the global limits and the application link, which some tests
 * change. Counts on the shared lists use lower bounds or differences where the process's own
 * caches can take part.
 */
#include "core/memory/memory_free_on_demand.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/mem_functions.hpp"
#include "core/memory/mem_heap.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Order in which fakes were asked to release, and told of new usage periods.
std::vector<std::string> gEvents;

// A cache of `items` items of `itemSize` bytes each.
class FakeCache : public MemoryFreeOnDemandHelper {
public:
  FakeCache(std::string name, float priority, size_t items, size_t itemSize = 1)
      : name_(std::move(name)), priority_(priority), items_(items), itemSize_(itemSize) {}

  // The call is counted and logged before the cache decides, so a refused or empty request shows
  // up as well. A return of 0 means that nothing was given.
  size_t FreeOneItem() override {
    ++freeCalls;
    gEvents.push_back("free " + name_);
    if (refuse || items_ == 0) return 0;
    --items_;
    return itemSize_;
  }
  float Priority() const override { return priority_; }
  RStringCT GetDebugName() const override { return RStringCT(name_.c_str()); }
  // Falls with each item freed. While `refuse` is set it still reports the full size, so the cache
  // goes on looking like the best candidate.
  size_t MemoryControlled() const override { return items_ * itemSize_; }
  bool UsesAddressSpace() const override { return usesAddressSpace; }
  void NewUsagePeriod() override { gEvents.push_back("period " + name_); }

  size_t Items() const { return items_; }

  int freeCalls = 0;
  bool refuse = false;  // FreeOneItem gives nothing although the cache holds items
  bool usesAddressSpace = true;

private:
  std::string name_;
  float priority_;
  size_t items_;
  size_t itemSize_;
};

// The entries hold plain pointers, so the helpers must outlive the returned vector.
std::vector<FreeOnDemandReleaseItem> ItemsOf(std::initializer_list<IMemoryFreeOnDemand*> helpers) {
  std::vector<FreeOnDemandReleaseItem> items;
  for (IMemoryFreeOnDemand* h : helpers) {
    FreeOnDemandReleaseItem item;
    item.helper = h;
    items.push_back(item);
  }
  return items;
}

class FreeOnDemandTest : public ::testing::Test {
protected:
  FreeOnDemandTest() { gEvents.clear(); }
  // The limits are process-wide: one left below the current allocation would make a later budget
  // check release memory in an unrelated test.
  ~FreeOnDemandTest() override {
    MemoryLimit = savedMemoryLimit_;
    AddressSpaceLimit = savedAddressLimit_;
    AppFreeOnDemandLink.Free();
  }
  // Read during member initialization, before the test body can change the limits.
  uint64_t savedMemoryLimit_ = MemoryLimit;
  uint64_t savedAddressLimit_ = AddressSpaceLimit;
};

TEST_F(FreeOnDemandTest, ReleasesFromTheMostOverweightHelperFirst) {
  FakeCache light("light", 1, 100);
  FakeCache heavy("heavy", 3, 100);
  auto items = ItemsOf({&light, &heavy});
  const uint64_t released = ReleaseByPriority(100, items.data(), 2, nullptr, 0);
  EXPECT_EQ(released, 100u);
  // Goal 100 split 1:3: the low-priority cache gives first and most.
  ASSERT_FALSE(gEvents.empty());
  EXPECT_EQ(gEvents.front(), "free light");
  // Weight is size divided by priority: light starts at 100, heavy at 100 / 3 = 33.3. Light alone
  // gives until it is down to 33 items, which takes 67 calls; after that both give.
  EXPECT_GE(light.freeCalls, 67);
  EXPECT_EQ(light.Items() + heavy.Items(), 100u);
  EXPECT_NEAR(static_cast<double>(light.Items()), 25.0, 1.0);
  EXPECT_NEAR(static_cast<double>(heavy.Items()), 75.0, 1.0);
}

TEST_F(FreeOnDemandTest, HelperThatGivesNothingIsNotAskedAgain) {
  // At 1000 bytes against 100 with equal priority, stuck is the heavier one and is asked first.
  // Its 0 takes it out of the round, and normal covers the request with five items of 10 bytes.
  // Without that rule the loop could pick stuck forever.
  FakeCache stuck("stuck", 1, 1000);
  stuck.refuse = true;
  FakeCache normal("normal", 1, 10, 10);
  auto items = ItemsOf({&stuck, &normal});
  const uint64_t released = ReleaseByPriority(50, items.data(), 2, nullptr, 0);
  EXPECT_EQ(stuck.freeCalls, 1);
  EXPECT_EQ(released, 50u);
  EXPECT_EQ(normal.Items(), 5u);
}

TEST_F(FreeOnDemandTest, NothingIsReleasedWithoutAPositiveAmountOrAboveTheGoal) {
  FakeCache cache("cache", 1, 100);
  auto items = ItemsOf({&cache});
  EXPECT_EQ(ReleaseByPriority(0, items.data(), 1, nullptr, 0), 0u);
  EXPECT_EQ(ReleaseByPriority(-5, items.data(), 1, nullptr, 0), 0u);
  FakeCache empty("empty", 1, 0);
  auto emptyItems = ItemsOf({&empty});
  EXPECT_EQ(ReleaseByPriority(10, emptyItems.data(), 1, nullptr, 0), 0u);  // total 0 <= goal 1
  EXPECT_EQ(ReleaseByPriority(10, nullptr, 0, nullptr, 0), 0u);
  // Checked before the last call, which does take items from `cache`.
  EXPECT_EQ(cache.freeCalls + empty.freeCalls, 0);

  // An amount above the total keeps one byte as the goal.
  EXPECT_EQ(ReleaseByPriority(1000, items.data(), 1, nullptr, 0), 99u);
}

TEST_F(FreeOnDemandTest, OverweightItemsReleaseTowardsTheWatchedHelpers) {
  FakeCache item("item", 1, 1000);
  FakeCache watched("watched", 1, 100);
  auto items = ItemsOf({&item});
  // Helpers in this second list only serve as a level to compare with; they are not asked to give
  // anything.
  IMemoryFreeOnDemand* others[] = {&watched};
  // Ratio 1000 against 100: the amount of 10 grows by 900, down to the watched level.
  EXPECT_EQ(ReleaseByPriority(10, items.data(), 1, others, 1), 910u);
  EXPECT_EQ(item.Items(), 90u);
  EXPECT_EQ(watched.freeCalls, 0);
}

TEST_F(FreeOnDemandTest, ListsKeepAscendingPriorityOrder) {
  ASSERT_NE(DefaultHeap, nullptr);
  // Registered as 2, 0.5, 2, 1, so sorting has to move entries, and b and c show what happens on a
  // tie.
  FakeCache b("b", 2, 1), a("a", 0.5f, 1), c("c", 2, 1), d("d", 1, 1);
  for (FakeCache* h : {&b, &a, &c, &d}) RegisterFreeOnDemandMemory(h);
  std::vector<std::string> order;
  {
    // Only these four: the process's own caches (the file server's) are in the list too.
    Memory::LockedFreeOnDemandEnumerator e;
    for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h; h = e.GetNextFreeOnDemand(h)) {
      if (h == &a || h == &b || h == &c || h == &d) order.push_back(h->GetDebugName().CStr());
    }
  }
  // Equal priorities keep their order of registration.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "b", "c"}));
}

TEST_F(FreeOnDemandTest, DestroyedHelperLeavesItsList) {
  // The heap list also holds the process's own caches; count the helpers around this one.
  auto count = [] {
    Memory::LockedFreeOnDemandEnumerator e;
    int n = 0;
    for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h; h = e.GetNextFreeOnDemand(h)) ++n;
    return n;
  };
  const int before = count();
  {
    FakeCache temporary("temporary", 1, 1);
    RegisterFreeOnDemandMemory(&temporary);
    EXPECT_EQ(count(), before + 1);
    // Declared after `temporary` and therefore destroyed before it, so this walk is over when the
    // helper leaves the list.
    Memory::LockedFreeOnDemandEnumerator e;
    bool found = false;
    for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h; h = e.GetNextFreeOnDemand(h)) {
      found |= h == &temporary;
    }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(count(), before);
}

TEST_F(FreeOnDemandTest, ReleaseFromListsFiltersByAddressSpaceUse) {
  FakeCache models("models", 1, 100, 10);
  FakeCache files("files", 1, 100, 10);
  files.usesAddressSpace = false;
  FakeCache sound("sound", 1, 100, 10);
  RegisterFreeOnDemandMemory(&models);
  RegisterFreeOnDemandMemory(&files);
  RegisterFreeOnDemandSystemMemory(&sound);

  // The second argument tells whether helpers that use no address space may be asked. With false,
  // `files` is passed over although it weighs as much as the other two.
  EXPECT_GE(ReleaseFromLists(300, false, nullptr, 0), 300u);
  EXPECT_EQ(files.freeCalls, 0);
  EXPECT_GT(models.freeCalls, 0);
  EXPECT_GT(sound.freeCalls, 0);

  const int before = files.freeCalls;
  // `files` still holds its full 1000 bytes while the other two have shrunk, so it is now the
  // heaviest of the three.
  EXPECT_GE(ReleaseFromLists(300, true, nullptr, 0), 300u);
  EXPECT_GT(files.freeCalls, before);
}

TEST_F(FreeOnDemandTest, BudgetCheckReleasesWhatPassesTheLimits) {
  FakeCache models("models", 1, 1000, 1000);
  FakeCache files("files", 1, 1000, 1000);
  files.usesAddressSpace = false;
  RegisterFreeOnDemandMemory(&models);
  RegisterFreeOnDemandMemory(&files);

  // Over the memory budget by about 5000 bytes: every helper may give.
  AddressSpaceLimit = UINT64_MAX / 4;
  MemoryLimit = GMemFunctions->TotalAllocated() - 5000;
  MemoryBudgetCheck();
  // Both caches start with 1000 items of 1000 bytes. Freeing their items does not lower
  // TotalAllocated, so the upper bound also shows that the check does not go on until the limit is
  // met.
  const size_t releasedMemory = (2000 - models.Items() - files.Items()) * 1000;
  EXPECT_GE(releasedMemory, 5000u);
  EXPECT_LT(releasedMemory, 100000u);
  EXPECT_GT(files.freeCalls, 0);

  // Over the address-space budget: the file cache keeps its pages.
  const int filesBefore = files.freeCalls;
  const size_t modelsBefore = models.Items();
  MemoryLimit = UINT64_MAX / 4;
  AddressSpaceLimit = GMemFunctions->TotalAllocated() - 5000;
  MemoryBudgetCheck();
  EXPECT_EQ(files.freeCalls, filesBefore);
  // An excess of 5000 bytes is at least five of the 1000-byte items.
  EXPECT_LE(models.Items() + 5, modelsBefore);
}

TEST_F(FreeOnDemandTest, BudgetCheckIncludesTheApplicationHelper) {
  // Offers a helper that is registered in no list, so the budget check can reach it only through
  // AppFreeOnDemandLink.
  struct Owner : AppFreeOnDemandOwner {
    explicit Owner(IMemoryFreeOnDemand* helper) : helper_(helper) {}
    IMemoryFreeOnDemand* GetFreeOnDemandMemory() override { return helper_; }
    IMemoryFreeOnDemand* helper_;
  };
  FakeCache offered("offered", 1, 100, 1000);
  Owner owner(&offered);
  AppFreeOnDemandLink = &owner;
  AddressSpaceLimit = UINT64_MAX / 4;
  MemoryLimit = GMemFunctions->TotalAllocated() - 3000;
  MemoryBudgetCheck();
  // 3000 bytes over the limit takes three items of 1000 bytes.
  EXPECT_GE(offered.freeCalls, 3);
  // `owner` is a local and is gone before the fixture's destructor runs, so the link is dropped
  // while the object still exists.
  AppFreeOnDemandLink.Free();
}

TEST_F(FreeOnDemandTest, StartUsagePeriodCountsAndTellsHeapSystemAndLowLevelLists) {
  FakeCache low("low", 1, 1), system("system", 1, 1), heap("heap", 1, 1);
  RegisterFreeOnDemandLowLevelMemory(&low);
  RegisterFreeOnDemandSystemMemory(&system);
  RegisterFreeOnDemandMemory(&heap);
  const uint32_t before = FreeOnDemandFrameID();
  StartUsagePeriod();
  EXPECT_EQ(FreeOnDemandFrameID(), before + 1);
  // Registration ran low, system, heap; the reverse order here shows that the kind of list decides
  // who is told first.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"period heap", "period system", "period low"}));
}

TEST_F(FreeOnDemandTest, ReleaseLowLevelAsksOnlyTheLowLevelList) {
  FakeCache low("low", 1, 10, 100);
  FakeCache heap("heap", 1, 10, 100);
  RegisterFreeOnDemandLowLevelMemory(&low);
  RegisterFreeOnDemandMemory(&heap);
  // Whole items only: 250 bytes needs three items of 100. The exact sum holds only while no other
  // helper on the low-level list gives memory.
  EXPECT_EQ(ReleaseLowLevel(250), 300u);
  EXPECT_EQ(low.Items(), 7u);
  EXPECT_EQ(heap.freeCalls, 0);
}

TEST(MemoryFreeOnDemandHelper, FreeSumsWholeItemsUntilTheSizeOrNothingLeft) {
  FakeCache cache("cache", 1, 5, 30);
  // 30 bytes is short of 40, so a second item goes and the sum is 60. The three items left make
  // the 90 of FreeAll, after which Free has nothing to give and returns 0.
  EXPECT_EQ(cache.Free(40), 60u);
  EXPECT_EQ(cache.Items(), 3u);
  EXPECT_EQ(cache.FreeAll(), 90u);
  EXPECT_EQ(cache.Free(1), 0u);
}

}  // namespace
