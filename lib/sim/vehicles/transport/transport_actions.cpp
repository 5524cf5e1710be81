// The user actions of a transport: leaving, changing seats, the engine, manual fire and turning
// in or out.

#include <algorithm>
#include <vector>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_position_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// The unit counts as a player when it is one, on this machine or another.
bool ActsAsPlayer(const AIBrain& unit) { return unit.IsAnyPlayer(); }

// The vehicle's turrets depth first; a MoveToTurret action names its turret by this index.
void ListTurrets(const std::vector<std::unique_ptr<Turret>>& turrets, std::vector<Turret*>& out) {
  for (const auto& turret : turrets) {
    // A turret goes in before its own sub-turrets, so a parent's index is lower than its
    // children's. With turrets A and B, where A carries A1, the list is A = 0, A1 = 1, B = 2.
    out.push_back(turret.get());
    ListTurrets(turret->Turrets(), out);
  }
}

// The compartments of a cargo seat: its entry, the last entry past the list, 0 without one.
int CargoSeatCompartments(const TransportType& type, int seat) {
  const AutoArray<int>& list = type.cargoCompartments;
  if (list.Size() == 0) return 0;
  // With the list {1, 2}, seat 0 gives 1 and seats 1, 2 and beyond give 2. The value is used as a
  // bit mask, so the 0 of an empty list shares no bit with any mask and MoveToCargoSeat skips the
  // seat.
  return list[seat < list.Size() ? seat : list.Size() - 1];
}

// A null pointer or an entity that is not an EntityAI also counts as dead. Callers that need a
// real person must therefore test the pointer as well, as the flag and enemy searches below do.
bool CrewMemberDead(const Entity* person) {
  const auto* ai = DynCast<const EntityAI>(person);
  return !ai || ai->GetIsDead() || ai->IsDead();
}

// Null for a missing brain or a unit without a group. Callers take null as belonging to no side,
// neither enemy nor friend.
const AICenter* UnitCenter(const AIBrain* brain) {
  return brain && brain->GetGroup() ? brain->GetGroup()->GetCenter() : nullptr;
}

// The get-in positions of the soldier's get-in activity (the user action types).
constexpr int kSeatGetInDriver = 2, kSeatGetInPilot = 3, kSeatGetInCargo = 5, kSeatGetInTurret = 6;

// The camera's view modes.
constexpr int kCameraInternal = 0, kCameraGunner = 1;

// False for a null turret or one without a type, so the result of SeatTurret can be passed
// unchecked, and after a true result the turret may be dereferenced.
bool TurretCanHide(const Turret* turret) {
  const TurretType* type = turret ? turret->GetType() : nullptr;
  return type && type->canHideGunner && !type->forceHideGunner;
}

}  // namespace

// The list is built afresh on each call and holds borrowed pointers, as turrets_ keeps ownership.
// The menu stores an index into it and StartGetIn and MovePosition look that index up in a new
// list, so the order must stay the same in both places.
std::vector<Turret*> Transport::TurretsInOrder() const {
  std::vector<Turret*> out;
  ListTurrets(turrets_, out);
  return out;
}

// Null for a person whom FindGunnerTurret places in no turret. Callers use that to tell turret
// crew from the driver and the cargo riders.
Turret* Transport::SeatTurret(const Entity* person) const {
  TurretContext context;
  return person && FindGunnerTurret(person, context) ? context.turret : nullptr;
}

