#pragma once

// Visual states: one snapshot of where an object is and how it looks. ObjectVisualState is the
// counted frame (transform, scale and the bound of how far the orientation stretches) that every
// object owns as its current state; EntityVisualState adds an entity's motion (speed in world and
// model space, acceleration), the phases of its type's animation sources and a cached inverse.
// Entities keep a short history of states and draw an interpolated one (entity.hpp).
//
// The setters keep scale and bound consistent with the orientation: a frame marked uniform
// (bound < 0) trusts the orientation to be a rotation with one scale on all axes; the
// "possibly skewed" setters measure both values and leave the frame non-uniform.
//
// States are shared by counted references between an object's current slot, its history and its
// render slot; a state reachable from drawing jobs is not written after it entered the history.

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/frame_base.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/class_token.hpp"

class EntityType;

class ObjectVisualState : public FrameBase, public RefCount {
public:
  SIM_ROOT_CLASS_TOKEN(ObjectVisualState)

  // Identity transform, scale 1, uniform.
  ObjectVisualState() = default;
  ObjectVisualState(const ObjectVisualState& other) : FrameBase(other), RefCount() {}
  ObjectVisualState& operator=(const ObjectVisualState&) = delete;
  ~ObjectVisualState() override = default;

  virtual void SetPosition(const Vector3& position);
  // Uniform frames only take the new direction axis's length as their scale (0 when it is at
  // most the smallest normal float); other frames are measured again.
  virtual void SetTransform(const Matrix4P& transform);
  virtual void SetTransformPossiblySkewed(const Matrix4P& transform);
  // Stays uniform when the new orientation is orthogonal (normalised dot products below 0.001)
  // with squared axis lengths within 0.001 of each other; otherwise becomes non-uniform.
  virtual void SetTransformCheckUniform(const Matrix4P& transform);
  // Orthonormal orientation from a direction and an up hint; scale 1.
  virtual void SetDirectionAndUp(const Vector3& direction, const Vector3& up);
  virtual void SetOrientation(const Matrix3& orientation);
  virtual void SetOrientationPossiblySkewed(const Matrix3& orientation);
  // Replaces the orientation by the diagonal (s, s, s): any rotation is lost. FrameBase::SetScale
  // keeps the rotation.
  virtual void SetScale(float s);
  virtual Matrix4P GetInvTransform() const;

  // Writes into out the blend of this state (t = 0) and other (t = 1): positions linearly,
  // differing orientations along the shorter arc between their quaternions (out then has scale
  // and bound 1) when both states are uniform or within 0.001 of scale 1; otherwise (equal
  // orientations, or a state that carries a scale of its own) orientation, scale and bound are
  // taken whole from the nearer state (this one up to t = 0.5).
  virtual void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const;
  // Copies the frame of other.
  virtual void Copy(const ObjectVisualState& other);
  // A new state of the same class, copied from this one.
  virtual ObjectVisualState* Clone() const;

protected:
  // Scale and bound measured from the orientation (the frame becomes non-uniform).
  void MeasureScales();
};

// One animation source's state pair in a visual state: the current phase and the wanted one
// (a user source moves the first toward the second; a direct source shows the second).
struct AnimationSourceValue {
  float phase = 0.0f;
  float phaseWanted = 0.0f;
};

class EntityVisualState : public ObjectVisualState {
  SIM_CLASS_TOKEN(EntityVisualState, ObjectVisualState)

  // The default frame at rest, with the type's animation sources at their default phases (no
  // sources without a type).
  explicit EntityVisualState(const EntityType* type);
  EntityVisualState(const EntityVisualState& other) = default;

  void SetPosition(const Vector3& position) override;
  void SetTransform(const Matrix4P& transform) override;
  void SetTransformCheckUniform(const Matrix4P& transform) override;
  void SetDirectionAndUp(const Vector3& direction, const Vector3& up) override;
  void SetScale(float s) override;
  // The cached inverse, recomputed when stale (the identity for a frame of scale 0).
  Matrix4P GetInvTransform() const override;
  void Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const override;
  void Copy(const ObjectVisualState& other) override;
  ObjectVisualState* Clone() const override;
  // SetOrientation that also marks the inverse stale (SetOrientation itself does not).
  void SetOrientationUpdate(const Matrix3& orientation);

  const Matrix4P& GetInvTransformRef() const;
  Vector3 PositionWorldToModel(const Vector3& p) const { return GetInvTransformRef().TransformPoint(p); }
  Vector3 DirectionWorldToModel(const Vector3& v) const { return GetInvTransformRef().Rotate(v); }
  // Stores the world velocity and its rotation into model space.
  void SetSpeed(const Vector3& speed);

  const Vector3& Speed() const { return speed_; }
  const Vector3& ModelSpeed() const { return modelSpeed_; }
  const Vector3& Acceleration() const { return acceleration_; }
  void SetAcceleration(const Vector3& acceleration) { acceleration_ = acceleration; }
  // Length (s) of the simulation step that produced the state; set when it enters the history.
  float StepDuration() const { return stepDuration_; }
  void SetStepDuration(float dt) { stepDuration_ = dt; }
  AutoArray<AnimationSourceValue>& SourceValues() { return sourceValues_; }
  const AutoArray<AnimationSourceValue>& SourceValues() const { return sourceValues_; }
  bool IsInverseDirty() const { return invDirty_.value.load(std::memory_order_acquire); }

private:
  // Whether the cached inverse is stale. Drawing threads read it together; the first to find it
  // set rebuilds the inverse under a lock and clears it (release). Copies take the value.
  struct DirtyFlag {
    std::atomic<bool> value{false};
    DirtyFlag() = default;
    DirtyFlag(const DirtyFlag& other) : value(other.value.load(std::memory_order_acquire)) {}
    DirtyFlag& operator=(const DirtyFlag& other) {
      value.store(other.value.load(std::memory_order_acquire), std::memory_order_relaxed);
      return *this;
    }
  };

  void MarkDirty() { invDirty_.value.store(true, std::memory_order_relaxed); }

  float stepDuration_ = 0.0f;
  Vector3 speed_{0.0f, 0.0f, 0.0f};
  Vector3 modelSpeed_{0.0f, 0.0f, 0.0f};
  Vector3 acceleration_{0.0f, 0.0f, 0.0f};
  AutoArray<AnimationSourceValue> sourceValues_;
  mutable DirtyFlag invDirty_;
  mutable Matrix4P invTransform_ = M4Identity;
};
