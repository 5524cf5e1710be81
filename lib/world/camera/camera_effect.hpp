#pragma once

// Camera effects: shots that replace the normal view for a while, placing the camera relative to
// an object: from inside it, fixed outside it, tracking it, along a prepared flight path, or a
// chain of such shots. The world holds at most one current effect, advances it each step, drops
// it once it has ended and takes the camera transform and field of view from it.
//
// Effects are created by name from CfgCameraEffects (the "type" entry chooses the class). They
// are reference-counted; the object link does not keep the object alive, and a lost object
// freezes the effect as each class describes.
//
// Main thread only.

#include <memory>
#include <vector>

#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "world/camera/m4_function.hpp"

class ParamArchive;
class ParamClass;

// Camera positions relative to the object (the effect's "position" argument).
enum CamEffectPos : int {
  CamEffectTop,
  CamEffectLeft,
  CamEffectRight,
  CamEffectFront,
  CamEffectBack,
  CamEffectLeftFront,
  CamEffectRightFront,
  CamEffectLeftBack,
  CamEffectRightBack,
  CamEffectLeftTop,
  CamEffectRightTop,
  CamEffectFrontTop,
  CamEffectBackTop,
  CamEffectBottom,
  kCamEffectPosCount,
};
// The name table ("TOP", "LEFT", ... "BOTTOM"), ended by the {-1, no name} row.
const ValueNameEntry* GetCamEffectPosNames();
// The unit direction of a position in the object's model space.
Vector3 CamEffectDirection(int position);

// The "type" numbers of CfgCameraEffects classes.
enum CameraEffectType : int {
  kCamEffectInterpolated = 0,
  kCamEffectStatic = 1,
  kCamEffectTracking = 2,
  kCamEffectChained = 3,
  kCamEffectNone = 4,
  kCamEffectInternal = 5,
};

// Whether the cinema border is drawn over effects (showCinemaBorder; the construction camera
// clears it). Initially set.
extern bool GShowCinemaBorder;
// Draws the cinema border: by default the world's cinema-border display is shown with 1.
extern void (*GDrawCinemaBorder)();

class CameraEffect : public RefCount {
public:
  CameraEffect(Object* object);
  ~CameraEffect() override;

  virtual void Simulate(float dt) {}
  // The camera's transform.
  virtual Matrix4P GetTransform() const { return transform_; }
  // The field of view, -1 to keep the normal one.
  virtual float GetFov() const { return -1.0f; }
  virtual bool IsInternal() const { return false; }
  // The cinema border when it is shown.
  virtual void Draw();
  virtual bool IsTerminated() const { return true; }
  virtual int GetType() const = 0;
  // The effect's archive entries: "type" (written only), the object by its id ("obj", a class
  // with "oid"; absent for no object) and "transform" (twelve floats).
  virtual LSError Serialize(ParamArchive& ar);

  Object* GetObject() const { return object_.GetLink(); }
  void SetObject(Object* object) { object_ = object; }
  // Places the camera again around the (new) object; effects placed each step need nothing.
  virtual void RestartPlacement() {}

protected:
  SoftLink<Object> object_;
  Matrix4P transform_ = M4Identity;
};

class CameraEffectTimed : public CameraEffect {
public:
  CameraEffectTimed(Object* object, float timeToLive, bool infinite)
      : CameraEffect(object), timeToLive_(timeToLive), infinite_(infinite) {}
  void Simulate(float dt) override { timeToLive_ -= dt; }
  bool IsTerminated() const override { return !infinite_ && timeToLive_ <= 0.0f; }
  // "infinite" (written only) and "timeToLive".
  LSError Serialize(ParamArchive& ar) override;
  float TimeToLive() const { return timeToLive_; }

protected:
  float timeToLive_;
  bool infinite_;
};

// From inside the object, for 2 s; a manual camera object ends it once the object is gone.
class CameraEffectInternal : public CameraEffectTimed {
public:
  CameraEffectInternal(Object* object, bool infinite);
  void Simulate(float dt) override;
  Matrix4P GetTransform() const override;
  bool IsTerminated() const override;
  bool IsInternal() const override { return true; }
  void Draw() override;
  int GetType() const override { return kCamEffectInternal; }
  LSError Serialize(ParamArchive& ar) override;

private:
  bool autoTerminate_ = false;
};

