// The ground vehicles' response to the objects they run into: each run of collision records
// against one object goes to a contact resolver, which stops the bodies moving into each other.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sim/armed/entity_ai.hpp"

#include "entity/damage/damage_record.hpp"
#include "entity/placement/contact_records.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_collisions_contact_resolver.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Destruction kinds of objects that give way to a car once it pushes hard enough (trees,
// fences, small buildings): their resolution is capped and the cap breaks them.
bool BreaksUnderImpulse(const Object& object) {
  const int kind = object.GetDestructionKind();
  return kind == 3 || kind == 4 || kind == 5;
}

}  // namespace

float TankOrCar::ResolveObjectCollisions(float deltaT, const AutoArray<CollisionContact>& collisions) {
  return ResolveVehicleObjectCollisions(*this, deltaT, collisions);
}

float ResolveVehicleObjectCollisions(Transport& vehicle, float deltaT, const AutoArray<CollisionContact>& collisions) {
  vehicle.SetObjectContact(0);
  float impulseSum = 0.0f;
  const uint32_t count = static_cast<uint32_t>(collisions.Size());
  // Movable objects first, so that what they push aside is out of the way of the static ones.
  for (const bool staticPass : {false, true}) {
    for (uint32_t first = 0; first < count;) {
      Object* object = collisions[static_cast<int>(first)].object;
      uint32_t end = first + 1;
      while (end < count && collisions[static_cast<int>(end)].object == object) ++end;
      const uint32_t runFirst = first;
      first = end;
      if (!object || object == &vehicle || object->IsStatic() != staticPass || object->IsLightweight()) continue;
      vehicle.SetObjectContact(1);
      object->WakeUp();
      // A soldier is not pushed as a body: being run over is his own response.
      if (DynCast<Person>(object)) continue;
      if (object->IsStatic() && BreaksUnderImpulse(*object)) {
        const float stiffness = object->GetInvArmor() * object->GetInvMass() * 5.0f;
        const float maxImpulse = stiffness > 0.0f ? 1.0f / stiffness : 1e10f;
        CarCollisionsResolverMaxImpulse resolver;
        resolver.PrepareContacts(deltaT, &vehicle, collisions, runFirst, end, maxImpulse);
        resolver.Solve();
        if (resolver.TotalImpulse() >= maxImpulse) {
          DamageAccumulator destroy;
          destroy.total = 1.0f;
          object->ApplyDamage(destroy, &vehicle, RStringCT());
        }
        impulseSum += resolver.TotalImpulse();
      } else {
        CarCollisionsContactResolver resolver;
        resolver.PrepareContacts(deltaT, &vehicle, collisions, runFirst, end);
        resolver.Solve();
        impulseSum += resolver.TotalImpulse();
      }
    }
  }
  return impulseSum;
}

float HitByVehicle(EntityAI& soldier, Transport& vehicle, const AutoArray<CollisionContact>& collisions, int first,
                   int end) {
  first = std::max(first, 0);
  end = std::min(end, collisions.Size());
  if (end <= first) return 0.0f;
  Vector3 point(0, 0, 0), push(0, 0, 0);
  for (int i = first; i < end; i++) {
    point += collisions[i].position;
    push += collisions[i].direction;
  }
  point = point * (1.0f / static_cast<float>(end - first));
  if (!(push.SquareSize() > 0.0f)) return 0.0f;
  push = push.Normalized();
  // The normal into the soldier, against the vehicle's push-out direction.
  const Vector3 normal = -push;
  const float v = (soldier.SpeedAtPoint(point) - vehicle.Speed()).DotProduct(normal);
  if (!(v < 0.0f) || vehicle.Speed().DotProduct(push) >= -0.5f * v) return 0.0f;
  const float response = soldier.ImpulseResponse(point, normal, point).DotProduct(normal) + vehicle.GetInvMass();
  if (!(response > 0.0f)) return 0.0f;
  const float j = ((soldier.GetRestitution() + 0.25f) * 0.5f + 1.0f) * -v / response;
  if (!std::isfinite(j)) return 0.0f;
  const Vector3 impulse = normal * j;
  soldier.AddImpulse(impulse, (point - soldier.WorldCenterOfMass()).CrossProduct(impulse));
  if (soldier.IsLocal()) {
    const float amount = soldier.GetInvArmor() * soldier.GetInvMass() * j * 10.0f;
    if (amount > 0.01f) {
      DamageAccumulator damage;
      soldier.LocalDamage(damage, nullptr, &vehicle, soldier.CurrentState().PositionWorldToModel(point), amount,
                          0.3f * soldier.GetRadius());
      Object* driver = vehicle.DriverPerson();
      soldier.ApplyDamage(damage, driver ? driver : &vehicle, RStringCT());
    }
  }
  vehicle.RequestImpulse(-impulse, (point - vehicle.WorldCenterOfMass()).CrossProduct(-impulse));
  return j;
}
