// A unit taking a vehicle's primary gunner seat, the crew gathering in one subgroup after it, and
// the seats a unit is assigned to.

#include "sim/ai/units/ai_brain_getin.hpp"

#include <vector>

#include "net/network_manager.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

bool RidesIn(const AIBrain& unit, const Transport& vehicle) {
  const Entity* person = unit.GetPerson();
  return person && person->GetInVehicle() > 0 && person->GetInVehicleLink() == &vehicle;
}

// Before the unit takes a seat of the vehicle it gives up every seat it held there and in the
// vehicle it was assigned before; the unit assigned to the seat it takes loses that vehicle.
void TakeAssignedSeat(AIBrain& unit, Transport& vehicle, AIBrain* displaced) {
  if (auto* old = dynamic_cast<Transport*>(unit.GetVehicleAssigned()); old && old != &vehicle) {
    old->RemoveAssignment(&unit);
  }
  vehicle.RemoveAssignment(&unit);
  if (displaced && displaced != &unit) {
    vehicle.RemoveAssignment(displaced);
    if (displaced->GetVehicleAssigned() == &vehicle) displaced->UnassignVehicle();
  }
  unit.SetVehicleAssigned(&vehicle);
}

}  // namespace

void JoinVehicleSubgroup(Transport& vehicle, AIBrain& brain) {
  JoinSubgroupFunc join(vehicle);
  vehicle.ForEachCrew(join);
  // The crew join may have moved the unit: his subgroup is read after it.
  AIUnit* unit = brain.AsUnit();
  if (!unit || !unit->GetSubgroup()) return;
  Ref<AISubgroup> subgroup(unit->GetSubgroup());
  const AIUnit* leader = subgroup->GetLeader();
  if (!leader || !leader->IsVehicleCommander()) subgroup->SelectLeader(nullptr);
  subgroup->Refresh();
}

void AIBrain::AssignAsDriver(Transport* vehicle) {
  if (!vehicle) return;
  TakeAssignedSeat(*this, *vehicle, vehicle->GetDriverAssigned());
  vehicle->SetDriverAssigned(this);
}

void AIBrain::AssignToTurret(Transport* vehicle, Turret* turret) {
  std::vector<int> path;
  if (!vehicle || !turret || !vehicle->FindTurretPath(turret, path)) return;
  TakeAssignedSeat(*this, *vehicle, turret->GetAssignedGunner());
  turret->SetAssignedGunner(this);
}

void AIBrain::AssignAsGunner(Transport* vehicle) {
  if (vehicle) AssignToTurret(vehicle, vehicle->PrimaryGunnerTurret());
}

void AIBrain::AssignAsCommander(Transport* vehicle) {
  if (vehicle) AssignToTurret(vehicle, vehicle->CommanderTurret());
}

bool AIBrain::AssignAsCargo(Transport* vehicle, int seat) {
  if (!vehicle) return false;
  const int seats = vehicle->CargoSeatCount();
  int chosen = seat >= 0 && seat < seats ? seat : -1;
  if (seat < 0) {
    for (int i = 0; i < seats && chosen < 0 && GetVehicleAssigned() == vehicle; i++) {
      if (vehicle->GetCargoAssigned(i) == this) chosen = i;
    }
    for (int i = 0; i < seats && chosen < 0; i++) {
      if (!vehicle->GetCargoAssigned(i)) chosen = i;
    }
    for (int i = 0; i < seats && chosen < 0; i++) {
      const AIBrain* other = vehicle->GetCargoAssigned(i);
      if (!other->IsAlive() || other->GetVehicle() != vehicle) chosen = i;
    }
  }
  if (chosen < 0) return false;
  TakeAssignedSeat(*this, *vehicle, vehicle->GetCargoAssigned(chosen));
  vehicle->SetCargoAssigned(chosen, this);
  return true;
}

void AIBrain::SetInCargo(bool inCargo) {
  if (inCargo) {
    SetPlanningState(kPlanCargo);
  } else if (GetPlanningState() == kPlanCargo) {
    SetPlanningState(kPlanWait);
  }
}

AISubgroup* JoinSubgroupFunc::Target(const AIGroup* group) const {
  if (!group) return nullptr;
  const AIBrain* commander = vehicle_.EffectiveCommanderBrain();
  if (const AIUnit* unit = commander ? commander->AsUnit() : nullptr; unit && unit->GetGroup() == group) {
    if (unit->GetSubgroup()) return unit->GetSubgroup();
  }
  for (int i = 0; i < group->SubgroupCount(); i++) {
    AISubgroup* subgroup = group->GetSubgroup(i);
    const AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
    if (leader && RidesIn(*leader, vehicle_)) return subgroup;
  }
  for (int i = 0; i < group->UnitSlotCount(); i++) {
    const AIBrain* brain = group->GetUnit(i);
    const AIUnit* unit = brain ? brain->AsUnit() : nullptr;
    if (unit && unit->GetSubgroup() && RidesIn(*unit, vehicle_)) return unit->GetSubgroup();
  }
  return nullptr;
}

bool JoinSubgroupFunc::operator()(Person* person) {
  AIBrain* brain = person ? person->GetBrain() : nullptr;
  AIUnit* unit = brain ? brain->AsUnit() : nullptr;
  if (!unit || !unit->GetSubgroup() || brain == vehicle_.EffectiveCommanderBrain()) return false;
  AISubgroup* target = Target(unit->GetGroup());
  if (target && target != unit->GetSubgroup()) AISubgroup::JoinSubgroups(unit->GetSubgroup(), target);
  return false;
}

void AIBrain::GetInAsGunner(Transport* vehicle) {
  auto* person = dynamic_cast<Person*>(GetPerson());
  if (!vehicle || !person) return;
  if (vehicle->IsLocal()) {
    vehicle->UnitFinishedGetIn(this, now);
    vehicle->GetInGunner(person, true);
  } else {
    GetNetworkManager()->AskForGetIn(person, vehicle, INetworkManager::kGetInPositionGunner, nullptr, -1);
  }
  if (!vehicle->IsAbleToMove()) {
    vehicle->RecomputeGetInWait(now);
    SetPlanningState(kPlanStopped);
  }
  JoinVehicleSubgroup(*vehicle, *this);
  TurretContext gunner;
  const bool hasGunner = vehicle->GetPrimaryGunnerTurret(gunner);
  ArmedViewServices& view = GArmedViewServices();
  if (view.CameraBrain() != this) return;
  if (vehicle->IsLocal() || (hasGunner && gunner.turret && gunner.turret->IsLocal())) {
    view.CameraGetsIn(vehicle);
    vehicle->StartFadeIn();
  }
}

bool AIBrain::ProcessGetOut(bool eject) {
  auto* vehicle = dynamic_cast<Transport*>(GetVehicle());
  if (!vehicle || vehicle == GetPerson()) return false;
  if (!vehicle->UnitMayLeave(*this)) {
    vehicle->UnitFinishedGetOut(this);
    return false;
  }
  // Out here, or asked of the vehicle's owner.
  vehicle->UnitGetOut(this, eject);
  if (AIUnit* unit = AsUnit(); unit && unit->GetSubgroup()) {
    Ref<AISubgroup> subgroup(unit->GetSubgroup());
    subgroup->Refresh();
  }
  return true;
}