// A fixed point outside the object, looking at it, for 10 s.
class CameraEffectStatic : public CameraEffectTimed {
public:
  CameraEffectStatic(Object* object, int position, bool infinite);
  void Simulate(float dt) override;
  void RestartPlacement() override;
  int GetType() const override { return kCamEffectStatic; }

private:
  int position_;
};

// A fixed point that also zooms on the object.
class CameraEffectTracking : public CameraEffectStatic {
public:
  CameraEffectTracking(Object* object, int position, bool infinite) : CameraEffectStatic(object, position, infinite) {}
  float GetFov() const override;
  int GetType() const override { return kCamEffectTracking; }
};

// A flight path of camera and target keys.
class CameraEffectInterpolated : public CameraEffectTimed {
public:
  CameraEffectInterpolated(Object* object, const char* name, const ParamClass* cls, int position, bool infinite);
  void Simulate(float dt) override;
  int GetType() const override { return kCamEffectInterpolated; }
  // "name" (written only), "time" and "hardTrack".
  LSError Serialize(ParamArchive& ar) override;
  const M4Function* CameraPath() const { return cameraPath_.get(); }
  const M4Function* TargetPath() const { return targetPath_.get(); }
  float Time() const { return time_; }

  // Builds the paths over the key points (camera and target in the path's frame) at the key
  // times; a spline needs `spline` and at least three keys. Public for the editors' previews.
  void BuildPaths(const std::vector<Vector3>& cameraPoints, const std::vector<Vector3>& targetPoints,
                  const std::vector<float>& times, bool spline);

private:
  RStringCT name_;
  std::unique_ptr<M4Function> cameraPath_;
  std::unique_ptr<M4Function> targetPath_;
  float time_ = 0.0f;
  std::vector<Matrix4P> cameraKeys_;
  std::vector<Matrix4P> targetKeys_;
  std::vector<float> keyTimes_;
  bool hardTrack_ = true;
};

// The effects of a class's "chain" array, one after another.
class CameraEffectChained : public CameraEffect {
public:
  CameraEffectChained(Object* object, const char* name, const ParamClass* cls, int position, bool infinite);
  void Simulate(float dt) override;
  Matrix4P GetTransform() const override;
  float GetFov() const override;
  bool IsTerminated() const override;
  int GetType() const override { return kCamEffectChained; }
  // "name" (written only), "cPos", "index", "inf" and the current effect as "act".
  LSError Serialize(ParamArchive& ar) override;
  CameraEffect* Current() const { return current_.GetRef(); }
  int Index() const { return index_; }

private:
  void Start(int index);

  RStringCT name_;
  std::vector<RStringCT> chain_;
  int position_;
  Ref<CameraEffect> current_;
  int index_ = 0;
  bool infinite_;
};

// The class CfgCameraEffects >> "Array" >> name of the mission's description, else of the
// campaign's, else of the main configuration (a leading "@" of the name is dropped); null, with
// the warning "Camera effect %s not found", when no level has it. The pointer keeps the class
// loaded.
ParamEntryPtr FindCameraEffect(const char* name);
// A new effect re-created from a saved archive: "type", "pos" (default "TOP"), "infinite" and,
// for interpolated and chained effects, "name"; then the effect reads its own entries. Null for
// type 4; an unknown type reports "Unknown camera effect".
CameraEffect* LoadCameraEffect(ParamArchive& ar);
// An object link as the sub-class `name` holding the object's id ("oid"), read in the first
// loading pass. Only a present object is written; a missing class or an id that no longer names
// an object loads as none.
LSError SerializeObjectIdLink(ParamArchive& ar, const char* name, SoftLink<Object>& object);
// A counted reference to an effect as the nested class `name`: written when present; a missing
// class loads as none.
LSError SerializeCameraEffectRef(ParamArchive& ar, const char* name, Ref<CameraEffect>& effect);

// A new effect of the class's type, simulated once with 0; null for type 4, for a missing class
// and (with "Unknown camera effect") for an unknown type.
CameraEffect* CreateCameraEffect(Object* object, const char* name, int position, bool infinite);
