// Shots in the world's entity pass: the fast list flies them through the frame's sub-steps over
// the landscape, their trail spans the frame, and a shell that hit the ground is deleted when
// the next frame starts.

#include <gtest/gtest.h>

#include "effects/shot.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

class ShotPass : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
    GWorldTimes = WorldTimes();
    ammo_ = new AmmoType("B_Pass");
    ammo_->hit = 5;
    ammo_->caliber = 1;
    ammo_->timeToLive = 10;
    ammo_->airFriction = 0;
    ammo_->coefGravity = 0;
    ammo_->typicalSpeedSq = 100.0f * 100.0f;
  }
  void TearDown() override {
    GWorldTimes = times_;
    WorldTest::TearDown();
  }
  Ref<AmmoType> ammo_;

private:
  WorldTimes times_;
};

TEST_F(ShotPass, BulletsFlyTheFrameAndFinishedShellsGoNextFrame) {
  Ref<ShotBullet> bullet = new ShotBullet(ammo_.GetRef(), nullptr, false, 0.0f);
  bullet->SetPosition(Vector3(800, 10, 800));
  bullet->SetSpeed(Vector3(0, 0, 100));
  Ref<ShotShell> shell = new ShotShell(ammo_.GetRef(), nullptr);
  shell->SetPosition(Vector3(700, 2, 700));
  shell->SetSpeed(Vector3(0, -50, 0));
  world_->GetFastVehicles().Add(bullet);
  world_->GetFastVehicles().Add(shell);

  world_->SimulateEntities(0.1f);
  EXPECT_NEAR(bullet->Position().z, 810.0f, 1e-3f);
  EXPECT_FALSE(bullet->IsFinished());
  // The trail starts where the frame started and ends where the bullet is.
  ASSERT_GE(bullet->TrailCount(), 1);
  EXPECT_NEAR(bullet->TrailPoint(0).z, 800.0f, 1e-3f);
  EXPECT_NEAR(bullet->TrailPoint(bullet->TrailCount()).z, 810.0f, 1e-3f);
  EXPECT_TRUE(shell->IsFinished());
  EXPECT_NEAR(shell->Position().y, 0.0f, 0.01f);
  EXPECT_FALSE(shell->IsDeleted());

  world_->SimulateEntities(0.1f);
  EXPECT_TRUE(shell->IsDeleted());
  EXPECT_FALSE(bullet->IsDeleted());
}

}  // namespace
}  // namespace world_test
