// How the objects a tank touches push back: what can be crushed takes damage and gives way,
// what resists pushes the hull out and slows it, low obstacles are climbed, and other bodies
// (vehicles, soldiers) are shoved aside through one impulse list per step.

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/damage/damage_record.hpp"
#include "entity/physics/impulse_list.hpp"
#include "entity/placement/contact_records.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr float kTankClimbGravity = 9.81f;

float ResponseSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

bool Crushable(int kind) {
  return kind == DestructTree || kind == DestructTent || kind == DestructNoDeformation;
}

// The hull's resistance to moving through an object, in model space (per unit of mass and depth).
Vector3 ThroughObjectResistance(const Vector3& v) {
  return Vector3(ResponseSign(v.x) * 10000.0f,
                 std::fabs(v.y) * v.y * 1000.0f + v.y * 8000.0f + ResponseSign(v.y) * 10000.0f,
                 std::fabs(v.z) * v.z * 150.0f + v.z * 250.0f + ResponseSign(v.z) * 2000.0f);
}

Vector3 ModelPointOf(const Object& object, const Vector3& world) {
  Matrix4P inverse;
  inverse.SetInvertGeneral(object.Transform());
  return inverse.TransformPoint(world);
}

struct PendingDamage {
  Object* object;
  float amount;
  bool impact;
  Vector3 modelPosition;
};

}  // namespace

int Tank::ObjectContactKind(int trees, int buildings, int engines, int current) {
  if (trees == buildings && buildings == engines) return current;
  if (buildings < trees) return trees > engines ? 4 : 6;
  return buildings > engines ? 5 : 6;
}

