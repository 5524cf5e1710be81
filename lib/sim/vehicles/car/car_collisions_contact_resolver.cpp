/*
 * Turns one group of collision records into contacts with a normal and two tangents, states them
 * as a contact problem and applies the solved impulses to the bodies. PrepareContacts must run
 * first, since it fills the contacts and the mass scale that the later steps share. InitProblem
 * then writes the relative velocities and the matrix that couples the contacts, and ApplySolution
 * turns the solver's scaled answer back into impulses and damage. The capped variant shares the
 * set-up and differs in how it applies the result.
 */
#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"

#include <cmath>

#include "core/math/matrix4p.hpp"
#include "entity/class_token.hpp"
#include "entity/damage/damage_record.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr float kResolverFriction = 0.4f;
constexpr uint32_t kMaxResolvedContacts = 9;

Vector3 WorldToModelPoint(const Object& object, const Vector3& world) {
  Matrix4P inverse;
  inverse.SetInvertGeneral(object.Transform());
  return inverse.TransformPoint(world);
}

}  // namespace

// A null vehicle or a bad range leaves the contacts empty, which InitProblem accepts as a problem
// with nothing to solve.
void CarCollisionsContactResolver::PrepareContacts(float dt, Transport* vehicle,
                                                   const AutoArray<CollisionContact>& collisions, uint32_t first,
                                                   uint32_t end) {
  deltaT = dt;
  contacts.Clear();
  if (!vehicle || end <= first || end > static_cast<uint32_t>(collisions.Size())) return;
  Object* object = collisions[static_cast<int>(first)].object;
  EntityAI* other = DynCast<EntityAI>(object);

  // Both bodies give back a part of the approach: the mean of their restitutions.
  float restitution = vehicle->GetRestitution();
  // The lighter body's mass, so 1500 against 300 gives 300. InitProblem multiplies the matrix by
  // it to offset the small inverse masses, and ApplySolution multiplies the solution by it to get
  // real impulses; the two must stay in step.
  massScale = vehicle->GetMass();
  if (other) {
    restitution = (restitution + other->GetRestitution()) * 0.5f;
    const float otherMass = other->GetMass();
    if (otherMass < massScale) massScale = otherMass;
  }
  // A static entity still counts in the restitution and mass above but gets no impulse.
  EntityAI* bodyB = other && !other->IsStatic() ? other : nullptr;
  bodyCount = 2;

  const uint32_t count = end - first;
  const uint32_t taken = count <= kMaxResolvedContacts ? count : kMaxResolvedContacts;
  const uint32_t t = count / 9;
  const uint32_t r = count % 9;
  for (uint32_t k = 0; k < taken; ++k) {
    // Larger groups are sampled evenly rather than cut off: of 20 records, offsets 0, 2, 4, 6, 9,
    // 11, 13, 15 and 18 are taken.
    const uint32_t record = count <= kMaxResolvedContacts ? first + k : first + (r * (k + 1)) / 9 + t * k;
    const CollisionContact& c = collisions[static_cast<int>(record)];
    const Vector3& p = c.position;
    const Vector3& d = c.direction;
    bool dropped = false;
    for (int a = 0; a < contacts.Size() && !dropped; ++a) {
      const ContactPoint& accepted = contacts[a];
      // A record pushing nearly opposite to an accepted one, along a line within about 1 m of it,
      // is dropped, as the pair would squeeze the vehicle from both sides. The earlier record
      // wins, so the order of the records matters.
      dropped = accepted.dir[0].DotProduct(d) < -0.8f && (p - accepted.position).CrossProduct(d).SquareSize() < 1.01f;
    }
    if (dropped) continue;
    ContactPoint point;
    point.position = p;
    point.dir[0] = d.Normalized();
    point.mu = kResolverFriction;
    point.restitution = restitution;
    point.bodyA = vehicle;
    point.bodyB = bodyB;
    point.object = object;
    Vector3 tangent = point.dir[0].CrossProduct(Vector3(1.0f, 0.0f, 0.0f));
    // The product with the x axis all but vanishes when the normal lies within about 6 degrees of
    // it, so the y axis is used there.
    if (tangent.Size() < 0.1f) tangent = point.dir[0].CrossProduct(Vector3(0.0f, 1.0f, 0.0f));
    point.dir[1] = tangent.Normalized();
    point.dir[2] = point.dir[0].CrossProduct(point.dir[1]).Normalized();
    contacts.Add(point);
  }
}

