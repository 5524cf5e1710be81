#pragma once

// Camera holders: entities that exist only to carry the view. A script creates one, points it at
// positions and targets, commits changes that play out over time and switches the world's
// camera to it. CameraHolder keeps two parameter sets: the set parameters that the next Commit
// applies and the prepared parameters that a later CommitPrepared copies over, each with flags
// of what was given. The free camera of scripted cut-scenes is the world's CameraVehicle
// (world/camera/camera_vehicle.hpp).
//
// Times are the world's simulation time (`now`). Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"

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
