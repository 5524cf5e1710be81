// The group's get-in and get-out orders: the commands that follow from the units' vehicle
// assignments and get-in orders, and the boarding of a GETIN waypoint's vehicle.

#include <algorithm>
#include <functional>
#include <vector>

#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// The vehicle the unit sits in (null on foot).
Entity* GroupSeatedIn(const AIBrain& unit) {
  Entity* vehicle = unit.GetVehicle();
  return vehicle && vehicle != unit.GetPerson() ? vehicle : nullptr;
}

bool SeatHoldsLiving(const Entity* occupant, const AIBrain* assigned) {
  if (occupant && !occupant->IsDead()) return true;
  return assigned && assigned->IsAlive();
}

// Whether the unit's assigned vehicle serves him: it exists, can move and has a living driver
// (seated or assigned).
bool HasUsableVehicle(const AIBrain& unit) {
  const auto* transport = dynamic_cast<const Transport*>(unit.GetVehicleAssigned());
  if (!transport || !GCommandVehicleServices().IsAbleToMove(*transport)) return false;
  return SeatHoldsLiving(transport->GetDriver(), transport->GetDriverAssigned());
}

// The first unit of the list the seat takes; removed from the list.
AIBrain* TakeUnitFor(std::vector<AIBrain*>& free, const std::function<bool(const Person*)>& accepts) {
  for (size_t i = 0; i < free.size(); i++) {
    if (!accepts(dynamic_cast<const Person*>(free[i]->GetPerson()))) continue;
    AIBrain* unit = free[i];
    free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
    return unit;
  }
  return nullptr;
}

// A unit given a seat in another vehicle leaves the seats he was assigned in his old one.
void LeaveAssignedSeats(AIBrain& unit, const Transport& next) {
  auto* old = dynamic_cast<Transport*>(unit.GetVehicleAssigned());
  if (!old || old == &next) return;
  old->RemoveAssignment(&unit);
}

}  // namespace

void AIGroup::AllocateVehicles() {
  // Without vehicles of its own the group has no seats to hand out.
  if (VehicleCount() == 0) return;
  struct FreeUnit {
    AIBrain* unit;
    float experience;
  };
  std::vector<FreeUnit> ranked;
  for (int i = 0; i < UnitSlotCount(); i++) {
    AIBrain* unit = GetUnit(i);
    if (unit && unit->IsAlive() && unit->GetPerson() && !HasUsableVehicle(*unit)) ranked.push_back({unit, unit->GetExperience()});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const FreeUnit& a, const FreeUnit& b) { return a.experience > b.experience; });
  std::vector<AIBrain*> free;
  free.reserve(ranked.size());
  for (const FreeUnit& f : ranked) free.push_back(f.unit);
  // The list is kept by cost, highest first (AddVehicle): the costliest vehicles are manned first.
  for (int v = 0; v < VehicleCount() && !free.empty(); v++) {
    auto* transport = dynamic_cast<Transport*>(GetVehicle(v));
    if (!transport || !GCommandVehicleServices().IsAbleToMove(*transport)) continue;
    Turret* commander = transport->CommanderTurret();
    Turret* gunner = transport->PrimaryGunnerTurret();
    if (gunner == commander) gunner = nullptr;
    AIBrain* taken[2] = {nullptr, nullptr};
    Turret* turrets[2] = {commander, gunner};
    for (int t = 0; t < 2; t++) {
      Turret* turret = turrets[t];
      if (!turret || SeatHoldsLiving(turret->GetGunner(), turret->GetAssignedGunner())) continue;
      taken[t] = TakeUnitFor(free, [&](const Person* p) { return transport->CanGetInTurret(turret, p); });
      if (taken[t]) {
        LeaveAssignedSeats(*taken[t], *transport);
        turret->SetAssignedGunner(taken[t]);
        taken[t]->SetVehicleAssigned(transport);
      }
    }
    if (SeatHoldsLiving(transport->GetDriver(), transport->GetDriverAssigned())) continue;
    AIBrain* driver = TakeUnitFor(free, [&](const Person* p) { return transport->CanGetInDriver(p); });
    // Without a driver the gunner, else the commander, drives.
    for (int t = 1; !driver && t >= 0; t--) {
      if (!taken[t]) continue;
      driver = taken[t];
      turrets[t]->SetAssignedGunner(nullptr);
    }
    if (!driver) continue;
    LeaveAssignedSeats(*driver, *transport);
    transport->SetDriverAssigned(driver);
    driver->SetVehicleAssigned(transport);
  }
}

