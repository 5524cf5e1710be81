#include <gtest/gtest.h>

#include <algorithm>

#include "support/scoped_view_distances.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "app/input/difficulty_settings.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_shake.hpp"
#include "world/camera/camera_view_functions.hpp"
#include "world/camera/external_camera.hpp"
#include "world/frame/camera_transform.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_test {
namespace {

class PrepareCameraTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    world_->SetFrameLandscape(&land_);
    object_ = Make(7);
    world_->SetCameraObject(object_);
  }
  void TearDown() override {
    world_->SetFrameLandscape(nullptr);
    object_.Free();
    WorldTest::TearDown();
  }
  const ::Camera& Camera() { return world_->Frame().camera; }

  TestFrameLandscape land_;
  Ref<TestEntity> object_;
  test_support::ScopedViewDistances viewDistances_;
};

TEST_F(PrepareCameraTest, TheScenesWorldLinkNamesTheCameraObject) {
  // The scene's submission skips the frustum test for this object and lets it cast into every
  // shadow cascade.
  const SceneWorldLink* link = world_->GetScene().GetWorldLink();
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(object_.GetRef(), link->CameraObject());
  world_->SetCameraObject(nullptr);
  EXPECT_EQ(nullptr, link->CameraObject());
}

TEST_F(PrepareCameraTest, CameraUnderTheTerrainIsLiftedAndTheRelativeTransformFollows) {
  land_.surface = 5.0f;
  object_->SetPosition(Vector3(100, 4.95f, 200));
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_FLOAT_EQ(Camera().Position().y, 5.1f);
  EXPECT_FLOAT_EQ(Camera().Position().x, 100.0f);
  EXPECT_NEAR(world_->Frame().cameraRelative.Position().y, 0.15f, 1e-5f);
  // The scene's camera is the one placed.
  EXPECT_EQ(&world_->Frame().camera, TheScene->GetCamera());
  // Above the clearance nothing moves.
  object_->SetPosition(Vector3(100, 6, 200));
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_FLOAT_EQ(Camera().Position().y, 6.0f);
  EXPECT_NEAR(world_->Frame().cameraRelative.Position().y, 0.0f, 1e-6f);
}