// Returning true with allSeparating set means there is nothing to solve, which covers both no
// contacts and contacts already moving apart.
bool CarCollisionsContactResolver::InitProblem(bool& allSeparating) {
  const uint32_t m = static_cast<uint32_t>(contacts.Size());
  allSeparating = true;
  if (m == 0) return true;
  if (!CreateContactRows(m)) return false;
  // Rows come in threes, normal first and then the two tangents, so row i belongs to contact i /
  // 3.
  for (uint32_t i = 0; i < n; ++i) rowStorage[i].mu = contacts[static_cast<int>(i / 3)].mu;
  if (!AllocateProblem()) return false;
  for (uint32_t k = 0; k < m; ++k) {
    const ContactPoint& c = contacts[static_cast<int>(k)];
    // The velocity of the vehicle relative to the other body; without a bodyB the other side
    // counts as standing still.
    Vector3 v = c.bodyA->SpeedAtPoint(c.position);
    if (c.bodyB) v -= c.bodyB->SpeedAtPoint(c.position);
    for (uint32_t a = 0; a < 3; ++a) {
      float value = c.dir[a].DotProduct(v);
      // A negative normal speed means approach. It is enlarged by the restitution so that the
      // solution also gives the rebound: -2 with 0.25 becomes -2.5.
      if (a == 0 && value < 0.0f) {
        allSeparating = false;
        value *= 1.0f + c.restitution;
      }
      q[3 * k + a] = value;
    }
    const float t1 = q[3 * k + 1];
    const float t2 = q[3 * k + 2];
    // Both tangent rows get the unit direction of sliding, so 3 and 4 give 0.6 and 0.8. Below
    // about 0.001 m/s no direction can be told and the division is avoided.
    if (t1 * t1 + t2 * t2 > 1e-6f) {
      const float size = std::sqrt(t1 * t1 + t2 * t2);
      for (uint32_t a = 1; a < 3; ++a) {
        rowStorage[3 * k + a].slideDir[0] = t1 / size;
        rowStorage[3 * k + a].slideDir[1] = t2 / size;
        rowStorage[3 * k + a].slideDir[2] = 0.0f;
      }
    }
  }
  if (allSeparating) return true;
  for (uint32_t k = 0; k < m; ++k) {
    const ContactPoint& ck = contacts[static_cast<int>(k)];
    for (int b = 0; b < 2; ++b) {
      EntityAI* body = b == 0 ? ck.bodyA : ck.bodyB;
      if (!body) continue;
      const float bodySign = b == 0 ? 1.0f : -1.0f;
      for (uint32_t mi = 0; mi < m; ++mi) {
        const ContactPoint& cm = contacts[static_cast<int>(mi)];
        // Contacts influence each other only through a body they share.
        if (cm.bodyA != body && cm.bodyB != body) continue;
        const float s = cm.bodyA == body ? 1.0f : -1.0f;
        for (uint32_t j = 0; j < 3; ++j) {
          const Vector3 r = body->ImpulseResponse(ck.position, cm.dir[j] * s, cm.position);
          // How an impulse along axis j at contact mi changes the velocity along axis i at contact
          // k. Body B takes the opposite impulse and its velocity is subtracted, so the two signs
          // cancel and both bodies add to the entry.
          for (uint32_t i = 0; i < 3; ++i) At(3 * k + i, 3 * mi + j) += bodySign * massScale * ck.dir[i].DotProduct(r);
        }
      }
    }
  }
  return FinishProblem();
}

Vector3* CarCollisionsContactResolver::GetDirection(uint32_t contact, int axis) {
  if (contact >= static_cast<uint32_t>(contacts.Size()) || axis < 0 || axis > 2) return nullptr;
  return &contacts[static_cast<int>(contact)].dir[axis];
}