bool Transport::CanChangePosition(const AIBrain* unit) const {
  if (!unit) return false;
  const AIBrain* commander = EffectiveCommanderBrain();
  // Under another unit's command, a unit may change seats only if it is a player, the commander is
  // not, and noMissionFlag is clear. The commander himself, or a crew without one, skips this
  // test.
  if (commander && commander != unit) {
    if (noMissionFlag || !ActsAsPlayer(*unit) || ActsAsPlayer(*commander)) return false;
  }
  const TransportType* type = GetTransportType();
  const Entity* person = unit->GetPerson();
  // Cargo riders have no hatch to open, and without hideProxyInCombat being turned in does not
  // matter. Otherwise the driver or gunner must want to be turned out before he can move.
  if (FindCargoSeat(person) >= 0 || !type || !type->hideProxyInCombat) return true;
  if (GetDriver() == person) return driverHiddenWanted <= 0.1f;
  const Turret* turret = SeatTurret(person);
  if (!turret || !turret->GetType() || !turret->GetType()->canHideGunner) return true;
  // Turning in or out sets the wish to 1 or 0, so 0.1 separates the two states. It is the wish
  // that counts here, not how far the hatch has moved.
  return turret->crewHiddenWanted <= 0.1f;
}

// Picks the seat to offer in two passes: first an empty one, then one whose occupant can be
// displaced. An empty seat with a high number thus wins over an occupied seat 0. Returns -1 when
// neither pass finds a seat.
int Transport::MoveToCargoSeat(const AIBrain* unit) const {
  const TransportType* type = GetTransportType();
  if (!unit || !type) return -1;
  const int compartments = SeatCompartments(unit->GetPerson());
  for (int pass = 0; pass < 2; pass++) {
    for (int seat = 0; seat < CargoSeatCount(); seat++) {
      // The masks must share a bit: a seat with mask 2 can be reached from a place with mask 3 (3
      // & 2 = 2), but not from one with mask 1 (1 & 2 = 0).
      if (IsCargoLocked(seat) || (CargoSeatCompartments(*type, seat) & compartments) == 0) continue;
      const Entity* occupant = GetCargo(seat);
      if (pass == 0 && !occupant) return seat;
      if (pass == 1 && occupant) {
        const Person* person = DynCast<const Person>(occupant);
        const AIBrain* brain = person ? person->GetBrain() : nullptr;
        // A dead occupant, one without a brain or one led by the AI gives way; a living player
        // keeps his seat.
        if (CrewMemberDead(occupant) || !brain || !ActsAsPlayer(*brain)) return seat;
      }
    }
  }
  return -1;
}

// Searches the driver, then the turrets, then the cargo, and stops at the first match. A non-null
// result surely has a flag, which is why GetActions uses GetFlagCarrier of it without a null test.
Person* Transport::FindDeadFlagCarrier() const {
  const auto carries = [](Entity* person) -> Person* {
    auto* soldier = DynCast<Person>(person);
    return soldier && CrewMemberDead(soldier) && soldier->GetFlagCarrier() ? soldier : nullptr;
  };
  if (Person* driver = carries(GetDriver())) return driver;
  for (Turret* turret : TurretsInOrder()) {
    if (Person* gunner = carries(turret->GetGunner())) return gunner;
  }
  for (int seat = 0; seat < CargoSeatCount(); seat++) {
    if (Person* rider = carries(GetCargo(seat))) return rider;
  }
  return nullptr;
}

// Only living crew with a known center count, so the dead do not keep a vehicle closed. A single
// living enemy is enough to make GetInActions offer nothing.
bool Transport::HasEnemyCrewOf(const AIBrain* unit) const {
  const AICenter* center = UnitCenter(unit);
  if (!center) return false;
  const auto enemy = [center](const Entity* person) {
    const auto* soldier = DynCast<const Person>(person);
    const AICenter* other = soldier ? UnitCenter(soldier->GetBrain()) : nullptr;
    return other && !CrewMemberDead(soldier) && center->IsEnemy(other->GetSide());
  };
  if (enemy(GetDriver())) return true;
  for (const Turret* turret : TurretsInOrder()) {
    if (enemy(turret->GetGunner())) return true;
  }
  for (int seat = 0; seat < CargoSeatCount(); seat++) {
    if (enemy(GetCargo(seat))) return true;
  }
  return false;
}

