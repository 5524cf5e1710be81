// The way down from a building's roof along its path graph: over its ladders to the node on the
// ground that brings him nearest to where he goes, and none when the roof has no way down.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sim/ai/paths/building_paths.hpp"

namespace {

// A graph of points and edges on flat ground at height 0.
class GraphHouse : public IPaths {
public:
  GraphHouse(std::vector<Vector3> nodes, const std::vector<std::pair<int, int>>& edges)
      : nodes_(std::move(nodes)), neighbours_(nodes_.size()) {
    for (const auto& [a, b] : edges) {
      neighbours_[a].push_back(b);
      neighbours_[b].push_back(a);
    }
  }
  int GetEntrance(int) const override { return -1; }
  int GetPosition(int) const override { return -1; }
  Vector3 GetNodePosition(int node) const override { return nodes_[node]; }
  int FindNearestNode(const Vector3&, Vector3& at) const override {
    at = Vector3(0, 0, 0);
    return -1;
  }
  Vector3 GetLadderEndPosition(int, bool) const override { return Vector3(0, 0, 0); }
  const PathAction* GetNodeAction(int) const override { return nullptr; }
  int FindPosition(const Vector3&, float) const override { return -1; }
  int GetNodeCount() const override { return static_cast<int>(nodes_.size()); }
  int GetNeighbourCount(int node) const override { return static_cast<int>(neighbours_[node].size()); }
  int GetNeighbour(int node, int i) const override { return neighbours_[node][i]; }

private:
  std::vector<Vector3> nodes_;
  std::vector<std::vector<int>> neighbours_;
};

// A roof 5 m up: nodes 0-2 on it, two ladders (2-3 east, 1-4 west) to the ground, where 3 leads
// on to 5 and 4 to 6; node 7 is a loft reached from the roof only.
GraphHouse TwoLadderHouse() {
  return GraphHouse({Vector3(0, 5, 0), Vector3(-2, 5, 0), Vector3(2, 5, 0), Vector3(2.5f, 0, 0), Vector3(-2.5f, 0, 0),
                     Vector3(3, 0, 3), Vector3(-3, 0, 3), Vector3(0, 7, 0)},
                    {{0, 1}, {0, 2}, {2, 3}, {1, 4}, {3, 5}, {4, 6}, {0, 7}});
}

TEST(BuildingWayToGround, GoesDownTheLadderThatLeadsNearestToTheGoalAndStopsOnTheGround) {
  const GraphHouse house = TwoLadderHouse();
  struct Case {
    const char* what;
    int start;
    Vector3 goal;
    std::vector<Vector3> way;
  } cases[] = {
      {"east, from the middle", 0, Vector3(30, 0, 0), {Vector3(0, 5, 0), Vector3(2, 5, 0), Vector3(2.5f, 0, 0)}},
      {"west, from the middle", 0, Vector3(-30, 0, 0), {Vector3(0, 5, 0), Vector3(-2, 5, 0), Vector3(-2.5f, 0, 0)}},
      {"east, from the west ladder's top", 1, Vector3(30, 0, 0),
       {Vector3(-2, 5, 0), Vector3(0, 5, 0), Vector3(2, 5, 0), Vector3(2.5f, 0, 0)}},
      {"from the loft", 7, Vector3(-30, 0, 0), {Vector3(0, 7, 0), Vector3(0, 5, 0), Vector3(-2, 5, 0), Vector3(-2.5f, 0, 0)}},
  };
  for (const Case& c : cases) {
    AutoArray<Vector3> way;
    ASSERT_TRUE(FindWayToGround(house, c.start, c.goal, way)) << c.what;
    ASSERT_EQ(way.Size(), static_cast<int>(c.way.size())) << c.what;
    for (int i = 0; i < way.Size(); i++) {
      EXPECT_FLOAT_EQ(way[i].x, c.way[i].x) << c.what << " point " << i;
      EXPECT_FLOAT_EQ(way[i].y, c.way[i].y) << c.what << " point " << i;
    }
  }
}

TEST(BuildingWayToGround, ARoofWithoutAWayDownOrABadStartHasNoWay) {
  // The roof's nodes only, and no ladder.
  const GraphHouse roof({Vector3(0, 5, 0), Vector3(-2, 5, 0), Vector3(2, 5, 0)}, {{0, 1}, {0, 2}});
  AutoArray<Vector3> way;
  way.Add(Vector3(1, 1, 1));
  EXPECT_FALSE(FindWayToGround(roof, 0, Vector3(30, 0, 0), way));
  EXPECT_EQ(way.Size(), 0);
  const GraphHouse house = TwoLadderHouse();
  EXPECT_FALSE(FindWayToGround(house, -1, Vector3(30, 0, 0), way));
  EXPECT_FALSE(FindWayToGround(house, 8, Vector3(30, 0, 0), way));
  const GraphHouse none({}, {});
  EXPECT_FALSE(FindWayToGround(none, 0, Vector3(30, 0, 0), way));
}

}  // namespace
