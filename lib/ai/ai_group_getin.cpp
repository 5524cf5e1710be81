// The group's get-in and get-out orders: the commands that follow from the units' vehicle
// assignments and get-in orders, and the boarding of a GETIN waypoint's vehicle.

#include "ai/ai_command_services.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_module_state.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "armed/entity_ai.hpp"

namespace {

// The vehicle the unit sits in (null on foot).
Entity* GroupSeatedIn(const AIBrain& unit) {
  // On foot GetVehicle gives the unit's own person, so that result must not count as a seat.
  Entity* vehicle = unit.GetVehicle();
  return vehicle && vehicle != unit.GetPerson() ? vehicle : nullptr;
}

}  // namespace

// Turns the assignment and get-in flags of each living AI unit into at most one command per call.
// A seated unit that is not allowed in gets CmdGetOut; otherwise CmdGetIn needs an assigned
// vehicle it is not in yet, permission and an order. A unit seated elsewhere but allowed in is
// sent straight to its assigned vehicle, with no CmdGetOut first.
void AIGroup::UpdateGetIn() {
  for (int i = 0; i < UnitSlotCount(); i++) {
    AIUnit* unit = GetUnit(i) ? GetUnit(i)->AsUnit() : nullptr;
    if (!unit || !unit->IsAlive() || unit->IsAnyPlayer() || !unit->GetPerson()) continue;
    Entity* seated = GroupSeatedIn(*unit);
    Command command;
    if (seated && !unit->IsGetInAllowed()) {
      // Repeated calls would stack the same order while the unit is still carrying it out.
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
    // A list of one, because the target vehicle and the command id differ from unit to unit.
    AutoArray<AIUnit*> units;
    units.Add(unit);
    ApplyCommand(command, units);
  }
}

// The waypoint's id is an index into the vehicles map; a bad index, an id outside the map or an
// object that is no transport gives null.
Entity* AIGroup::WaypointVehicle(int index) const {
  if (index < 0 || index >= WaypointCount()) return nullptr;
  const int id = GetWaypoint(index).id;
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  if (id < 0 || id >= vehicles.Size()) return nullptr;
  Object* object = vehicles[id].GetLink();
  if (!GCommandVehicleServices().IsTransport(object)) return nullptr;
  return dynamic_cast<Entity*>(object);
}

// A player leader is merely offered the vehicle. For an AI leader with 4 places and 6 unassigned
// living units, the leader and the next 3 are assigned; the other 2 get the flags too, but
// UpdateGetIn passes them over for want of a vehicle.
void AIGroup::StartWaypointGetIn(int index) {
  Entity* vehicle = WaypointVehicle(index);
  AIBrain* leader = GetLeader();
  if (!vehicle || !leader) return;
  CommandVehicleServices& services = GCommandVehicleServices();
  if (leader->IsPlayer()) {
    services.OfferGetIn(*vehicle, *leader);
    return;
  }
  // As many units as it has places, the leader first.
  int places = services.SeatCount(*vehicle);
  if (places > 0) {
    leader->SetVehicleAssigned(vehicle);
    places--;
  }
  for (int i = 0; i < UnitSlotCount() && places > 0; i++) {
    AIBrain* unit = GetUnit(i);
    // A unit with an assignment from earlier keeps it.
    if (!unit || unit == leader || !unit->IsAlive() || unit->GetVehicleAssigned()) continue;
    unit->SetVehicleAssigned(vehicle);
    places--;
  }
  for (int i = 0; i < UnitSlotCount(); i++) {
    if (AIBrain* unit = GetUnit(i)) {
      unit->AllowGetIn(true);
      unit->OrderGetIn(true);
    }
  }
  UpdateGetIn();
}

// Sends no command itself: it renews the flags of the first unit still outside its assigned
// vehicle, for the next UpdateGetIn to act on.
bool AIGroup::WaypointGetInDone(int index) {
  AIBrain* leader = GetLeader();
  if (!leader || !leader->IsAlive()) return false;
  Entity* vehicle = WaypointVehicle(index);
  // A lost vehicle ends the waypoint, or the group would wait for a boarding that cannot happen.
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

// Makes no new assignments, so units without a vehicle stay where they are.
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

// Withdraws permission from passengers but not from the driver or a commanding unit outside the
// cargo: with a driver, such a commander and two in cargo, the two are told to leave.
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
