#include "armed/entity_ai.hpp"

#include "entity/entity_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(EntityAIType)
SIM_DEFINE_CLASS_TOKEN(EntityAI)
SIM_DEFINE_CLASS_TOKEN(EntityAIFull)
SIM_DEFINE_CLASS_TOKEN(InvisibleVehicleType)
SIM_DEFINE_CLASS_TOKEN(InvisibleVehicle)

bool EntityAIFull::GetPrimaryGunnerTurret(TurretContext& context) const {
  context = TurretContext();
  context.weapons = &weapons_;
  return true;
}

Object* InvisibleVehicleType::CreateEntity(int) { return new InvisibleVehicle(this, 1); }

void RegisterArmedEntityKinds() {
  RegisterEntityTypeClass("EntityAIType", [](const ParamEntryPtr& cls) -> EntityType* { return new EntityAIType(cls); });
  RegisterEntityTypeClass("InvisibleVehicleType",
                          [](const ParamEntryPtr& cls) -> EntityType* { return new InvisibleVehicleType(cls); });
}
