#pragma once

// Camera holders: entities that exist only to carry the view. A script creates one, points it at
// positions and targets, commits changes that play out over time and switches the world's
// camera to it. CameraHolder keeps two parameter sets: the set parameters that the next Commit
// applies and the prepared parameters that a later CommitPrepared copies over, each with flags
// of what was given. CameraVehicle is the free camera of scripted cut-scenes ("camera"); the
// construction camera is in camera_construct.hpp.
//
// Times are the world's simulation time (`now`). Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"

class GameValue;

// The script value of an object (the OBJECT type of the script command library), installed at
// start-up; the default gives nothing, so that a script reading "_camera" sees no object.
extern void (*GCameraObjectScriptValue)(Object* object, GameValue& value);

// A target: an object, else a position (the zero vector means none).
struct CameraTarget {
  SoftLink<Object> object;
  Vector3 position{0.0f, 0.0f, 0.0f};

  // The object's position while it exists, else the stored one.
  Vector3 Position() const;
  // A position counts only when its squared length exceeds 0.5.
  bool IsValid() const;
};

class CameraHolder : public Entity {
  SIM_CLASS_TOKEN(CameraHolder, Entity)
  // One parameter set. Saved as "camPos", "camFov", "camFovMin", "camFovMax",
  // "camFocusDistance" and "camFocusBlur"; the target is not saved.
  struct Pars : SerializeClass {
    LSError Serialize(ParamArchive& ar) override;

    Vector3 position{0.0f, 0.0f, 0.0f};  // zero = none
    float fov = 0.7f;
    float fovMin = 1.5f;
    float fovMax = 0.07f;
    float focusDistance = -1.0f;  // automatic focus
    float focusBlur = 1.0f;
    CameraTarget target;
  };
  // Which entries of a set were given. Saved as "camPos", "camFov", "camFovMinMax" and
  // "camFocus"; the target flag is not saved.
  struct Set : SerializeClass {
    LSError Serialize(ParamArchive& ar) override;

    bool position = false;
    bool fov = false;
    bool fovRange = false;
    bool target = false;
    bool focus = false;
  };

  explicit CameraHolder(EntityType* type) : Entity(type) {}

  // Script requests (camSetPos, camSetFov, ...). Note: SetPosition sets the position parameter of
  // the next commit; Object::SetPosition moves the camera itself.
  virtual void SetPosition(const Vector3& position);
  virtual void SetFov(float fov);
  virtual void SetFovRange(float minimum, float maximum);
  virtual void SetFocus(float distance, float blur);
  virtual void SetTargetPosition(const Vector3& position);
  virtual void SetTargetObject(Object* object);
  virtual void PreparePosition(const Vector3& position);
  virtual void PrepareFov(float fov);
  virtual void PrepareFovRange(float minimum, float maximum);
  virtual void PrepareFocus(float distance, float blur);
  virtual void PrepareTargetPosition(const Vector3& position);
  virtual void PrepareTargetObject(Object* object);
  // "manual on" and "manual off" (without regard to case); anything else is ignored.
  virtual void Command(const char* command);
  virtual void Commit(float time) = 0;
  virtual void CommitPrepared(float time) = 0;
  virtual void Preload(float time) {}
  virtual void SetManual(bool manual) { manual_ = manual; }
  virtual bool GetManual() const { return manual_; }
  virtual bool IsCommitted() const { return true; }
  virtual bool IsPreloaded() const { return true; }
  virtual Object* GetTargetObject() const { return nullptr; }

  bool IsManualCamera() const override { return manual_; }
  // The camera's own archive entries ("manual", "setPars", "preparedPars", "set", "prep"),
  // written after the entity's.
  LSError Serialize(ParamArchive& ar) override;

  const Pars& SetPars() const { return setPars_; }
  const Pars& PreparedPars() const { return preparedPars_; }
  const Set& SetFlags() const { return setFlags_; }
  const Set& PreparedFlags() const { return preparedFlags_; }

  // Relative positions (camSetRelPos, camPrepareRelPos) work in the frame of the set target:
  // its object's position with the orientation of its direction and the world up, or the
  // target position alone.
  Vector3 RelativeToWorld(const Vector3& offset) const;
  Vector3 WorldToRelative(const Vector3& point) const;
  // Places the camera itself (creation by script, tests); Object::SetPosition does the same.
  void PlaceAt(const Vector3& position) { MoveTo(position); }

protected:
  // Copies each prepared entry that was given to the set parameters (position, fov, target,
  // fov range, focus) and clears its prepared flag.
  void CopyPrepared();
  // Moves the camera itself.
  void MoveTo(const Vector3& position) { Object::SetPosition(position); }

  bool manual_ = false;
  Pars setPars_;
  Pars preparedPars_;
  Set setFlags_;
  Set preparedFlags_;
};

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
