#pragma once

// Object: the base of everything placed in the world. This is the least form the world's lists
// and lookups need: an id, a place, an attachment answer and the object's state value; the
// object framework grows it into the full object with its model, visual states and damage.
//
// Main thread only.

#include <cstdint>

#include "core/containers/object_id.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class EntityType;

class Object : public RemoveSoftLinks {
public:
  Object() = default;
  ~Object() override = default;

  ObjectId GetObjectId() const override { return id_; }
  void SetObjectId(ObjectId id) { id_ = id; }

  // World position (metres).
  const Vector3& Position() const { return position_; }
  void SetPosition(const Vector3& position) { position_ = position; }
  // Orientation (aside, up and direction columns); the identity until set.
  const Matrix3& Orientation() const { return orientation_; }
  void SetOrientation(const Matrix3& orientation) { orientation_ = orientation; }
  // Orientation and position as one transform (model to world).
  Matrix4P Transform() const { return Matrix4P(orientation_, position_); }
  void SetTransform(const Matrix4P& transform) {
    orientation_ = transform.Orientation();
    position_ = transform.Position();
  }

  // How far an outside view keeps from the object, metres.
  virtual float OutsideViewDistance() const { return 20.0f; }
  // True only for a camera holder flown by hand.
  virtual bool IsManualCamera() const { return false; }
  // Drawing of the object's own extras over the scene (a camera's crosshairs); none here.
  virtual void DrawExtra() {}

  // True while the object is attached to another object, whose simulation moves it.
  virtual bool IsAttached() const { return false; }
  // The object's type, or null for objects without one.
  virtual EntityType* GetEntityType() const { return nullptr; }
  // Runs once the object's initialisation statements have run (the world's init commands).
  virtual void PostInit() {}

  // Free look of the camera object: the view of a camera type goes back to its rest position
  // once free look ends; an object that aims by itself in a camera type (a gunner's optics, a
  // turret it turns) answers true, and the interface then leaves the aim alone; the object is
  // told each change of the free-look state. The plain object has no view of its own.
  virtual void RestoreView(int cameraType) {}
  virtual bool HandlesAim(int cameraType) const { return false; }
  virtual void OnFreeLookChanged(bool freeLook) {}

  // The object state value (1 as made by a type's factory, 8 for objects the world made by
  // name).
  int GetObjectState() const { return state_; }
  void SetObjectState(int state) { state_ = state; }

private:
  ObjectId id_;
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Matrix3 orientation_ = M3Identity;
  int32_t state_ = 1;
};

// The soft link by which the world and the links to the player and the camera hold objects.
using OLinkObject = SoftLink<Object>;
