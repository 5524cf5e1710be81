// A shot is drawn only near the scene camera.

#include <gtest/gtest.h>

#include "effects/shot.hpp"
#include "entity/drawing/draw_services.hpp"
#include "model/lod_shape.hpp"

namespace {

// Installs itself as the draw services on construction and puts the previous ones back on
// destruction, so it must outlive the IsDrawable calls that depend on its position.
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
  // The shot shares the camera's y and z, so d is the whole distance; 400 itself still counts as
  // near.
  for (float d : {0.0f, 399.0f, 400.0f}) {
    shot->SetPosition(Vector3(100 + d, 5, 100));
    EXPECT_EQ(shot->IsDrawable(), 1) << d;
  }
  // The offset is now -401 along z, so a signed or x-only comparison would wrongly pass.
  shot->SetPosition(Vector3(100, 5, 100 - 401));
  EXPECT_EQ(shot->IsDrawable(), 0);
  EXPECT_TRUE(shot->IsHidden());
}

}  // namespace
