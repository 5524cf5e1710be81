// The camera commands as a cut-scene script meets them, through the commands the world
// registers: free cameras made by class name, their set and prepared values, commits over time
// and the camera effects that put the view on an object.

#include "world/scripts/camera_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "core/math/time_values.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_vehicle.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {

class CameraCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    now_ = now;
    now = Time(0);
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class CfgVehicles { class All {};"
                                     " class Camera : All { scope = 1; simulation = \"camera\"; };"
                                     " class Marker : All { scope = 1; simulation = \"alwayshide\"; }; };"
                                     "class CfgCameraEffects { class Array {"
                                     " class Internal { type = 5; }; class Terminate { type = 4; }; }; };"),
              0);
    VehicleTypes().Clear();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    TheWorld->SetCameraEffect(nullptr);
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    now = now_;
    // The world's cameras hold their types, which hold their configuration classes.
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  GameValue Eval(const std::string& text) {
    state_.SetError(EvalOK);
    return state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
  }
  int Error() const { return state_.GetErrorCode(); }
  // A camera made by the script, held in "_cam".
  CameraVehicle* NewCamera() {
    Eval("_cam = \"camera\" camCreate [100, 200, 10]");
    GameValue cam;
    if (!vars_.VarGet("_cam", cam)) return nullptr;
    return DynCast<CameraVehicle>(GetObjectFromValue(cam));
  }
  void Step(float seconds, CameraVehicle* camera) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.1f) {
      camera->Simulate(0.1f, 0);
      now += 0.1f;
    }
  }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;

private:
  Time now_;
};

TEST_F(CameraCommandsTest, CamCreateMakesOnlyCamerasAndListsThemWithTheAnimals) {
  CameraVehicle* camera = NewCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Position().x, 100.0f);
  EXPECT_EQ(camera->Position().z, 200.0f);
  // Placed, not given a position to move to.
  EXPECT_FALSE(camera->SetFlags().position);
  EXPECT_EQ(TheWorld->GetAnimals().Size(), 1);

  // Another class, or no readable position, gives the null object and leaves nothing behind.
  for (const char* text : {"\"marker\" camCreate [1, 2, 0]", "\"camera\" camCreate [1]", "\"nothing\" camCreate [1, 2]"}) {
    const GameValue v = Eval(text);
    EXPECT_EQ(Error(), EvalOK) << text;
    EXPECT_EQ(v.GetType(), OBJECT) << text;
    EXPECT_EQ(GetObjectFromValue(v), nullptr) << text;
  }
  EXPECT_EQ(TheWorld->GetAnimals().Size(), 1);

  Eval("camDestroy _cam");
  EXPECT_TRUE(camera->IsDeleted());
}

TEST_F(CameraCommandsTest, SetAndPrepareCommandsFillTheirOwnParameterSets) {
  CameraVehicle* camera = NewCamera();
  ASSERT_NE(camera, nullptr);
  struct Case {
    const char* script;
    float setFov;
    float preparedFov;
  } cases[] = {
      {"_cam camSetFov 0", 0.01f, 0.7f},
      {"_cam camSetFov 25", 10.0f, 0.7f},
      {"_cam camSetFov 0.3", 0.3f, 0.7f},
      {"_cam camPrepareFov 25", 0.3f, 25.0f},
  };
  for (const Case& c : cases) {
    Eval(c.script);
    EXPECT_FLOAT_EQ(camera->SetPars().fov, c.setFov) << c.script;
    EXPECT_FLOAT_EQ(camera->PreparedPars().fov, c.preparedFov) << c.script;
  }
  EXPECT_FLOAT_EQ(camera->SetPars().fovMin, 0.3f);
  EXPECT_FLOAT_EQ(camera->SetPars().fovMax, 0.3f);

  // A relative position is [right, forward, up] from the set target position.
  Eval("_cam camSetTarget [50, 60, 0]; _cam camSetRelPos [1, 2, 3]; _cam camPreparePos [7, 8, 0]");
  EXPECT_EQ(Error(), EvalOK);
  EXPECT_EQ(camera->SetPars().target.position, Vector3(50, 0, 60));
  EXPECT_EQ(camera->SetPars().position, Vector3(51, 3, 62));
  EXPECT_EQ(camera->PreparedPars().position, Vector3(7, 0, 8));
  EXPECT_TRUE(camera->PreparedFlags().position);

  Eval("_cam camSetFocus [40, 0.5]");
  EXPECT_FLOAT_EQ(camera->SetPars().focusDistance, 40.0f);
  EXPECT_FLOAT_EQ(camera->SetPars().focusBlur, 0.5f);

  // Ignored commands change nothing; a target object reads back, a position target gives objNull.
  Eval("_cam camSetDive 1; _cam camSetBank 1; _cam camSetFovRange [0.1, 0.2]");
  EXPECT_EQ(Error(), EvalOK);
  EXPECT_FLOAT_EQ(camera->SetPars().fovMin, 0.3f);
  EXPECT_EQ(GetObjectFromValue(Eval("camTarget _cam")), nullptr);
  Eval("_cam camSetTarget _cam");
  EXPECT_EQ(GetObjectFromValue(Eval("camTarget _cam")), camera);
}

