/*
 * Supplies a Person that gets an AIUnit as its brain when constructed and answers requests for
 * user actions or boarding with a log line alone. The registration ties the type's class name to a
 * factory, and the type in turn creates the entities.
 */
#include "ai/invisible_vehicle.hpp"

#include "ai/ai_unit.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(InvisibleVehicleType)
SIM_DEFINE_CLASS_TOKEN(InvisibleVehicle)

Object* InvisibleVehicleType::CreateEntity(int creationFlag) { return new InvisibleVehicle(this, 1); }

void InvisibleVehicleType::InitShape() {
  // A type without a shape skips the base set-up.
  if (GetShape()) EntityAIType::InitShape();
}

InvisibleVehicle::InvisibleVehicle(EntityType* type, int creationFlag) : Person(type) { SetBrain(new AIUnit(this)); }

UIAction* InvisibleVehicle::CreateUserAction(int actionType, Object* target) {
  LogMessage("InvisibleVehicle cannot perform actions");
  return nullptr;
}

void InvisibleVehicle::StartGetIn(Entity* vehicle) { LogMessage("InvisibleVehicle cannot be used as a vehicle crew"); }

void RegisterAIEntityKinds() {
  RegisterEntityTypeClass("InvisibleVehicleType",
                          [](const ParamEntryPtr& cls) -> EntityType* { return new InvisibleVehicleType(cls); });
}
