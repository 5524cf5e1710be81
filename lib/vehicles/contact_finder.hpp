#pragma once

// ContactFinder: what a simulated body touches at a predicted visual state: the ground contacts
// of its geometry (terrain, sea and the roadways of objects) and its collisions with the
// objects of the grid, asked of the installed landscape (LandscapeSurface), resolved into the
// contact records of the physics step (Entity::ApplyForcesWithContacts) and a correction that
// moves the state out of penetration. Least form of the ground vehicles' contact finder: it
// pushes along each contact's surface normal; the vehicles' own Parts refine the response.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/physics/contact_point.hpp"
#include "entity/placement/contact_records.hpp"

class Entity;
class ObjectVisualState;

class ContactFinder {
public:
  // At most this many contacts are kept (the deepest when there are more).
  static constexpr int kMaxContacts = 128;

  // Finds the contacts of the entity's geometry in the state. groundTolerance raises the ground
  // surfaces (a body lies that far above them, or sunk when it is negative).
  void Find(Entity& entity, const ObjectVisualState& state, float groundTolerance);

  // The contact records (weight 1 each), normals pointing out of the surface.
  const AutoArray<ContactPoint>& Contacts() const { return contacts_; }
  // The vector that moves the state out of every contact: per axis the largest push out of a
  // contact in either direction (the push of a contact is its normal times its depth).
  const Vector3& Correction() const { return correction_; }
  bool TouchesGround() const { return ground_; }
  bool TouchesWater() const { return water_; }
  bool TouchesObject() const { return object_; }

private:
  void Add(const Vector3& position, const Vector3& normal, float depth, Object* other);

  AutoArray<GroundContactPoint> groundContacts_;
  AutoArray<CollisionContact> objectContacts_;
  AutoArray<ContactPoint> contacts_;
  AutoArray<float> depths_;
  Vector3 pushUp_;
  Vector3 pushDown_;
  Vector3 correction_;
  bool ground_ = false;
  bool water_ = false;
  bool object_ = false;
};
