#include "app/diagnostics/name_statistics.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatisticsByName, LongNamesCountUnderTheirFirst111Characters) {
  StatisticsByName stats;
  const std::string longName(200, 'n');
  stats.Add(longName.c_str(), 2);
  stats.Add((longName.substr(0, 111) + "different tail").c_str(), 3);
  stats.Add(longName.substr(0, 110).c_str(), 1);
  ASSERT_EQ(stats.Size(), 2);
  EXPECT_EQ(std::string(stats[0].name), longName.substr(0, 111));
  EXPECT_EQ(stats[0].count, 5);
  EXPECT_EQ(stats[1].count, 1);
}

TEST(StatisticsByName, SortsByNameOrByCountWithTiesByName) {
  StatisticsByName stats;
  const struct {
    const char* name;
    int amount;
  } adds[] = {{"tank", 4}, {"car", 7}, {"apc", 4}, {"tank", 3}, {"bike", 1}, {"Zed", 4}};
  for (const auto& a : adds) stats.Add(a.name, a.amount);
  auto order = [&] {
    std::string s;
    for (int i = 0; i < stats.Size(); ++i) s += std::string(stats[i].name) + "=" + std::to_string(stats[i].count) + " ";
    return s;
  };
  stats.Sort(true);
  EXPECT_EQ(order(), "Zed=4 apc=4 bike=1 car=7 tank=7 ");
  stats.Sort(false);
  EXPECT_EQ(order(), "car=7 tank=7 Zed=4 apc=4 bike=1 ");
  EXPECT_EQ(stats.SortMode(), 1);
  stats.Clear();
  EXPECT_EQ(stats.Size(), 0);
}

TEST(StatisticsById, KeepsKeyOrderAndSums) {
  StatisticsById stats;
  const int adds[][3] = {{2, 1, 5}, {1, 9, 1}, {2, 0, 2}, {1, 9, 4}, {-3, 7, 1}, {2, 1, 1}};
  for (const auto& a : adds) stats.Add(a[0], a[1], a[2]);
  const int expected[][3] = {{-3, 7, 1}, {1, 9, 5}, {2, 0, 2}, {2, 1, 6}};
  ASSERT_EQ(stats.Size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(stats[i].key1, expected[i][0]);
    EXPECT_EQ(stats[i].key2, expected[i][1]);
    EXPECT_EQ(stats[i].count, expected[i][2]);
  }
  stats.Sort(false);
  EXPECT_EQ(stats[0].count, 6);
  EXPECT_EQ(stats[3].count, 1);
  // Adding after a sort by count still finds the record.
  stats.Add(1, 9, 10);
  ASSERT_EQ(stats.Size(), 4);
  EXPECT_EQ(stats[1].count, 15);
}

TEST(NextHashSize, FirstPrimeNotBelow) {
  const int cases[][2] = {{-4, 5},      {0, 5},         {5, 5},               {6, 13},
                          {14, 31},     {4051, 4051},   {4052, 8111},         {66507787, 66507787},
                          {66507788, 66507787},         {2147483647, 66507787}};
  for (const auto& c : cases) EXPECT_EQ(NextHashSize(c[0]), c[1]) << c[0];
}

}  // namespace
