#include "armed/vehicle_type_bank.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"

EntityType* VehicleTypeBank::New(const char* name, const char* shape) {
  if (!name || !*name) return nullptr;
  for (int i = 0; i < types_.Size(); i++) {
    EntityType* type = types_[i].GetRef();
    if (type && CompareNoCase(type->GetName().CStr(), name) == 0) return type;
  }
  return nullptr;
}

void VehicleTypeBank::Add(EntityType* type) {
  if (type && types_.Find(type) < 0) types_.Add(Ref<EntityType>(type));
}

VehicleTypeBank& VehicleTypes() {
  static VehicleTypeBank bank;
  return bank;
}

namespace {
// The state value a type's factory gives a new object, and the one of objects made by name.
constexpr int kStateCreated = 1;
constexpr int kStateCreatedByName = 8;

void MarkCreatedByName(Entity* entity) {
  if (entity && entity->GetObjectState() == kStateCreated) entity->SetObjectState(kStateCreatedByName);
}
}  // namespace

Entity* CreateEntityOfType(EntityType* type, int creationFlag) {
  if (!type) return nullptr;
  if (type->GetScope() == EntityType::kScopePrivate) {
    LogMessage("Cannot create entity with abstract type %s (scope = private?)", type->GetName().CStr());
    return nullptr;
  }
  return type->CreateEntity(creationFlag);
}

Entity* CreateVehicleByName(const char* name, const char* shape, int creationFlag) {
  EntityType* type = VehicleTypes().New(name, shape);
  if (!type || !type->IsAIType()) {
    SeverityMessage(3, "Bad vehicle type %s", name ? name : "");
    return nullptr;
  }
  Entity* entity = CreateEntityOfType(type, creationFlag);
  MarkCreatedByName(entity);
  return entity;
}

Entity* CreateNonAIVehicle(EntityType* type, const char* shape) {
  Entity* entity = type && !type->IsAIType() ? CreateEntityOfType(type, 0) : nullptr;
  if (!entity) {
    LogMessage("Cannot create non-ai vehicle %s,%s", type ? type->GetName().CStr() : "", shape ? shape : "");
    return nullptr;
  }
  MarkCreatedByName(entity);
  return entity;
}

Entity* CreateNonAIVehicle(const char* name, const char* shape, int creationFlag) {
  EntityType* type = VehicleTypes().New(name, shape);
  Entity* entity = type && !type->IsAIType() ? CreateEntityOfType(type, creationFlag) : nullptr;
  if (!entity) {
    LogMessage("Cannot create non-ai vehicle %s,%s", name ? name : "", shape ? shape : "");
    return nullptr;
  }
  MarkCreatedByName(entity);
  return entity;
}
