// The user actions of a transport: leaving, the engine, manual fire and turning in or out.

#include "ai/ai_brain.hpp"
#include "vehicles/transport.hpp"

namespace {

// The unit counts as a player when it is one, on this machine or another.
bool ActsAsPlayer(const AIBrain& unit) { return unit.IsPlayer() || unit.IsAnyPlayer(); }

}  // namespace

bool Transport::IsUnitInCargo(const AIBrain* unit) const {
  return unit && unit->GetPerson() && FindCargoSeat(unit->GetPerson()) >= 0;
}

// A driver who is no player is judged by his plan first: stopped allows leaving at any speed,
// stopping refuses it. Otherwise the speed must be under 0.5 m/s, since 0.25 is its square.
bool Transport::CanLeaveNormally() const {
  const AIBrain* driver = DriverBrain();
  if (!driver) return true;
  if (!ActsAsPlayer(*driver) && driver->GetPlanningState() == AIBrain::kPlanStopped) return true;
  if (!ActsAsPlayer(*driver) && driver->GetPlanningState() == AIBrain::kPlanStopping) return false;
  return Speed().SquareSize() < 0.25f;
}

void Transport::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  EntityAIFull::GetActions(actions, unit, forPlayer);
  if (!unit || !unit->GetPerson()) return;
  Entity* person = unit->GetPerson();
  const bool player = ActsAsPlayer(*unit);
  if (unit->IsFreeSoldier()) {
    // Getting in is offered by the get-in actions of the seats; a player gets none of a
    // locked vehicle.
    return;
  }
  if (unit->GetVehicle() != this) return;
  // The lock holds back players only; other units may still leave.
  if (!(player && lock == kLocked)) {
    const bool normal = CanLeaveNormally();
    if (normal) actions.Add(new ActionBasic(ATGetOut, this));
    // Standing with the engine off offers getting out alone, standing with it on offers both, and
    // moving offers ejecting alone.
    if (!normal || IsEngineOn()) actions.Add(new ActionBasic(ATEject, this));
  }
  if (!player) return;
  const bool isDriver = GetDriver() == person;
  if (isDriver && GetFuel() > 0.0f) actions.Add(new ActionBasic(IsEngineOn() ? ATEngineOff : ATEngineOn, this));
  const TransportType* type = GetTransportType();
  if (!type) return;
  // Manual fire is for the unit that gives the crew's orders, and not while a player mans the gun.
  if (type->HasPrimaryGunner() && type->enableManualFire && CrewOrderBrain() == unit) {
    const AIBrain* gunner = GunnerBrain();
    if (!gunner || !ActsAsPlayer(*gunner)) {
      actions.Add(new ActionBasic(manualFire ? ATManualFireCancel : ATManualFire, this));
    }
  }
  if (type->hideProxyInCombat && isDriver && !type->forceHideDriver) {
    // Chosen by the wanted hatch state, not the one reached, so the offer flips as soon as
    // PerformAction sets 1 or 0.
    actions.Add(new ActionBasic(driverHiddenWanted > 0.1f ? ATTurnOut : ATTurnIn, this));
  }
}

// True for the actions listed, with no arguments added; other types go to the base.
bool Transport::GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) {
  switch (action.GetType()) {
  case ATGetOut:
  case ATEject:
  case ATEngineOn:
  case ATEngineOff:
  case ATTurnIn:
  case ATTurnOut:
  case ATManualFire:
  case ATManualFireCancel:
  case ATLand:
  case ATCancelLand:
    return true;
  default:
    return EntityAIFull::GetActionText(arguments, action, unit);
  }
}

void Transport::PerformAction(const Action& action, AIBrain* unit) {
  switch (action.GetType()) {
  case ATEngineOn:
    EngineOn();
    return;
  case ATEngineOff:
    EngineOff();
    return;
  case ATTurnIn:
    // Sets the wanted state only; the hatch is not moved here.
    driverHiddenWanted = 1.0f;
    return;
  case ATTurnOut:
    driverHiddenWanted = 0.0f;
    return;
  case ATManualFire:
  case ATManualFireCancel:
    // One assignment serves both cases: true for ATManualFire, false for the cancel.
    manualFire = action.GetType() == ATManualFire;
    return;
  case ATLand:
  case ATCancelLand:
    return;
  default:
    EntityAIFull::PerformAction(action, unit);
    return;
  }
}
