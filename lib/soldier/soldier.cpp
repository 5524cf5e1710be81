#include "soldier/soldier.hpp"

#include "entity/entity_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(ManVisualState)
SIM_DEFINE_CLASS_TOKEN(Man)
SIM_DEFINE_CLASS_TOKEN(Soldier)
SIM_DEFINE_CLASS_TOKEN(ManType)
SIM_DEFINE_CLASS_TOKEN(Person)

Object* ManType::CreateEntity(int creationFlag) { return new Soldier(this, creationFlag); }
ObjectVisualState* ManType::CreateVisualState() const { return new ManVisualState(this); }

void RegisterSoldierEntityKinds() {
  RegisterEntityTypeClass("ManType", [](const ParamEntryPtr& cls) -> EntityType* { return new ManType(cls); });
}