void Transport::GetInActions(UIActions& actions, AIBrain* unit) {
  const TransportType* type = GetTransportType();
  auto* soldier = DynCast<Person>(unit->GetPerson());
  if (!type || !soldier || !AcceptsCrew() || HasEnemyCrewOf(unit)) return;
  // The limit is squared to match SquareSize: 2.25 is a speed of 1.5. A faster vehicle offers no
  // get-in actions.
  if (Speed().SquareSize() > 2.25f) return;
  const float maxDist2 = type->getInRadius * type->getInRadius;
  const AIGroup* group = unit->GetGroup();
  // A unit chooses its seat freely if the vehicle is unlocked, or if it leads its group or has
  // none. Other units are held to the seat they were assigned.
  const bool freeChoice = lock == kUnlocked || !group || group->GetLeader() == unit;
  const bool assignedHere = unit->GetVehicleAssigned() == this;
  // Each action stands at the seat's nearest get-in point; the farther the soldier stands from
  // it, the lower it comes in the menu.
  const auto place = [&](UIAction& entry, const GetInPoints& points, float dist2) {
    entry.position = NearestGetInPlacement(points, *soldier).Position();
    // At the full radius the entry loses 0.3 of its priority. At half the radius the squared ratio
    // is 0.25, so it loses 0.075. The test keeps a zero radius from dividing by zero.
    if (maxDist2 > 0.0f) entry.priority -= 0.3f * dist2 / maxDist2;
  };
  const GetInPoints none;
  float dist2 = 0.0f;
  const bool mayDrive = freeChoice || (assignedHere && GetDriverAssigned() == unit);
  // CanReachDriver takes the address of dist2, so place must come after it; the turret and cargo
  // blocks below keep the same order and reuse the variable.
  if (mayDrive && CanGetInDriver(soldier) && CanReachDriver(*soldier, maxDist2, &dist2, false)) {
    UIAction& entry = actions.Add(new ActionBasic(DynCast<PlaneOrHeli>(this) ? ATGetInPilot : ATGetInDriver, this));
    place(entry, type->driverGetInPoints, dist2);
  }
  // What remains are turrets and cargo, which a unit bound by the lock may enter only if this is
  // its assigned vehicle.
  if (!freeChoice && !assignedHere) return;
  // The turrets: every one with a gunner's seat that takes the soldier for a unit free to
  // choose, else the one he is assigned to.
  TurretContext assigned;
  // Stays null for a free choice, where it is not consulted. For a bound unit with no assigned
  // turret it is null too, and then no turret in the loop matches.
  const Turret* assignedTurret = !freeChoice && FindAssignedTurret(unit, assigned) ? assigned.turret : nullptr;
  const std::vector<Turret*> turrets = TurretsInOrder();
  for (size_t i = 0; i < turrets.size(); i++) {
    const Turret* turret = turrets[i];
    const TurretType* turretType = turret->GetType();
    if (!turretType || !turretType->hasGunner || (!freeChoice && turret != assignedTurret)) continue;
    if (!CanGetInTurret(turret, soldier) || !CanReachTurret(turret, *soldier, maxDist2, &dist2, false)) continue;
    // The index is the position in the full turret list, not among the turrets offered, because
    // StartGetIn looks it up in the full list. If turret 0 is skipped, the next one still carries
    // 1.
    UIAction& entry = actions.Add(new ActionIndex(ATGetInTurret, this, static_cast<int>(i)));
    place(entry, turretType->gunnerGetInPoints, dist2);
  }
  const int seat = FreeCargoSeat(soldier, -1);
  if (seat >= 0 && CanReachCargo(seat, *soldier, maxDist2, &dist2, false)) {
    UIAction& entry = actions.Add(new ActionIndex(ATGetInCargo, this, seat));
    const std::vector<GetInPoints>& lists = type->cargoGetInPoints;
    // Seats past the end share the last list: with two lists, seat 5 uses list 1. The empty case
    // must be split off first, since size() - 1 would wrap around to a huge number.
    place(entry, lists.empty() ? none : lists[std::min<size_t>(seat, lists.size() - 1)], dist2);
  }
}

