/*
 * Tests the intrusive lock-free style list, first for order and return values on one thread, then
 * for losing or repeating entries under four threads. Items live in vectors sized beforehand,
 * because the list links the entries themselves and they must not move while linked.
 */
#include "platform/os/slist.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Item {
  platform::SListEntry link;  // first member, as the list requires
  int id;
};

// Valid only because link sits at offset 0 of Item, so both share one address.
Item* AsItem(platform::SListEntry* entry) {
  return reinterpret_cast<Item*>(entry);
}

TEST(SList, PopsInReverseOrderAndFlushesTheChain) {
  platform::SList list;
  std::vector<Item> items(3);
  for (int i = 0; i < 3; ++i) items[i].id = i;

  EXPECT_EQ(list.Pop(), nullptr);
  EXPECT_EQ(list.Push(&items[0].link), nullptr);
  // Push returns the entry that was on top before, or null for an empty list.
  EXPECT_EQ(list.Push(&items[1].link), &items[0].link);
  EXPECT_EQ(list.Depth(), 2u);
  EXPECT_EQ(AsItem(list.Pop())->id, 1);
  EXPECT_EQ(list.Depth(), 1u);

  list.Push(&items[1].link);
  list.Push(&items[2].link);
  // Flush empties the list in one step and hands over the whole chain, newest first.
  platform::SListEntry* chain = list.Flush();
  EXPECT_EQ(list.Depth(), 0u);
  EXPECT_EQ(list.Pop(), nullptr);
  EXPECT_EQ(list.Flush(), nullptr);
  std::vector<int> order;
  for (platform::SListEntry* e = chain; e; e = e->next) order.push_back(AsItem(e)->id);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(SList, ConcurrentPushAndPopKeepEveryEntryExactlyOnce) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  platform::SList list;
  std::vector<Item> items(kThreads * kPerThread);
  for (size_t i = 0; i < items.size(); ++i) items[i].id = int(i);

  // One result vector per thread, so recording needs no lock.
  std::vector<std::vector<int>> popped(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Thread t owns the range from t * 5000: for t = 2 and i = 7 it pushes item 10007.
        list.Push(&items[size_t(t * kPerThread + i)].link);
        // Two rounds in three pop, so entries pile up for the flush. Pop may return null when
        // another thread has just emptied the list.
        if (i % 3 != 0)
          if (platform::SListEntry* e = list.Pop()) popped[t].push_back(AsItem(e)->id);
        if (i % 500 == 499)
          for (platform::SListEntry* e = list.Flush(); e;) {
            platform::SListEntry* next = e->next;  // read before handing the entry on
            popped[t].push_back(AsItem(e)->id);
            e = next;
          }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<int> seen(items.size(), 0);
  for (const auto& ids : popped)
    for (int id : ids) ++seen[size_t(id)];
  uint32_t left = 0;
  while (platform::SListEntry* e = list.Pop()) {
    ++seen[size_t(AsItem(e)->id)];
    ++left;
  }
  EXPECT_EQ(list.Depth(), 0u);
  EXPECT_GT(left + 1, 0u);
  // A lost entry would count 0, one handed out twice 2.
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "entry " << i;
}

}  // namespace