// Every contact joins the same two bodies, so the impulses are summed into one force and one
// torque about A's centre of mass and applied once.
void CarCollisionsContactResolver::ApplySolution(float* solution) {
  totalImpulse = 0.0f;
  if (contacts.Size() == 0) return;
  EntityAI* bodyA = contacts[0].bodyA;
  const Vector3 gA = bodyA->WorldCenterOfMass();
  Vector3 force, torque, centre;
  for (uint32_t i = 0; i < n; ++i) {
    if (solution[i] == 0.0f) continue;
    solution[i] *= massScale;
    const LcpRow* row = Row(i);
    const ContactPoint& c = contacts[static_cast<int>(row->contact)];
    const float size = std::fabs(solution[i]);
    totalImpulse += size;
    // Contact points are weighted by impulse size: with 30 and 10 the centre lies a quarter of the
    // way from the first to the second.
    centre += c.position * size;
    const Vector3 f = c.dir[row->axis] * solution[i];
    force += f;
    torque += (c.position - gA).CrossProduct(f);
  }
  if (totalImpulse == 0.0f) return;
  centre = centre * (1.0f / totalImpulse);
  // The sum of sizes served only as the weight. Damage and TotalImpulse use the length of the
  // resultant, in which opposed impulses cancel.
  totalImpulse = force.Size();

  if (Transport* vehicle = DynCast<Transport>(bodyA)) {
    vehicle->ApplyImpulse(force, torque);
  } else {
    bodyA->ApplyImpulseNetworked(force, torque);
  }
  bodyA->CrashHit(nullptr, totalImpulse, WorldToModelPoint(*bodyA, centre));

  EntityAI* bodyB = contacts[0].bodyB;
  if (bodyB) {
    const Vector3 gB = bodyB->WorldCenterOfMass();
    // Moves the torque from A's centre of mass to B's without another pass over the contacts, then
    // reverses it for the reaction.
    const Vector3 torqueB = -((gA - gB).CrossProduct(force) + torque);
    Transport* transportB = DynCast<Transport>(bodyB);
    if (!bodyB->IsLocal() && DynCast<Car>(bodyB)) {
      // A car simulated elsewhere: its owner is asked for an eighth, the copy here takes the
      // whole impulse (once) and no damage.
      transportB->RequestImpulse(-force * 0.125f, torqueB * 0.125f);
      bodyB->ApplyImpulse(-force, torqueB);
      return;
    }
    if (transportB) {
      transportB->ApplyImpulse(-force, torqueB);
    } else {
      bodyB->ApplyImpulseNetworked(-force, torqueB);
    }
    bodyB->CrashHit(nullptr, totalImpulse, WorldToModelPoint(*bodyB, centre));
    return;
  }
  Object* object = contacts[0].object;
  if (!object) return;
  // An object without a bodyB is not pushed and only takes damage, placed at the first contact in
  // its model space.
  const Vector3 point = object->GetInvTransformInState(object->RenderVisualState()).TransformPoint(contacts[0].position);
  DamageAccumulator damage;
  object->ComputeCrashDamage(damage, nullptr, totalImpulse, point);
  object->ApplyDamage(damage, nullptr, RStringCT());
}

void CarCollisionsResolverMaxImpulse::PrepareContacts(float dt, Transport* vehicle,
                                                      const AutoArray<CollisionContact>& collisions, uint32_t first,
                                                      uint32_t end, float limit) {
  // The limit has to be set through this overload: at its default of 0 every impulse would be
  // scaled to nothing.
  maxImpulse = limit;
  CarCollisionsContactResolver::PrepareContacts(dt, vehicle, collisions, first, end);
}

void CarCollisionsResolverMaxImpulse::ApplySolution(float* solution) {
  totalImpulse = 0.0f;
  // The factor depends on the full sum, so one pass adds up the sizes and a second applies them. A
  // limit of 500 against a sum of 2000 scales each impulse by 0.25.
  for (uint32_t i = 0; i < n; ++i) {
    solution[i] *= massScale;
    totalImpulse += std::fabs(solution[i]);
  }
  float k = 1.0f;
  if (totalImpulse > maxImpulse) {
    k = maxImpulse / totalImpulse;
    // Set to the limit itself, not summed again, because ResolveVehicleObjectCollisions breaks the
    // object when the total is at least the limit and rounding could miss that.
    totalImpulse = maxImpulse;
  }
  Vector3 centre;
  for (uint32_t i = 0; i < n; ++i) {
    if (solution[i] == 0.0f) continue;
    solution[i] *= k;
    const LcpRow* row = Row(i);
    const ContactPoint& c = contacts[static_cast<int>(row->contact)];
    centre += c.position * std::fabs(solution[i]);
    const Vector3 impulse = c.dir[row->axis] * solution[i];
    if (c.bodyA) c.bodyA->ApplyImpulseAt(impulse, c.position);
    if (c.bodyB) c.bodyB->ApplyImpulseAt(-impulse, c.position);
  }
  if (totalImpulse != 0.0f && contacts.Size() > 0 && contacts[0].bodyA) {
    // The weights were capped along with the total, so this division still gives a true mean
    // point.
    centre = centre * (1.0f / totalImpulse);
    contacts[0].bodyA->CrashHit(nullptr, totalImpulse, WorldToModelPoint(*contacts[0].bodyA, centre));
  }
}
