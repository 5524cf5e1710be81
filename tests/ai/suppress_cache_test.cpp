/*
 * Adds two items to a cache and removes by index, checking that later items move down and an index
 * past the end changes nothing.
 */
#include "ai/suppress_cache.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SuppressCache, CountsItsItems) {
  SuppressCache cache;
  EXPECT_EQ(cache.ItemCount(), 0);
  SuppressItem item;
  item.radius = 10.0f;
  cache.AddItem(item);
  item.radius = 20.0f;
  cache.AddItem(item);
  EXPECT_EQ(cache.ItemCount(), 2);
  cache.RemoveItem(0);
  EXPECT_EQ(cache.ItemCount(), 1);
  EXPECT_EQ(cache.Item(0).radius, 20.0f);
  cache.RemoveItem(5);
  EXPECT_EQ(cache.ItemCount(), 1);
}

}  // namespace