TEST_F(CameraCommandsTest, ArrayFormsReportTheirErrorsAndChangeNothing) {
  CameraVehicle* camera = NewCamera();
  ASSERT_NE(camera, nullptr);
  struct Case {
    const char* script;
    int error;
  } cases[] = {
      {"_cam camSetRelPos [1, 2]", EvalDim},
      {"_cam camSetRelPos [1, \"x\", 3]", EvalType},
      {"_cam camSetFocus [1]", EvalDim},
      {"_cam camSetFocus [1, true]", EvalType},
      {"objNull camSetFocus [1, 2, 3]", EvalDim},  // the array is checked before the object
      {"_cam cameraEffect [\"internal\"]", EvalDim},
      {"_cam cameraEffect [\"internal\", 4]", EvalType},
  };
  for (const Case& c : cases) {
    Eval(c.script);
    EXPECT_EQ(Error(), c.error) << c.script;
  }
  EXPECT_FALSE(camera->SetFlags().position);
  EXPECT_FALSE(camera->SetFlags().focus);
  EXPECT_EQ(TheWorld->GetCameraEffect(), nullptr);

  // Anything that is not a camera is no error: the queries give nothing, not false.
  for (const char* text : {"camCommitted objNull", "camPreloaded objNull", "camTarget objNull"}) {
    const GameValue v = Eval(text);
    EXPECT_EQ(Error(), EvalOK) << text;
    EXPECT_TRUE(v.IsNil()) << text;
  }
}

TEST_F(CameraCommandsTest, ALongCommitIsNotEndedByAShortOneIssuedDuringIt) {
  CameraVehicle* camera = NewCamera();
  ASSERT_NE(camera, nullptr);
  Eval("_cam camSetPos [300, 200, 10]; _cam camCommit 10; _cam camSetFov 0.5; _cam camCommit 1");
  EXPECT_EQ(Error(), EvalOK);
  EXPECT_FALSE(Eval("camCommitted _cam").GetBool());
  Step(5.0f, camera);
  EXPECT_FALSE(Eval("camCommitted _cam").GetBool());
  EXPECT_GT(camera->Position().x, 150.0f);
  EXPECT_LT(camera->Position().x, 250.0f);
  Step(5.1f, camera);
  EXPECT_TRUE(Eval("camCommitted _cam").GetBool());
  EXPECT_NEAR(camera->Position().x, 300.0f, 1e-3f);
}

TEST_F(CameraCommandsTest, CameraEffectPutsTheViewOnTheObjectUntilATerminateEffect) {
  ASSERT_NE(NewCamera(), nullptr);
  // An unknown position name does nothing.
  Eval("_cam cameraEffect [\"internal\", \"sideways\"]");
  EXPECT_EQ(TheWorld->GetCameraEffect(), nullptr);

  Eval("_cam cameraEffect [\"internal\", \"back\"]");
  EXPECT_EQ(Error(), EvalOK);
  CameraEffect* effect = TheWorld->GetCameraEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetType(), kCamEffectInternal);
  // On a camera the effect never ends by itself.
  EXPECT_FALSE(effect->IsTerminated());

  Eval("_cam cameraEffect [\"terminate\", \"back\"]");
  EXPECT_EQ(TheWorld->GetCameraEffect(), nullptr);
  // A null object does nothing.
  Eval("objNull cameraEffect [\"internal\", \"back\"]");
  EXPECT_EQ(TheWorld->GetCameraEffect(), nullptr);
}

// The view of a camera the world is put on turns to the committed target when the frame is
// prepared: it looks from its place at the target point or object, with the automatic zoom.
TEST_F(CameraCommandsTest, TheViewTurnsToTheCommittedTarget) {
  world_test::TestFrameLandscape land;
  TheWorld->SetFrameLandscape(&land);
  CameraVehicle* camera = NewCamera();
  ASSERT_NE(camera, nullptr);
  Eval("_cam cameraEffect [\"internal\", \"back\"]");
  Eval("_other = \"camera\" camCreate [100, 200, 10]");
  Object* other = GetObjectFromValue(Eval("_other"));
  ASSERT_NE(other, nullptr);
  other->SetPosition(Vector3(90, 10, 210));
  struct Case {
    const char* script;
    Vector3 target;
  } cases[] = {
      {"_cam camSetTarget [110, 200, 0]; _cam camCommit 0", Vector3(110, 0, 200)},
      {"_cam camSetTarget [100, 150, 0]; _cam camCommit 0", Vector3(100, 0, 150)},
      {"_cam camSetTarget _other; _cam camCommit 0", Vector3(90, 10, 210)},
  };
  for (const Case& c : cases) {
    Eval(c.script);
    EXPECT_EQ(Error(), EvalOK) << c.script;
    TheWorld->PrepareCamera(&engine_, 0.02f);
    const Vector3 want = (c.target - camera->Position()).Normalized();
    const Vector3 got = TheWorld->Frame().camera.Transform().Direction().Normalized();
    EXPECT_NEAR(got.x, want.x, 1e-3f) << c.script;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << c.script;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << c.script;
  }
  TheWorld->SetCameraEffect(nullptr);
  TheWorld->SetFrameLandscape(nullptr);
}

}  // namespace