// Compares squared distances, which gives the same order without a root. On a tie the earlier
// point stays. For an empty list the loop does not run and the result is what FirstGetInPlacement
// gives.
Matrix4P Transport::NearestGetInPlacement(const GetInPoints& points, const Entity& person) const {
  Matrix4P best = FirstGetInPlacement(points);
  float bestDist2 = (best.Position() - person.Position()).SquareSize();
  for (size_t i = 1; i < points.size(); i++) {
    const Matrix4P placement = GetInPlacement(points[i]);
    const float dist2 = (placement.Position() - person.Position()).SquareSize();
    if (dist2 < bestDist2) {
      best = placement;
      bestDist2 = dist2;
    }
  }
  return best;
}

// For anyone who is not a Man, the seat is checked again here, because it may have been taken
// since the menu entry was made. If the check fails, nothing happens.
void Transport::StartGetIn(Person* soldier, int position, int seat) {
  if (!soldier) return;
  // A soldier plays his get-in move, which seats him at its end; anyone else sits at once.
  if (auto* man = DynCast<Man>(soldier)) {
    man->StartGetInPosition(this, position, seat);
  } else if (position == kSeatGetInCargo) {
    if (FreeCargoSeat(soldier, seat) >= 0) GetInCargo(soldier, true, FreeCargoSeat(soldier, seat));
  } else if (position == kSeatGetInTurret) {
    const std::vector<Turret*> turrets = TurretsInOrder();
    // The seat is -1 when the action carried no index; the range test turns that, or an index past
    // the list, into no turret.
    Turret* turret = seat >= 0 && seat < static_cast<int>(turrets.size()) ? turrets[seat] : nullptr;
    // The driver and pilot positions both end in the last branch, as they name the same place in
    // the vehicle.
    if (turret && CanGetInTurret(turret, soldier)) GetInTurret(turret, soldier, true);
  } else if (CanGetInDriver(soldier)) {
    GetInDriver(soldier, true);
  }
}

// Puts the soldier outside without the normal get-out, which PerformAction needs for an eject when
// CanLeaveNormally fails. The driver and gunners come out at the first get-in point of their seat,
// cargo riders at their seat's get-out placement. Someone in none of these seats is left alone.
void Transport::LeaveSeatAtOnce(Person* soldier) {
  if (!soldier) return;
  const TransportType* type = GetTransportType();
  const int seat = FindCargoSeat(soldier);
  if (seat >= 0) {
    GetOutCargo(soldier, CargoGetOutPlacement(seat), true);
  } else if (soldier == GetDriver()) {
    GetOutDriver(FirstGetInPlacement(type ? type->driverGetInPoints : GetInPoints()), false, true);
  } else if (Turret* turret = SeatTurret(soldier)) {
    const TurretType* turretType = turret->GetType();
    GetOutTurret(turret, FirstGetInPlacement(turretType ? turretType->gunnerGetInPoints : GetInPoints()), true);
  }
}

bool Transport::IsUnitInCargo(const AIBrain* unit) const {
  return unit && unit->GetPerson() && FindCargoSeat(unit->GetPerson()) >= 0;
}

// Decides between a normal get-out and a forced one. Without a driver's brain the answer is yes at
// any speed. For an AI driver the planning state goes first: stopped means yes and still stopping
// means no, whatever the speed.
bool Transport::CanLeaveNormally() const {
  const AIBrain* driver = DriverBrain();
  if (!driver) return true;
  if (!ActsAsPlayer(*driver) && driver->GetPlanningState() == AIBrain::kPlanStopped) return true;
  if (!ActsAsPlayer(*driver) && driver->GetPlanningState() == AIBrain::kPlanStopping) return false;
  // For a player, or an AI in another planning state, the speed must be below 0.5. At 0.4 the
  // square is 0.16 and passes; at 0.6 it is 0.36 and fails.
  return Speed().SquareSize() < 0.25f;
}

