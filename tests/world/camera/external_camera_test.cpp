#include "world/camera/external_camera.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Scripted obstacle distances for each of the three sweeps, and every sweep as it was asked.
class ScriptedSweep : public CameraSweepFunctions {
public:
  ScriptedSweep() : previous_(SetCameraSweepFunctions(this)) {}
  ~ScriptedSweep() override { SetCameraSweepFunctions(previous_); }

  float Sweep(const CameraSweepRay (&rays)[5], float maxDistance, bool smallObjects, CameraSweepObjects objects,
              const Object* vehicle) override {
    Call call;
    std::copy(std::begin(rays), std::end(rays), call.rays);
    call.smallObjects = smallObjects;
    call.objects = objects;
    calls.push_back(call);
    const float free = objects == CameraSweepObjects::kVehicleOnly ? vehicleFree : smallObjects ? wideFree : narrowFree;
    return std::min(free, maxDistance);
  }

  struct Call {
    CameraSweepRay rays[5];
    bool smallObjects;
    CameraSweepObjects objects;
  };
  std::vector<Call> calls;
  float narrowFree = 1e9f;
  float wideFree = 1e9f;
  float vehicleFree = 1e9f;  // the ray back from the camera meets the vehicle this far out

private:
  CameraSweepFunctions* previous_;
};

const Vector3 kVehicle(100.0f, 0.0f, 50.0f);
const Vector3 kFocus(0.0f, 2.0f, 0.0f);
const Vector3 kDesired(0.0f, 2.0f, -10.0f);  // 10 m behind the focus

// One frame from the desired point; the clearance carries over between frames.
float Frame(float& clearance, float dt) {
  Vector3 camera = kDesired;
  AdjustExternalCamera(kFocus, clearance, camera, nullptr, kVehicle, dt);
  EXPECT_FLOAT_EQ(camera.x, 0.0f);
  EXPECT_FLOAT_EQ(camera.y, 2.0f);
  EXPECT_FLOAT_EQ(camera.z, -clearance);
  return clearance;
}

TEST(ExternalCamera, JumpsInAtOnceAndLetsOutAtOneMetrePerSecond) {
  ScriptedSweep sweep;
  float clearance = 10.0f;
  EXPECT_FLOAT_EQ(Frame(clearance, 0.5f), 10.0f);  // nothing in the way

  sweep.narrowFree = 3.0f;  // a wall appears
  EXPECT_FLOAT_EQ(Frame(clearance, 0.5f), 3.0f);

  sweep.narrowFree = sweep.wideFree = 1e9f;  // and is gone again
  const float expected[] = {3.5f, 4.0f, 4.5f};
  for (float e : expected) EXPECT_FLOAT_EQ(Frame(clearance, 0.5f), e);

  sweep.narrowFree = 8.0f;
  sweep.wideFree = 9.0f;  // no further out than the nearer of the two sweeps
  clearance = 7.8f;
  EXPECT_FLOAT_EQ(Frame(clearance, 0.5f), 8.0f);
  clearance = 20.0f;  // never beyond the desired distance
  sweep.narrowFree = sweep.wideFree = 1e9f;
  EXPECT_FLOAT_EQ(Frame(clearance, 0.5f), 10.0f);
}

TEST(ExternalCamera, ObstacleOnlyTheWideSweepSeesPullsInAtFourMetresPerSecond) {
  ScriptedSweep sweep;
  sweep.wideFree = 5.0f;
  float clearance = 8.0f;
  const float expected[] = {7.0f, 6.0f, 5.0f, 5.0f};
  for (float e : expected) EXPECT_FLOAT_EQ(Frame(clearance, 0.25f), e);
}

TEST(ExternalCamera, StaysOutsideTheVehicleEvenAgainstAnObstacle) {
  ScriptedSweep sweep;
  sweep.narrowFree = 1.0f;
  sweep.vehicleFree = 8.0f;  // the vehicle's surface is 2 m from the focus along the view
  float clearance = 10.0f;
  EXPECT_FLOAT_EQ(Frame(clearance, 0.1f), 2.2f);
}

TEST(ExternalCamera, SweepsTheBundlesBetweenFocusAndCameraInWorldSpace) {
  ScriptedSweep sweep;
  sweep.narrowFree = 9.0f;  // the narrow sweep sees less than the clearance: no wide sweep
  float clearance = 10.0f;
  Frame(clearance, 0.1f);
  sweep.narrowFree = 1e9f;
  Frame(clearance, 0.1f);  // clear again: the wide sweep counts small objects
  ASSERT_EQ(sweep.calls.size(), 5u);
  const float medium = ExternalCameraMediumPattern();
  const float wide = ExternalCameraWidePattern();
  EXPECT_FLOAT_EQ(medium, 2.0f);  // sized from the first camera distance, 10 m
  EXPECT_FLOAT_EQ(wide, 5.0f);

  const Vector3 start = kVehicle + kFocus;
  const Vector3 end = kVehicle + kDesired;
  struct Expected {
    size_t call;
    Vector3 from;
    float fromSize;
    Vector3 to;
    float toSize;
    bool smallObjects;
    CameraSweepObjects objects;
  };
  const Expected expected[] = {
      {0, start, 0.05f, end, medium, false, CameraSweepObjects::kAllButVehicle},
      {1, end, medium, start, 0.05f, false, CameraSweepObjects::kVehicleOnly},
      {2, start, 0.05f, end, medium, false, CameraSweepObjects::kAllButVehicle},
      {3, start, 0.05f, end, wide, true, CameraSweepObjects::kAllButVehicle},
      {4, end, medium, start, 0.05f, false, CameraSweepObjects::kVehicleOnly},
  };
  for (const Expected& e : expected) {
    const ScriptedSweep::Call& call = sweep.calls[e.call];
    EXPECT_EQ(call.smallObjects, e.smallObjects) << e.call;
    EXPECT_EQ(call.objects, e.objects) << e.call;
    // The centre ray, then the offsets across the view: up and down, then both sides.
    for (int i = 0; i < 5; i++) {
      const Vector3 fromOffset = call.rays[i].from - e.from;
      const Vector3 toOffset = call.rays[i].to - e.to;
      EXPECT_NEAR(fromOffset.Size(), i == 0 ? 0.0f : e.fromSize, 1e-4f) << e.call << " ray " << i;
      EXPECT_NEAR(toOffset.Size(), i == 0 ? 0.0f : e.toSize, 1e-4f) << e.call << " ray " << i;
      EXPECT_NEAR(toOffset.z, 0.0f, 1e-5f);  // across the view, which runs along z
      const bool vertical = i == 1 || i == 2;
      EXPECT_NEAR(std::abs(toOffset.y), vertical ? e.toSize : 0.0f, 1e-4f) << e.call << " ray " << i;
    }
  }
}

TEST(ExternalCamera, CameraOnTheFocusPointIsLeftAlone) {
  ScriptedSweep sweep;
  float clearance = 4.0f;
  Vector3 camera = kFocus;
  AdjustExternalCamera(kFocus, clearance, camera, nullptr, kVehicle, 0.1f);
  EXPECT_FLOAT_EQ(clearance, 4.0f);
  EXPECT_FLOAT_EQ(camera.y, 2.0f);
  EXPECT_TRUE(sweep.calls.empty());
}

}  // namespace
