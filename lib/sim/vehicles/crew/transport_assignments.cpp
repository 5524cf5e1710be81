// Which unit is assigned to which seat of a crewed vehicle, and the functors that assign one.

#include "sim/vehicles/crew/transport_assignments.hpp"

#include <vector>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

// Keeps the links between units and seats, and turns a turret into the context of its seat. An
// assignment has two sides: the seat's record of its unit and the unit's record of its vehicle.
// The functors at the end write both, AssignGunner and AssignCommander write the seat here, and
// RemoveAssignment clears seats alone, so its caller settles the unit's vehicle. A null turret
// given to FindTurretContext stands for the vehicle's own seat, with the driver as gunner.
bool Transport::FindTurretContext(const Turret* turret, TurretContext& context) {
  if (!turret) {
    context = TurretContext();
    context.gunner = DynCast<Person>(GetDriver());
    context.weapons = &GetWeapons();
    return true;
  }
  std::vector<int> path;
  if (!FindTurretPath(turret, path)) return false;
  Turret* found = GetTurretByPath(path.data(), static_cast<int>(path.size()));
  if (found != turret) return false;
  context = found->Context();
  return true;
}

bool Transport::AssignGunner(AIBrain* unit) {
  Turret* turret = PrimaryGunnerTurret();
  if (!turret) return false;
  turret->SetAssignedGunner(unit);
  return true;
}

bool Transport::AssignCommander(AIBrain* unit) {
  Turret* turret = CommanderTurret();
  if (!turret) return false;
  turret->SetAssignedGunner(unit);
  return true;
}

void Transport::RemoveAssignment(const AIBrain* unit) {
  if (!unit) return;
  if (GetDriverAssigned() == unit) SetDriverAssigned(nullptr);
  // The callback answers false for every turret so that the search runs through the whole tree; a
  // unit recorded at several turrets is cleared from each.
  FindTurretIf(turrets_, [unit](Turret& t) {
    if (t.GetAssignedGunner() == unit) t.SetAssignedGunner(nullptr);
    return false;
  });
  for (int seat = 0; seat < cargoAssigned_.Size(); seat++) {
    if (GetCargoAssigned(seat) == unit) SetCargoAssigned(seat, nullptr);
  }
}

void Transport::UnassignGroupCargo(const AIGroup* group) {
  if (!group) return;
  for (int seat = 0; seat < cargoAssigned_.Size(); seat++) {
    AIBrain* unit = GetCargoAssigned(seat);
    if (!unit || unit->GetGroup() != group) continue;
    // A unit since given another vehicle keeps that one; only its seat here is freed.
    if (unit->GetVehicleAssigned() == this) unit->SetVehicleAssigned(nullptr);
    SetCargoAssigned(seat, nullptr);
  }
}

bool AssignFuncDriver::operator()(AIBrain* brain) {
  if (!brain) return false;
  vehicle_.SetDriverAssigned(brain);
  brain->SetVehicleAssigned(&vehicle_);
  return true;
}

bool AssignFuncTurret::operator()(AIBrain* brain) {
  if (!brain) return false;
  turret_.SetAssignedGunner(brain);
  brain->SetVehicleAssigned(&vehicle_);
  return true;
}

bool AssignFuncCargo::operator()(AIBrain* brain) {
  // With 4 cargo seats, seat 4 is refused before either side is written.
  if (!brain || seat_ < 0 || seat_ >= vehicle_.CargoSeatCount()) return false;
  vehicle_.SetCargoAssigned(seat_, brain);
  brain->SetVehicleAssigned(&vehicle_);
  return true;
}