// Adds to the base class entries. A soldier on foot gets flag and get-in entries and returns
// early; a crew member gets leaving and seat changes, and a player among the crew also gets the
// engine, fire and hatch entries.
void Transport::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  EntityAIFull::GetActions(actions, unit, forPlayer);
  if (!unit || !unit->GetPerson()) return;
  Entity* person = unit->GetPerson();
  const bool player = ActsAsPlayer(*unit);
  if (unit->IsFreeSoldier()) {
    // A player gets nothing of a locked vehicle; without a mission, nor does a follower of
    // another leader who is not assigned to it.
    if (player && lock == kLocked) return;
    const AIGroup* group = unit->GetGroup();
    if (lock != kUnlocked && noMissionFlag && group && group->GetLeader() != unit &&
        unit->GetVehicleAssigned() != this) {
      return;
    }
    // The flag a dead crew member carries: an enemy of its side takes it (unless he carries
    // one), a friend returns it; the carrier performs the action.
    if (Person* carrier = FindDeadFlagCarrier()) {
      // FindDeadFlagCarrier returns only soldiers with a flag, so this pointer is not null.
      const EntityAI* flag = carrier->GetFlagCarrier();
      const AICenter* center = UnitCenter(unit);
      const auto* taker = DynCast<const Person>(person);
      if (center && center->IsEnemy(flag->GetFlagSide())) {
        if (taker && !taker->GetFlagCarrier()) actions.Add(new ActionBasic(ATTakeFlag, carrier));
      } else if (center && center->IsFriendly(flag->GetFlagSide())) {
        actions.Add(new ActionBasic(ATReturnFlag, carrier));
      }
    }
    GetInActions(actions, unit);
    return;
  }
  if (unit->GetVehicle() != this) return;
  const TransportType* type = GetTransportType();
  // The lock takes leaving and changing seats from a player on board, but not the engine, fire and
  // hatch entries further down. AI units are not held by it.
  if (!(player && lock == kLocked)) {
    const bool normally = CanLeaveNormally();
    if (normally) actions.Add(new ActionBasic(ATGetOut, this));
    // Both entries can appear together: standing with the engine on gives get out and eject,
    // standing with it off gives get out alone, and driving too fast gives eject alone.
    if (!normally || IsEngineOn()) actions.Add(new ActionBasic(ATEject, this));
    if (CanChangePosition(unit)) {
      const int compartments = SeatCompartments(person);
      if (GetDriver() != person && CanMoveToDriver(unit, compartments)) {
        actions.Add(new ActionBasic(DynCast<PlaneOrHeli>(this) ? ATMoveToPilot : ATMoveToDriver, this));
      }
      const std::vector<Turret*> turrets = TurretsInOrder();
      for (size_t i = 0; i < turrets.size(); i++) {
        Turret* turret = turrets[i];
        const TurretType* turretType = turret->GetType();
        if (!turretType || !turretType->hasGunner || !CanTakeTurret(turret->Context(), unit, compartments)) continue;
        actions.Add(new ActionIndex(ATMoveToTurret, this, static_cast<int>(i)));
      }
      // A rider already in cargo is not offered another cargo seat. MoveToCargoSeat does not
      // exclude the unit's own seat, so this test has to come first.
      if (FindCargoSeat(person) < 0) {
        const int seat = MoveToCargoSeat(unit);
        if (seat >= 0) actions.Add(new ActionIndex(ATMoveToCargo, this, seat));
      }
    }
  }
  // AI units stop here.
  if (!player) return;
  const bool isDriver = GetDriver() == person;
  // With no fuel neither engine entry is shown, whatever state the engine is in.
  if (isDriver && GetFuel() > 0.0f) actions.Add(new ActionBasic(IsEngineOn() ? ATEngineOff : ATEngineOn, this));
  if (!type) return;
  // Manual fire is for the player who gives the crew its orders, and only while no player sits as
  // gunner. He must also be in the commander's place, which is the commander turret or, without
  // one, the driver's seat; noTurretCommands restricts it to the driver.
  if (type->HasPrimaryGunner() && type->enableManualFire && CrewOrderBrain() == unit) {
    const AIBrain* gunner = GunnerBrain();
    const Turret* commanderTurret = CommanderTurret();
    const Entity* commanderPlace = commanderTurret ? commanderTurret->GetGunner() : GetDriver();
    const bool place = type->noTurretCommands ? isDriver : commanderPlace == person;
    if ((!gunner || !ActsAsPlayer(*gunner)) && place) {
      actions.Add(new ActionBasic(manualFire ? ATManualFireCancel : ATManualFire, this));
    }
  }
  if (type->_artilleryScanner && GArmedViewServices().ArtilleryComputerAllowed()) {
    const Turret* gunnerTurret = PrimaryGunnerTurret();
    if (gunnerTurret && gunnerTurret->GetGunner() == person) actions.Add(new ActionBasic(ATArtilleryComputer, this));
  }
  if (type->hideProxyInCombat && isDriver && !type->forceHideDriver) {
    const AIBrain* commander = EffectiveCommanderBrain();
    const Turret* commanderTurret = CommanderTurret();
    const bool commanderOut = commanderTurret && commanderTurret->GetGunner() && TurretCanHide(commanderTurret) &&
                              commanderTurret->crewHiddenWanted <= 0.1f;
    // A commander who is turned out keeps the driver's hatch entry away, unless the driver is
    // himself the effective commander.
    if (commander == unit || !commanderOut) {
      actions.Add(new ActionBasic(driverHiddenWanted > 0.1f ? ATTurnOut : ATTurnIn, this));
    }
  }
  if (type->hideProxyInCombat && !isDriver) {
    const Turret* turret = SeatTurret(person);
    // Cargo riders have no turret, so TurretCanHide is false and they get no entry. The wish
    // selects one of the two, so turn in and turn out are never offered together by this line.
    if (TurretCanHide(turret)) actions.Add(new ActionBasic(turret->crewHiddenWanted > 0.1f ? ATTurnOut : ATTurnIn, this));
  }
}

