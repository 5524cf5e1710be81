// The AI commander of a crewed vehicle: what he does with the driver's command and with his own
// hatch each crew step.

#include <cmath>

#include "ai/ai_brain.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/turret.hpp"

namespace {

// A unit of a subgroup leads when it is the subgroup's leader; a plain brain leads when it is
// its group's leader.
bool LeadsOwnSubgroup(const AIBrain& brain) {
  if (const AIUnit* unit = brain.AsUnit()) {
    const AISubgroup* subgroup = unit->GetSubgroup();
    return subgroup && subgroup->GetLeader() == unit;
  }
  const AIGroup* group = brain.GetGroup();
  return group && group->GetLeader() == &brain;
}

}  // namespace

bool Transport::AICommanderOrders(AIBrain& commander, const AIBrain* driver) {
  bool ordered = false;
  // A leading commander holds the vehicle while he waits and sends it on along his way: he plans
  // the vehicle's way, whether he drives or sits beside the driver.
  if (driver && LeadsOwnSubgroup(commander)) {
    const int state = commander.GetPlanningState();
    if (state == AIBrain::kPlanWait) {
      if (commandState == kCmdNone || commandState == kCmdMove) {
        commandDir = Orientation().Direction();
        commandAzimut = std::atan2(commandDir.x, commandDir.z);
      }
      commandState = kCmdStop;
      commandPos = Position();
    } else if (state == AIBrain::kPlanBusy) {
      const Vector3 destination = commander.GetPlannedPosition();
      if (commandState != kCmdMove || (destination - commandPos).SquareSize() > 0.0f) {
        const auto* type = dynamic_cast<const EntityAIType*>(GetEntityType());
        const float precision = type ? type->_precision : 0.0f;
        if (driver != &commander && (destination - commandPos).SquareSize() > precision * precision) {
          // The driver is told by intercom; the move takes effect when the order is spoken.
          if (radio_ && radio_->IsIdle()) {
            SendMove(destination);
            ordered = true;
          }
        } else {
          commandState = kCmdMove;
          commandPos = destination;
        }
      }
    }
  }
  if (driver && commandState != kCmdNone && !LeadsOwnSubgroup(commander)) {
    if (driver == &commander) {
      ClearCommand();
      ordered = true;
    } else if (radio_ && radio_->IsIdle()) {
      SendFormation();
      ordered = true;
    }
  }
  return ordered;
}

void Transport::AICommander(AIBrain& commander) {
  AICommanderOrders(commander, DriverBrain());
  const TransportType* type = GetTransportType();
  Entity* person = commander.GetPerson();
  if (!type || !type->hideProxyInCombat || !person) return;
  // His seat: the driver's, else the turret he mans (only its type is needed).
  const bool driving = person == GetDriver();
  Turret* turret = driving ? nullptr : FindTurretIf(turrets_, [person](Turret& t) { return t.GetGunner() == person; });
  const TurretType* turretType = turret ? turret->GetType() : nullptr;
  const bool forced = turretType && turretType->forceHideGunner;
  const float wanted = CrewCombatMode(commander) > AIBrain::kCombatSafe || forced ? 1.0f : 0.0f;
  if (turretType) {
    if (turretType->canHideGunner) turret->crewHiddenWanted = wanted;
  } else if (driving) {
    driverHiddenWanted = wanted;
  }
}

void Transport::AICommander(AIBrain& commander, const CrewStepSeats& seats, int8_t combat) {
  // The driver's unit is the seat's, as read (DriverBrain); the combat mode seen holds while no
  // order went out (an order may regroup the commander's subgroup).
  if (AICommanderOrders(commander, seats.driverUnit)) combat = -1;
  const TransportType* type = GetTransportType();
  Entity* person = commander.GetPerson();
  if (!type || !type->hideProxyInCombat || !person) return;
  const bool driving = person == GetDriver();
  Turret* turret = driving ? nullptr : StepTurretOf(seats, person);
  const TurretType* turretType = turret ? turret->GetType() : nullptr;
  const bool forced = turretType && turretType->forceHideGunner;
  const bool fights = combat >= 0 ? combat > 0 : CrewCombatMode(commander) > AIBrain::kCombatSafe;
  const float wanted = fights || forced ? 1.0f : 0.0f;
  if (turretType) {
    if (turretType->canHideGunner) turret->crewHiddenWanted = wanted;
  } else if (driving) {
    driverHiddenWanted = wanted;
  }
}
