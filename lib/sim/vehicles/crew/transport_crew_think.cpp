// The crew's thinking step as a whole: the seats read once at its start and handed to each of its
// parts (the commander and order giver looked up, the AI commander's orders and his hatch, each
// other crewman's hatch, the gunners' steps, the direction of the main gun, the driver's hatch
// and his pilot, and the countermeasure check), in the order the step takes. The parts over the
// seats do what their vehicle-wide forms do, without walking the turret tree again; a vehicle
// with more seats than the record holds takes the vehicle-wide forms.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/entity_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_pilots.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// Every turret seat with a gunner and weapons runs its gunner step, each turret before its
// children (the driver's seat has no gunner step); an empty or unarmed seat needs no context.
// The player is the player's person, and the commander and the order giver those of the crew
// step, looked up once for the walk.
void SimulateGunners(Transport& vehicle, const std::vector<std::unique_ptr<Turret>>& turrets, const Entity* player,
                     const Transport::CrewStepBrains& known, float deltaT) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (t->GetGunner() && t->GetWeapons().SlotCount() > 0) {
      TurretContext context = t->Context();
      vehicle.GunnerStep(context, player, known, deltaT);
    } else if (t->GetGunner()) {
      TurretContext context = t->Context();
      vehicle.ObserverStep(context, deltaT, player, known.commander);
    }
    SimulateGunners(vehicle, t->Turrets(), player, known, deltaT);
  }
}

// The drawn state of the crew step's turret `index`: its parent's child state at its place
// (the top states for a top turret); null where the tree and the state disagree, as the
// vehicle-wide walk of IsPersonHidden finds it.
const TurretVisualState* StepTurretState(const TransportVisualState* state, const Transport::CrewStepSeats& seats,
                                         int index) {
  const int parent = seats.parents[index];
  const TurretVisualState* above = parent >= 0 ? StepTurretState(state, seats, parent) : nullptr;
  const std::vector<TurretVisualState>* states = parent >= 0 ? (above ? &above->turrets : nullptr)
                                                             : (state ? &state->turrets : nullptr);
  const size_t place = static_cast<size_t>(seats.places[index]);
  return states && place < states->size() ? &(*states)[place] : nullptr;
}

// The unit of an entity in a seat: a person's own brain link, read without the virtual
// PersonBrain (no kind of person answers it otherwise); any other armed entity is asked.
AIBrain* StepSeatBrain(const Entity* seat) {
  if (const auto* person = DynCast<const Person>(seat)) return person->GetBrain();
  const auto* ai = DynCast<const EntityAI>(seat);
  return ai ? ai->PersonBrain() : nullptr;
}

// A gunner's seat holds a person, whose unit needs no class test.
AIBrain* GunnerUnit(const Person* gunner) { return gunner ? gunner->GetBrain() : nullptr; }

// The turrets in FindTurretIf's order (each before its children), each with its parent, its
// place under it and its gunner's unit, at most `CrewStepSeats::kMaxTurrets`; false when the
// tree has more. A turret without children is not descended into. The first whose type is the
// primary gunner's is noted (PrimaryGunnerTurret's test), and `dead` is set for a dead unit.
bool GatherStepTurrets(const std::vector<std::unique_ptr<Turret>>& turrets, int parent, Transport::CrewStepSeats& seats,
                       bool& dead) {
  const size_t count = turrets.size();
  for (size_t i = 0; i < count; i++) {
    if (seats.turretCount >= Transport::CrewStepSeats::kMaxTurrets) return false;
    Turret* t = turrets[i].get();
    const int index = seats.turretCount++;
    seats.turrets[index] = t;
    seats.parents[index] = parent;
    seats.places[index] = static_cast<int>(i);
    const TurretType* type = t->GetType();
    if (seats.primaryGunner < 0 && type && type->primaryGunner) seats.primaryGunner = index;
    AIBrain* unit = GunnerUnit(t->GetGunner());
    seats.gunnerUnits[index] = unit;
    if (unit && !unit->IsAlive()) dead = true;
    if (!t->Turrets().empty() && !GatherStepTurrets(t->Turrets(), index, seats, dead)) return false;
  }
  return true;
}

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

// ---- The seats, the commander and the order giver.

