// Path costs of landscape fields that the path planner pays for a unit: for the unit's own
// vehicle, or for the whole subgroup that its leader plans for.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"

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
bool VehicleFieldCost(const AIBrain& unit, int geography, bool exact, float gradient, float& cost) {
  const Entity* vehicle = unit.GetVehicle();
  const auto* type = vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
  if (!type) return false;
  cost = type->GetBaseCost(geography, exact, true) * type->GetFieldCost(geography, unit.GetCombatMode());
  if (!exact) cost *= type->GetGradientPenalty(gradient);
  return true;
}

// Ammunition that hits this hard makes a vehicle able to answer fire.
constexpr float kStrongHit = 50.0f;
// A vehicle that cannot answer, or a unit that holds its fire, weighs this much more.
constexpr float kDefencelessWeight = 16.0f;
// Each of the map's exposure bytes stands for this much exposure.
constexpr float kExposureNumber = 50.0f;

// True when a muzzle of one of the weapons loads ammunition hitting for kStrongHit or more.
bool HasStrongWeapon(const AutoArray<Ref<WeaponType>>& weapons) {
  for (const Ref<WeaponType>& weapon : weapons) {
    for (const Ref<MuzzleType>& muzzle : weapon->muzzles) {
      for (const Ref<MagazineType>& magazine : muzzle->magazines) {
        if (magazine && magazine->ammo.NotNull() && magazine->ammo->hit >= kStrongHit) return true;
      }
    }
  }
  return false;
}

class StrongTurretWeapon : public ITurretTypeFunc {
public:
  bool operator()(const EntityAIType& type, const TurretType& turret, const int*, int) override {
    const AutoArray<Ref<WeaponType>>* weapons = type.TurretWeapons(turret);
    found = found || (weapons && HasStrongWeapon(*weapons));
    return found;
  }
  bool found = false;
};

bool TypeHasStrongWeapon(const EntityAIType& type) {
  if (HasStrongWeapon(type._weapons)) return true;
  StrongTurretWeapon turrets;
  type.ForEachTurretType(turrets);
  return turrets.found;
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
  const float cost = std::min(FieldGridSize() * largest, kImpassableField);
  return cost + GetFieldExposure(x, z) * cost * 1e-6f;
}

namespace {

// The side's exposure of field (x, z) to each vehicle kind; false when the field has none.
bool FieldExposures(const AIGroup* group, int x, int z, float (&exposure)[EntityAIType::kTypeClassCount]) {
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (!center) return false;
  const int32_t cell = center->GetMapCell(x, z);
  if (cell == 0) return false;
  for (int k = 0; k < EntityAIType::kTypeClassCount; k++) {
    exposure[k] = static_cast<float>((cell >> (8 * k)) & 0xFF) * kExposureNumber;
  }
  return true;
}

// What one unit with a vehicle risks on a field of the given exposures: what he is worth (his
// person's type, and the vehicle's when he commands it) weighted by the vehicle's inverse
// armour (16 times that without a strong weapon or under a holding semaphore), times the
// exposure to the vehicle's kind, / 60. Nothing without a vehicle.
float UnitExposure(const AIUnit& unit, const float (&exposure)[EntityAIType::kTypeClassCount]) {
  const Entity* vehicle = unit.GetVehicle();
  const auto* vehicleType = vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
  if (!vehicleType) return 0.0f;
  const Entity* person = unit.GetPerson();
  const auto* personType = person ? dynamic_cast<const EntityAIType*>(person->GetEntityType()) : nullptr;
  float value = personType ? personType->cost : 0.0f;
  const auto* armed = dynamic_cast<const EntityAI*>(vehicle);
  if (vehicle != person && armed && armed->EffectiveCommanderBrain() == &unit) value += vehicleType->cost;
  float weight = vehicleType->GetInvArmor();
  if (!TypeHasStrongWeapon(*vehicleType) || unit.GetSemaphore() <= SemaphoreWhite) weight *= kDefencelessWeight;
  const int kind = std::clamp(vehicleType->typeClass, 0, EntityAIType::kTypeClassCount - 1);
  return value * weight * exposure[kind] / 60.0f;
}

}  // namespace

float AISubgroup::GetFieldExposure(int x, int z) const {
  float exposure[EntityAIType::kTypeClassCount];
  if (!FieldExposures(group_, x, z, exposure)) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < units_.Size(); i++) {
    if (const AIUnit* unit = units_[i].GetLink()) sum += UnitExposure(*unit, exposure);
  }
  return sum;
}

