/*
 * Fills a SortedIntArray out of order and reads its raw data back to check that it stays ascending
 * without duplicates, and that Find and Insert agree on positions.
 */
#include "core/containers/sorted_int_array.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Items(const SortedIntArray& a) { return std::vector<int>(a.Data(), a.Data() + a.Size()); }

TEST(SortedIntArray, FindAnswersTheInsertionIndexAndInsertKeepsOrder) {
  SortedIntArray a;
  int index = 99;
  EXPECT_FALSE(a.Find(5, index));
  EXPECT_EQ(index, 0);
  for (int v : {30, 10, 20, 40, 0}) EXPECT_GE(a.Insert(v), 0);
  EXPECT_EQ(Items(a), (std::vector<int>{0, 10, 20, 30, 40}));
  // For an absent value, index is where it would go: 15 belongs between 10 and 20, so 2; 45 is
  // past the end, so 5.
  const struct {
    int value;
    bool found;
    int index;
  } cases[] = {{-5, false, 0}, {0, true, 0}, {15, false, 2}, {30, true, 3}, {40, true, 4}, {45, false, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(a.Find(c.value, index), c.found) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
  }
  // A value already there: -1 and nothing changes.
  EXPECT_EQ(a.Insert(20), -1);
  EXPECT_EQ(Items(a), (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(a.Insert(25), 3);
  EXPECT_EQ(a.Insert(-1), 0);
  EXPECT_EQ(Items(a), (std::vector<int>{-1, 0, 10, 20, 25, 30, 40}));
}

}  // namespace
