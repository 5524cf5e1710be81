// The sensing loop of a group: every unit senses every knowledge of the group's target list;
// a vehicle senses once, for the unit that commands it.

#include <algorithm>

#include "entity/entity_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/armed/entity_ai.hpp"

void AIGroup::MakeSensorContext(AIBrain& unit, SensorContext& context) {
  EntityAI* vehicle = dynamic_cast<EntityAI*>(unit.GetVehicle());
  context.sensor = vehicle;
  context.sensorType = vehicle ? vehicle->GetAIType() : nullptr;
  context.center = center_;
  context.targets = &targets_;
  context.ai = !unit.IsAnyPlayer();
  // The unit senses as far as the world shows objects, or as far as his vehicle's infrared scan
  // reaches (worked out from the view distance, as every infrared range is) when its
  // commander's sight has that sensor (bit 1).
  const EntityServices& world = GEntityServices();
  const EntityAIType* type = context.sensorType;
  context.irRange = type && (type->_commanderCanSee & 1) != 0 ? type->GetIRScanRange(world.ViewDistance()) : 0.0f;
  context.sensingRange = std::max(context.irRange, world.ObjectViewDistance());
  if (vehicle) {
    // The unit looks out from his seat: a turret's gunner along his gun, a driver who observes
    // through his own eyes; the vehicle's forward for an entity that is not armed in full.
    context.eyeDirection = vehicle->Orientation().Direction();
    auto* armed = dynamic_cast<EntityAIFull*>(vehicle);
    if (armed && armed->GetVisualState()) {
      TurretContext seat;
      if (!armed->FindGunnerTurret(unit.GetPerson(), seat)) seat = TurretContext();
      context.eyeDirection = armed->GetEyeDirection(*armed->GetVisualState(), seat);
    }
    context.weaponDirection = context.eyeDirection;
  }
}

AIGroup::VehicleSensing AIGroup::VehicleSensingOf(const AIBrain& unit) const {
  if (!unit.IsAlive()) return VehicleSensing::kNone;
  if (unit.IsFreeSoldier() || !unit.IsLocal()) return VehicleSensing::kScan;
  auto* vehicle = dynamic_cast<EntityAI*>(unit.GetVehicle());
  if (!vehicle || !vehicle->GetAIType()) return VehicleSensing::kNone;
  bool ours = false;
  for (int i = 0; i < vehicles_.Size() && !ours; i++) ours = vehicles_[i].GetRef() == vehicle;
  const bool commands = unit.IsVehicleCommander() && unit.GetPlanningState() != AIBrain::kPlanCargo;
  if ((commands || !ours) && !vehicle->IsDead()) return VehicleSensing::kScan;
  const AIBrain* driver = EntityAI::DriverBrainOf(*vehicle);
  if (driver && driver->GetGroup() == this) return VehicleSensing::kNone;
  return VehicleSensing::kOwnRecord;
}

bool AIGroup::SenseKnowledge(AIBrain& unit, SensorContext& context, TargetNormal& target, float age) {
  const EntityAI* object = target.GetObject();
  EntityAI* sensor = context.sensor;
  if (!object || !sensor) return false;
  if (object == sensor) {
    target.SetSelfKnowledge(&unit, context, age);
    return true;
  }
  const float d2 = (object->Position() - sensor->Position()).SquareSize();
  if (d2 > context.sensingRange * context.sensingRange) return false;
  target.UpdateFromSensor(&unit, d2, context, age);
  return true;
}

void AIGroup::SenseTargets(const AutoArray<EntityAI*>& candidates, float age, const SensorList* matrix) {
  for (int i = 0; i < candidates.Size(); i++) {
    EntityAI* candidate = candidates[i];
    if (candidate && !targets_.Find(candidate)) targets_.Add(0, new TargetNormal(candidate));
  }
  for (int slot = 0; slot < slots_.Size(); slot++) {
    // Held for the pass: a notice may let the group drop the unit.
    Ref<AIBrain> unit(slots_[slot].unit.GetRef());
    if (!unit) continue;
    const VehicleSensing duty = VehicleSensingOf(*unit);
    if (duty == VehicleSensing::kNone) continue;
    SensorContext context;
    MakeSensorContext(*unit, context);
    EntityAI* sensor = context.sensor;
    if (!sensor) continue;
    if (duty == VehicleSensing::kOwnRecord) {
      if (TargetNormal* own = targets_.Find(sensor)) own->SetSelfKnowledge(unit, context, age);
      continue;
    }
    // The matrix looks at this unit's pairs when they are due.
    if (matrix && matrix->Serves(*unit, sensor)) continue;
    for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
      for (int i = 0; i < targets_.Count(sub); i++) {
        Ref<TargetNormal> t(targets_.Get(sub, i));
        if (t) SenseKnowledge(*unit, context, *t, age);
      }
    }
  }
}
