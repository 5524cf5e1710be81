#pragma once

// AttachedOnVehicle: the side of an effect that rides on a vehicle (a light, a crater, a smoke
// source): a link to the vehicle and a position and direction in the vehicle's model space.
// While it has a vehicle it is registered in the world's list of vehicle-attached objects,
// whose update hands it the vehicle's drawn transform; the deriving class places itself there.
//
// Main thread only.

#include <cstdint>

#include "core/containers/soft_link.hpp"
#include "core/io/lserror.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Object;
class ParamArchive;

class AttachedOnVehicle {
public:
  // The direction is stored normalised; a vehicle given registers the object.
  AttachedOnVehicle(Object* vehicle, const Vector3& position, const Vector3& direction);
  AttachedOnVehicle(const AttachedOnVehicle&) = delete;
  AttachedOnVehicle& operator=(const AttachedOnVehicle&) = delete;
  // Unregisters when registered.
  virtual ~AttachedOnVehicle();

  // Unregisters and lets the vehicle go.
  void Detach();
  // Rides on another vehicle (or none) from now on: the old one let go, the new one registered
  // and the object placed there at once.
  void AttachToVehicle(Object* vehicle, const Vector3& position, const Vector3& direction);
  // Places the object from its vehicle's drawn transform; nothing once the vehicle is gone.
  void Update();

  Object* GetVehicle() const { return vehicle_.GetLink(); }
  const Vector3& GetAttachedPosition() const { return position_; }
  const Vector3& GetAttachedDirection() const { return direction_; }
  bool IsRegistered() const { return registered_ != 0; }
  // The attachment's part of the deriving object's save: the vehicle link, position and
  // direction; loading takes the position and direction in the first pass and rides on the
  // vehicle again in the second, when the link is resolved.
  LSError SerializeAttachment(ParamArchive& ar);

protected:
  // The placement from the vehicle's transform. The default places the object this is part of
  // (nothing when it is not part of an object): at the transform of the stored position, facing
  // along the vehicle's turn of the stored direction with its up axis as near the vehicle's as
  // that direction allows, keeping its own scale.
  virtual void UpdatePosition(const Matrix4P& vehicleTransform);
  // The position and direction in the vehicle's model space (a light follows its memory
  // points as the vehicle's model animates).
  void SetAttachedPosition(const Vector3& position) { position_ = position; }
  void SetAttachedDirection(const Vector3& direction) { direction_ = direction; }

private:
  SoftLink<Object> vehicle_;
  Vector3 position_;
  Vector3 direction_;
  uint8_t registered_ = 0;
};