void Tank::ObjectCollisionResponse(EntityVisualState& state, const AutoArray<CollisionContact>& contacts,
                                   const Vector3& centreOfMass, float deltaT, Vector3& torque, Vector3& friction,
                                   Vector3& torqueFriction, Vector3& contactForce, float& damage, int& contactKind) {
  const int count = contacts.Size();
  if (count <= 0) return;
  const float mass = GetMass(), invMass = GetInvMass();
  const float share = 1.0f / static_cast<float>(count);
  Vector3 speed = Speed();
  const float spin2 = speed.SquareSize() + AngularVelocity().SquareSize();
  const Vector3 spinFriction = AngularMomentum() * 0.15f;
  // The ploughing resistance per unit of depth; the climb changes the speed it follows.
  Vector3 resistance = state.Orientation() * ThroughObjectResistance(state.DirectionWorldToModel(speed)) * (mass * 0.0004f);
  int trees = 0, buildings = 0, engines = 0;
  float crushTotal = 0.0f;
  std::vector<PendingDamage> damages;
  ImpulseList impulses;
  // The sums stay in registers and the contact flag is set once at the end: a store through the
  // output references or into the tank (a byte, which may alias anything) inside the loop made
  // every contact reload what the previous one had written.
  Vector3 forceSum = contactForce, torqueSum = torque, frictionSum = friction, spinSum = torqueFriction;
  bool touched = false;
  for (int i = 0; i < count; i++) {
    const CollisionContact& c = contacts[i];
    Object* object = c.object;
    if (!object || object == this) continue;
    const LODShape* shape = object->GetShape();
    if (!shape) continue;
    const int kind = object->GetDestructionKind();
    const float objectMass = shape->GetMass();
    float k = invMass * objectMass;
    if (!object->IsStatic()) {
      k = std::clamp(k, 0.0f, 10.0f);
      touched = true;
    } else if (Crushable(kind)) {
      const float crush = spin2 * object->GetInvArmor() * shape->GetInvMass() * mass * 0.2f;
      if (crush > 0.01f) damages.push_back({object, crush, false, Vector3()});
      if (kind != DestructNoDeformation && !object->IsDestroyed() && object->GetTotalDamage() + crush < 1.0f) {
        k = 1.0f;
        touched = true;
      } else {
        if (k > 0.01f) {
          k *= 10.0f;
          crushTotal += k;
        }
        k = std::clamp(k, 0.001f, 0.03f);
      }
    } else {
      const float impact = -SpeedAtPoint(c.position).DotProduct(c.direction) * share;
      if (impact > 0.0f) {
        damages.push_back({object, mass * impact * (1.0f / 3.0f), true, ModelPointOf(*object, c.position)});
      }
      k = 1.0f;
      touched = true;
    }
    if (kind == DestructTree) {
      trees++;
    } else if (kind == DestructBuilding) {
      buildings++;
    } else if (kind == DestructEngine || kind == DestructWreck) {
      engines++;
    }
    // The object pushes the hull out along the contact normal.
    const float u = std::min(c.under, 0.1f);
    const Vector3 f = c.direction * (mass * 40.0f * u * k);
    if (k > 0.01f) {
      forceSum += f;
      torqueSum += (c.position - centreOfMass).CrossProduct(f * 0.5f);
    }
    // The hull shoves bodies aside. The entity test is the object's flag: a class test here, a
    // virtual call for every contact, was most of the loop's time.
    if (Entity* entity = object->IsEntity() ? static_cast<Entity*>(object) : nullptr) {
      const Vector3 relative = entity->Speed() - speed;
      if (relative.SquareSize() > 0.0f) entity->WakeUp();
      if (speed.SquareSize() > 12.25f && relative.SquareSize() > 12.25f) {
        if (DynCast<Person>(entity)) {
          const float along = c.direction.DotProduct(relative * -1.0f);
          impulses.Add(entity, c.direction * (along * entity->GetMass() * 1.3f * share), Vector3());
        } else {
          const Vector3 line = entity->WorldCenterOfMass() - centreOfMass;
          const float distance = line.Size();
          const float approach = distance > 0.0f ? (relative * -1.0f).DotProduct(line) / distance : 0.0f;
          const float a = distance > 0.0f ? std::clamp(approach / distance, 0.0f, 0.5f) : 0.0f;
          const Vector3 impulse = speed * (mass * deltaT * a * 0.02f);
          impulses.Add(entity, impulse, (c.position - entity->WorldCenterOfMass()).CrossProduct(impulse));
        }
      }
    }
    if (k < 0.05f) continue;
    // Climbing over a low obstacle costs the speed relative to it.
    if (c.under > 0.2f && !DynCast<Car>(object)) {
      const float over = c.under - 0.2f;
      const float lift = over * 0.1f;
      state.SetPosition(state.Position() + c.direction * lift);
      if (over > 0.3f) damage += over - 0.3f;
      const Vector3 relative = speed - object->Speed();
      const float energy = mass * relative.SquareSize() * 0.5f;
      const float work = std::max(2.5f, (over - 0.3f) * 4.0f + 1.5f) * mass * kTankClimbGravity * lift;
      const float left = energy - work;
      float climbed = left > 0.0f ? std::sqrt(2.0f * invMass * left) : 0.0f;
      if (climbed > 2.0f) {
        damage += (climbed - 2.0f) * 0.3f;
        climbed = 2.0f;
      }
      const float length = relative.Size();
      SetSpeed(object->Speed() + (length > 0.0f ? relative * (climbed / length) : Vector3()));
      speed = Speed();
      resistance = state.Orientation() * ThroughObjectResistance(state.DirectionWorldToModel(speed)) * (mass * 0.0004f);
    }
    // Ploughing through: the resistance grows with the depth.
    const float u2 = std::min(c.under, 0.2f);
    frictionSum += resistance * u2;
    spinSum += spinFriction;
  }
  contactForce = forceSum;
  torque = torqueSum;
  friction = frictionSum;
  torqueFriction = spinSum;
  if (touched) SetObjectContact(1);
  contactKind = ObjectContactKind(trees, buildings, engines, contactKind);
  // Crushing slows the tank.
  if (crushTotal > 0.0f) {
    const float s = speed.Size();
    const float f = s < 0.5f ? 0.0f : s <= 3.0f ? (s - 0.5f) * mass * 0.4f : mass;
    AddImpulse(speed * (-std::min(crushTotal, 0.9f) * f), Vector3());
  }
  impulses.Flush();
  for (const PendingDamage& d : damages) {
    if (d.impact) {
      d.object->CrashHit(this, d.amount, d.modelPosition);
    } else {
      DamageAccumulator crush;
      crush.total = d.amount;
      d.object->ApplyDamage(crush, this, RStringCT());
    }
  }
}
