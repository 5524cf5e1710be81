#include <gtest/gtest.h>

#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

class WorldStepFrameTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
  }
  void TearDown() override {
    GWorldTimes = times_;
    WorldTest::TearDown();
  }
  void Step() {
    bool draw = true, ui = true;
    world_->Simulate(0.05f, draw, ui);
  }
  WorldTimes times_;
};

TEST_F(WorldStepFrameTest, HeadlessStepPlacesTheCameraAndCollectsOverTheEmptyLandscape) {
  // The default frame landscape over the world's (empty) landscape: 32 x 32 cells of 50 m.
  Ref<TestEntity> object = Make(3);
  object->SetPosition(Vector3(1000, -2, 1400));
  world_->SetCameraObject(object);
  Step();
  WorldFrameState& frame = world_->Frame();
  // The camera sits on the object, lifted to the terrain clearance.
  EXPECT_FLOAT_EQ(frame.camera.Position().x, 1000.0f);
  EXPECT_FLOAT_EQ(frame.camera.Position().y, 0.1f);
  // The cell-request region surrounds the camera and the scan completes over loaded cells.
  const CellRect& target = frame.landscapePreload.Target();
  EXPECT_FALSE(target.IsEmpty());
  EXPECT_TRUE(target.Contains(20, 28));
  // At most the grid's 1,024 cells at 100 per frame.
  for (int i = 0; i < 40 && !frame.landscapePreload.IsComplete(); i++) Step();
  EXPECT_TRUE(frame.landscapePreload.IsComplete());
  // Nothing is left queued between frames.
  EXPECT_EQ(world_->GetScene().DrawQueue().Size(), 0);
}

TEST_F(WorldStepFrameTest, EveryFrameCollectsVisibleCells) {
  TestFrameLandscape land(64, 50.0f);
  FrameLandscapeScope<World> scope(*world_, &land);
  Ref<TestEntity> object = Make(3);
  object->SetPosition(Vector3(1600, 2, 1600));
  world_->SetCameraObject(object);
  int last = land.cellQueries;
  for (int frame = 0; frame < 3; frame++) {
    Step();
    EXPECT_GT(land.cellQueries, last) << frame;
    last = land.cellQueries;
  }
}

}  // namespace
}  // namespace world_test
