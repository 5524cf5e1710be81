#pragma once

// ContactFinder: what a simulated body touches at a predicted visual state: the ground contacts
// of its geometry (terrain, sea and the roadways of objects) and its collisions with the
// objects of the grid, asked of the installed landscape (LandscapeSurface), resolved into the
// contact records of the physics step (Entity::ApplyForcesWithContacts) and a correction that
// moves the state out of penetration. A model without a geometry level (a plain box or sphere,
// as small debris has) stands on the eight corners of its min-max box, or on the lowest point
// of its bounding sphere when it has no box, against the installed surface's terrain and the
// damage services' sea level. Least form of the ground vehicles' contact finder: it pushes
// along each contact's surface normal; the vehicles' own simulation refines the response.
//
// Ground tolerance: a point counts as touching the ground or the water while it lies less than
// `groundTolerance` above the surface; the body is pushed up to kTouchBand below that, so a
// tolerance of kTouchBand lets it lie on the surface and one of kTouchBand - s lies it sunk by s.
// Points within the band touch only: they give no record and no push.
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
  // How far above the surface a body comes to lie while it only touches.
  static constexpr float kTouchBand = 0.05f;

  // What a contact is with: the terrain or a roadway, the sea or a water roadway, an object's
  // geometry.
  enum ContactKind { kGround = 0, kWater = 1, kCollision = 2 };
  // One point of the body below a surface it is pushed out of.
  struct Contact {
    Vector3 position;          // world, on the body
    Vector3 normal;            // unit, pointing out of the surface
    float depth = 0.0f;        // how far the point lies inside, along the push
    Object* other = nullptr;   // the object touched (its roadway or its geometry); null for terrain and sea
    int kind = kGround;
  };

  // Finds the contacts of the entity's geometry in the state and resolves them; the number of
  // contact records.
  int Find(Entity& entity, const ObjectVisualState& state, float groundTolerance);

  // The contacts found (at most kMaxContacts, the deepest when there are more).
  const AutoArray<Contact>& Contacts() const { return contacts_; }
  // The contact records of the physics step, one per surface touched (the terrain, the sea,
  // the roadway and the geometry of each object): at the middle of that surface's contacts with
  // their mean normal, weight 1. A body lying flat on a surface is carried under its centre, so
  // the step stops its approach at once and leaves it no lever to spin on; one touching with a
  // corner is carried at the corner and tips.
  const AutoArray<ContactPoint>& Records() const { return records_; }
  // The vector that moves the state out of every contact: per axis the largest push out of a
  // contact in either direction (the push of a contact is its normal times its depth).
  const Vector3& Correction() const { return correction_; }
  bool TouchesGround() const { return ground_; }
  bool TouchesWater() const { return water_; }
  bool TouchesObject() const { return object_; }

private:
  // The box corners or the bounding sphere's lowest point of a model without geometry, as
  // ground contacts.
  void PrimitiveContacts(const Entity& entity, const ObjectVisualState& state, float groundTolerance);
  void AddPrimitivePoint(const Vector3& point, float groundTolerance);
  void Add(const Vector3& position, const Vector3& normal, float depth, Object* other, int kind);
  void Resolve();

  AutoArray<GroundContactPoint> groundContacts_;
  AutoArray<CollisionContact> objectContacts_;
  AutoArray<Contact> contacts_;
  AutoArray<ContactPoint> records_;
  Vector3 correction_;
  bool ground_ = false;
  bool water_ = false;
  bool object_ = false;
};
