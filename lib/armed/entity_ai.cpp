#include "armed/entity_ai.hpp"

#include "entity/entity_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(EntityAIType)
SIM_DEFINE_CLASS_TOKEN(EntityAI)
SIM_DEFINE_CLASS_TOKEN(EntityAIFull)
SIM_DEFINE_CLASS_TOKEN(InvisibleVehicleType)
SIM_DEFINE_CLASS_TOKEN(InvisibleVehicle)

void EntityAIType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr e = cls->FindEntry("isbackpack")) SetBackpack(e->GetBool());
}

float EntityAI::GetVisibility() const {
  const EntityAIType* type = GetAIType();
  return type ? type->camouflage : 1.0f;
}

float EntityAI::GetAudibility() const {
  const EntityAIType* type = GetAIType();
  return type ? type->audible : 1.0f;
}

int EntityAI::ApparentSide(float accuracy) const {
  if (captive_) return 3;
  if (accuracy >= 1.5f) return trueSide_;
  const EntityAIType* type = GetAIType();
  return type ? type->typicalSide : 4;
}

float EntityAI::ThreatFactor(const EntityAIType& targetType, float distance2, float u) const {
  const EntityAIType* own = GetAIType();
  const int cls = own ? own->typeClass : 0;
  const float v = targetType.ClassValueAt(cls, distance2);
  if (v <= 0.0f) return 0.0f;
  const float armor = 1.0f / GetInvArmor();
  float b = u / (armor / v * 60.0f);
  if (b > 10.0f) b = (2.0f - 10.0f / b) * 10.0f;
  float c = 1.0f;
  if (distance2 < 400.0f) {
    c = 7.0f;
  } else if (distance2 <= 3600.0f) {
    c = 7.0f - 6.0f * (distance2 - 400.0f) / 3200.0f;
  }
  const float cost = own ? own->cost : 1.0f;
  return cost * c * b;
}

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