// An object whose model has a "pilot" memory point looks from that point (a soldier from his
// eyes, not from his feet), turned with the object.
TEST_F(PrepareCameraTest, TheCameraObjectLooksFromItsModelsPilotPoint) {
  Ref<LODShape> model = new LODShape;
  Ref<Shape> body = new Shape;
  body->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(body, 1.0f);
  Ref<Shape> memory = new Shape;
  memory->AddVertex(Vector3(0.3f, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(0, 1.7f, 0.16f), Vector3(0, 1, 0), 0, 0, 0);
  const int16_t pilotIndex = 1;
  memory->AddNamedSel(NamedSelection("pilot", IndexSelection(&pilotIndex, 1), IndexSelection()));
  model->AddShape(memory, Resolution::kMemory);
  model->ScanSpecialLevels();
  Ref<Object> soldier = new Object(model, 1, ObjectId(9), true);
  Matrix3 turned;
  turned.SetRotationY(0.5f);
  soldier->SetOrientation(turned);
  soldier->SetPosition(Vector3(100, 6, 200));
  land_.surface = 5.0f;
  world_->SetCameraObject(soldier);
  world_->PrepareCamera(&engine_, 0.02f);
  const Vector3 eye = Vector3(100, 6, 200) + turned * Vector3(0, 1.7f, 0.16f);
  EXPECT_NEAR(Camera().Position().x, eye.x, 1e-4f);
  EXPECT_NEAR(Camera().Position().y, 7.7f, 1e-4f);
  EXPECT_NEAR(Camera().Position().z, eye.z, 1e-4f);
  EXPECT_NEAR(Camera().Transform().Direction().DotProduct(turned.Direction()), 1.0f, 1e-5f);
  EXPECT_NEAR(world_->Frame().cameraRelative.Position().y, 1.7f, 1e-4f);
  world_->SetCameraObject(object_);
}

TEST_F(PrepareCameraTest, WaterDepthGivesTheUnderwaterFactorAndFog) {
  land_.surface = -50.0f;
  land_.water = 0.0f;
  const float fog = 1500.0f;
  world_->GetScene().SetFogDistance(fog);
  struct Case {
    float cameraY, underwater, fog;
  };
  const Case cases[] = {
      {-0.2f, 1.0f, 20.0f},     // 0.2 m under the surface
      {0.3f, 0.25f, fog},       // d = -0.3
      {0.05f, 0.875f, (20.0f - fog) * 0.625f + fog},
      {0.0f, 1.0f, (20.0f - fog) * 0.75f + fog},
      {0.5f, 0.0f, fog},
      {-5.0f, 1.0f, 20.0f},
  };
  for (const Case& c : cases) {
    object_->SetPosition(Vector3(10, c.cameraY, 10));
    EXPECT_NEAR(world_->PrepareCamera(&engine_, 0.02f), c.underwater, 1e-5f) << c.cameraY;
    EXPECT_NEAR(Camera().AuxC(), c.fog, 1e-2f) << c.cameraY;
  }
}

TEST_F(PrepareCameraTest, PerspectiveFromTheFogAndTheShadowDistance) {
  GViewDistances.shadowDistance = 100.0f;
  struct Case {
    float fog, far;
  };
  for (const Case& c : {Case{900, 1250}, Case{1250, 1250}, Case{3000, 3000}}) {
    world_->GetScene().SetFogDistance(c.fog);
    world_->PrepareCamera(&engine_, 0.02f);
    EXPECT_FLOAT_EQ(Camera().Far(), c.far) << c.fog;
  }
  EXPECT_FLOAT_EQ(Camera().Near(), 0.07f);
  EXPECT_FLOAT_EQ(Camera().AuxA(), 100.0f);
  EXPECT_FLOAT_EQ(Camera().AuxB(), 70.0f);
  // The engine's tangents times the object's field of view.
  EXPECT_FLOAT_EQ(Camera().Left(), engine_.HorizontalTangent() * 0.7f);
  EXPECT_FLOAT_EQ(Camera().Top(), engine_.VerticalTangent() * 0.7f);
  GViewDistances.shadowDistance = 40.0f;
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_FLOAT_EQ(Camera().AuxB(), 40.0f);
}

// An effect at a fixed place with a chosen field of view (negative: none of its own).
class FixedEffect : public CameraEffect {
public:
  FixedEffect(Object* target, const Matrix4P& transform, float fov) : CameraEffect(target), fov_(fov) {
    transform_ = transform;
  }
  float GetFov() const override { return fov_; }
  void Simulate(float dt) override { simulated += dt; }
  bool IsTerminated() const override { return false; }
  float simulated = 0.0f;
  int GetType() const override { return 0; }

private:
  float fov_;
};

TEST_F(PrepareCameraTest, RunningCameraEffectPlacesTheCamera) {
  land_.surface = 0.0f;
  object_->SetPosition(Vector3(100, 6, 200));
  const Matrix4P place(M3Identity, Vector3(10, 50, 20));
  struct Case {
    Object* target;
    float fov, used;
  };
  // Its own field of view; without one the target's (the default of an object), or 0.7
  // without a target.
  const Case cases[] = {{nullptr, 0.4f, 0.4f}, {nullptr, -1.0f, 0.7f}, {object_.GetRef(), -1.0f, 0.7f}};
  for (const Case& c : cases) {
    world_->SetCameraEffect(new FixedEffect(c.target, place, c.fov));
    world_->PrepareCamera(&engine_, 0.02f);
    EXPECT_EQ(Camera().Position(), Vector3(10, 50, 20)) << c.fov;
    EXPECT_FLOAT_EQ(Camera().Left(), engine_.HorizontalTangent() * c.used) << c.fov;
    EXPECT_FLOAT_EQ(Camera().Top(), engine_.VerticalTangent() * c.used) << c.fov;
  }
  // The effect's place still keeps the terrain clearance.
  world_->SetCameraEffect(new FixedEffect(nullptr, Matrix4P(M3Identity, Vector3(10, -3, 20)), 0.4f));
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_FLOAT_EQ(Camera().Position().y, 0.1f);
  // Without the effect the camera object places the camera again.
  world_->SetCameraEffect(nullptr);
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_EQ(Camera().Position(), Vector3(100, 6, 200));
}

// The session's difficulty flags with camera shake on.
class ShakeOn : public DifficultyFunctions {
public:
  ShakeOn() { flags[DTCameraShake] = true; }
  const bool* SessionMissionFlags() const override { return flags; }
  bool flags[kDifficultyFlagCount] = {};
};

TEST_F(PrepareCameraTest, CameraStepAdvancesTheEffectAndShakesTheObjectsView) {
  auto* effect = new FixedEffect(nullptr, M4Identity, 0.5f);
  world_->SetCameraEffect(effect);
  world_->SimulateCamera(0.25f);
  EXPECT_FLOAT_EQ(effect->simulated, 0.25f);
  world_->SetCameraEffect(nullptr);

  ShakeOn difficulty;
  DifficultyFunctions* saved = GDifficultyFunctions;
  GDifficultyFunctions = &difficulty;
  const bool savedSwitch = GCameraShakeSwitch;
  GCameraShakeSwitch = true;
  object_->SetPosition(Vector3(100, 6, 200));
  world_->GetCameraShake().AddSource(kShakeExplosion, 12.0f, 1.0f, 20.0f, nullptr);
  world_->SimulateCamera(0.05f);
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_NE(Camera().Transform(), object_->Transform());
  // Once the source has run out the view is the object's again.
  world_->SimulateCamera(2.0f);
  world_->PrepareCamera(&engine_, 0.02f);
  EXPECT_EQ(Camera().Transform(), object_->Transform());
  world_->GetCameraShake().Reset();
  GCameraShakeSwitch = savedSwitch;
  GDifficultyFunctions = saved;
}

TEST_F(PrepareCameraTest, EqualCameraTypesSkipBlending) {
  object_->SetPosition(Vector3(3, 4, 5));
  for (float blend : {0.0f, 0.3f, 1.0f}) {
    world_->SetCameraBlend(2, 2, blend);
    Matrix3 orientation = M3Identity;
    Matrix4P t(M3Identity, Vector3(50, 50, 50));
    world_->GetBlendedCameraTransform(orientation, t, 0.02f);
    EXPECT_EQ(t, Matrix4P(M3Identity, Vector3(3, 4, 5))) << blend;
  }
}

// The external view of an object whose focus is 2 m up and whose desired camera point is 10 m
// behind that, with scripted obstacle distances for the sweeps.
class ExternalView : public CameraViewFunctions {
public:
  ExternalView() : previous_(GCameraViewFunctions) { GCameraViewFunctions = this; }
  ~ExternalView() override { GCameraViewFunctions = previous_; }
  bool ExternalCameraPoints(const Object* object, Vector3& focus, Vector3& camera) const override {
    focus = Vector3(0, 2, 0);
    camera = Vector3(0, 2, -10);
    return true;
  }

private:
  CameraViewFunctions* previous_;
};

class ScriptedSweep : public CameraSweepFunctions {
public:
  ScriptedSweep() : previous_(SetCameraSweepFunctions(this)) {}
  ~ScriptedSweep() override { SetCameraSweepFunctions(previous_); }
  float Sweep(const CameraSweepRay (&rays)[5], float maxDistance, bool smallObjects, CameraSweepObjects objects,
              const Object* vehicle) override {
    if (objects == CameraSweepObjects::kVehicleOnly) return maxDistance;
    return std::min(smallObjects ? wideFree : narrowFree, maxDistance);
  }
  float narrowFree = 1e9f;
  float wideFree = 1e9f;

private:
  CameraSweepFunctions* previous_;
};

TEST_F(PrepareCameraTest, ExternalViewKeepsItsClearanceBetweenFrames) {
  ExternalView view;
  ScriptedSweep sweep;
  land_.surface = -100.0f;
  object_->SetPosition(Vector3(100, 0, 50));
  world_->SetCameraBlend(2, 2, 1.0f);
  struct Step {
    float narrowFree, wideFree;
    float clearance;  // behind the focus after the frame of 0.25 s
  };
  const Step frames[] = {
      {1e9f, 1e9f, 10.0f},  // nothing in the way
      {3.0f, 3.0f, 3.0f},   // a wall: in at once
      {1e9f, 1e9f, 3.25f},  // gone again: out at 1 m/s
      {1e9f, 1e9f, 3.5f},
      {1e9f, 2.0f, 2.5f},   // a thin obstacle only the wide sweep sees: in at 4 m/s
      {1e9f, 2.0f, 2.0f},   // not beyond it
  };
  for (const Step& f : frames) {
    sweep.narrowFree = f.narrowFree;
    sweep.wideFree = f.wideFree;
    world_->PrepareCamera(&engine_, 0.25f);
    EXPECT_FLOAT_EQ(world_->Frame().externalCameraDistance, f.clearance);
    EXPECT_FLOAT_EQ(Camera().Position().x, 100.0f);
    EXPECT_FLOAT_EQ(Camera().Position().y, 2.0f);
    EXPECT_FLOAT_EQ(Camera().Position().z, 50.0f - f.clearance) << f.clearance;
    // Looking at the focus.
    EXPECT_NEAR(Camera().Transform().Direction().z, 1.0f, 1e-5f);
  }

  // The internal view does not touch the clearance.
  world_->SetCameraBlend(0, 0, 1.0f);
  sweep.narrowFree = 1.0f;
  world_->PrepareCamera(&engine_, 0.25f);
  EXPECT_FLOAT_EQ(world_->Frame().externalCameraDistance, 2.0f);
  EXPECT_FLOAT_EQ(Camera().Position().z, 50.0f);
}

TEST(CameraTransform, OrthonormalizeKeepsNearUnitAxesAndRepairsTheRest) {
  Matrix4P keep(Matrix3(Vector3(1.04f, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0.97f)), Vector3(1, 2, 3));
  Matrix4P m = keep;
  OrthonormalizeCameraTransform(m);
  EXPECT_EQ(m, keep);

  Matrix4P degenerate(Matrix3(Vector3(0.1f, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), Vector3(1, 2, 3));
  OrthonormalizeCameraTransform(degenerate);
  EXPECT_EQ(degenerate, Matrix4P(M3Identity, Vector3(1, 2, 3)));

  Matrix4P stretched(Matrix3(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)), Vector3(0, 0, 0));
  OrthonormalizeCameraTransform(stretched);
  EXPECT_NEAR(stretched.Direction().SquareSize(), 1.0f, 1e-5f);
  EXPECT_NEAR(stretched.Up().SquareSize(), 1.0f, 1e-5f);
  EXPECT_NEAR(stretched.Aside().SquareSize(), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace world_test
