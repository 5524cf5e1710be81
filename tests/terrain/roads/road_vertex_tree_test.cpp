#include "terrain/roads/road_vertex_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

RoadVertexTree::Box Around(float x, float z, float half = 0.5f) { return {x - half, x + half, z - half, z + half}; }

std::vector<int> Vertices(const std::vector<RoadVertexTree::Item>& items) {
  std::vector<int> out;
  for (const RoadVertexTree::Item& i : items) out.push_back(i.vertex);
  return out;
}

// Random 1 m boxes over a 600 m root, more than either arena holds: every query answers exactly
// the boxes a scan finds overlapping (open intervals), each once.
TEST(RoadVertexTree, CollectFindsExactlyTheOverlappingBoxesBeyondBothArenas) {
  RoadVertexTree tree(-100.0f, -100.0f, 600.0f);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coord(-99.0f, 499.0f);
  std::vector<RoadVertexTree::Box> boxes;
  for (int i = 0; i < 6000; i++) {
    boxes.push_back(Around(coord(random), coord(random)));
    tree.Insert(boxes.back(), static_cast<uint16_t>(i));
  }
  EXPECT_EQ(tree.ArenaNodes(), RoadVertexTree::kArenaNodes);
  EXPECT_GT(tree.HeapNodes(), 0);
  EXPECT_GT(tree.HeapItemBlocks(), 0);
  EXPECT_LE(tree.ArenaItemsUsed(), RoadVertexTree::kArenaItems);
  std::vector<RoadVertexTree::Item> found;
  for (int q = 0; q < 300; q++) {
    const RoadVertexTree::Box query = Around(coord(random), coord(random), 3.0f);
    found.clear();
    tree.Collect(query, found);
    std::vector<int> got = Vertices(found);
    std::sort(got.begin(), got.end());
    std::vector<int> want;
    for (size_t i = 0; i < boxes.size(); i++) {
      const RoadVertexTree::Box& b = boxes[i];
      if (std::max(b.xMin, query.xMin) < std::min(b.xMax, query.xMax) &&
          std::max(b.zMin, query.zMin) < std::min(b.zMax, query.zMax)) {
        want.push_back(static_cast<int>(i));
      }
    }
    ASSERT_EQ(got, want) << "query " << q;
  }
}

TEST(RoadVertexTree, TheNodeAfterTheArenasLastComesFromTheGlobalAllocator) {
  // Boxes spread over a grid each open a path of nodes down to their own level.
  RoadVertexTree tree(0.0f, 0.0f, 1024.0f);
  int next = 0;
  const auto insertNext = [&] {
    tree.Insert(Around(float(next % 64) * 16.0f + 8.0f, float(next / 64) * 16.0f + 8.0f), uint16_t(next));
    next++;
  };
  while (tree.HeapNodes() == 0 && next < 4096) {
    ASSERT_LT(tree.ArenaNodes(), RoadVertexTree::kArenaNodes + 1);
    insertNext();
  }
  // The 626th node and those after it are the global allocator's.
  EXPECT_EQ(tree.ArenaNodes(), RoadVertexTree::kArenaNodes);
  EXPECT_GE(tree.HeapNodes(), 1);
  // Its box is found like any other.
  const int last = next - 1;
  std::vector<RoadVertexTree::Item> found;
  tree.Collect(Around(float(last % 64) * 16.0f + 8.0f, float(last / 64) * 16.0f + 8.0f, 0.1f), found);
  EXPECT_EQ(Vertices(found), std::vector<int>{last});
}

TEST(RoadVertexTree, ItemsComeNodeByNodeAndQueriesAreClampedToTheRoot) {
  RoadVertexTree tree(0.0f, 0.0f, 100.0f);
  // A box wider than the loose margin across the middle stays in the root; boxes in the
  // quadrants go down.
  tree.Insert(Around(50.0f, 50.0f, 6.0f), 0);
  tree.Insert(Around(75.0f, 25.0f), 1);  // upper x, lower z
  tree.Insert(Around(25.0f, 75.0f), 2);  // lower x, upper z
  tree.Insert(Around(25.0f, 25.0f), 3);
  std::vector<RoadVertexTree::Item> found;
  tree.Collect({-1000.0f, 1000.0f, -1000.0f, 1000.0f}, found);
  // The root's own item, then lower-x lower-z, upper-x lower-z, lower-x upper-z.
  EXPECT_EQ(Vertices(found), (std::vector<int>{0, 3, 1, 2}));
  found.clear();
  // Touching edges do not overlap.
  tree.Collect({75.5f, 80.0f, 0.0f, 100.0f}, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
