#pragma once

// The free camera of scripted cut-scenes ("camera"), and in manual mode the camera flown by
// hand: a camera holder (entity/camera/camera_holder.hpp) that plays its commits out over the
// world's time. The construction camera is in camera_construct.hpp.
//
// Times are the world's simulation time (`now`). Main thread only.

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/camera/camera_holder.hpp"

class GameValue;

// The script value of an object (the OBJECT type of the script command library), installed at
// start-up; the default gives nothing, so that a script reading "_camera" sees no object.
extern void (*GCameraObjectScriptValue)(Object* object, GameValue& value);

// The free camera of scripted cut-scenes, and in manual mode the camera flown by hand.
class CameraVehicle : public CameraHolder {
  SIM_CLASS_TOKEN(CameraVehicle, CameraHolder)
  explicit CameraVehicle(EntityType* type);

  void Command(const char* command) override;
  void Commit(float time) override;
  void CommitPrepared(float time) override;
  void Preload(float time) override;
  bool IsCommitted() const override { return now >= commitEnd_; }
  bool IsPreloaded() const override { return preloaded_; }
  Object* GetTargetObject() const override { return currentTarget_.object.GetLink(); }
  // Points the view 100000 m ahead and forgets the previous target.
  virtual void ResetTarget();

  void Simulate(float deltaT, int precision) override;

  // The point the camera looks at now (see the blending of targets), and whether there is one.
  bool GetTargetPosition(Vector3& position) const;
  // The field of view; with a target the automatic zoom 10 / distance within the fov bounds
  // (the view is also turned to the target).
  float GetCameraFov();
  // Focus distance (-1 automatic) and blur.
  void GetFocus(float& distance, float& blur) const;

  // The state written out by DefaultAction, as script lines: a comment with the time of day, the
  // target, the position (relative to a target object when `relative`), the fov and the commit.
  RStringCT StateScript(bool relative) const;
  // Runs the clipboard's text as a script in a new variable space with "_camera" set to this
  // camera, then applies at once what it committed.
  void RunClipboardScript();

  const Vector3& Velocity() const { return speed_; }
  float Acceleration() const { return acceleration_; }
  float AccelerationTime() const { return accelerationTime_; }
  bool Inertia() const { return inertia_; }
  bool CrosshairsShown() const { return crosshairs_; }
  const Vector3& GoalPosition() const { return goalPosition_; }
  float CurrentFovMin() const { return currentFovMin_; }
  float CurrentFovMax() const { return currentFovMax_; }
  float CurrentFocusBlur() const { return currentFocusBlur_; }
  const CameraTarget& CurrentTarget() const { return currentTarget_; }
  const CameraTarget& PreviousTarget() const { return previousTarget_; }
  Time PreloadEnd() const { return preloadEnd_; }
  Time CommitEnd() const { return commitEnd_; }

private:
  void SimulateScripted(float dt);
  void SimulateManual(float dt);
  void PickTarget();

  Vector3 goalPosition_{0.0f, 0.0f, 0.0f};
  CameraTarget previousTarget_;
  CameraTarget currentTarget_;
  float goalFovMin_ = -1.0f;
  float goalFovMax_ = -1.0f;
  float goalFocusBlur_ = 0.0f;
  float goalFocusDistance_ = 0.0f;
  float currentFovMin_ = 0.7f;
  float currentFovMax_ = 0.7f;
  float currentFocusBlur_ = 1.0f;
  float currentFocusDistance_ = -1.0f;
  Time targetChangeStart_{Time::kMax};
  Time targetChangeEnd_{Time::kMax};
  Time positionEnd_{Time::kMax};
  Time fovEnd_{Time::kMax};
  Time focusEnd_{Time::kMax};
  Time commitEnd_{Time::kMin};
  Time commitStart_;
  Vector3 preloadPosition_{0.0f, 0.0f, 0.0f};
  Vector3 preloadDirection_{0.0f, 0.0f, 1.0f};
  float preloadFov_ = 1.0f;
  Time preloadEnd_{Time::kMin};
  bool preloaded_ = true;
  float currentFov_ = 0.7f;
  Vector3 lastTargetPosition_{0.0f, 0.0f, 0.0f};
  float acceleration_ = 0.001f;
  float accelerationTime_ = 0.0f;
  bool inertia_ = false;
  bool crosshairs_ = true;
  Vector3 speed_{0.0f, 0.0f, 0.0f};
};

// The entity types that make camera holders ("camera" and "camconstruct" simulations).
class CameraVehicleType : public EntityType {
public:
  using EntityType::EntityType;
  Entity* CreateEntity(int creationFlag) override { return new CameraVehicle(this); }
};
