#include "support/scoped_view_distances.hpp"
#include "world/frame/preload_region.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "entity/entity_services.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_test {
namespace {

using Cell = TestFrameLandscape::Cell;

// Steps until the region reports done (at most limit steps); the number of steps taken.
int StepUntilDone(PreloadRegion& region, TestFrameLandscape& land, int limit = 100) {
  for (int i = 1; i <= limit; i++) {
    if (region.Step(land)) return i;
  }
  return -1;
}

TEST(PreloadRegion, ScanIsBoundedByTheCellBudget) {
  TestFrameLandscape land;
  PreloadRegion region(3, 5);
  region.SetTarget(land, CellRect{0, 0, 4, 2});  // 8 cells
  EXPECT_FALSE(region.Step(land));
  EXPECT_EQ(land.requests, (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(land.kept.size(), 3u);
  EXPECT_EQ(region.CursorX(), 3);
  EXPECT_FALSE(region.Step(land));
  EXPECT_TRUE(region.Step(land));
  EXPECT_EQ(land.requests.size(), 8u);
  EXPECT_EQ(region.Done(), (CellRect{0, 0, 4, 2}));
  EXPECT_TRUE(region.IsComplete());
}

TEST(PreloadRegion, CellsNotYetLoadedHoldTheCursorAndUseTheLoadBudget) {
  TestFrameLandscape land;
  land.answers[{1, 0}] = 0;  // not loaded
  land.answers[{2, 0}] = 2;  // accepted
  land.answers[{3, 0}] = 0;
  PreloadRegion region(100, 2);
  region.SetTarget(land, CellRect{0, 0, 5, 1});
  EXPECT_FALSE(region.Step(land));
  // (0,0) loaded and kept; (1,0) not loaded holds the cursor; the walk runs on to (2,0), whose
  // answer is not 1 either: the load budget of 2 is used up.
  EXPECT_EQ(land.requests, (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(land.kept, (std::vector<Cell>{{0, 0}}));
  EXPECT_EQ(region.CursorX(), 1);
  land.ClearRecord();
  land.answers[{1, 0}] = 1;
  EXPECT_FALSE(region.Step(land));
  // (1,0) is loaded now; (2,0) accepted advances the cursor; (3,0) not loaded stops it.
  EXPECT_EQ(land.requests, (std::vector<Cell>{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(land.kept, (std::vector<Cell>{{1, 0}, {2, 0}}));
  EXPECT_EQ(region.CursorX(), 3);
}

TEST(PreloadRegion, OffMapCellsAreSkipped) {
  TestFrameLandscape land(16);
  PreloadRegion region(100, 5);
  region.SetTarget(land, CellRect{-1, 0, 2, 1});
  EXPECT_TRUE(region.Step(land));
  EXPECT_EQ(land.requests, (std::vector<Cell>{{0, 0}, {1, 0}}));
}

TEST(PreloadRegion, TargetChangesReleaseOnlyWhatLeaves) {
  TestFrameLandscape land;
  PreloadRegion region(100, 5);
  const CellRect first{0, 0, 3, 3};
  region.SetTarget(land, first);
  ASSERT_EQ(StepUntilDone(region, land), 1);
  land.ClearRecord();

  // The same target again changes nothing and releases nothing.
  region.SetTarget(land, first);
  EXPECT_TRUE(land.released.empty());
  EXPECT_TRUE(region.IsComplete());

  // One cell to the right: exactly the left column of done goes.
  region.SetTarget(land, CellRect{1, 0, 4, 3});
  std::vector<Cell> released = land.released;
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}}));
  EXPECT_EQ(region.Done(), (CellRect{1, 0, 3, 3}));
  EXPECT_EQ(region.CursorX(), 1);
  EXPECT_EQ(region.CursorZ(), 0);
  // The kept intersection is not requested again.
  land.ClearRecord();
  EXPECT_TRUE(region.Step(land));
  EXPECT_EQ(land.requests, (std::vector<Cell>{{3, 0}, {3, 1}, {3, 2}}));
}

TEST(PreloadRegion, CellsPassedByAnUnfinishedScanAreReleasedWhenTheTargetMoves) {
  TestFrameLandscape land;
  PreloadRegion region(2, 5);
  region.SetTarget(land, CellRect{0, 0, 4, 1});
  region.Step(land);  // (0,0) and (1,0) kept, not yet done
  land.ClearRecord();
  region.SetTarget(land, CellRect{10, 10, 11, 11});
  EXPECT_EQ(land.released, (std::vector<Cell>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(region.Done().IsEmpty());
}

TEST(PreloadRegion, Coverage) {
  TestFrameLandscape land;
  PreloadRegion region(4, 5);
  region.SetTarget(land, CellRect{0, 0, 4, 4});
  ASSERT_EQ(StepUntilDone(region, land), 4);
  // Moving down one row keeps rows 1..3 done while the scan works on row 4.
  region.SetTarget(land, CellRect{0, 1, 4, 5});
  EXPECT_TRUE(region.IsCovered(CellRect{0, 2, 2, 3}));  // within done, the scan elsewhere
  EXPECT_FALSE(region.IsCovered(CellRect{0, 4, 1, 5}));
  EXPECT_FALSE(region.IsCovered(CellRect{0, 0, 1, 1}));  // outside the target
  EXPECT_FALSE(region.IsComplete());
  region.Step(land);
  EXPECT_TRUE(region.IsComplete());
  EXPECT_TRUE(region.IsCovered(CellRect{0, 4, 4, 5}));
}

class WorldPreloadTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    world_->SetFrameLandscape(&land_);
  }
  void TearDown() override {
    world_->SetFrameLandscape(nullptr);
    WorldTest::TearDown();
  }
  TestFrameLandscape land_;
  test_support::ScopedViewDistances viewDistances_;
};

TEST_F(WorldPreloadTest, AreaReadyClampsBoundsAndRequestsOnlyWhenWaiting) {
  EXPECT_FALSE(world_->IsAreaReady(-3, 1, -2, 1, false));
  EXPECT_TRUE(land_.requests.empty());
  land_.answers[{1, 1}] = 0;
  EXPECT_FALSE(world_->IsAreaReady(-3, 1, -2, 1, true));
  // Negative bounds start at 0; row order; the first missing cell ends the walk.
  EXPECT_EQ(land_.requests, (std::vector<Cell>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  land_.answers.clear();
  EXPECT_TRUE(world_->IsAreaReady(-3, 1, -2, 1, true));

  // Once the preload region has the cells, no request is needed.
  world_->Frame().landscapePreload.SetTarget(land_, CellRect{0, 0, 4, 4});
  while (!world_->Frame().landscapePreload.Step(land_)) {
  }
  land_.ClearRecord();
  EXPECT_TRUE(world_->IsAreaReady(-5, 3, 0, 3, false));
  EXPECT_TRUE(land_.requests.empty());
}

TEST_F(WorldPreloadTest, EntitiesAskForTheCellsAroundAPosition) {
  // The entities' service: the cell of (275, 330) on the 50 m grid is (5, 6); it and the eight
  // about it are asked for, row by row, and the area is ready once all are loaded.
  land_.answers[{6, 7}] = 0;
  EXPECT_FALSE(GEntityServices().IsAreaReadyAround(Vector3(275, 0, 330)));
  EXPECT_EQ(land_.requests, (std::vector<Cell>{{4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}, {4, 7}, {5, 7}, {6, 7}}));
  land_.answers.clear();
  EXPECT_TRUE(GEntityServices().IsAreaReadyAround(Vector3(275, 0, 330)));
}

TEST_F(WorldPreloadTest, PreloadBudgetsFollowTheFrameTime) {
  GViewDistances.objectViewDistance = 1000;
  world_->GetScene().SetObjectLimit(2000);
  struct Case {
    float frameTime, budget;
  };
  for (const Case& c : {Case{0.03f, 0.0f}, Case{0.04f, 0.0f}, Case{0.06f, 0.005f}, Case{0.1f, 0.01f}}) {
    land_.preloadBudgets.clear();
    world_->PreloadAroundCameraByFrameTime(c.frameTime);
    ASSERT_EQ(land_.preloadBudgets.size(), 1u);
    EXPECT_NEAR(land_.preloadBudgets[0], c.budget, 1e-6f) << c.frameTime;
    EXPECT_FLOAT_EQ(land_.preloadRadii[0], 300.0f);  // 0.3 x min(2000, 1000)
  }
  GViewDistances.objectViewDistance = 200;
  world_->PreloadAroundCamera(0.01f);
  EXPECT_FLOAT_EQ(land_.preloadRadii.back(), 150.0f);
}

TEST_F(WorldPreloadTest, PreloadDoneNeedsTheLandscapeIdle) {
  GViewDistances.objectViewDistance = 500;
  GViewDistances.shadowDistance = 100;
  world_->GetScene().SetShadowQuality(1);
  EXPECT_TRUE(world_->IsPreloadDone(0.01f));
  EXPECT_FLOAT_EQ(land_.preloadRadii.back(), 600.0f);  // 500 + 100, at most 600
  land_.idle = false;
  EXPECT_FALSE(world_->IsPreloadDone(0.01f));
  land_.idle = true;
  land_.preloadDone = false;
  EXPECT_FALSE(world_->IsPreloadDone(0.01f));
}

}  // namespace
}  // namespace world_test
