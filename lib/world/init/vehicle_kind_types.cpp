// The base vehicle kinds of "CfgVehicles" that the world keeps for kind tests, and the types the
// main configuration asks to preload. Read once with the type tables. Main thread only.

#include <iterator>

#include "armed/vehicle_type_bank.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "world/world.hpp"

namespace {

// The class names of World::VehicleKind, in its order.
constexpr const char* kVehicleKindClasses[] = {
    "Static", "Building", "Strategic", "NonStrategic", "Target", "AllVehicles", "Air", "Plane", "Ship",
    "BigShip", "APC", "Tank", "Car", "Man", "HeliH", "PaperCar", "FireSectorTarget"};
static_assert(std::size(kVehicleKindClasses) == static_cast<size_t>(World::VehicleKind::Count));

// The AI type of the class name; a class that is known but no AI type is reported and gives null.
Ref<EntityType> FindEntityAIType(const char* name) {
  EntityType* type = VehicleTypes().New(name);
  if (type == nullptr) return Ref<EntityType>();
  if (!type->IsAIType()) {
    ReportMessage("Type %s is not EntityAIType", type->GetName().CStr());
    return Ref<EntityType>();
  }
  return Ref<EntityType>(type);
}

}  // namespace

void World::LoadVehicleKindTypes() {
  for (size_t i = 0; i < std::size(kVehicleKindClasses); i++) {
    vehicleKindTypes_[i] = FindEntityAIType(kVehicleKindClasses[i]);
  }

  preloadVehicles_.clear();
  const ParamEntryPtr list = MainConfig().FindEntry("PreloadVehicles");
  if (list.IsNull() || !list->IsClass()) return;
  preloadVehicles_.reserve(static_cast<size_t>(list->GetEntryCount()));
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr entry = list->GetEntry(i);
    // Plain values in the list name no type.
    if (entry.IsNull() || !entry->IsClass()) continue;
    PreloadVehicle preload;
    preload.type = FindEntityAIType(entry->GetName().CStr());
    if (preload.type.IsNull()) continue;
    const ParamEntryPtr style = entry->FindEntry("loadStyle");
    if (style.NotNull() && !style->IsClass()) preload.loadStyle = style->GetInt();
    preloadVehicles_.push_back(preload);
  }
  preloadVehicles_.shrink_to_fit();
}

EntityType* World::GetVehicleKindType(VehicleKind kind) const {
  const int index = static_cast<int>(kind);
  if (index < 0 || index >= static_cast<int>(VehicleKind::Count)) return nullptr;
  return vehicleKindTypes_[index].GetRef();
}