void AIGroup::UpdateGetIn() {
  for (int i = 0; i < UnitSlotCount(); i++) {
    AIUnit* unit = GetUnit(i) ? GetUnit(i)->AsUnit() : nullptr;
    if (!unit || !unit->IsAlive() || unit->IsAnyPlayer() || !unit->GetPerson()) continue;
    Entity* seated = GroupSeatedIn(*unit);
    Command command;
    if (seated && !unit->IsGetInAllowed()) {
      if (HasPendingCommand(unit, CmdGetOut)) continue;
      command.message = CmdGetOut;
      command.target = PinnedSoftLink<Object>(seated);
    } else {
      Entity* assigned = unit->GetVehicleAssigned();
      if (!assigned || seated == assigned || !unit->IsGetInAllowed() || !unit->IsGetInOrdered()) continue;
      if (HasPendingCommand(unit, CmdGetIn)) continue;
      command.message = CmdGetIn;
      command.target = PinnedSoftLink<Object>(assigned);
    }
    command.context = CCAuto;
    command.join = GetMainSubgroup();
    command.id = TakeNextCommandId();
    AutoArray<AIUnit*> units;
    units.Add(unit);
    ApplyCommand(command, units);
  }
}

Entity* AIGroup::WaypointVehicle(int index) const {
  if (index < 0 || index >= WaypointCount()) return nullptr;
  if (GetWaypoint(index).type == ACGETINNEAREST) return NearestFreeVehicle(GetWaypointPosition(index));
  const int id = GetWaypoint(index).id;
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  if (id >= 0 && id < vehicles.Size()) {
    Object* object = vehicles[id].GetLink();
    if (GCommandVehicleServices().IsTransport(object)) return dynamic_cast<Entity*>(object);
  }
  // Else, synchronised with exactly one other group: that group's first vehicle with a free seat.
  const AutoArray<int>& syncs = GetWaypoint(index).synchronizations;
  const AutoArray<SynchronizedItem>& table = GAIModuleTables().synchronized;
  for (int i = 0; i < syncs.Size(); i++) {
    if (syncs[i] < 0 || syncs[i] >= table.Size() || table[syncs[i]].groups.Size() != 2) continue;
    for (int g = 0; g < 2; g++) {
      const AIGroup* other = table[syncs[i]].groups[g].group.GetLink();
      if (!other || other == this) continue;
      for (int v = 0; v < other->VehicleCount(); v++) {
        auto* transport = dynamic_cast<Transport*>(other->GetVehicle(v));
        if (!transport || transport->IsDestroyed() || transport->IsDead()) continue;
        if (!transport->GetDriver() || transport->FreeCargoCount() > 0) return transport;
      }
    }
  }
  return nullptr;
}