void Transport::ReadCrewStepSeats(CrewStepSeats& seats) const {
  Entity* const driver = GetDriver();
  seats.driver = driver;
  const auto* driverPerson = DynCast<const Person>(driver);
  seats.driverIsPerson = driverPerson != nullptr;
  AIBrain* const driverUnit = driverPerson ? driverPerson->GetBrain() : StepSeatBrain(driver);
  seats.driverUnit = driverUnit;
  // The driver's seat counts a person's unit alone.
  bool dead = driverPerson && driverUnit && !driverUnit->IsAlive();
  seats.turretCount = 0;
  seats.cargoCount = 0;
  seats.primaryGunner = -1;
  const int cargoCount = cargo_.Size();
  // The cargo is fetched while the turrets are read.
  const Entity* cargo[CrewStepSeats::kMaxCargo];
  const bool cargoFits = cargoCount <= CrewStepSeats::kMaxCargo;
  if (cargoFits) {
    for (int i = 0; i < cargoCount; i++) {
      cargo[i] = cargo_[i].GetLink();
      __builtin_prefetch(cargo[i]);
    }
  }
  seats.complete = cargoFits && GatherStepTurrets(turrets_, -1, seats, dead);
  seats.hasDead = dead;
  if (!seats.complete) return;
  seats.cargoCount = cargoCount;
  for (int i = 0; i < cargoCount; i++) {
    const auto* person = DynCast<const Person>(cargo[i]);
    seats.cargoUnits[i] = person ? person->GetBrain() : StepSeatBrain(cargo[i]);
  }
}


AIBrain* Transport::FindCommanderBrain(const CrewStepSeats& seats) const {
  AIBrain* result = seats.driverUnit;
  const TransportType* type = GetTransportType();
  if (type && type->driverIsCommander && result) return result;
  float best = result ? 0.0f : -3.4028235e38f;
  for (int i = 0; i < seats.turretCount; i++) {
    const TurretType* turretType = seats.turrets[i]->GetType();
    if (seats.gunnerUnits[i] && turretType && turretType->commanding > best) {
      best = turretType->commanding;
      result = seats.gunnerUnits[i];
    }
  }
  if (result) return result;
  for (int i = 0; i < seats.cargoCount; i++) {
    if (seats.cargoUnits[i]) return seats.cargoUnits[i];
  }
  return nullptr;
}

AIBrain* Transport::EffectiveCommanderBrain(const CrewStepSeats& seats) const {
  const auto* set = DynCast<const EntityAI>(effCommander_.GetLink());
  if (AIBrain* brain = set ? set->PersonBrain() : nullptr) {
    const Entity* person = brain->GetPerson();
    if (person && person->GetInVehicle() > 0 && person->GetInVehicleLink() == this) return brain;
  }
  return FindCommanderBrain(seats);
}

AIBrain* Transport::CrewOrderBrain(AIBrain* brain, const CrewStepSeats& seats) const {
  // A unit seated in the cargo does not give the crew's orders.
  AIBrain* const* const cargoEnd = seats.cargoUnits + seats.cargoCount;
  if (brain && std::find(seats.cargoUnits, cargoEnd, brain) == cargoEnd) return brain;
  // CommanderBrain: the gunner of the first turret whose type is the primary observer.
  for (int i = 0; i < seats.turretCount; i++) {
    const TurretType* type = seats.turrets[i]->GetType();
    if (type && type->primaryObserver) {
      if (seats.gunnerUnits[i]) return seats.gunnerUnits[i];
      break;
    }
  }
  return FindCommanderBrain(seats);
}

// ---- Hatches over the seats.

Turret* Transport::StepTurretOf(const CrewStepSeats& seats, const Entity* person) const {
  for (int i = 0; i < seats.turretCount; i++) {
    if (seats.turrets[i]->GetGunner() == person) return seats.turrets[i];
  }
  return nullptr;
}

void Transport::SetHideWanted(const Entity* person, float value, const CrewStepSeats& seats) {
  if (!person) return;
  value = value >= 0.5f ? 1.0f : 0.0f;
  if (person == GetDriver()) {
    driverHiddenWanted = value;
    return;
  }
  Turret* turret = StepTurretOf(seats, person);
  if (turret && turret->GetType() && turret->GetType()->canHideGunner) turret->crewHiddenWanted = value;
}

