#pragma once

// The model viewer's two entities: ObjectViewer, the model a model tool sends (turned with the
// numeric pad or the right mouse button, its keyframes or custom animation played at a phase
// that runs by itself), and CameraViewer, the free camera flown around it. World::ViewModel
// makes and replaces them (world_view_model.cpp).
//
// Controls read the keyboard by scan code and the terrain editor's movement actions; holding
// either Ctrl key makes every control ten times slower. Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"

class AnimationRT;

class ObjectViewer : public Entity {
  SIM_CLASS_TOKEN(ObjectViewer, Entity)
  // Phases per second of a fresh view, and the range the speed keys keep it in.
  static constexpr float kStartSpeed = 0.5f;
  static constexpr float kMinSpeed = 0.001f;
  static constexpr float kMaxSpeed = 10.0f;
  // The pitch the controls leave the model at, at most (just short of a quarter turn).
  static constexpr float kMaxPitch = 1.5706393f;

  // An entity of the plain type made for the shown model (the type holds the model).
  explicit ObjectViewer(EntityType* type);
  ~ObjectViewer() override;

  // Animation phase in [0, 1) and its speed (phases per second; 0 stops it).
  float GetPhase() const { return phase_; }
  float GetSpeed() const { return speed_; }
  // The phase (wrapped into [0, 1)) and speed 0: the model shows that phase.
  void SetPhaseStopped(float phase);
  // The skeleton source and skeleton a model without a skeleton of its own gets for a custom
  // animation (found by this exact name, case counting).
  static constexpr const char* kCustomSkeletonName = "$BrakkorCustomSkeleton";

  // Plays the motion-capture file against the model's own skeleton (empty: none). A model
  // without a skeleton gets the custom skeleton, its bones the file's bone names (each a root),
  // and is shown again from its file with it (World::ViewModelFile): this object is replaced
  // then, so a caller holds a reference across the call. A file without bone names leaves the
  // view as it is (a report line).
  void SetCustomAnimation(const char* fileName);
  AnimationRT* GetCustomAnimation() const { return customAnimation_.GetRef(); }

  void Simulate(float deltaT, int precision) override;
  // A model without a skeleton of its own is posed by its keyframes at the phase; a custom
  // animation poses a skinned model's bones when the type has no animations of its own.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override;
  // One bone the same way: the custom animation's pose of the bone at the phase onto the
  // matrix (a type without animations of its own, a bone given), else the entity's rule.
  void AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& state, int level, int bone) const override;
  // Every proxy of the drawn level is drawn at the level the scene gives its own model for its
  // distance (none for 127), whatever its type, unless a section of its selection (or, when the
  // selection lists none, the proxy's own section) is hidden (0x400000) in this draw.
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;

private:
  float phase_ = 0.0f;
  float speed_ = kStartSpeed;
  Ref<AnimationRT> customAnimation_;
};

class CameraViewer : public Entity {
  SIM_CLASS_TOKEN(CameraViewer, Entity)
  // Where a fresh or reset camera stands relative to the viewed object, metres.
  static const Vector3 kOffset;
  static constexpr float kMinFov = 0.01f;
  static constexpr float kMaxFov = 2.0f;
  // The free-look dive limit, radians (54 degrees).
  static constexpr float kMaxDive = 0.9424778f;
  // Field-of-view change per second of zoom action.
  static constexpr float kZoomRate = 0.9f;

  // The camera of the "ObjView" type, looking at `viewed`.
  CameraViewer(EntityType* type, Object* viewed);
  ~CameraViewer() override;

  Object* GetViewed() const { return viewed_.GetLink(); }
  void SetViewed(Object* viewed) { viewed_ = viewed; }
  // The field of view the camera query answers (0.01 .. 2).
  float GetCameraFov() const { return fov_; }
  float GetHeading() const { return heading_; }
  float GetDive() const { return dive_; }
  // The view limits of the camera: heading wrapped to one turn ([0, 2 pi)), dive within
  // +-kMaxDive, field of view within [kMinFov, kMaxFov].
  void LimitView();

  void Simulate(float deltaT, int precision) override;

private:
  SoftLink<Object> viewed_;
  float fov_ = 1.0f;
  // The camera looks along its heading (0 along +z, growing toward +x) tilted down by its dive;
  // its orientation is rebuilt from the two after every step.
  float heading_ = 0.0f;
  float dive_ = 0.0f;
};
