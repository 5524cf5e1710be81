// Path costs of landscape fields that the path planner pays for a unit: for the unit's own
// vehicle, or for the whole subgroup that its leader plans for.

#include <algorithm>

#include "ai/ai_enums.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "armed/entity_ai.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "vehicles/transport.hpp"

namespace {

constexpr float kImpassableField = 1e30f;
constexpr int kRoadBit = 0x10;

// The field's geography flags with the road bit the planner asks about.
int FieldGeography(int x, int z, bool road) {
  const int flags = TheLandscape ? TheLandscape->GetGeography(x, z) : 0;
  return (flags & ~kRoadBit) | (road ? kRoadBit : 0);
}

float FieldGridSize() { return TheLandscape ? TheLandscape->GetLandGrid() : 50.0f; }

// The cost per metre of a field for the unit's vehicle: the type's base cost times its cost
// factor for the geography in the unit's combat mode, and times its slope factor unless
// exact. False for a unit without an AI vehicle.
bool VehicleFieldCost(const AIUnit& unit, int geography, bool exact, float gradient, float& cost) {
  const Entity* vehicle = unit.GetVehicle();
  const auto* type = vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
  if (!type) return false;
  cost = type->GetBaseCost(geography, exact, true) * type->GetFieldCost(geography, unit.GetCombatMode());
  if (!exact) cost *= type->GetGradientPenalty(gradient);
  return true;
}

}  // namespace

bool AIUnit::DrivesOwnVehicle() const {
  const Entity* vehicle = GetVehicle();
  if (!vehicle || vehicle == GetPerson()) return true;
  const auto* transport = dynamic_cast<const Transport*>(vehicle);
  return transport && transport->DriverBrain() == this;
}

float AISubgroup::GetFieldCost(int x, int z, bool road, bool exact, float gradient) const {
  const int geography = FieldGeography(x, z, road);
  float largest = 0.0f;
  for (int i = 0; i < units_.Size(); i++) {
    const AIUnit* u = units_[i].GetLink();
    float cost = 0.0f;
    if (u && u->DrivesOwnVehicle() && VehicleFieldCost(*u, geography, exact, gradient, cost)) {
      largest = std::max(largest, cost);
    }
  }
  if (!(largest > 0.0f)) largest = 1.0f;
  // The side's map holds no exposure yet: the exposure term of the cost is 0.
  return std::min(FieldGridSize() * largest, kImpassableField);
}

float AIUnit::GetFieldCost(int x, int z, bool road, bool exact, float gradient) const {
  const int mode = planningMode_;
  if (mode == PMLeaderPlanned && subgroup_) return subgroup_->GetFieldCost(x, z, road, exact, gradient);
  if (mode == PMLeaderPlanned || mode == PMFormationPlanned || mode == PMVehiclePlanned) {
    float cost = 1.0f;
    VehicleFieldCost(*this, FieldGeography(x, z, road), exact, gradient, cost);
    // No exposure of the vehicle is known yet: the factor (1 + exposure x 1e-6) is 1.
    return std::min(FieldGridSize() * cost, kImpassableField);
  }
  LogMessage("%s", "planning mode");
  return kImpassableField;
}

float AIUnit::FieldCostCallback(const AIUnit* unit, int x, int z, bool road, bool exact, float gradient) {
  return unit ? unit->GetFieldCost(x, z, road, exact, gradient) : kImpassableField;
}
