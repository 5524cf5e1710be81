// The ground clutter's view of the scene: the scene installs it when it is made, and the view
// answers from the scene's camera, its sun and its frustum.

#include <gtest/gtest.h>

#include <memory>

#include "core/math/matrix3.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "terrain/clutter.hpp"

namespace {

class SceneClutterViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
    previousMaker_ = SetClutterSceneMaker(nullptr);
    scene_ = std::make_unique<Scene>(&engine_);
  }
  void TearDown() override {
    scene_.reset();
    SetClutterSceneMaker(previousMaker_);
    TheEngine = previousEngine_;
  }

  EngineDummy engine_;
  Engine* previousEngine_ = nullptr;
  ClutterSceneMaker previousMaker_ = nullptr;
  std::unique_ptr<Scene> scene_;
};

TEST_F(SceneClutterViewTest, MadeSceneAnswersFromItsCameraSunAndFrustum) {
  Camera& camera = *scene_->GetCamera();
  camera.SetPosition(Vector3(120.0f, 15.0f, 340.0f));
  Matrix3 forward;
  forward.SetIdentity();
  camera.SetOrientation(forward);
  camera.SetSpeed(Vector3(4.0f, 0.0f, -2.0f));
  camera.SetPerspective(0.1f, 500.0f, 0.7f, 0.5f, 0.0f, 0.0f, 0.0f);
  camera.UpdateProjection(nullptr);
  scene_->SetSunMoonLight(new SunMoonLight());
  scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.5f);  // noon of a summer day

  const std::unique_ptr<ClutterScene> view = MakeClutterScene(*scene_);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->CameraPosition().x, 120.0f);
  EXPECT_EQ(view->CameraPosition().z, 340.0f);
  EXPECT_EQ(view->CameraDirection().z, 1.0f);
  EXPECT_EQ(view->CameraSpeed().x, 4.0f);
  EXPECT_FLOAT_EQ(view->ProjectionScaleX() * 0.7f, 1.0f);
  EXPECT_FLOAT_EQ(view->ProjectionScaleY() * 0.5f, 1.0f);
  // Towards the sun, which stands high at noon.
  EXPECT_GT(view->MainLightDirection().y, 0.5f);
  EXPECT_TRUE(view->HasLights());
  // Ahead inside, behind outside, across the near plane partly.
  EXPECT_EQ(view->SphereInFrustum(Vector3(120.0f, 15.0f, 400.0f), 1.0f), 0);
  EXPECT_EQ(view->SphereInFrustum(Vector3(120.0f, 15.0f, 300.0f), 1.0f), 2);
  EXPECT_EQ(view->SphereInFrustum(Vector3(120.0f, 15.0f, 340.0f), 1.0f), 1);
  EXPECT_EQ(view->TerrainGridSetting(), scene_->GetTerrainGrid());
}

TEST_F(SceneClutterViewTest, WithoutAMakerThereIsNoView) {
  SetClutterSceneMaker(nullptr);
  EXPECT_EQ(MakeClutterScene(*scene_), nullptr);
}

}  // namespace