bool Transport::IsPersonHidden(const Entity* person, const CrewStepSeats& seats) const {
  if (!person) return false;
  const auto* state = DynCast<const TransportVisualState>(GetVisualState());
  if (person == GetDriver()) return state && state->driverHidden > kCrewHiddenAbove;
  for (int i = 0; i < seats.turretCount; i++) {
    if (seats.turrets[i]->GetGunner() != person) continue;
    const TurretVisualState* seat = StepTurretState(state, seats, i);
    return seat && seat->crewHidden > kCrewHiddenAbove;
  }
  const auto* soldier = DynCast<const Person>(person);
  const AIBrain* brain = soldier ? soldier->PersonBrain() : nullptr;
  return !brain || brain->GetEffectiveCombatMode() > AIBrain::kCombatSafe;
}

void Transport::NoteCommanderHatch(const AIBrain* commander, const CrewStepSeats& seats) {
  const TransportType* type = GetTransportType();
  if (!type || !type->hideProxyInCombat) return;
  const Entity* person = commander ? commander->GetPerson() : nullptr;
  crewCommanderAlive = person && commander->IsAlive();
  crewCommanderHidden = !crewCommanderAlive || IsPersonHidden(person, seats);
}

bool Transport::PrimaryGunHasTarget(const CrewStepSeats& seats) const {
  if (seats.primaryGunner >= 0) return seats.turrets[seats.primaryGunner]->GetWeapons().fireTarget.GetLink() != nullptr;
  return GetWeapons().fireTarget.GetLink() != nullptr;
}

void Transport::DriverHatchFromCommander(int knownGunTarget, const CrewStepSeats& seats) {
  const bool gunHasTarget = knownGunTarget < 0 ? PrimaryGunHasTarget(seats) : knownGunTarget > 0;
  const bool out = crewCommanderAlive && !crewCommanderHidden && !gunHasTarget && !GetTransportType()->forceHideDriver;
  SetHideWanted(GetDriver(), out ? 0.0f : 1.0f, seats);
}

int Transport::CrewCombatMode(const AIBrain& unit) {
  const int own = unit.GetCombatMode();
  const AIGroup* group = unit.GetGroup();
  if (own == AIBrain::kCombatCareless || !group) return own;
  return std::max(own, group->GetCombatModeMinor());
}

bool Transport::ApplyCombatHideOnChange(const AIBrain* commander, int8_t& combat) {
  combat = commander ? (CrewCombatMode(*commander) > AIBrain::kCombatSafe ? 1 : 0) : -1;
  const bool changed =
      commander && commander == combatHideCommander_ && combatHideSeen_ >= 0 && combat != combatHideSeen_;
  combatHideCommander_ = commander;
  combatHideSeen_ = combat;
  if (!changed || !IsLocal()) return false;
  ApplyCombatHide();
  return true;
}

// ---- The AI commander.

