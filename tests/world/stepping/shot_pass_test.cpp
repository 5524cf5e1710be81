// Shots in the world's entity pass: the fast list flies them through the frame's sub-steps over
// the landscape, their trail spans the frame, and a shell that hit the ground is deleted when
// the next frame starts.

#include <gtest/gtest.h>

#include "model/materials/tex_material.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

constexpr uint32_t kShotPassSeed = 1;

class ShotPass : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    // A bullet leaves a wall in a direction jittered by the world's generator: a fixed seed keeps
    // its path the same whatever the tests before drew (the fixture puts the seed back).
    GRandGen.SetSeed(kShotPassSeed);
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

// A bullet fired during the entity pass joins the list after the frame's start: its trail starts
// where it joined, not at the world's origin or where the frame ends.
TEST_F(ShotPass, ABulletJoiningDuringAFrameStartsItsTrailWhereItJoined) {
  Ref<ShotBullet> bullet = new ShotBullet(ammo_.GetRef(), nullptr, false, 0.0f);
  bullet->SetPosition(Vector3(800, 10, 800));
  bullet->SetSpeed(Vector3(0, 0, 100));
  world_->GetFastVehicles().Add(bullet);
  bullet->MoveAndCollide(0.1f, false, false);
  bullet->EndFrame();
  ASSERT_GE(bullet->TrailCount(), 1);
  EXPECT_NEAR(bullet->TrailPoint(0).z, 800.0f, 1e-3f);
  EXPECT_NEAR(bullet->TrailPoint(bullet->TrailCount()).z, 810.0f, 1e-3f);
}

// The landscape's collision records are the components of the fire geometry a step crosses,
// with their surface, entry face and depth: a bullet with the power passes through a 0.2 m
// wall of resistance 500 losing 100 m/s, and one without stops at the face it met obliquely,
// resting along that face's normal.
TEST_F(ShotPass, BulletsMeetTheComponentsOfAWall) {
  test_support::TempDir dir;
  const std::string text =
      "rough = 0; dust = 0; soundEnviron = \"\"; impact = \"\"; isWater = 0;\n"
      "bulletPenetrability = 2000;\n";
  const auto path = dir.WriteFile("wall.bisurf", text);
  // Which step went wrong when the wall stops the first bullet: the file on disk, its reading,
  // or the flight through the wall's components.
  ASSERT_EQ(dir.ReadFile("wall.bisurf"), text);
  Ref<SurfaceInfo> concrete = CreateSurfaceInfo(path.string().c_str());
  ASSERT_TRUE(concrete.NotNull());
  ASSERT_FLOAT_EQ(concrete->GetBulletPenetrability(), 500.0f);
  Ref<TexMaterial> material = new TexMaterial("wall_test.kvmat");
  material->Load();  // no file: defaults
  material->SetSurfaceInfo(concrete);
  Ref<Shape> geometry = landscape_test::BoxGeometry({{{-5, 0, 0}, {5, 3, 0.2f}}});
  geometry->Sections()[0].material = material;
  Ref<LODShape> model = landscape_test::ModelOf("wall_test.t3d", {{geometry, Resolution::kGeometry}});
  Ref<Object> wall = landscape_test::StaticAt(model, Vector3(800, 0, 820));
  landscape_->AddObject(wall.GetRef());

  ammo_->deflecting = 0.0f;
  Ref<ShotBullet> through = new ShotBullet(ammo_.GetRef(), nullptr, false, 0.0f);
  through->SetPosition(Vector3(800, 1, 810));
  through->SetSpeed(Vector3(0, 0, 450));
  through->MoveAndCollide(0.1f, false, false);
  EXPECT_FALSE(through->IsFinished());
  EXPECT_NEAR(through->Speed().Size(), 350.0f, 0.5f);
  EXPECT_GT(through->Position().z, 821.0f);

  // A tenth of the caliber: the loss (2500 m/s) exceeds the speed.
  Ref<AmmoType> weak = new AmmoType("B_Weak");
  weak->hit = 5;
  weak->caliber = 0.1f;
  weak->timeToLive = 10;
  weak->airFriction = 0;
  weak->coefGravity = 0;
  weak->typicalSpeedSq = 100.0f * 100.0f;
  Ref<ShotBullet> stopped = new ShotBullet(weak.GetRef(), nullptr, false, 0.0f);
  stopped->SetPosition(Vector3(790, 1, 810));
  stopped->SetSpeed(Vector3(270, 0, 360));
  stopped->MoveAndCollide(0.1f, false, false);
  EXPECT_TRUE(stopped->IsFinished());
  EXPECT_NEAR(stopped->Position().x, 797.5f, 1e-2f);
  EXPECT_NEAR(stopped->Position().z, 819.999f, 1e-3f);
  EXPECT_NEAR(stopped->Speed().x, 0.0f, 1e-6f);
  EXPECT_NEAR(stopped->Speed().z, -0.001f, 1e-6f);
}

// A missile flies through the fast list; a mine in the vehicle list finds the heavy vehicle
// beside it among the world's vehicles at its first check and is removed by its explosion.
TEST_F(ShotPass, MissilesFlyAndMinesFindTheWorldsVehicles) {
  Ref<Missile> missile = new Missile(ammo_.GetRef(), nullptr, nullptr);
  missile->SetPosition(Vector3(800, 50, 800));
  missile->SetSpeed(Vector3(0, 0, 100));
  world_->GetFastVehicles().Add(missile);

  Ref<Mine> mine = new Mine(ammo_.GetRef(), nullptr);
  mine->SetPosition(Vector3(700, 0, 700));
  world_->AddVehicle(mine);
  Ref<LODShape> heavy = landscape_test::ModelOf(
      "tank.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  for (int i = 0; i < heavy->GeometryLevel()->NVertices(); i++) masses.Add(2000.0f);
  heavy->SetMassPoints(masses);
  heavy->CalculateMass();
  ASSERT_GE(heavy->GetMass(), Mine::kTriggerMass);
  Ref<Entity> tank = new Entity(nullptr, heavy);
  tank->SetPosition(Vector3(704, 0, 700));

  world_->SimulateEntities(0.3f);
  EXPECT_GT(missile->Position().z, 825.0f);
  EXPECT_FALSE(missile->IsDeleted());
  EXPECT_FALSE(mine->HasExploded());  // no vehicle near yet
  world_->AddVehicle(tank);
  for (int i = 0; i < 4 && !mine->HasExploded(); i++) world_->SimulateEntities(0.3f);
  EXPECT_TRUE(mine->HasExploded());
  EXPECT_TRUE(mine->IsDeleted());
}

}  // namespace
}  // namespace world_test
