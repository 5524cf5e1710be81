#pragma once

// ContactFinder: the contacts of a free physics body (a Thing) with the ground and the water,
// and their resolution into contact records and a position correction. Least form: the body is
// its model's box (the eight corners of the model's min-max box) or, for a model without a box,
// its bounding sphere (the lowest point of the sphere); the ground is the terrain height field
// of the damage services, the water the sea below their sea level. Contacts with other objects
// are not searched yet; the vehicles subsystem grows the finder into the geometry tests of its
// vehicles.
//
// Ground tolerance: a point counts as touching while it lies less than `tolerance` above the
// terrain; the body is pushed up to 0.05 m below that (so a tolerance of 0.05 - s lets the body
// lie sunk by s).
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/physics/contact_point.hpp"

class Entity;
class ObjectVisualState;

class ContactFinder {
public:
  static constexpr int kMaxContacts = 128;
  // How far above the surface the body comes to lie when its tolerance is 0.05.
  static constexpr float kTouchBand = 0.05f;

  // One point of the body at or below the surface.
  struct Contact {
    Vector3 position;  // world, on the body
    Vector3 normal;    // unit surface normal
    float depth = 0.0f;  // how far the point must rise to leave the surface (negative: it touches only)
    bool water = false;
  };

  // The contacts of the entity's body in the state (at most kMaxContacts); whether any
  // touched the ground or the water and whether one was with an object.
  int Find(const Entity& entity, const ObjectVisualState& state, float tolerance);
  const AutoArray<Contact>& Contacts() const { return contacts_; }
  bool TouchesGround() const { return ground_; }
  bool TouchesWater() const { return water_; }
  bool TouchesObject() const { return object_; }

  // The contact record of the ground contacts (one, at the middle of the points below the
  // resting surface, carrying the whole support; none while the body only touches) and the correction that lifts the body out of the surface
  // (zero when none is needed).
  void Resolve(AutoArray<ContactPoint>& records, Vector3& correction) const;

private:
  void AddPoint(const Vector3& point, float tolerance);

  AutoArray<Contact> contacts_;
  bool ground_ = false;
  bool water_ = false;
  bool object_ = false;
};
