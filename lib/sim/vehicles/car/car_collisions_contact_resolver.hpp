#pragma once

// The contact resolvers of a vehicle touching one object: CarCollisionsContactResolver builds
// the complementarity problem of DantzigAlgorithm from the collision records against that
// object (at most nine contacts, mu 0.4), applies the impulses to both bodies and the impact
// damage; CarCollisionsResolverMaxImpulse caps the sum of the impulse magnitudes and damages
// the vehicle alone. A resolver lives on the caller's stack for one group of records:
// PrepareContacts, Solve, read totalImpulse. Simulation thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/placement/contact_records.hpp"
#include "sim/vehicles/solver/dantzig_algorithm.hpp"

class EntityAI;
class Object;
class Transport;

class CarCollisionsContactResolver : public DantzigAlgorithm {
public:
  // One contact of the group.
  struct ContactPoint {
    Vector3 position;  // world
    Vector3 dir[3];    // the normal, then the tangents of axes 1 and 2 (unit)
    float mu = 0.4f;
    float restitution = 0.0f;
    EntityAI* bodyA = nullptr;  // the vehicle
    EntityAI* bodyB = nullptr;  // the other body; null for a static or plain object
    Object* object = nullptr;   // the touched object
  };

  // Records [first, end) of collisions all touch one object.
  void PrepareContacts(float deltaT, Transport* vehicle, const AutoArray<CollisionContact>& collisions, uint32_t first,
                       uint32_t end);

  const AutoArray<ContactPoint>& Contacts() const { return contacts; }
  float TotalImpulse() const { return totalImpulse; }
  float MassScale() const { return massScale; }

protected:
  bool InitProblem(bool& allSeparating) override;
  void ApplySolution(float* solution) override;
  Vector3* GetDirection(uint32_t contact, int axis) override;

  float deltaT = 0.0f;  // kept for the caller; the resolution does not use it
  float massScale = 0.0f;
  float totalImpulse = 0.0f;
  AutoArray<ContactPoint> contacts;
};

class CarCollisionsResolverMaxImpulse : public CarCollisionsContactResolver {
public:
  void PrepareContacts(float deltaT, Transport* vehicle, const AutoArray<CollisionContact>& collisions, uint32_t first,
                       uint32_t end, float maxImpulse);

protected:
  void ApplySolution(float* solution) override;

  float maxImpulse = 0.0f;
};

// Resolves the collision records of a step (car_object_contacts.cpp), run by run of records
// against one object: movable objects first, then static ones; no objects, light ones and the
// vehicle itself are passed over, a soldier is only woken. A static object that breaks under a
// push (destruction kinds 3 to 5) is resolved with the impulse capped at 1 / (5 x its inverse
// armour x inverse mass) and destroyed when the cap is reached; any other by the plain
// resolver. Sets the vehicle's object-contact flag when any run counts; the sum of the
// resolved impulses.
float ResolveVehicleObjectCollisions(Transport& vehicle, float deltaT, const AutoArray<CollisionContact>& collisions);

// A soldier the vehicle runs into, given the run [first, end) of the vehicle's collision
// records with him (car_object_contacts.cpp). From the run's mean point and push direction the
// closing speed v along the normal into the soldier is found; nothing happens unless they close
// (v < 0) and the vehicle itself moves into him faster than -0.5 v along the push direction.
// Then the impulse J = ((his restitution + 0.25) x 0.5 + 1) x -v / (his impulse response along
// the normal + the vehicle's inverse mass) pushes him, he takes the impact damage of |J|
// (inverse armour x inverse mass x |J| x 10 over 0.3 of his radius, from 0.01, on his own
// machine, charged to the vehicle's driver), and the vehicle gets the opposite impulse. Returns
// |J| (0 when nothing happened).
class EntityAI;
float HitByVehicle(EntityAI& soldier, Transport& vehicle, const AutoArray<CollisionContact>& collisions, int first,
                   int end);