bool Transport::AICommanderOrders(AIBrain& commander, const AIBrain* driver) {
  bool ordered = false;
  // A leading commander holds the vehicle while he waits and sends it on along his way: he plans
  // the vehicle's way, whether he drives or sits beside the driver.
  const bool leads = driver && LeadsOwnSubgroup(commander);
  if (leads) {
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
  // Whether he leads is asked again only after an order (which may regroup him).
  if (driver && commandState != kCmdNone && !(ordered ? LeadsOwnSubgroup(commander) : leads)) {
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

// ---- The player's cargo seat, the countermeasures and the main gun.

AIBrain* Transport::PlayerCargoBrain(const Entity* player) const {
  if (!player || FindCargoSeat(player) < 0) return nullptr;
  const auto* soldier = DynCast<const Person>(player);
  AIBrain* brain = soldier ? soldier->PersonBrain() : nullptr;
  return brain && brain->IsAlive() && brain->IsPlayer() ? brain : nullptr;
}

bool Transport::CountermeasureCheck(Time now, AIBrain* giver, const CrewStepSeats& seats) {
  if (now < countermeasureCheckAt) return false;
  countermeasureCheckAt = now + 0.2f;
  Entity* person = giver ? giver->GetPerson() : nullptr;
  if (!giver || !giver->IsLocal() || giver->IsAnyPlayer() || !person) return false;
  // ContainsPerson and FindTurret over the seats: the driver, a cargo seat, the first turret he
  // mans.
  const bool driving = GetDriver() == person;
  Turret* const turret = driving ? nullptr : StepTurretOf(seats, person);
  if (!driving && !turret && FindCargoSeat(person) < 0) return false;
  // Decoys still in the air are left to work first.
  if (LaunchedCounterMeasureCount() > 0) return false;
  TurretContext seat;
  if (driving) {
    seat.gunner = DynCast<Person>(GetDriver());
    seat.weapons = &GetWeapons();
  } else if (turret) {
    seat = turret->Context();
  } else {
    return false;
  }
  if (!seat.weapons) return false;
  return CountermeasureLaunch(seat);
}

void Transport::PrimaryGunnerFire(AIBrain& giver) {
  // PrimaryGunnerBrain's turret, looked up once for the gunner's direction too.
  Turret* const gun = PrimaryGunnerTurret();
  const Person* gunner = gun ? gun->GetGunner() : nullptr;
  if (gun && &giver == (gunner ? gunner->GetBrain() : nullptr)) {
    SelectCommandedWeapon(giver);
  } else {
    DirectPrimaryGunner(giver, gun);
  }
}

// ---- The step.

bool Transport::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return unit && unit->IsPlayerGiven(player);
}

void Transport::SimulateCrewSeats(const CrewStepSeats& seats, const Entity* player, const CrewStepBrains& known,
                                  float deltaT) {
  // SimulateGunners over the turrets read, which are in the same order (each before its
  // children); an observer's step is ObserverStep's with his unit read directly, and his hatch
  // follows the commander's as SeatFollowsCommandersHatch has it.
  const TransportType* type = GetTransportType();
  const bool hidesCrew = type && type->hideProxyInCombat;
  for (int i = 0; i < seats.turretCount; i++) {
    Turret& t = *seats.turrets[i];
    Person* const gunner = t.GetGunner();
    if (!gunner) continue;
    if (t.GetWeapons().SlotCount() > 0) {
      TurretContext context = t.Context();
      GunnerStep(context, player, known, deltaT);
      continue;
    }
    const AIBrain* unit = gunner->GetBrain();
    if (!unit || !unit->IsAlive()) continue;
    if (unit->IsPlayerGiven(player)) {
      TurretContext context = t.Context();
      PlayerObserver(context, deltaT);
      continue;
    }
    if (!hidesCrew || unit == known.commander || unit->IsAnyPlayerGiven(player) || !unit->IsLocal()) continue;
    const TurretType* turretType = t.GetType();
    const bool forced = turretType && turretType->forceHideGunner;
    const float wanted = (crewCommanderAlive && crewCommanderHidden) || forced ? 1.0f : 0.0f;
    // SetHideWanted's: the driver's wish, else that of the first turret he mans.
    if (gunner == GetDriver()) {
      driverHiddenWanted = wanted;
    } else if (Turret* first = StepTurretOf(seats, gunner); first->GetType() && first->GetType()->canHideGunner) {
      first->crewHiddenWanted = wanted;
    }
  }
}

// Flattened: the step's parts over the seats are small and each runs once a step; worked out in
// place they share the loads of the seats, the type and the commander instead of each calling
// in anew.
__attribute__((flatten)) void Transport::SimulateAI(float deltaT, int precision) {
  // Nothing below changes who sits where or who commands: the seats and their units are read
  // once, and the commander is looked up once.
  CrewStepSeats seats;
  ReadCrewStepSeats(seats);
  const bool complete = seats.complete;
  if (getinUnits_.Size() > 0) DropStaleGetInUnit();
  // A driver whose death has just been reported counts as absent for the rest of the step.
  const bool driverReported = complete ? seats.hasDead && ReportDeadCrew() : ReportDeadCrew();
  const Entity* const driver = driverReported ? nullptr : seats.driver;
  AIBrain* const commander = complete ? EffectiveCommanderBrain(seats) : EffectiveCommanderBrain();
  // So is the player's person, for every seat's player test.
  const Entity* const player = GArmedViewServices().PlayerPerson();
  // The hatches follow at once when the commander goes to or leaves combat; the combat mode
  // seen stays good for the commander's own step while nothing was applied.
  int8_t combat = -1;
  if (ApplyCombatHideOnChange(commander, combat)) combat = -1;
  const bool aiCommands =
      commander && commander->IsAlive() && !commander->IsAnyPlayerGiven(player) && commander->IsLocal();
  if (aiCommands) {
    if (complete) {
      AICommander(*commander, seats, combat);
    } else {
      AICommander(*commander);
    }
  } else if (const Entity* person = commander ? commander->GetPerson() : nullptr;
             person && commander->IsAlive() && person != GetDriver()) {
    // The player commanding from another seat orders the crew with his keys.
    CarDriverInput& input = GCarDriverInput();
    if (input.ControlsCommander(*person) && !input.Suspended()) KeyboardCommander(input.Keys(), input.FireKey());
  }
  // The player commanding the vehicle launches its countermeasures with "LaunchCM" (an AI
  // commander is no player, and his step makes nobody one).
  if (!aiCommands && commander && commander->IsAlive() && commander->IsPlayerGiven(player)) {
    PlayerControlInput& in = GPlayerControlInput();
    if (!in.InputSuspended() && in.Triggered(PCALaunchCM)) FireCountermeasures(true);
  }
  if (complete) {
    NoteCommanderHatch(commander, seats);
  } else {
    NoteCommanderHatch(commander);
  }
  // The order giver, who is the same for every seat below.
  AIBrain* const giver = complete ? CrewOrderBrain(commander, seats) : CrewOrderBrain(commander);
  // An order giver who is the AI commander found above is still alive, no player and local:
  // nothing since (his own step, the hatch noted) changes that.
  if (giver && ((giver == commander && aiCommands) ||
                (giver->IsAlive() && !giver->IsAnyPlayerGiven(player) && giver->IsLocal()))) {
    PrimaryGunnerFire(*giver);
  }
  if (complete) {
    SimulateCrewSeats(seats, player, CrewStepBrains{commander, giver, &seats}, deltaT);
  } else {
    SimulateGunners(*this, turrets_, player, CrewStepBrains{commander, giver}, deltaT);
  }
  if (AIBrain* cargoPlayer = PlayerCargoBrain(player)) PlayerCargoLook(*cargoPlayer, deltaT);
  // Who steers: the local player, else an AI driver of this machine, else the driver's own
  // machine (a dead driver steers nothing).
  AIBrain* const driverUnit = seats.driverUnit;
  const bool driving = driver && !driver->IsDead();
  const bool playerDrives = driving && PlayerSteersDriver(*driver, driverUnit, player);
  const bool aiDrives = driving && !playerDrives && driver->IsLocal();
  // The driver turns in for a commander who is turned in, or once the gunner has a target. An
  // AI driver whose hatch follows the commander's has his wish set anew after his pilot: it is
  // not worked out twice. Whether it follows: the tests of DriverFollowsCommandersHatch before
  // it sets the driver's wish, whatever was wished before.
  const TransportType* type = GetTransportType();
  const bool driverFollows = aiDrives && type && type->hideProxyInCombat && driverUnit && driverUnit != commander &&
                             !driverUnit->IsAnyPlayerGiven(player) && driverUnit->IsAlive();
  if (!driverFollows && type && type->hasDriver && type->hideProxyInCombat && IsLocal() && driverHiddenWanted < 0.5f) {
    const Entity* person = commander ? commander->GetPerson() : nullptr;
    const bool hide = (person && person != driver && IsInsideHull(person)) ||
                      (complete ? PrimaryGunHasTarget(seats) : PrimaryGunHasTarget());
    if (hide) driverHiddenWanted = 1.0f;
  }
  if (playerDrives) {
    if (DriverSteeredRemotely(driverUnit)) {
      KeyboardPilotRemote(driverUnit, deltaT);
    } else if (KeyboardPilotDue()) {
      KeyboardPilot(driverUnit, deltaT);
    }
  } else if (aiDrives) {
    AIPilot(driverUnit, deltaT);
    // The tests of DriverFollowsCommandersHatch were made above: only the wish is left to set
    // (the gunner's target looked at after the pilot, which may have aimed anew).
    if (driverFollows) {
      if (complete) {
        DriverHatchFromCommander(-1, seats);
      } else {
        DriverHatchFromCommander(-1);
      }
    }
  } else if (driving) {
    AIPilotIdle(deltaT);
  }
  // The countermeasures, once the driver has steered.
  const Time stepTime(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
  if (!complete) {
    CountermeasureCheck(stepTime);
  } else if (stepTime >= countermeasureCheckAt) {
    CountermeasureCheck(stepTime, giver, seats);
  }
  EntityAIFull::SimulateAI(deltaT, precision);
}