void AIGroup::StartWaypointGetIn(int index) {
  Entity* vehicle = WaypointVehicle(index);
  AIBrain* leader = GetLeader();
  if (!vehicle || !leader) return;
  CommandVehicleServices& services = GCommandVehicleServices();
  if (leader->IsPlayer()) {
    services.OfferGetIn(*vehicle, *leader);
    return;
  }
  // A vehicle nobody owns becomes the group's. The leader drives it himself only when it comes
  // without a driver to a group that has no vehicles yet and he none assigned.
  auto* transport = dynamic_cast<Transport*>(vehicle);
  if (transport && !transport->GetGroup()) {
    const bool drives = !transport->GetDriver() && VehicleCount() == 0 && !leader->GetVehicleAssigned();
    if (drives && transport->CanGetInDriver(dynamic_cast<const Person*>(leader->GetPerson()))) {
      transport->SetDriverAssigned(leader);
      leader->SetVehicleAssigned(transport);
    }
    AddVehicle(transport);
  }
  // As many units as it has places, the leader first.
  int places = services.SeatCount(*vehicle);
  if (places > 0 && leader->GetVehicleAssigned() == vehicle) places--;
  for (int i = 0; i < UnitSlotCount() && places > 0; i++) {
    AIBrain* unit = GetUnit(i);
    if (!unit || !unit->IsAlive() || unit->GetVehicleAssigned()) continue;
    unit->SetVehicleAssigned(vehicle);
    places--;
  }
  AllocateVehicles();
  for (int i = 0; i < UnitSlotCount(); i++) {
    if (AIBrain* unit = GetUnit(i)) {
      unit->AllowGetIn(true);
      unit->OrderGetIn(true);
    }
  }
  UpdateGetIn();
}

bool AIGroup::WaypointGetInDone(int index) {
  AIBrain* leader = GetLeader();
  if (!leader || !leader->IsAlive()) return false;
  Entity* vehicle = WaypointVehicle(index);
  if (!vehicle || vehicle->IsDestroyed() || vehicle->IsDead()) return true;
  if (leader->IsPlayer()) return leader->GetVehicle() == vehicle || leader->GetVehicle() == leader->GetVehicleAssigned();
  for (int i = 0; i < UnitSlotCount(); i++) {
    AIBrain* unit = GetUnit(i);
    Entity* assigned = unit ? unit->GetVehicleAssigned() : nullptr;
    if (!assigned || !unit->IsAlive() || unit->GetVehicle() == assigned) continue;
    unit->AllowGetIn(true);
    unit->OrderGetIn(true);
    return false;
  }
  return true;
}

void AIGroup::StartWaypointGetOut() {
  for (int i = 0; i < UnitSlotCount(); i++) {
    if (AIBrain* unit = GetUnit(i)) unit->AllowGetIn(false);
  }
  AIBrain* leader = GetLeader();
  if (leader && !leader->IsPlayer()) UpdateGetIn();
}

void AIGroup::StartWaypointLoad() {
  for (int i = 0; i < UnitSlotCount(); i++) {
    if (AIBrain* unit = GetUnit(i)) {
      unit->AllowGetIn(true);
      unit->OrderGetIn(true);
    }
  }
  AIBrain* leader = GetLeader();
  if (leader && !leader->IsPlayer()) UpdateGetIn();
}

void AIGroup::StartWaypointUnload() {
  for (int i = 0; i < UnitSlotCount(); i++) {
    AIBrain* unit = GetUnit(i);
    const auto* vehicle = unit ? dynamic_cast<const EntityAI*>(GroupSeatedIn(*unit)) : nullptr;
    if (!vehicle || EntityAI::DriverBrainOf(*vehicle) == unit) continue;
    // A gunner rides on; the cargo leaves.
    if (unit->GetPlanningState() != AIBrain::kPlanCargo && vehicle->EffectiveCommanderBrain() == unit) continue;
    unit->AllowGetIn(false);
  }
  AIBrain* leader = GetLeader();
  if (leader && !leader->IsPlayer()) UpdateGetIn();
}

void AIGroup::LeaveVehicle(Transport* vehicle) {
  if (!vehicle) return;
  for (int slot = 0; slot < UnitSlotCount(); slot++) {
    AIBrain* unit = GetUnit(slot);
    if (!unit || unit->GetVehicleAssigned() != vehicle) continue;
    vehicle->RemoveAssignment(unit);
    unit->UnassignVehicle();
  }
}
