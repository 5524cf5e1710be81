/*
 * Turns an effect kind into an entity in the world: the kind selects a weighted table, a random
 * draw picks a class name from it, and the type of that name makes the entity. Callers that
 * already have a type enter at the last stage.
 */
#include "sim/effects/things/thing_effect.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/things/thing_effect_light.hpp"

namespace {

// A draw of 0.6 leaves 0.35, 0.10, then -0.15 and picks the third. The last weight far exceeds
// what can remain, so every draw in [0, 1) finds an entry.
constexpr ThingEffectEntry kArmorTable[] = {
    {"FxExploArmor1", 0.25f}, {"FxExploArmor2", 0.25f}, {"FxExploArmor3", 0.25f}, {"FxExploArmor4", 10.0f},
    {nullptr, -1.0f},
};
constexpr ThingEffectEntry kCartridgeTable[] = {{"FxCartridge", 10.0f}, {nullptr, -1.0f}};

}  // namespace

const char* PickThingEffect(const ThingEffectEntry* table, float u) {
  for (const ThingEffectEntry* e = table; e->weight >= 0.0f; e++) {
    u -= e->weight;
    if (u < 0.0f) return e->className;
  }
  ReportMessage("No corresponding effect");
  return nullptr;
}

Entity* CreateThingEffect(int kind, const Matrix4P& transform, const Vector3& speed) {
  const ThingEffectEntry* table = nullptr;
  switch (kind) {
    case kThingEffectNone:
      return nullptr;
    case kThingEffectArmor:
      table = kArmorTable;
      break;
    case kThingEffectCartridge:
      table = kCartridgeTable;
      break;
    default:
      ReportMessage("Bad effect kind");
      return nullptr;
  }
  const char* name = PickThingEffect(table, GRandGen.RandomValue());
  if (!name) return nullptr;
  return CreateThingEffectOfType(VehicleTypes().New(name), transform, speed);
}

Entity* CreateThingEffectOfType(EntityType* type, const Matrix4P& transform, const Vector3& speed) {
  if (!type) return nullptr;
  // The bank makes a light effect of a "thingeffect" type, the type's own entity otherwise.
  Ref<Entity> entity(CreateNonAIVehicle(type, nullptr));
  if (!entity) return nullptr;
  // Placed and set moving before it is added, so the world receives it complete.
  entity->SetTransform(transform);
  entity->SetSpeed(speed);
  if (ThingEffectLight* light = CastThingEffectLight(entity.GetRef())) {
    light->SetUseSetTransform(true);
    GDamageServices().AddVisualEffect(light);
  } else {
    GDamageServices().AddDistributedEntity(entity.GetRef());
  }
  // The local reference ends here, so the returned pointer is good only while something else holds
  // the entity.
  return entity.GetRef();
}
