// A shot is drawn only near the scene camera.

#include <gtest/gtest.h>

#include <algorithm>

#include "entity/drawing/draw_services.hpp"
#include "model/lod_shape.hpp"
#include "sim/effects/shots/shot.hpp"

namespace {

class CameraAt : public ObjectDrawServices {
public:
  explicit CameraAt(const Vector3& at) : at_(at), previous_(SetObjectDrawServices(this)) {}
  ~CameraAt() override { SetObjectDrawServices(previous_); }
  Vector3 CameraPosition() const override { return at_; }

private:
  Vector3 at_;
  ObjectDrawServices* previous_;
};

TEST(ShotDrawing, DrawnWithinFourHundredMetresOfTheCamera) {
  CameraAt camera(Vector3(100, 5, 100));
  Ref<AmmoType> ammo = new AmmoType("B_Test");
  EXPECT_EQ(Ref<Shot>(new Shot(ammo.GetRef()))->IsDrawable(), 0);  // no model
  Ref<LODShape> model = new LODShape("bullet.p3d", 1000.0f);
  Ref<Shot> shot = new Shot(ammo.GetRef(), model);
  for (float d : {0.0f, 399.0f, 400.0f}) {
    shot->SetPosition(Vector3(100 + d, 5, 100));
    EXPECT_EQ(shot->IsDrawable(), 1) << d;
  }
  shot->SetPosition(Vector3(100, 5, 100 - 401));
  EXPECT_EQ(shot->IsDrawable(), 0);
  EXPECT_TRUE(shot->IsHidden());
}

// A shell is unseen while its initial time runs; a bullet failing that rule is still drawn as
// a tracer once the tracer's start time has passed.
TEST(ShotDrawing, ShellsWaitForTheirInitialTimeAndTracersForTheirStart) {
  CameraAt camera(Vector3(0, 0, 0));
  Ref<AmmoType> ammo = new AmmoType("B_Tracer");
  ammo->initTime = 0.5f;
  ammo->tracerStartTime = 0.2f;
  Ref<LODShape> model = new LODShape("tracer.p3d", 1000.0f);
  Ref<ShotShell> shell = new ShotShell(ammo.GetRef(), model);
  EXPECT_EQ(shell->IsDrawable(), 0);
  EXPECT_TRUE(shell->IsSilent());
  shell->AdvanceTimers(0.5f);
  EXPECT_EQ(shell->IsDrawable(), 1);

  struct Case {
    bool tracerAsked;
    float randomFactor, elapsed;
    int drawable;
  };
  const Case cases[] = {
      {true, 0.5f, 0.25f, 0},   // the tracer starts after 0.3 s
      {true, 0.5f, 0.35f, 1},   // ... and shows from then on, during the initial time too
      {false, 0.0f, 0.3f, 0},   // no tracer asked for: the initial time rules
      {false, 0.0f, 0.5f, 1},
  };
  for (const Case& c : cases) {
    Ref<ShotBullet> bullet = new ShotBullet(ammo.GetRef(), model, c.tracerAsked, c.randomFactor);
    bullet->AdvanceTimers(c.elapsed);
    EXPECT_EQ(bullet->IsDrawable(), c.drawable) << c.tracerAsked << " " << c.elapsed;
  }
  // Ammunition without tracers never gets one.
  ammo->tracerStartTime = -1.0f;
  Ref<ShotBullet> plain = new ShotBullet(ammo.GetRef(), model, true, 0.0f);
  plain->AdvanceTimers(0.3f);
  EXPECT_FALSE(plain->HasTracer());
  EXPECT_EQ(plain->IsDrawable(), 0);
  // Beyond 400 m neither is drawn.
  shell->SetPosition(Vector3(0, 0, 401));
  EXPECT_EQ(shell->IsDrawable(), 0);
}

// A round made as the factory makes it starts its tracer within 5 % of the type's start time,
// each round at its own time.
TEST(ShotDrawing, TheTracersStartIsJitteredByUpToFivePercent) {
  Ref<AmmoType> ammo = new AmmoType("B_Tracer");
  ammo->tracerStartTime = 1.0f;
  float lowest = 2.0f, highest = 0.0f;
  for (int i = 0; i < 50; i++) {
    Ref<ShotBullet> bullet = new ShotBullet(ammo.GetRef(), nullptr, true);
    lowest = std::min(lowest, bullet->TracerStartLeft());
    highest = std::max(highest, bullet->TracerStartLeft());
  }
  EXPECT_GE(lowest, 0.95f);
  EXPECT_LE(highest, 1.05f);
  EXPECT_GT(highest - lowest, 0.02f);
}

}  // namespace