// The transport's own actions report success and leave the arguments untouched. A type not listed
// here goes to the base class, so a new transport action needs a case here as well as in
// PerformAction.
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
  case ATArtilleryComputer:
  case ATLand:
  case ATCancelLand:
  case ATMoveToDriver:
  case ATMoveToPilot:
  case ATMoveToGunner:
  case ATMoveToCommander:
  case ATMoveToCargo:
  case ATMoveToTurret:
  case ATGetInDriver:
  case ATGetInPilot:
  case ATGetInCargo:
  case ATGetInTurret:
    return true;
  default:
    return EntityAIFull::GetActionText(arguments, action, unit);
  }
}

void Transport::PerformAction(const Action& action, AIBrain* unit) {
  Person* soldier = unit ? DynCast<Person>(unit->GetPerson()) : nullptr;
  switch (action.GetType()) {
  case ATGetOut:
    StartGetOut(soldier, false);
    return;
  case ATEject:
    // Whether he is still on board is checked again, since he may have left after the entry was
    // offered.
    if (!soldier || !ContainsPerson(soldier)) return;
    if (CanLeaveNormally()) {
      StartGetOut(soldier, true);
    } else {
      LeaveSeatAtOnce(soldier);
      // This uses the narrower IsPlayer rather than ActsAsPlayer, so a player on another machine
      // does not move the camera here.
      if (unit && unit->IsPlayer()) GArmedViewServices().CameraFollows(soldier);
    }
    return;
  case ATEngineOn:
    EngineOn();
    return;
  case ATEngineOff:
    EngineOff();
    return;
  case ATTurnIn:
  case ATTurnOut: {
    const float wanted = action.GetType() == ATTurnIn ? 1.0f : 0.0f;
    Turret* turret = SeatTurret(soldier);
    if (turret && turret->GetType() && turret->GetType()->canHideGunner) {
      // Only the wish is set. The values 1 and 0 fall on either side of the 0.1 limit that
      // GetActions and CanChangePosition test.
      turret->crewHiddenWanted = wanted;
    } else {
      driverHiddenWanted = wanted;
    }
    // Turned out, the seat's optics are gone: the gunner's view becomes the internal one at once.
    ArmedViewServices& view = GArmedViewServices();
    if (action.GetType() == ATTurnOut && view.CameraPerson() == soldier && view.ViewMode() == kCameraGunner) {
      view.SwitchViewModeNow(kCameraInternal);
    }
    return;
  }
  case ATManualFire:
  case ATManualFireCancel: {
    const bool on = action.GetType() == ATManualFire;
    manualFire = on;
    Turret* gunnerTurret = PrimaryGunnerTurret();
    Person* gunner = gunnerTurret ? gunnerTurret->GetGunner() : nullptr;
    // A weapon is selected before the command goes out, and only when manual fire is switched on
    // with a gunner present.
    if (on && gunner) EnsureWeaponSelected(gunner);
    SendSimpleCommand(gunner, on ? SCManualFire : SCCancelManualFire);
    return;
  }
  case ATMoveToDriver:
  case ATMoveToPilot:
  case ATMoveToGunner:
  case ATMoveToCommander:
  case ATMoveToCargo:
  case ATMoveToTurret:
    if (soldier) MovePosition(action, soldier);
    return;
  case ATGetInDriver:
  case ATGetInPilot:
    StartGetIn(soldier, action.GetType() == ATGetInPilot ? kSeatGetInPilot : kSeatGetInDriver, -1);
    return;
  case ATGetInCargo:
  case ATGetInTurret: {
    const auto* indexed = dynamic_cast<const ActionIndex*>(&action);
    StartGetIn(soldier, action.GetType() == ATGetInCargo ? kSeatGetInCargo : kSeatGetInTurret,
               indexed ? indexed->GetIndex() : -1);
    return;
  }
  case ATLand:
  // Landing ends here without effect and is not handed to the base class.
  case ATCancelLand:
    return;
  case ATArtilleryComputer:
    if (soldier && ContainsPerson(soldier)) GArmedViewServices().OpenGearDisplay(unit, this, true);
    return;
  default:
    EntityAIFull::PerformAction(action, unit);
    return;
  }
}

