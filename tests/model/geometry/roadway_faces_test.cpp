/*
 * Checks the loose quadtree that holds roadway faces by their x and z extents, and the index that
 * a model builds from its roadway level. The tree test flattens the nodes into a list by item
 * index, to see how deep and through which quarters each item went. The index test builds a small
 * model and reads the faces back through a query covering the whole tree.
 */
#include "model/geometry/roadway_faces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/lod_shape.hpp"

namespace {

// The depth of the node holding each item (0 the root), and which quarters lead there.
void Collect(const OffTree::Node& node, std::vector<std::pair<int, std::vector<int>>>& out, std::vector<int>& path) {
  // Slots are padded with depth -1, so an index that never turns up in the tree stays
  // recognisable.
  for (const RoadwayFace& item : node.items) {
    while (static_cast<int>(out.size()) <= item.index) out.emplace_back(-1, std::vector<int>());
    out[item.index] = {static_cast<int>(path.size()), path};
  }
  for (int q = 0; q < 4; q++) {
    if (!node.child[q]) continue;
    // One path is shared by the whole recursion, so each push needs its pop before the next
    // quarter.
    path.push_back(q);
    Collect(*node.child[q], out, path);
    path.pop_back();
  }
}

std::vector<std::pair<int, std::vector<int>>> Placement(const OffTree& tree) {
  std::vector<std::pair<int, std::vector<int>>> out;
  std::vector<int> path;
  Collect(tree.Root(), out, path);
  return out;
}

TEST(OffTree, ItemsDescendToTheLooseQuarterWithTheLargerMargin) {
  // Root square 0..100: half 50, looseness 5.
  OffTree tree(0, 0, 100);
  tree.Add({10, 20, 10, 20, 0, 0, 0});    // low-x/low-z, then deeper
  tree.Add({48, 52, 60, 70, 0, 0, 1});    // straddles x = 50 by 2 < 5: fits both, tie -> high x
  tree.Add({47, 52, 60, 70, 0, 0, 2});    // margin low x 3 > high x 2 -> low x
  tree.Add({-10, 70, 20, 30, 0, 0, 3});   // wider than 1.2 x 50: stays at the root
  tree.Add({60, 61, 80, 81, 0, 0, 4});    // high-x/high-z
  const auto placed = Placement(tree);
  ASSERT_EQ(placed.size(), 5u);
  // Quarter 0 is low x and low z, 1 is low x and high z, 3 is high x and high z. With looseness 5
  // the low quarter reaches x = 55 and the high one starts at 45, so item 1 has margin 3 in both
  // and item 2 has 3 against 2.
  EXPECT_EQ(placed[0].second.at(0), 0);
  EXPECT_GT(placed[0].first, 1);
  EXPECT_EQ(placed[1].second.at(0), 3);
  EXPECT_EQ(placed[2].second.at(0), 1);
  EXPECT_EQ(placed[3].first, 0);
  EXPECT_EQ(placed[4].second.at(0), 3);

  int seen = 0;
  // The query only overlaps a corner of item 0, which must still be visited, and just once.
  tree.ForEachNear(9, 11, 9, 11, [&](const RoadwayFace& f) { seen += f.index == 0; });
  EXPECT_EQ(seen, 1);

  tree.Reset(-5, -5, 10);
  EXPECT_EQ(tree.Root().items.Size(), 0);
  for (const auto& child : tree.Root().child) EXPECT_EQ(child, nullptr);
  EXPECT_EQ(tree.X0(), -5.0f);
  EXPECT_EQ(tree.Side(), 10.0f);
}

TEST(RoadwayFaces, BuiltFromTheRoadwayLevelSkippingFlatExtents) {
  Ref<Shape> roadway = new Shape;
  const Vector3 points[] = {{0, 0, 0}, {0, 0, 4}, {8, 0, 4}, {8, 0, 0}, {2, 1, 1}, {2, 2, 3}, {2, 1, 3}};
  for (const Vector3& p : points) roadway->AddVertex(p, {0, 1, 0}, 0, 0, 0);
  ShapeSection first, second;
  // Section bounds are byte offsets into the face data, not face numbers, so each one is taken as
  // the faces are added.
  first.beg = roadway->Faces().Add({0, 1, 2, 3});
  first.end = second.beg = roadway->Faces().Bytes();
  roadway->Faces().Add({4, 5, 6});  // a wall: no width in x
  roadway->Faces().Add({0, 1, 2});
  second.end = roadway->Faces().Bytes();
  roadway->Sections().Add(first);
  roadway->Sections().Add(second);
  roadway->RecalculateBounds();
  Ref<LODShape> model = new LODShape;
  model->AddShape(new Shape, 1.0f);
  model->AddShape(roadway, Resolution::kRoadway);
  model->ScanSpecialLevels();
  RoadwayFaces* index = model->GetRoadwayFaces();
  ASSERT_NE(index, nullptr);
  // The larger extent, 8 in x, sets the side; a thousandth of it is added at each end: 8 + 2 *
  // 0.008.
  EXPECT_FLOAT_EQ(index->Tree().X0(), -0.008f);
  EXPECT_FLOAT_EQ(index->Tree().Side(), 8.016f);
  std::vector<RoadwayFace> found;
  index->Tree().ForEachNear(-100, 100, -100, 100, [&](const RoadwayFace& f) { found.push_back(f); });
  ASSERT_EQ(found.size(), 2u);
  // The tree visits faces in an order set by its nodes, so they are sorted before being compared.
  std::sort(found.begin(), found.end(), [](const RoadwayFace& a, const RoadwayFace& b) { return a.index < b.index; });
  EXPECT_EQ(found[0].index, 0);
  // The wall is left out but still uses up index 1, so indices keep matching the level's faces.
  EXPECT_EQ(found[1].index, 2);
  EXPECT_EQ(found[1].section, 1);
  EXPECT_EQ(found[1].offset, roadway->Faces().Next(roadway->Faces().Next(0)));
  EXPECT_EQ(found[1].xMax, 8.0f);
  // A second request must return the same object instead of building the index again.
  EXPECT_EQ(model->GetRoadwayFaces(), index);
}

}  // namespace