float AIUnit::GetFieldCost(int x, int z, bool road, bool exact, float gradient) const {
  const int mode = planningMode_;
  if (mode == PMLeaderPlanned && subgroup_) return subgroup_->GetFieldCost(x, z, road, exact, gradient);
  if (mode == PMLeaderPlanned || mode == PMFormationPlanned || mode == PMVehiclePlanned) {
    float cost = 1.0f;
    VehicleFieldCost(*this, FieldGeography(x, z, road), exact, gradient, cost);
    // The unit's own vehicle's exposure, read as the subgroup's sum reads each unit's.
    float exposure[EntityAIType::kTypeClassCount];
    const float own = FieldExposures(GetGroup(), x, z, exposure) ? UnitExposure(*this, exposure) : 0.0f;
    return (1.0f + own * 1e-6f) * std::min(FieldGridSize() * cost, kImpassableField);
  }
  LogMessage("%s", "planning mode");
  return kImpassableField;
}

namespace {

// A unit that moves only on land cannot cross a square whose highest point lies in deep water
// (depth class 3); the vehicle types price the rest of the water themselves.
bool DeepWaterStopsVehicle(const AIBrain& brain, int geography) {
  if ((geography & 3) != 3) return false;
  const Entity* vehicle = brain.GetVehicle();
  const auto* type = vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
  return type && type->MovesOnLand() && !type->MovesOverWater() && !type->MovesInAir();
}

}  // namespace

float AIBrain::PlannerFieldCost(int x, int z, bool road, bool noGradient, float slope) const {
  const int geography = FieldGeography(x, z, road);
  if (DeepWaterStopsVehicle(*this, geography)) return kImpassableField;
  float cost = 0.0f;
  if (!VehicleFieldCost(*this, geography, noGradient, slope, cost)) return kImpassableField;
  return std::min(FieldGridSize() * cost, kImpassableField);
}

float AIUnit::PlannerFieldCost(int x, int z, bool road, bool noGradient, float slope) const {
  const int mode = planningMode_;
  if (mode != PMLeaderPlanned && mode != PMFormationPlanned && mode != PMVehiclePlanned) {
    return AIBrain::PlannerFieldCost(x, z, road, noGradient, slope);
  }
  if (DeepWaterStopsVehicle(*this, FieldGeography(x, z, road))) return kImpassableField;
  return GetFieldCost(x, z, road, noGradient, slope);
}

float AIUnit::FieldCostCallback(const AIUnit* unit, int x, int z, bool road, bool exact, float gradient) {
  return unit ? unit->GetFieldCost(x, z, road, exact, gradient) : kImpassableField;
}

void AIBrain::OnExposureChanged(int x, int z, float change) {
  constexpr float kSmallChange = 10.0f;
  const float magnitude = std::fabs(change);
  if (!(magnitude >= kSmallChange)) return;
  const int n = planner_.GetPlanSize();
  const Entity* vehicle = GetVehicle();
  if (n == 0 || !vehicle) return;
  // The rest of the plan starts at the end of the leg nearest to the vehicle.
  const Vector3 at = vehicle->Position();
  int from = 0;
  float best = -1.0f;
  for (int i = 0; i + 1 < n; i++) {
    const Vector3& a = planner_.GetPlanItem(i).pos;
    const Vector3& b = planner_.GetPlanItem(i + 1).pos;
    const float sx = b.x - a.x, sz = b.z - a.z;
    const float length2 = sx * sx + sz * sz;
    const float t = length2 > 0.0f ? std::clamp(((at.x - a.x) * sx + (at.z - a.z) * sz) / length2, 0.0f, 1.0f) : 0.0f;
    const float dx = at.x - (a.x + sx * t), dz = at.z - (a.z + sz * t);
    if (best < 0.0f || dx * dx + dz * dz < best) {
      best = dx * dx + dz * dz;
      from = i + 1;
    }
  }
  if (planner_.IsFieldInPlan(x, z, from, n - 1)) exposureChange_ += magnitude;
}

void AISubgroup::OnExposureChanged(int x, int z, float amount) {
  if (AIUnit* leader = GetLeader()) leader->OnExposureChanged(x, z, amount);
}