// Works out the target turret or cargo seat, asks the owners of remote seats for their part, then
// calls ChangePositionHere if a seat involved is local. The vehicle's owner keeps the driver and
// cargo seats, while each turret has an owner of its own, hence the separate cases.
void Transport::MovePosition(const Action& action, Person* soldier) {
  const auto* indexed = dynamic_cast<const ActionIndex*>(&action);
  const UIActionType type = static_cast<UIActionType>(action.GetType());
  const int index = indexed ? indexed->GetIndex() : -1;
  Turret* target = nullptr;
  if (type == ATMoveToGunner) target = PrimaryGunnerTurret();
  if (type == ATMoveToCommander) target = CommanderTurret();
  if (type == ATMoveToTurret) {
    const std::vector<Turret*> turrets = TurretsInOrder();
    // A bad turret index ends the move before any request has been sent.
    if (index < 0 || index >= static_cast<int>(turrets.size())) return;
    target = turrets[index];
  }
  // A seat kept by another machine changes there: its owner is asked to make its share of the
  // move, and the move runs here only where a seat involved is kept here.
  Turret* present = SeatTurret(soldier);
  const bool vehicleHere = IsLocal();
  const int cargoIndex = type == ATMoveToCargo ? index : -1;
  if (present && target) {
    // Turret to turret is a swap. If the soldier's turret is remote, the target's gunner is asked
    // to move into it; if the target is remote, the soldier is asked to move there. An empty
    // target needs no counter-move. With one turret local and one remote, a request is sent and
    // the local move still runs.
    if (!present->IsLocal() && target->GetGunner()) {
      AskForChangePosition(target->GetGunner(), this, ATMoveToTurret, present, -1);
    }
    if (!target->IsLocal() && present->GetGunner()) {
      AskForChangePosition(present->GetGunner(), this, ATMoveToTurret, target, -1);
    }
    if (!present->IsLocal() && !target->IsLocal()) return;
  } else if (present) {
    if (!present->IsLocal()) {
      // The person who has to take the soldier's turret is the one in the wanted cargo seat or,
      // for a driver move, where cargoIndex is -1, the driver.
      Person* occupant = cargoIndex >= 0 && cargoIndex < CargoSeatCount() ? DynCast<Person>(GetCargo(cargoIndex))
                                                                           : DynCast<Person>(GetDriver());
      if (occupant) AskForChangePosition(occupant, this, ATMoveToTurret, present, -1);
    }
    // The gunner of the present turret is the moving soldier himself, so this asks the vehicle's
    // owner to put him in the driver's or cargo seat.
    if (!vehicleHere && present->GetGunner()) AskForChangePosition(present->GetGunner(), this, type, nullptr, cargoIndex);
    if (!present->IsLocal() && !vehicleHere) return;
  } else if (target) {
    if (!vehicleHere && target->GetGunner()) {
      // The displaced gunner gets the soldier's old seat, so it has to be read before anything
      // moves. A soldier from cargo seat 3 sends the gunner to cargo seat 3; if no cargo seat is
      // found, the gunner goes to the driver's or pilot's place.
      const int seat = FindCargoSeat(soldier);
      const UIActionType back = seat >= 0 ? ATMoveToCargo : DynCast<PlaneOrHeli>(this) ? ATMoveToPilot : ATMoveToDriver;
      AskForChangePosition(target->GetGunner(), this, back, nullptr, seat);
    }
    if (!target->IsLocal()) AskForChangePosition(soldier, this, ATMoveToTurret, target, -1);
    if (!vehicleHere && !target->IsLocal()) return;
  } else if (!vehicleHere) {
    // Between driver and cargo both seats belong to the vehicle, so one request covers the whole
    // move and nothing runs here.
    AskForChangePosition(soldier, this, type, nullptr, cargoIndex);
    return;
  }
  ChangePositionHere(type, soldier, target, cargoIndex);
}

// Turns the action type into a PositionChange and carries it out without testing who owns the
// seats; MovePosition settles that before calling.
void Transport::ChangePositionHere(UIActionType type, Person* soldier, Turret* turret, int cargoSeat) {
  PositionChange change;
  switch (type) {
  case ATMoveToDriver: change.to = MoveTo::kDriver; break;
  case ATMoveToPilot: change.to = MoveTo::kPilot; break;
  case ATMoveToGunner:
    change.to = MoveTo::kGunner;
    // Without a turret passed in, the gunner and commander moves look up their own. A plain turret
    // move has no such default and is dropped when the turret is null.
    change.turret = turret ? turret : PrimaryGunnerTurret();
    break;
  case ATMoveToCommander:
    change.to = MoveTo::kCommander;
    change.turret = turret ? turret : CommanderTurret();
    break;
  case ATMoveToCargo:
    change.to = MoveTo::kCargo;
    change.cargoSeat = cargoSeat;
    break;
  case ATMoveToTurret:
    if (!turret) return;
    change.to = MoveTo::kTurret;
    change.turret = turret;
    break;
  default:
    return;
  }
  ChangePosition(change, soldier, false);
}
