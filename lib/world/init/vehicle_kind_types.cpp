// The base types of "CfgVehicles" that the world keeps loaded for kind tests, three internal
// types, and the types the main configuration asks to preload. Filled at start-up (and again
// with the type tables); held until the world goes. Main thread only.

#include <iterator>

#include "app/diagnostics/progress.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "world/world.hpp"

namespace {

// The class names of World::VehicleKind, in its order.
constexpr const char* kVehicleKindClasses[] = {
    "Static", "Building", "Strategic", "NonStrategic", "Target", "AllVehicles", "Air", "Plane", "Ship",
    "BigShip", "APC", "Tank", "Car", "Man", "HeliH", "PaperCar", "FireSectorTarget"};
static_assert(std::size(kVehicleKindClasses) == static_cast<size_t>(World::VehicleKind::Count));
// The kinds are looked up in groups with a progress refresh after each: the index that ends
// each group.
constexpr int kKindGroupEnds[] = {4, 10, 13, 17};

}  // namespace

Ref<EntityAIType> FindEntityAIType(const char* name) {
  EntityType* type = VehicleTypes().New(name);
  if (type == nullptr) return Ref<EntityAIType>();
  EntityAIType* ai = DynCast<EntityAIType>(type);
  if (ai == nullptr) {
    ReportMessage("Type %s is not EntityAIType", type->GetName().CStr());
    return Ref<EntityAIType>();
  }
  return Ref<EntityAIType>(ai);
}

void World::InitBaseTypes(bool refreshProgress) {
  auto refresh = [refreshProgress] {
    if (refreshProgress) ProgressRefresh();
  };
  int kind = 0;
  for (const int end : kKindGroupEnds) {
    for (; kind < end; kind++) vehicleKindTypes_[kind] = FindEntityAIType(kVehicleKindClasses[kind]);
    refresh();
  }
  markType_ = VehicleTypes().New("#mark");
  smokeType_ = VehicleTypes().New("#smoke");
  animatorType_ = VehicleTypes().New("#animator");
  refresh();

  // The models the last list kept are given back before the list is read again.
  ReleasePreloadVehicles();
  const ParamEntryPtr list = MainConfig().FindEntry("PreloadVehicles");
  if (list.IsNull() || !list->IsClass()) return;
  preloadVehicles_.reserve(static_cast<size_t>(list->GetEntryCount()));
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr entry = list->GetEntry(i);
    // Plain values in the list name no type.
    if (entry.IsNull() || !entry->IsClass()) continue;
    refresh();
    PreloadVehicle preload;
    preload.type = FindEntityAIType(entry->GetName().CStr());
    if (preload.type.IsNull()) continue;
    const ParamEntryPtr style = entry->FindEntry("loadStyle");
    if (style.NotNull() && !style->IsClass()) preload.loadStyle = style->GetInt();
    // A positive style keeps the model loaded for the world's life.
    if (preload.loadStyle > 0) {
      preload.type->AddShapeRef();
      preload.shapeKept = true;
    }
    preloadVehicles_.push_back(preload);
  }
  preloadVehicles_.shrink_to_fit();
}

void World::ReleasePreloadVehicles() {
  for (PreloadVehicle& preload : preloadVehicles_) {
    if (preload.shapeKept && preload.type) preload.type->ReleaseShapeRef();
    preload.shapeKept = false;
  }
  preloadVehicles_.clear();
  preloadVehicles_.shrink_to_fit();
}

EntityType* World::GetVehicleKindType(VehicleKind kind) const {
  const int index = static_cast<int>(kind);
  if (index < 0 || index >= static_cast<int>(VehicleKind::Count)) return nullptr;
  return vehicleKindTypes_[index].GetRef();
}
